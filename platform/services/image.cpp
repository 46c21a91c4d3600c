#include <climits>
#include <cstdlib>
#include <string>

#include "platform/services/http.h"

// Pictures come from the network: only the formats the game's servers use are
// compiled in (less parser to trust), and stb_image itself refuses absurd sizes
// even if a caller passes a generous max_side. Static linkage keeps this copy
// of the decoder apart from any other in the program.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace engine {

bool decode_image(const std::uint8_t* data, std::size_t size, int max_side, Image& out, std::string& why) {
    if (data == nullptr || size == 0) {
        why = "empty picture";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        why = "picture file too large";
        return false;
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // The header alone first: a few bytes can claim a picture of gigabytes.
    if (stbi_info_from_memory(data, length, &w, &h, &channels) == 0) {
        why = std::string("not a picture: ") + stbi_failure_reason();
        return false;
    }
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) {
        why = "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + ", at most " +
              std::to_string(max_side) + " a side";
        return false;
    }
    int dw = 0, dh = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &dw, &dh, &channels, 4);
    if (pixels == nullptr) {
        why = std::string("bad picture: ") + stbi_failure_reason();
        return false;
    }
    if (dw != w || dh != h) {
        stbi_image_free(pixels);
        why = "bad picture: its size changed while decoding";
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    why.clear();
    return true;
}

}  // namespace engine
