#pragma once
// What solid boxes in front hide, worked out on the CPU before anything is
// drawn: a coarse grid over the screen holds, in each cell that boxes cover
// whole, how far back the nearest such box reaches. A mesh whose bounds lie
// behind that in every cell they cover is not drawn at all. On a software
// rasteriser a mesh out of sight still costs the game's thread its every
// triangle and the rasteriser a depth test for each of its pixels; in a
// street, the houses at the front hide half of what stands behind them.
//
// Conservative by construction: a cell counts as covered only when it lies
// wholly inside a box's outline, and a box stands for its farthest corner,
// so nothing that shows even one pixel is left out.
#include <vector>

#include "platform/core/math.h"
#include "platform/render/mesh.h"

namespace engine {

class OcclusionGrid {
public:
    static constexpr int kColumns = 160, kRows = 90;   // 8 pixels a cell at 1280x720

    // Starts a view: nothing hides anything yet.
    void begin(const Mat4& view_proj);
    // A solid box: the unit cube (-0.5..0.5 on each axis) placed by
    // `unit_to_world`. One that reaches behind the eye or past the far plane is ignored.
    void add_box(const Mat4& unit_to_world);
    // Whether everything inside `world` (a box in the world) lies behind the boxes added.
    bool hides(const Bounds& world) const;
    // Cells covered by some box, for tests and figures.
    int covered_cells() const;

private:
    Mat4 view_proj_{1.0f};
    std::vector<float> depth_;   // per cell, the nearest box's farthest depth (NDC z); 2 where none
    bool any_ = false;
};

}  // namespace engine
