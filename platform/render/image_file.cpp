#include "platform/render/image_file.h"

#include <cerrno>
#include <cstring>

#include <stb_image_write.h>

namespace engine {

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba, std::string* why) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u) {
        if (why) *why = "the picture is empty or short";
        return false;
    }
    // The runner may write a picture every frame. The fastest deflate and one
    // row filter for every row (rather than trying all five on each) write a
    // 1280x720 picture about three times faster, for files about as large:
    // the run measures the game rather than the encoder.
    stbi_write_png_compression_level = 1;
    stbi_write_force_png_filter = 1;
    errno = 0;
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (why) *why = errno ? std::strerror(errno) : "cannot write the file";
        return false;
    }
    return true;
}

}  // namespace engine
