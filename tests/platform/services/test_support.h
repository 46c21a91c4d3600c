#pragma once
// Helpers shared by the services tests: scratch folders, files, environment
// variables and small pictures made on the spot.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::test {

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable; restores it after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);
std::vector<std::string> read_lines(const std::filesystem::path& file);

// A PNG of the given size: pixel (x, y) has channel c = (x * 40 + y * 90 + c * 25) % 256
// (see pixel_value), stored with `channels` channels (1, 3 or 4).
std::string make_png(int width, int height, int channels);
// A well-formed PNG of width x height (8-bit RGBA) whose compressed data
// inflates to `inflated` zero bytes, whatever its size needs: a picture bomb
// when that is far more.
std::string make_png_bomb(int width, int height, std::size_t inflated);
std::uint8_t pixel_value(int x, int y, int c);

}  // namespace engine::test
