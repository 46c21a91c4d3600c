/*
 * Holds the geometry side of the meshes: bounds, normals, consistency checks and the built-in
 * shapes. Each shape starts from an empty Mesh, appends vertices with their normals first and
 * triangles after, and ends in finish(), which names it and measures its bounds. The round shapes
 * share lathe(), which turns a profile about the y axis, and the cylinder closes its ends with
 * disc(). Triangles go through add_triangle(), which picks the winding from the vertex normals, so
 * those normals must be in place and point outward before it is called. Finely cut spheres and
 * cylinders also carry a coarser copy of themselves, built by the same function with half the
 * cuts.
 */
#include "platform/render/mesh.h"

#include <cmath>
#include <numbers>

namespace engine {

Bounds Bounds::transformed(const Mat4& m) const {
    Bounds out;
    // Without this the 1e30 corners of an empty box would be added as points, and the result would
    // be a gigantic box that no longer counts as empty.
    if (empty()) return out;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose max or min on each axis, so i = 5 (binary 101) is the
        // corner (max.x, min.y, max.z). All eight are needed, because a rotation can make any of
        // them the outermost.
        const Vec3 corner((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
        out.add(Vec3(m * Vec4(corner, 1.0f)));
    }
    return out;
}

std::vector<SubMesh> Mesh::draw_ranges() const {
    // Returned by value, so callers may keep the list while the mesh changes. A mesh without
    // indices and submeshes gives one range of count 0, not an empty list.
    if (!submeshes.empty()) return submeshes;
    return {SubMesh{0, static_cast<std::uint32_t>(indices.size())}};
}

void Mesh::recalculate_bounds() {
    // Starting from an empty box lets the bounds shrink after an edit; adding to the old ones
    // could only make them grow.
    bounds = Bounds{};
    for (const Vec3& p : positions) bounds.add(p);
}

void Mesh::recalculate_normals() {
    normals.assign(positions.size(), Vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Left unnormalised on purpose: its length is twice the triangle's area, which gives the
        // weighting. A right triangle with legs of 2 adds a vector of length 4, one with legs of 1
        // a vector of length 1.
        const Vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        const float len = glm::length(n);
        // A vertex that no triangle uses, or whose face normals cancel out, has no direction to
        // normalise and gets straight up instead of a division by zero.
        n = len > 1e-12f ? n / len : Vec3(0, 1, 0);
    }
}

bool Mesh::valid(std::string* why) const {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    const std::size_t n = positions.size();
    if (!normals.empty() && normals.size() != n) return fail("normals and positions differ in count");
    if (!uvs.empty() && uvs.size() != n) return fail("uvs and positions differ in count");
    if (!colors.empty() && colors.size() != n) return fail("colours and positions differ in count");
    // Joints and weights come as a pair: both empty, or both with one entry per position.
    if (joints.size() != weights.size() || (!joints.empty() && joints.size() != n))
        return fail("joints, weights and positions differ in count");
    if (indices.size() % 3 != 0) return fail("the index count is not a multiple of 3");
    for (std::uint32_t i : indices)
        if (i >= n) return fail("an index is past the last vertex");
    // The sum is taken in 64 bits, since in 32 bits a first of 4294967295 with a count of 2 would
    // wrap round to 1 and pass.
    for (const SubMesh& s : submeshes)
        if (std::uint64_t{s.first} + s.count > indices.size()) return fail("a submesh runs past the indices");
    return true;
}

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Appends a triangle wound so that it faces away from the solid: its face
// normal agrees with the vertex normals. Slivers (a collapsed pole) are dropped.
void add_triangle(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const Vec3 face = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // The squared length of the cross product is the square of twice the area, so this drops
    // triangles with an area under about 5e-8. The limit is absolute and does not scale with the
    // shape.
    if (glm::dot(face, face) < 1e-14f) return;
    const Vec3 avg = m.normals[a] + m.normals[b] + m.normals[c];
    if (glm::dot(face, avg) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Pushes to the three arrays together so they stay equal in length, and returns the new vertex's
// index for use in triangles.
std::uint32_t add_vertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
}

// A profile from top to bottom (radius, height, outward normal in the r/y
// plane) turned once around the y axis.
struct ProfilePoint {
    float radius, y;
    Vec2 normal;   // (along the radius, along y)
};

void lathe(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    // Indices count from the vertices already in the mesh, so several parts can be appended to one
    // mesh.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    const auto around = static_cast<std::uint32_t>(segments + 1);   // a seam column for the texture
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const ProfilePoint& p = profile[i];
        const float v = profile.size() > 1 ? static_cast<float>(i) / static_cast<float>(profile.size() - 1) : 0.0f;
        // Runs to segments inclusive: the last column repeats the first one's position but has u =
        // 1 instead of 0, so the texture does not run backwards across the last strip.
        for (int j = 0; j <= segments; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(segments);
            const float phi = u * 2.0f * pi;
            const float c = std::cos(phi), s = std::sin(phi);
            add_vertex(m, {p.radius * c, p.y, p.radius * s}, glm::normalize(Vec3(p.normal.x * c, p.normal.y, p.normal.x * s)),
                       {u, v});
        }
    }
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // Rows follow each other with `around` vertices each. With 3 segments (around = 4), i
            // = 1 and j = 2 give a = base + 6, b = base + 7 and, one row down, c = base + 10 and d
            // = base + 11. In a row at a pole the points coincide, so one triangle of each pair
            // collapses and is dropped.
            const std::uint32_t a = base + static_cast<std::uint32_t>(i) * around + j;
            const std::uint32_t b = a + 1, c = a + around, d = a + around + 1;
            add_triangle(m, a, c, d);
            add_triangle(m, a, d, b);
        }
    }
}

