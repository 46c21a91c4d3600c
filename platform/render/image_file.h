#pragma once
// Pictures to files: screenshots and test output.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// RGBA rows top to bottom. False (with the reason in `why`) when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba, std::string* why = nullptr);

}  // namespace engine
