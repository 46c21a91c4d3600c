/*
 * Implements the scratch folders, environment guards, file helpers and picture makers that the
 * tests share. TempDir and ScopedEnv act in the constructor and undo it in the destructor, so a
 * test that an ASSERT ends early still cleans up. make_png encodes a known pattern through
 * stb_image_write, while make_png_bomb puts the chunks together by hand with zlib, which lets the
 * stated size and the amount of data disagree.
 */
#include "test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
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
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "sh-services-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, a file-system failure does not throw out of the destructor; what cannot
    // be removed stays behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied into a string because the setenv below may invalidate getenv's pointer. old_ stays
    // empty for an unset variable, which the destructor removes again; a variable set to empty
    // text is restored as such.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    // Splits at newlines only: a carriage return stays in its line, and a final newline adds no
    // empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Wraps at 256: x = 3, y = 2, c = 1 gives 120 + 180 + 25 = 325, stored as 69.
std::uint8_t pixel_value(int x, int y, int c) { return static_cast<std::uint8_t>((x * 40 + y * 90 + c * 25) % 256); }

std::string make_png(int width, int height, int channels) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) pixels.push_back(pixel_value(x, y, c));
        }
    }
    std::string png;
    // Without captures the lambda converts to the plain function pointer stb wants; the string
    // travels through ctx.
    const auto append = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, &png, width, height, channels, pixels.data(), width * channels) == 0) {
        throw std::runtime_error("could not write the test picture");
    }
    return png;
}

namespace {

void put_be32(std::string& s, std::uint32_t v) {
    // Most significant byte first, as PNG requires: 258 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& png, const char* type, const std::string& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    // The length counts the data alone, but the checksum covers type and data, so the two are
    // joined first.
    const std::string body = type + data;
    png += body;
    put_be32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string make_png_bomb(int width, int height, std::size_t inflated) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(width));
    put_be32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    put_chunk(png, "IHDR", ihdr);

    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("zlib would not start");
    // One block of zeros is fed in again and again, so the input needs 1 MiB however large
    // inflated is.
    const std::vector<Bytef> zeros(1u << 20, 0);
    std::vector<Bytef> out(1u << 16);
    std::string idat;
    std::size_t left = inflated;
    int flush = Z_NO_FLUSH;
    // A new block goes in only when the last is used up, and Z_FINISH is asked for once nothing is
    // left. A full output buffer can mean more is waiting, so the loop ends only when finishing
    // leaves room in it.
    do {
        if (z.avail_in == 0 && left > 0) {
            const std::size_t n = std::min(left, zeros.size());
            z.next_in = const_cast<Bytef*>(zeros.data());
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", "");
    return png;
}

}  // namespace engine::test
