#pragma once
// Triangle meshes in memory, shared by the renderers that draw them. Like a
// Texture, a mesh carries an id and a version: the GL renderer uploads it the
// first time it meets the id and again when the version changes.
//
// Front faces: seen from outside, glm::cross(b - a, c - a) of each triangle
// points along the outward normal (the world is left-handed: x right, y up,
// z forward, so such a triangle appears clockwise on screen).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/core/math.h"

namespace engine {

// Axis-aligned box. An empty one (min > max) grows with the first point.
struct Bounds {
    Vec3 min{1e30f};
    Vec3 max{-1e30f};

    bool empty() const { return min.x > max.x; }
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    void add(Vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    // The box around this one after `m` (a box again, so it may grow).
    Bounds transformed(const Mat4& m) const;
};

// A run of indices drawn with one material.
struct SubMesh {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct Mesh {
    std::uint64_t id = next_id();
    std::uint32_t version = 0;   // bump after editing the arrays
    std::string name;

    std::vector<Vec3> positions;
    std::vector<Vec3> normals;          // empty, or one per position
    std::vector<Vec2> uvs;              // empty, or one per position; v = 0 at the top of a texture
    std::vector<Vec4> colors;           // empty, or one per position (linear 0..1)
    std::vector<glm::u16vec4> joints;   // skinning: indices into the renderer's bone list
    std::vector<Vec4> weights;          // skinning: weights, summing to 1
    std::vector<std::uint32_t> indices;   // triangles
    std::vector<SubMesh> submeshes;       // empty: one covering every index
    Bounds bounds;
    // The same shape in fewer triangles, which the curved primitives make when
    // they are finely cut: drawn in its place where the shape is only a few
    // pixels across. A mesh edited since (its version bumped, or colours or
    // skin added) is always drawn itself.
    std::shared_ptr<const Mesh> coarse;
    // Whether `coarse` still stands for this mesh.
    bool coarse_fits() const {
        if (!coarse || version != 0 || !colors.empty() || !joints.empty() || positions.size() != coarse_of_vertices) return false;
        const float slack = 0.02f * glm::length(bounds.size()) + 1e-4f;   // moved or scaled points show in the bounds
        return glm::length(bounds.min - coarse->bounds.min) <= slack && glm::length(bounds.max - coarse->bounds.max) <= slack;
    }
    std::size_t coarse_of_vertices = 0;

    std::size_t vertex_count() const { return positions.size(); }
    bool skinned() const { return !joints.empty() && joints.size() == positions.size(); }
    // The submeshes as drawn: the list, or one over all indices.
    std::vector<SubMesh> draw_ranges() const;

    void recalculate_bounds();
    // Smooth normals from the triangles (area weighted).
    void recalculate_normals();
    // Whether the arrays agree with each other; `why` says what is wrong.
    bool valid(std::string* why = nullptr) const;

    // Primitives centred on the origin; curved ones are tessellated by
    // `segments` around and `rings` from pole to pole.
    static std::shared_ptr<Mesh> box(Vec3 size = Vec3(1.0f));
    static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    // Upright along y; `height` is the whole height including both caps.
    static std::shared_ptr<Mesh> capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
    static std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    // Lies in x/z, facing up (+y); `cells` squares along each side.
    static std::shared_ptr<Mesh> plane(Vec2 size = Vec2(10.0f), int cells = 1);

private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> counter{1};
        return counter++;
    }
};

}  // namespace engine
