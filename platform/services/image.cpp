#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/services/http.h"

// Pictures come from the network: only the formats the game's servers use are
// compiled in (less parser to trust). The decoder's own size limit is left at
// its default so that it reports a large picture's true size; decode_image
// refuses past kHardestSide itself, whatever max_side a caller passes. Static
// linkage keeps this copy of the decoder apart from any other in the program.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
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

namespace {

constexpr int kHardestSide = 16384;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

bool is_png(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

// The bytes a PNG's pixel rows take before unfiltering, from its header: what
// its compressed data must inflate to, and all it may inflate to.
std::uint64_t png_raw_size(std::uint64_t w, std::uint64_t h, std::uint64_t bits_per_pixel, bool interlaced) {
    auto rows = [&](std::uint64_t pw, std::uint64_t ph) { return pw == 0 ? 0 : ph * (1 + (pw * bits_per_pixel + 7) / 8); };
    if (!interlaced) return rows(w, h);
    static constexpr int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& p : pass) {
        const auto x0 = static_cast<std::uint64_t>(p[0]), y0 = static_cast<std::uint64_t>(p[1]);
        const auto dx = static_cast<std::uint64_t>(p[2]), dy = static_cast<std::uint64_t>(p[3]);
        const std::uint64_t pw = w > x0 ? (w - x0 + dx - 1) / dx : 0;
        const std::uint64_t ph = h > y0 ? (h - y0 + dy - 1) / dy : 0;
        if (ph > 0) total += rows(pw, ph);
    }
    return total;
}

// A PNG's compressed data is inflated into a buffer of exactly the size its
// header allows, so a bomb stops at that size; the decoder proper inflates the
// same data again only once it has proved to fit. Unknown layouts are left to
// the decoder to refuse.
bool png_inflates_within(const std::uint8_t* data, std::size_t size, int max_side, std::size_t max_bytes,
                         std::string& why) {
    std::size_t at = 8;
    std::uint64_t raw = 0;
    std::string idat;
    bool header = false;
    while (at + 8 <= size) {
        const std::uint32_t length = be32(data + at);
        const std::uint8_t* type = data + at + 4;
        // The decoder would reserve what the chunk claims before finding the
        // file too short, or copy an empty one from nowhere.
        if (size - at < 12 || length > size - at - 12) {
            why = "bad picture: a chunk runs past the end of the file";
            return false;
        }
        const std::uint8_t* body = data + at + 8;
        if (std::memcmp(type, "CgBI", 4) == 0) {
            why = "not a picture: an unsupported PNG variant";
            return false;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            const std::uint64_t w = be32(body), h = be32(body + 4);
            const std::uint64_t depth = body[8], colour = body[9];
            const std::uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            const auto side = static_cast<std::uint64_t>(max_side);
            if (w == 0 || h == 0) {
                why = "bad picture: its header gives no size";
                return false;
            }
            if (w > side || h > side) {
                why = "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + ", at most " +
                      std::to_string(max_side) + " a side";
                return false;
            }
            if (w * h * 4 > max_bytes) {
                why = "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + " needs more than " +
                      std::to_string(max_bytes) + " bytes";
                return false;
            }
            raw = png_raw_size(w, h, channels * depth, body[12] != 0);
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The decoder copies an empty first data chunk from nowhere; no encoder writes one.
            if (length == 0) {
                why = "bad picture: an empty data chunk";
                return false;
            }
            idat.append(reinterpret_cast<const char*>(body), length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + std::size_t{length};
    }
    if (!header || idat.empty() || idat.size() > static_cast<std::size_t>(INT_MAX)) return true;
    if (raw == 0 || raw > static_cast<std::uint64_t>(INT_MAX) - 1) {
        why = "bad picture: its header gives no size";
        return false;
    }
    // One byte more than allowed: reaching it means the data runs past the size.
    std::vector<char> out(static_cast<std::size_t>(raw) + 1);
    const int got = stbi_zlib_decode_buffer(out.data(), static_cast<int>(out.size()), idat.data(),
                                            static_cast<int>(idat.size()));
    if (got < 0) {
        const char* reason = stbi_failure_reason();
        if (reason != nullptr && std::strcmp(reason, "output buffer limit") == 0) {
            why = "picture too large: its data inflates past the " + std::to_string(raw) + " bytes its size needs";
        } else {
            why = std::string("bad picture: ") + (reason != nullptr ? reason : "its data does not inflate");
        }
        return false;
    }
    if (static_cast<std::uint64_t>(got) > raw) {
        why = "picture too large: its data inflates past the " + std::to_string(raw) + " bytes its size needs";
        return false;
    }
    return true;
}

}  // namespace

bool decode_image(const std::uint8_t* data, std::size_t size, int max_side, std::size_t max_bytes, Image& out,
                  std::string& why) {
    if (data == nullptr || size == 0) {
        why = "empty picture";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        why = "picture file too large";
        return false;
    }
    const int length = static_cast<int>(size);
    max_side = std::min(max_side, kHardestSide);
    // A PNG's own header and data first: its size is said as it is, even past
    // what the decoder reads, and nothing is decoded that inflates too far.
    if (is_png(data, size) && !png_inflates_within(data, size, max_side, max_bytes, why)) return false;
    int w = 0, h = 0, channels = 0;
    // The header alone first: a few bytes can claim a picture of gigabytes.
    if (stbi_info_from_memory(data, length, &w, &h, &channels) == 0) {
        why = std::string("not a picture: ") + stbi_failure_reason();
        return false;
    }
    const std::uint64_t decoded = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4u;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) {
        why = "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + ", at most " +
              std::to_string(max_side) + " a side";
        return false;
    }
    if (decoded > max_bytes) {
        why = "picture too large: " + std::to_string(w) + "x" + std::to_string(h) + " needs more than " +
              std::to_string(max_bytes) + " bytes";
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
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + decoded);
    stbi_image_free(pixels);
    why.clear();
    return true;
}

}  // namespace engine
