#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

using namespace engine;

namespace {

void expect_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

// Every factory: the size asked for, unit normals, and triangles that face
// outward (the renderer culls the others), with no slivers at the poles.
TEST(MeshFactories, SizeNormalsAndWinding) {
    // Sizes are full extents about the origin: a capsule of height 3 includes its caps and spans y
    // from -1.5 to 1.5. A height of 0.2 is less than the diameter of 1, so that capsule must come
    // out as a sphere of radius 0.5.
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        Vec3 min, max;
        bool solid;   // closed around the origin
    } cases[] = {
        {"box", Mesh::box({2, 4, 6}), {-1, -2, -3}, {1, 2, 3}, true},
        {"sphere", Mesh::sphere(0.5f, 16, 8), Vec3(-0.5f), Vec3(0.5f), true},
        {"capsule", Mesh::capsule(0.5f, 3.0f), {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, true},
        {"short capsule is a sphere", Mesh::capsule(0.5f, 0.2f), Vec3(-0.5f), Vec3(0.5f), true},
        {"cylinder", Mesh::cylinder(0.5f, 2.0f), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
        {"plane", Mesh::plane({10, 4}, 3), {-5, 0, -2}, {5, 0, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = *c.mesh;
        std::string why;
        ASSERT_TRUE(m.valid(&why)) << why;
        ASSERT_GT(m.indices.size(), 0u);
        expect_near(m.bounds.min, c.min, "min");
        expect_near(m.bounds.max, c.max, "max");
        for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
        for (const Vec2& uv : m.uvs) ASSERT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], cc = m.positions[m.indices[i + 2]];
            // The length of this cross product is twice the triangle's area, so a triangle with
            // two corners merged at a pole gives about 0 and fails. Its direction depends on the
            // order of the indices, which is what the two tests below check.
            const Vec3 face = glm::cross(b - a, cc - a);
            ASSERT_GT(glm::length(face), 1e-6f) << "triangle " << i / 3 << " is a sliver";
            // The solid shapes are convex and hold the origin, so the direction from there to a
            // triangle's centre points outward. The flat plane has no inside; up takes its place.
            const Vec3 outward = c.solid ? (a + b + cc) / 3.0f : Vec3(0, 1, 0);
            ASSERT_GT(glm::dot(face, outward), 0.0f) << "triangle " << i / 3 << " faces inward";
            ASSERT_GT(glm::dot(face, m.normals[m.indices[i]]), 0.0f) << "triangle " << i / 3 << " disagrees with its normals";
        }
    }
}

TEST(MeshBounds, TransformedBoxStillHoldsTheMesh) {
    const auto box = Mesh::box({2, 1, 1});
    // The turn is applied before the move. Half extents of (1, 0.5, 0.5) become (0.5, 0.5, 1),
    // centred on x = 10, hence 9.5 to 10.5 in x and -1 to 1 in z.
    const Mat4 turned = glm::rotate(glm::translate(Mat4(1.0f), {10, 0, 0}), glm::radians(90.0f), {0, 1, 0});
    const Bounds b = box->bounds.transformed(turned);
    expect_near(b.min, {9.5f, -0.5f, -1}, "min");
    expect_near(b.max, {10.5f, 0.5f, 1}, "max");
    // Empty bounds must stay empty when moved, not turn into a box around x = 10.
    EXPECT_TRUE(Bounds{}.transformed(turned).empty());
}

// A mesh whose arrays disagree is refused with a reason, not drawn out of bounds.
TEST(MeshValidity, DisagreeingArraysAreNamed) {
    struct Case {
        const char* name;
        // Breaks one rule of a fresh box; reason is a piece of text that the refusal must contain,
        // so the mesh has to be refused for that fault and not for another.
        void (*spoil)(Mesh&);
        const char* reason;
    } cases[] = {
        {"index past the end", [](Mesh& m) { m.indices[0] = 999; }, "index"},
        {"half a triangle", [](Mesh& m) { m.indices.pop_back(); }, "multiple of 3"},
        {"normals short", [](Mesh& m) { m.normals.pop_back(); }, "normals"},
        {"weights without joints", [](Mesh& m) { m.weights.assign(m.positions.size(), Vec4(1, 0, 0, 0)); }, "joints"},
        {"submesh too long", [](Mesh& m) { m.submeshes = {{0, 999}}; }, "submesh"},
    };
    for (const Case& c : cases) {
        auto m = Mesh::box();
        c.spoil(*m);
        std::string why;
        EXPECT_FALSE(m->valid(&why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(MeshNormals, RecalculatedFromTriangles) {
    auto m = Mesh::plane({2, 2}, 2);
    m->normals.clear();
    m->recalculate_normals();
    for (const Vec3& n : m->normals) expect_near(n, {0, 1, 0}, "up");
}

// A finely cut sphere or cylinder carries a coarser cut of the same shape,
// which stands for it only while the mesh is as it was made: an edited copy
// must be drawn as itself, never as the stale coarse cut.
TEST(MeshCoarseCut, SameShapeInFewerTrianglesOnlyWhileUnedited) {
    const auto sphere = Mesh::sphere(0.5f, 16, 12), cylinder = Mesh::cylinder(0.5f, 1, 16);
    for (const auto& m : {sphere, cylinder}) {
        ASSERT_TRUE(m->coarse_fits()) << m->name;
        // In whole numbers this means at most half the indices: a mesh of 600 allows a cut of 300,
        // but not 303.
        EXPECT_LT(m->coarse->indices.size() * 2, m->indices.size() + 1) << m->name;
        expect_near(m->coarse->bounds.min, m->bounds.min, "coarse cut's bounds");
        expect_near(m->coarse->bounds.max, m->bounds.max, "coarse cut's bounds");
        EXPECT_TRUE(m->coarse->valid()) << m->name;
    }
    // Already coarse shapes (the markers' small balls) are drawn as they are.
    EXPECT_FALSE(Mesh::sphere(0.2f, 12, 8)->coarse_fits());
    EXPECT_FALSE(Mesh::cylinder(0.2f, 1, 8)->coarse_fits());

    struct Edit {
        const char* what;
        void (*apply)(Mesh&);
    };
    // The colour, skin and added-point edits leave version alone, so the arrays themselves must
    // give the change away. Moving the points by 0.9 keeps the size of the bounds and shifts y
    // from -0.5..0.5 to 0.4..1.4, so comparing sizes would not be enough.
    const Edit edits[] = {
        {"version bumped", [](Mesh& m) { ++m.version; }},
        {"coloured", [](Mesh& m) { m.colors.assign(m.vertex_count(), Vec4(1, 0, 0, 1)); }},
        {"skinned", [](Mesh& m) {
             m.joints.assign(m.vertex_count(), glm::u16vec4(0));
             m.weights.assign(m.vertex_count(), Vec4(1, 0, 0, 0));
         }},
        {"points scaled", [](Mesh& m) {
             for (Vec3& p : m.positions) p *= 3.0f;
             m.recalculate_bounds();
         }},
        {"points moved", [](Mesh& m) {
             for (Vec3& p : m.positions) p.y += 0.9f;
             m.recalculate_bounds();
         }},
        {"a point added", [](Mesh& m) {
             m.positions.push_back(Vec3(0));
             m.normals.push_back(Vec3(0, 1, 0));
             m.uvs.push_back(Vec2(0));
         }},
    };
    for (const Edit& e : edits) {
        // A copy by value keeps the sphere as it was made for the next edit.
        Mesh copy = *sphere;
        e.apply(copy);
        EXPECT_FALSE(copy.coarse_fits()) << e.what;
    }
}
