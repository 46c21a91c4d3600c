// What solid boxes hide, worked out before drawing: only what lies wholly
// behind them, in every cell of the screen it covers.
#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <vector>

#include "platform/render/occlusion.h"

using namespace engine;

namespace {

Mat4 box(Vec3 centre, Vec3 size) { return glm::scale(glm::translate(Mat4(1.0f), centre), size); }

Bounds around(Vec3 lo, Vec3 hi) {
    Bounds b;
    b.add(lo);
    b.add(hi);
    return b;
}

// An eye at 1.5 m looking down +z, 60 degrees up and down, 16:9, seeing 0.3 to 150 m.
Mat4 view_proj() {
    const Mat4 view = glm::lookAt(Vec3(0, 1.5f, 0), Vec3(0, 1.5f, 1), Vec3(0, 1, 0));
    return glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 150.0f) * view;
}

TEST(Occlusion, OnlyWhatLiesWhollyBehindTheBoxesIsHidden) {
    // A wall 4 m wide and 3 m high, 0.4 m thick, 10 m ahead.
    const Mat4 wall = box({0, 1.5f, 10}, {4, 3, 0.4f});
    // The same wall, 3 m square, turned 45 degrees about the line of sight: a diamond.
    const Mat4 diamond = glm::scale(glm::rotate(glm::translate(Mat4(1.0f), Vec3(0, 1.5f, 10)), glm::radians(45.0f), Vec3(0, 0, 1)),
                                    Vec3(3, 3, 0.4f));
    struct Case {
        const char* name;
        std::vector<Mat4> boxes;
        Bounds thing;
        bool hidden;
    };
    const Case cases[] = {
        {"behind the wall's middle", {wall}, around({-0.5f, 0.5f, 15}, {0.5f, 1.5f, 16}), true},
        {"behind it, wider than it", {wall}, around({-4, 0.5f, 15}, {4, 1.5f, 16}), false},
        {"peeking past its edge by a few centimetres", {wall}, around({1.0f, 0.5f, 11}, {2.3f, 1.5f, 11.5f}), false},
        {"over its top", {wall}, around({-0.5f, 2.5f, 12}, {0.5f, 5, 13}), false},
        {"in front of it", {wall}, around({-0.5f, 0.5f, 5}, {0.5f, 1.5f, 6}), false},
        {"behind its front but not its back", {wall}, around({-0.5f, 0.5f, 10.1f}, {0.5f, 1.5f, 11}), false},
        {"reaching behind the eye", {wall}, around({-0.5f, 0.5f, -1}, {0.5f, 1.5f, 16}), false},
        {"behind two walls side by side, across their seam", {box({-1, 1.5f, 10}, {2, 3, 0.4f}), box({1, 1.5f, 10}, {2, 3, 0.4f})},
         around({-0.5f, 0.5f, 15}, {0.5f, 1.5f, 16}), true},
        {"behind nothing", {}, around({-0.5f, 0.5f, 15}, {0.5f, 1.5f, 16}), false},
        {"behind a box round the eye, which hides nothing", {box({0, 1.5f, 0}, {20, 20, 20})}, around({-0.5f, 0.5f, 15}, {0.5f, 1.5f, 16}),
         false},
        {"behind a wall past the far plane, not drawn", {box({0, 1.5f, 151}, {40, 30, 0.4f})}, around({-0.5f, 0.5f, 155}, {0.5f, 1.5f, 156}),
         false},
        {"behind a wall turned on its corner, well inside its outline", {diamond}, around({0.6f, 2.1f, 15}, {1.2f, 2.7f, 15.2f}), true},
        {"behind it, a corner peeking past its slanted edge", {diamond}, around({0.6f, 2.1f, 15}, {1.7f, 3.2f, 15.2f}), false},
        {"behind a wall turned edge-on", {box({0, 1.5f, 10}, {0.2f, 3, 6})}, around({-0.5f, 0.5f, 15}, {0.5f, 1.5f, 16}), false},
        {"off the screen's edge, the part on it behind the wall", {box({0, 1.5f, 10}, {40, 3, 0.4f})},
         around({-60, 0.5f, 15}, {0.5f, 1.5f, 16}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OcclusionGrid grid;
        grid.begin(view_proj());
        for (const Mat4& b : c.boxes) grid.add_box(b);
        EXPECT_EQ(grid.hides(c.thing), c.hidden);
    }
}

// A wall covers the cells wholly inside its outline and no others: none of
// the cells it covers lies outside its outline.
TEST(Occlusion, AWallCoversTheCellsInsideItsOutlineOnly) {
    OcclusionGrid grid;
    grid.begin(view_proj());
    grid.add_box(box({0, 1.5f, 10}, {4, 3, 0.4f}));
    // Its outline is its front face, 9.8 m off: so many cells across and up,
    // less a cell at each edge, which the outline cuts.
    const float tan30 = 0.57735f;
    const float front_w = 4 / (2 * 9.8f * tan30 * 16 / 9) * OcclusionGrid::kColumns;
    const float front_h = 3 / (2 * 9.8f * tan30) * OcclusionGrid::kRows;
    EXPECT_LE(grid.covered_cells(), static_cast<int>(front_w * front_h));
    EXPECT_GE(grid.covered_cells(), static_cast<int>((front_w - 2) * (front_h - 2)));
}

}  // namespace
