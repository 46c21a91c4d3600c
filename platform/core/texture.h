#pragma once
// Pixels in memory, shared by whoever draws them. The renderer uploads a
// texture the first time it meets its id and again when the version changes,
// so code that edits pixels bumps `version` and nothing else.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/http.h"

namespace engine {

struct Texture {
    std::uint64_t id = next_id();
    std::uint32_t version = 0;
    std::string name;                 // a file path or a label, for messages
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;   // width * height * 4 bytes, rows top to bottom
    bool smooth = true;               // linear filtering; false for pixel art

    static std::shared_ptr<Texture> from_image(Image image, std::string name) {
        auto t = std::make_shared<Texture>();
        t->name = std::move(name);
        t->width = image.width;
        t->height = image.height;
        t->rgba = std::move(image.rgba);
        return t;
    }
    // A w×h texture of one colour (RGBA bytes).
    static std::shared_ptr<Texture> solid(int w, int h, std::uint32_t rgba, std::string name) {
        auto t = std::make_shared<Texture>();
        t->name = std::move(name);
        t->width = w;
        t->height = h;
        t->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
        for (std::size_t i = 0; i < t->rgba.size(); i += 4) {
            t->rgba[i] = static_cast<std::uint8_t>(rgba >> 24);
            t->rgba[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
            t->rgba[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
            t->rgba[i + 3] = static_cast<std::uint8_t>(rgba);
        }
        return t;
    }

private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> counter{1};
        return counter++;
    }
};

}  // namespace engine
