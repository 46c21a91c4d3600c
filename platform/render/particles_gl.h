#pragma once
// Draws the particle world's particles for one camera: camera-facing squares,
// soft round, blended ones (dust, smoke) first and glowing ones (sparks,
// flashes) added on top, depth-tested against the world but never hiding it.
// Needs a current OpenGL ES 3.0 context for its whole life.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class Log;
class ParticleWorld;

class ParticleDrawer {
public:
    explicit ParticleDrawer(Log& log);
    ~ParticleDrawer();
    ParticleDrawer(const ParticleDrawer&) = delete;
    ParticleDrawer& operator=(const ParticleDrawer&) = delete;

    // Returns the draw calls made (0 with nothing to draw).
    // `dim`: how bright the view is drawn (under a folded veil, less than 1).
    int draw(const ParticleWorld& world, const Mat4& view, const Mat4& view_proj, float dim = 1.0f);

private:
    struct Vertex {
        float x, y, z;
        float u, v;
        float r, g, b, a;
    };
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
    int view_proj_ = -1;
    std::size_t index_capacity_ = 0;
    std::vector<Vertex> vertices_;
};

}  // namespace engine