// A flat disc at height y facing up (+1) or down (-1).
void disc(Mesh& m, float radius, float y, float facing, int segments) {
    const Vec3 n(0, facing, 0);
    // The disc has vertices of its own even where its rim meets a cylinder's side: sharing them
    // would share the normals and round off the edge.
    const std::uint32_t centre = add_vertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    for (int j = 0; j <= segments; ++j) {
        const float phi = static_cast<float>(j) / static_cast<float>(segments) * 2.0f * pi;
        const float c = std::cos(phi), s = std::sin(phi);
        add_vertex(m, {radius * c, y, radius * s}, n, {0.5f + 0.5f * c, 0.5f - 0.5f * s});
    }
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) add_triangle(m, centre, centre + 1 + j, centre + 2 + j);
}

// Call this once the last vertex is in: coarse_fits() compares the recorded count with the mesh's
// current one and gives up the coarse copy when they differ.
void with_coarse(Mesh& m, std::shared_ptr<Mesh> coarse) {
    m.coarse_of_vertices = m.positions.size();
    m.coarse = std::move(coarse);
}

std::shared_ptr<Mesh> finish(std::shared_ptr<Mesh> m, const char* name) {
    m->name = name;
    m->recalculate_bounds();
    return m;
}

}  // namespace

// Six faces of four vertices each, 24 in all, because a corner needs a different normal and
// texture position on every face it belongs to. For a size of (2, 4, 6), h is (1, 2, 3) and the
// first face has its centre at (1, 0, 0), with corners at y = ±2 and z = ±3.
std::shared_ptr<Mesh> Mesh::box(Vec3 size) {
    auto m = std::make_shared<Mesh>();
    const Vec3 h = size * 0.5f;
    // Each face: outward normal n and two axes u, v along it with cross(u, v) = n.
    struct Face {
        Vec3 n, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const Vec3 c = f.n * h, u = f.u * h, v = f.v * h;
        const std::uint32_t a = add_vertex(*m, c - u - v, f.n, {0, 1});
        add_vertex(*m, c + u - v, f.n, {1, 1});
        add_vertex(*m, c + u + v, f.n, {1, 0});
        add_vertex(*m, c - u + v, f.n, {0, 0});
        add_triangle(*m, a, a + 1, a + 2);
        add_triangle(*m, a, a + 2, a + 3);
    }
    return finish(std::move(m), "Box");
}

