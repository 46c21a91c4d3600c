/*
 * Projects boxes and bounds onto the screen and compares them cell by cell in a depth grid. The
 * calls go in order: begin stores the view matrix and gives depth_ its cells, add_box lowers the
 * depth of cells a box covers, and hides reads them back. add_box rounds its cells inwards and
 * takes the farthest corner, while hides rounds outwards and takes the nearest, so doubt ends in
 * drawing. Both share one corner projection, which refuses boxes that cross the near or far plane.
 */
#include "platform/render/occlusion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr float kCellWidth = 2.0f / static_cast<float>(OcclusionGrid::kColumns);
constexpr float kCellHeight = 2.0f / static_cast<float>(OcclusionGrid::kRows);

// The eight corners of a box in clip space; false when one lies behind the
// eye, nearer than the near plane or past the far one.
bool corners_in_view(const Mat4& to_clip, const Vec3& lo, const Vec3& hi, std::array<Vec3, 8>& ndc) {
    // The bits of k pick the low or high side per axis: k = 5 is (hi.x, lo.y, hi.z).
    for (int k = 0; k < 8; ++k) {
        const Vec4 c = to_clip * Vec4((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z, 1.0f);
        // Tested before the divide, since a w at or below zero would mirror the point or blow it
        // up.
        if (c.w <= 1e-6f || c.z < -c.w || c.z > c.w) return false;
        ndc[static_cast<std::size_t>(k)] = Vec3(c) / c.w;
    }
    return true;
}

float cross2(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The outline of the points, counter-clockwise (Andrew's monotone chain).
int hull(std::array<Vec2, 8> p, std::array<Vec2, 16>& out) {
    std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    int n = 0;
    // The lower chain, left to right. Popping on <= 0 also drops duplicates and points along a
    // straight edge.
    for (int i = 0; i < 8; ++i) {
        while (n >= 2 && cross2(out[static_cast<std::size_t>(n - 2)], out[static_cast<std::size_t>(n - 1)], p[static_cast<std::size_t>(i)]) <= 0) --n;
        out[static_cast<std::size_t>(n++)] = p[static_cast<std::size_t>(i)];
    }
    // The upper chain, back from p[6] because p[7] already ends the lower one; `lower` keeps the
    // pops from eating into that chain.
    for (int i = 6, lower = n + 1; i >= 0; --i) {
        while (n >= lower && cross2(out[static_cast<std::size_t>(n - 2)], out[static_cast<std::size_t>(n - 1)], p[static_cast<std::size_t>(i)]) <= 0) --n;
        out[static_cast<std::size_t>(n++)] = p[static_cast<std::size_t>(i)];
    }
    return n - 1;   // the last point repeats the first
}

}  // namespace

void OcclusionGrid::begin(const Mat4& view_proj) {
    view_proj_ = view_proj;
    // NDC z ends at 1, so a cell left at 2 can never pass for nearer than a mesh in hides.
    depth_.assign(static_cast<std::size_t>(kColumns * kRows), 2.0f);
    any_ = false;
}

void OcclusionGrid::add_box(const Mat4& unit_to_world) {
    std::array<Vec3, 8> ndc;
    if (!corners_in_view(view_proj_ * unit_to_world, Vec3(-0.5f), Vec3(0.5f), ndc)) return;
    std::array<Vec2, 8> flat;
    float farthest = -1;
    for (std::size_t k = 0; k < 8; ++k) {
        flat[k] = Vec2(ndc[k]);
        farthest = std::max(farthest, ndc[k].z);
    }
    std::array<Vec2, 16> outline;
    const int n = hull(flat, outline);
    // A box flattened to a line or a point comes back from hull with two points and covers no
    // cell.
    if (n < 3) return;
    Vec2 lo(1e9f), hi(-1e9f);
    for (int i = 0; i < n; ++i) {
        lo = glm::min(lo, outline[static_cast<std::size_t>(i)]);
        hi = glm::max(hi, outline[static_cast<std::size_t>(i)]);
    }
    // Cells wholly inside the outline's bounding rectangle, then those whose
    // four corners are inside the outline itself.
    const int c0 = std::max(0, static_cast<int>(std::ceil((lo.x + 1) / kCellWidth)));
    // With lo.x = -0.33 and hi.x = 0.33 the edges fall at 53.6 and 106.4, which round to 54 and
    // 106: cells 54 to 105.
    const int c1 = std::min(kColumns, static_cast<int>(std::floor((hi.x + 1) / kCellWidth)));
    const int r0 = std::max(0, static_cast<int>(std::ceil((lo.y + 1) / kCellHeight)));
    const int r1 = std::min(kRows, static_cast<int>(std::floor((hi.y + 1) / kCellHeight)));
    if (c1 <= c0 || r1 <= r0) return;
    const int w = c1 - c0 + 1;
    std::vector<char> inside(static_cast<std::size_t>(w * (r1 - r0 + 1)));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const Vec2 p(-1 + kCellWidth * static_cast<float>(c), -1 + kCellHeight * static_cast<float>(r));
            bool in = true;
            // The last edge may read outline[n] because hull leaves the first point repeated
            // there. A corner exactly on an edge counts as inside.
            for (int i = 0; i < n && in; ++i) in = cross2(outline[static_cast<std::size_t>(i)], outline[static_cast<std::size_t>(i + 1)], p) >= 0;
            inside[static_cast<std::size_t>((r - r0) * w + (c - c0))] = in;
        }
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            const auto at = [&](int dr, int dc) { return inside[static_cast<std::size_t>((r - r0 + dr) * w + (c - c0 + dc))]; };
            // The outline is convex, so four corners inside mean the whole cell is inside.
            if (!at(0, 0) || !at(0, 1) || !at(1, 0) || !at(1, 1)) continue;
            float& d = depth_[static_cast<std::size_t>(r * kColumns + c)];
            // Each box hides on its own, so the smallest farthest depth wins: 0.9 followed by 0.7
            // leaves 0.7.
            d = std::min(d, farthest);
            any_ = true;
        }
}

bool OcclusionGrid::hides(const Bounds& world) const {
    if (!any_ || world.empty()) return false;
    std::array<Vec3, 8> ndc;
    if (!corners_in_view(view_proj_, world.min, world.max, ndc)) return false;
    Vec2 lo(1e9f), hi(-1e9f);
    float nearest = 2;
    for (const Vec3& p : ndc) {
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
        nearest = std::min(nearest, p.z);
    }
    lo = glm::max(lo, Vec2(-1.0f));
    hi = glm::min(hi, Vec2(1.0f));
    if (lo.x >= hi.x || lo.y >= hi.y) return false;   // off the screen: the frustum's business
    // Rounds outwards to take in partly touched cells. A right edge at 1 gives column 160, clamped
    // to 159.
    const int c0 = std::clamp(static_cast<int>(std::floor((lo.x + 1) / kCellWidth)), 0, kColumns - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor((hi.x + 1) / kCellWidth)), 0, kColumns - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor((lo.y + 1) / kCellHeight)), 0, kRows - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor((hi.y + 1) / kCellHeight)), 0, kRows - 1);
    // One cell is enough to keep the mesh: with nearest at 0.8, a depth of 0.7 hides it there, but
    // 0.8 or an uncovered 2 does not.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (depth_[static_cast<std::size_t>(r * kColumns + c)] >= nearest) return false;
    return true;
}

int OcclusionGrid::covered_cells() const {
    return static_cast<int>(std::count_if(depth_.begin(), depth_.end(), [](float d) { return d < 2; }));
}

}  // namespace engine
