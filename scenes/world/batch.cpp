#include "scenes/world/batch.h"

#include <algorithm>
#include <cmath>

#include "platform/render/components.h"
#include "platform/render/material.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

Mat4 placed(Vec3 at, float yaw) {
    return glm::rotate(glm::translate(Mat4(1.0f), at), glm::radians(yaw), Vec3(0, 1, 0));
}

}  // namespace

SceneryBatch::Square& SceneryBatch::square_of(Vec3 p) {
    const std::pair<int, int> key{static_cast<int>(std::floor(p.x / square_)), static_cast<int>(std::floor(p.z / square_))};
    Square& q = meshes_[key];
    if (!q.near) {
        q.near = std::make_shared<Mesh>();
        q.far = std::make_shared<Mesh>();
        q.near_back = std::make_shared<Mesh>();
        q.far_back = std::make_shared<Mesh>();
    }
    return q;
}

void SceneryBatch::add(const Mesh& piece, const Mat4& to_world, Vec4 colour) { add(piece, &piece, to_world, colour); }

void SceneryBatch::add(const Mesh& piece, const Mesh* far_piece, const Mat4& to_world, Vec4 colour) {
    const Vec3 centre = Vec3(to_world * Vec4(piece.bounds.empty() ? Vec3(0.0f) : piece.bounds.center(), 1.0f));
    Square& q = square_of(centre);
    const Bounds b = piece.bounds.transformed(to_world);
    const bool back = std::max(b.max.x - b.min.x, b.max.z - b.min.z) >= kBackPiece;
    put(q.near_mesh(back), piece, to_world, colour);
    // Small or thin pieces are less than a pixel or two across from that far
    // off, and under the fog besides: the far look leaves them out.
    if (!far_piece) return;
    Vec3 e = b.max - b.min;
    std::sort(&e[0], &e[0] + 3);
    if (e[2] < 0.5f || e[1] < 0.1f) return;
    put(q.far_mesh(back), *far_piece, to_world, colour);
}

void SceneryBatch::add_coloured(const Mesh& piece) {
    if (piece.indices.empty()) return;
    Bounds b;
    for (Vec3 p : piece.positions) b.add(p);
    Square& q = square_of(b.center());
    const bool back = std::max(b.max.x - b.min.x, b.max.z - b.min.z) >= kBackPiece;
    append(q.near_mesh(back), piece);
    append(q.far_mesh(back), piece);
}

void SceneryBatch::append(Mesh& to, const Mesh& from) {
    const auto base = static_cast<std::uint32_t>(to.positions.size());
    to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
    to.normals.insert(to.normals.end(), from.normals.begin(), from.normals.end());
    to.colors.insert(to.colors.end(), from.colors.begin(), from.colors.end());
    for (std::uint32_t i : from.indices) to.indices.push_back(base + i);
}

void SceneryBatch::put(Mesh& m, const Mesh& piece, const Mat4& to_world, Vec4 colour) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    const glm::mat3 turn = glm::mat3(glm::transpose(glm::inverse(to_world)));
    for (std::size_t i = 0; i < piece.positions.size(); ++i) {
        m.positions.push_back(Vec3(to_world * Vec4(piece.positions[i], 1.0f)));
        m.normals.push_back(piece.normals.empty() ? Vec3(0, 1, 0) : glm::normalize(turn * piece.normals[i]));
        m.colors.push_back(colour);
    }
    for (std::uint32_t i : piece.indices) m.indices.push_back(base + i);
}

void SceneryBatch::box(Vec3 centre, Vec3 size, Vec4 colour, float yaw) {
    static const std::shared_ptr<Mesh> unit = Mesh::box(Vec3(1.0f));
    // The same box without its underside, for one sunk into the ground: no
    // eye ever sees that face, and a street sends thousands of them.
    static const Mesh open_below = [] {
        Mesh m = *unit;
        std::vector<std::uint32_t> kept;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const std::uint32_t* tri = &m.indices[t];
            if (m.normals[tri[0]].y < -0.5f) continue;
            kept.insert(kept.end(), tri, tri + 3);
        }
        m.indices = kept;
        return m;
    }();
    const Mat4 to_world = glm::scale(placed(centre, yaw), size);
    bool sunk = true;
    for (float x : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f}) {
            const Vec3 c = Vec3(to_world * Vec4(x, -0.5f, z, 1.0f));
            sunk = sunk && c.y <= ground_height(c.x, c.z) + 0.005f;
        }
    add(sunk ? open_below : *unit, to_world, colour);
    Vec3 sides = size;
    std::sort(&sides[0], &sides[0] + 3);
    if (sides[1] >= kSolidBox) square_of(centre).solid.push_back(to_world);
}

void SceneryBatch::cylinder(Vec3 base, float radius, float height, Vec4 colour, int segments) {
    const auto piece = Mesh::cylinder(radius, height, segments);
    const auto far = Mesh::cylinder(radius, height, std::min(segments, 5));
    add(*piece, far.get(), placed(base + Vec3(0, height * 0.5f, 0), 0), colour);
}

