#pragma once
// A drawn frame read back for checks: colours of regions, not golden images.
#include <algorithm>
#include <cstdint>
#include <glm/geometric.hpp>
#include <vector>

#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace test {

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;

    engine::Vec3 at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4u;
        return engine::Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
    }
    // Share of the pixels in a region that are within `tolerance` of a colour.
    float share_near(int x0, int y0, int x1, int y1, engine::Vec3 colour, float tolerance = 0.08f) const {
        int n = 0, hit = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x, ++n)
                if (glm::length(at(x, y) - colour) < tolerance) ++hit;
        return n ? static_cast<float>(hit) / static_cast<float>(n) : 0.0f;
    }
    // The same inside an interface rectangle, two pixels in from its edges.
    float share_near(const engine::ui::Rect& r, engine::Vec3 colour, float tolerance = 0.08f) const {
        return share_near(static_cast<int>(r.x) + 2, static_cast<int>(r.y) + 2, static_cast<int>(r.x + r.w) - 2,
                          static_cast<int>(r.y + r.h) - 2, colour, tolerance);
    }
    int distinct_colours() const {
        std::vector<std::uint32_t> seen;
        for (std::size_t i = 0; i < rgba.size(); i += 4 * 97)
            seen.push_back((std::uint32_t{rgba[i]} << 16) | (std::uint32_t{rgba[i + 1]} << 8) | rgba[i + 2]);
        std::sort(seen.begin(), seen.end());
        return static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
    }
};

}  // namespace test