std::shared_ptr<Mesh> Mesh::sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {
        // Theta runs from 0 at the top pole to pi at the bottom one, so the sine gives the
        // distance from the axis and the cosine the height. On a sphere the same pair is the
        // normal.
        const float theta = static_cast<float>(i) / static_cast<float>(rings) * pi;
        profile.push_back({radius * std::sin(theta), radius * std::cos(theta), {std::sin(theta), std::cos(theta)}});
    }
    auto m = std::make_shared<Mesh>();
    lathe(*m, profile, segments);
    // Half the cuts each way from 16 around: still round at a few pixels across.
    if (segments >= 16 && rings >= 8) with_coarse(*m, sphere(radius, segments / 2, rings / 2));
    return finish(std::move(m), "Sphere");
}

std::shared_ptr<Mesh> Mesh::capsule(float radius, float height, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 1);
    // A radius of 0.5 and a height of 2 leave 0.5, so the straight part spans y = -0.5 to 0.5 and
    // the poles sit at ±1. A height below the diameter gives 0, which makes a sphere taller than
    // asked.
    const float half = std::max(height * 0.5f - radius, 0.0f);   // half the straight part
    std::vector<ProfilePoint> profile;
    for (int i = 0; i <= rings; ++i) {   // top cap, pole to equator
        const float theta = static_cast<float>(i) / static_cast<float>(rings) * pi * 0.5f;
        profile.push_back({radius * std::sin(theta), half + radius * std::cos(theta), {std::sin(theta), std::cos(theta)}});
    }
    // The equator is in the profile twice, at +half and at -half. The strip lathe() puts between
    // those two rows is the straight side; when half is 0 its triangles collapse and are dropped.
    for (int i = 0; i <= rings; ++i) {   // bottom cap, equator to pole
        const float theta = pi * 0.5f + static_cast<float>(i) / static_cast<float>(rings) * pi * 0.5f;
        profile.push_back({radius * std::sin(theta), -half + radius * std::cos(theta), {std::sin(theta), std::cos(theta)}});
    }
    auto m = std::make_shared<Mesh>();
    lathe(*m, profile, segments);
    return finish(std::move(m), "Capsule");
}

std::shared_ptr<Mesh> Mesh::cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    const float h = height * 0.5f;
    auto m = std::make_shared<Mesh>();
    // The side alone, with level normals in both rows; the discs below add the caps with their
    // own.
    lathe(*m, {{radius, h, {1, 0}}, {radius, -h, {1, 0}}}, segments);
    disc(*m, radius, h, 1, segments);
    disc(*m, radius, -h, -1, segments);
    // The recursion ends once the halved count is under 16: 24 segments get a copy with 12, while
    // 32 get one with 16 that has its own with 8.
    if (segments >= 16) with_coarse(*m, cylinder(radius, height, segments / 2));
    return finish(std::move(m), "Cylinder");
}

std::shared_ptr<Mesh> Mesh::plane(Vec2 size, int cells) {
    cells = std::max(cells, 1);
    auto m = std::make_shared<Mesh>();
    const auto row = static_cast<std::uint32_t>(cells + 1);
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(cells);
            const float v = static_cast<float>(i) / static_cast<float>(cells);
            // v grows as z falls, so the top of the texture lies along the +z edge.
            add_vertex(*m, {(u - 0.5f) * size.x, 0, (0.5f - v) * size.y}, {0, 1, 0}, {u, v});
        }
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(cells); ++i) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(cells); ++j) {
            const std::uint32_t a = i * row + j;
            add_triangle(*m, a, a + 1, a + row + 1);
            add_triangle(*m, a, a + row + 1, a + row);
        }
    }
    return finish(std::move(m), "Plane");
}

}  // namespace engine