void SceneryBatch::cone(Vec3 base, float radius, float height, Vec4 colour, int segments) {
    const Mesh near = cone_piece(radius, height, segments), far = cone_piece(radius, height, std::min(segments, 5));
    add(near, &far, placed(base, 0), colour);
}

Mesh SceneryBatch::cone_piece(float radius, float height, int segments) {
    Mesh piece;
    const Vec3 tip(0, height, 0);
    for (int s = 0; s < segments; ++s) {
        const float a0 = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
        const float a1 = 6.2831853f * static_cast<float>(s + 1) / static_cast<float>(segments);
        const Vec3 p0(std::sin(a0) * radius, 0, std::cos(a0) * radius), p1(std::sin(a1) * radius, 0, std::cos(a1) * radius);
        // Flat-shaded sides: the friendly faceted look.
        const Vec3 n = glm::normalize(glm::cross(p0 - tip, p1 - tip));
        const auto b = static_cast<std::uint32_t>(piece.positions.size());
        piece.positions.insert(piece.positions.end(), {tip, p1, p0});
        piece.normals.insert(piece.normals.end(), {-n, -n, -n});
        piece.indices.insert(piece.indices.end(), {b, b + 1, b + 2});
    }
    // the winding above faces outward: check with the mesh's rule
    piece.recalculate_bounds();
    for (std::size_t t = 0; t < piece.indices.size(); t += 3) {
        const Vec3 a = piece.positions[piece.indices[t]], b = piece.positions[piece.indices[t + 1]],
                   c = piece.positions[piece.indices[t + 2]];
        const Vec3 n = glm::cross(b - a, c - a);
        const Vec3 out = (a + b + c) / 3.0f - Vec3(0, height * 0.5f, 0);
        if (glm::dot(n, out) < 0) std::swap(piece.indices[t + 1], piece.indices[t + 2]);
        const Vec3 fn = glm::normalize(glm::dot(n, out) < 0 ? -n : n);
        for (int k = 0; k < 3; ++k) piece.normals[piece.indices[t + static_cast<std::size_t>(k)]] = fn;
    }
    return piece;
}

void SceneryBatch::ball(Vec3 centre, float radius, Vec4 colour) {
    static const std::shared_ptr<Mesh> unit = Mesh::sphere(1.0f, 7, 5), far = Mesh::sphere(1.0f, 5, 3);
    add(*unit, far.get(), glm::scale(placed(centre, 0), Vec3(radius)), colour);
}

void SceneryBatch::panel(Vec3 centre, float width, float height, Vec3 outward, Vec4 colour) {
    static const Mesh unit = [] {
        Mesh m;   // facing +z, counter-clockwise seen from there
        m.positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        m.normals.assign(4, Vec3(0, 0, 1));
        m.indices = {0, 1, 2, 0, 2, 3};
        m.recalculate_bounds();
        return m;
    }();
    const float yaw = glm::degrees(std::atan2(outward.x, outward.z));
    add(unit, glm::scale(placed(centre, yaw), Vec3(width, height, 1.0f)), colour);
}

void SceneryBatch::drape(float x0, float x1, float z0, float z1, float lift, Vec4 colour) {
    patches_.push_back({x0, x1, z0, z1, lift});
    // Cut on the ground's grid lines so every cell is flat like the ground under it.
    std::vector<float> xs{x0}, zs{z0};
    for (float g = std::ceil((x0 - kGroundOrigin.x) / kGroundStep) * kGroundStep + kGroundOrigin.x; g < x1; g += kGroundStep)
        if (g > x0) xs.push_back(g);
    xs.push_back(x1);
    for (float g = std::ceil((z0 - kGroundOrigin.y) / kGroundStep) * kGroundStep + kGroundOrigin.y; g < z1; g += kGroundStep)
        if (g > z0) zs.push_back(g);
    zs.push_back(z1);
    // On flat ground (a pad) the patch is one quad, as seen from above: a
    // yard needs two triangles, not four for every cell of the ground's grid.
    const float y0 = ground_height(x0, z0);
    bool flat = true;
    for (float x : xs)
        for (float z : zs) flat = flat && ground_height(x, z) == y0;
    if (flat) {
        Square& q = square_of(Vec3((x0 + x1) * 0.5f, 0, (z0 + z1) * 0.5f));
        for (Mesh* m : {q.near_back.get(), q.far_back.get()}) {
            const auto b = static_cast<std::uint32_t>(m->positions.size());
            for (Vec3 c : {Vec3(x0, y0 + lift, z0), Vec3(x1, y0 + lift, z0), Vec3(x1, y0 + lift, z1), Vec3(x0, y0 + lift, z1)}) {
                m->positions.push_back(c);
                m->normals.push_back(Vec3(0, 1, 0));
                m->colors.push_back(colour);
            }
            m->indices.insert(m->indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
            // each cell in its own square: a long road is culled a square at a time
            const float mx = (xs[i] + xs[i + 1]) * 0.5f, mz = (zs[j] + zs[j + 1]) * 0.5f;
            Square& sq = square_of(Vec3(mx, 0, mz));
            const float wx = xs[i + 1] - xs[i], wz = zs[j + 1] - zs[j];
            const float cx[4] = {xs[i], xs[i + 1], xs[i + 1], xs[i]};
            const float cz[4] = {zs[j], zs[j], zs[j + 1], zs[j + 1]};
            // A whole cell of the grid is two triangles split on the ground's
            // own diagonal, so it lies exactly on it. A strip as thin as a
            // kerb or a painted line is cut where that diagonal (the fold)
            // crosses it, so it bends with the ground, and lies on it but for
            // the fold's bend across its width. A wider part of a cell is a
            // fan round its middle.
            const bool whole = wx > kGroundStep * 0.999f && wz > kGroundStep * 0.999f;
            const bool thin = std::min(wx, wz) <= kGroundStep * 0.25f;
            // Where the fold crosses a thin strip's middle line, along its length.
            const float gx = kGroundOrigin.x + std::floor((mx - kGroundOrigin.x) / kGroundStep) * kGroundStep;
            const float gz = kGroundOrigin.y + std::floor((mz - kGroundOrigin.y) / kGroundStep) * kGroundStep;
            const bool along_x = wx >= wz;
            const float fold = along_x ? gx + (mz - gz) : gz + (mx - gx);
            const float from = along_x ? xs[i] : zs[j], to = along_x ? xs[i + 1] : zs[j + 1];
            const bool cut = fold > from + 0.01f && fold < to - 0.01f;
            const float ends[3] = {from, cut ? fold : to, to};
            for (Mesh* mesh : {sq.near_back.get(), sq.far_back.get()}) {
                // From afar a strip that thin is under a pixel across: left out.
                if (mesh == sq.far_back.get() && std::min(wx, wz) < kFarThinnest) continue;
                Mesh& m = *mesh;
                auto corner = [&](float x, float z) {
                    m.positions.push_back(Vec3(x, ground_height(x, z) + lift, z));
                    m.normals.push_back(Vec3(0, 1, 0));
                    m.colors.push_back(colour);
                };
                // x0..x1, z0..z1 as two up-facing triangles on the (x0, z0)-(x1, z1) diagonal, the ground's
                auto quad = [&](float qx0, float qx1, float qz0, float qz1) {
                    const auto b = static_cast<std::uint32_t>(m.positions.size());
                    corner(qx0, qz0), corner(qx1, qz0), corner(qx1, qz1), corner(qx0, qz1);
                    m.indices.insert(m.indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
                };
                if (whole) {
                    quad(xs[i], xs[i + 1], zs[j], zs[j + 1]);
                    continue;
                }
                if (thin) {
                    for (int k = 0; k < (cut ? 2 : 1); ++k) {
                        if (along_x) quad(ends[k], ends[k + 1], zs[j], zs[j + 1]);
                        else quad(xs[i], xs[i + 1], ends[k], ends[k + 1]);
                    }
                    continue;
                }
                const auto b = static_cast<std::uint32_t>(m.positions.size());
                corner(mx, mz);
                for (int k = 0; k < 4; ++k) corner(cx[k], cz[k]);
                // up-facing: cross(b - a, c - a) points +y going round counter-clockwise seen from above in x/z
                for (std::uint32_t k = 0; k < 4; ++k) {
                    const std::uint32_t p = b + 1 + k, q = b + 1 + (k + 1) % 4;
                    m.indices.insert(m.indices.end(), {b, q, p});
                }
            }
        }
}

void SceneryBatch::build(Engine& e, GameObject& parent, const std::string& name, bool unlit, bool cast_shadows) {
    auto material = Material::colored(Vec4(1.0f), name);
    material->vertex_colors = true;
    material->unlit = unlit;
    int n = 0;
    for (auto& [key, square] : meshes_) {
        append(*square.near, *square.near_back);
        append(*square.far, *square.far_back);
        *square.near_back = *square.far_back = Mesh();
        const std::shared_ptr<Mesh>& mesh = square.near;
        if (mesh->indices.empty()) continue;
        mesh->name = name;
        mesh->recalculate_bounds();
        GameObject& o = child(e, parent, name + " " + std::to_string(++n));
        o.transform().set_position(Vec3(0.0f));   // the pieces are in world space, whatever the parent
        auto& r = o.add_component<MeshRenderer>();
        r.mesh = mesh;
        // From past kFarLook (the square's nearest point) the coarser look.
        if (square.far->indices.size() < mesh->indices.size()) {
            square.far->name = name + " far";
            square.far->recalculate_bounds();
            r.far_mesh = square.far;
            r.far_distance = kFarLook;
        }
        r.set_material(material);
        r.occluders = square.solid;
        r.is_static = true;
        r.cast_shadows = cast_shadows && !unlit;
    }
}

std::size_t SceneryBatch::triangle_count() const {
    std::size_t n = 0;
    for (const auto& [key, square] : meshes_) n += (square.near->indices.size() + square.near_back->indices.size()) / 3;
    return n;
}

}  // namespace scenes
