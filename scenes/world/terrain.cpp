#include "scenes/world/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "scenes/world/world_build.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

constexpr int kCellsX = static_cast<int>((kGroundFar.x - kGroundOrigin.x) / kGroundStep);
constexpr int kCellsZ = static_cast<int>((kGroundFar.y - kGroundOrigin.y) / kGroundStep);

float distance_to(const Pad& p, float x, float z) {
    const float dx = std::max({p.x0 - x, 0.0f, x - p.x1});
    const float dz = std::max({p.z0 - z, 0.0f, z - p.z1});
    return std::sqrt(dx * dx + dz * dz);
}

float grid_height(int i, int j) {
    return hillside(kGroundOrigin.x + kGroundStep * static_cast<float>(i), kGroundOrigin.y + kGroundStep * static_cast<float>(j));
}

// Grass that is not one flat green: slow bands of lighter and darker.
Vec4 grass(float x, float z) {
    const float t = 0.5f + 0.25f * std::sin(x * 0.11f + z * 0.05f) + 0.25f * std::sin(z * 0.13f - x * 0.04f);
    return glm::mix(Vec4(0.40f, 0.64f, 0.32f, 1), Vec4(0.52f, 0.74f, 0.38f, 1), t);
}

// The grid's cells hidden under the outdoor paving, one flag a cell (row by
// row, as the grid's vertices). A cell counts when it and a metre round it
// lie under patches laid at one height: at the paving's edge, and where two
// heights meet (a pavement beside the road), a low eye looks under the
// higher patch's edge and sees the ground there.
std::vector<char> paved_cells(const std::vector<SceneryBatch::Patch>& patches) {
    constexpr float kMargin = 1.0f;
    std::vector<char> paved(static_cast<std::size_t>(kCellsX * kCellsZ), 0);
    std::vector<const SceneryBatch::Patch*> near;
    std::vector<float> xs, zs;
    for (int j = 0; j < kCellsZ; ++j)
        for (int i = 0; i < kCellsX; ++i) {
            const float x0 = kGroundOrigin.x + kGroundStep * static_cast<float>(i) - kMargin, x1 = x0 + kGroundStep + 2 * kMargin;
            const float z0 = kGroundOrigin.y + kGroundStep * static_cast<float>(j) - kMargin, z1 = z0 + kGroundStep + 2 * kMargin;
            near.clear();
            for (const auto& p : patches)
                if (p.x0 < x1 && p.x1 > x0 && p.z0 < z1 && p.z1 > z0) near.push_back(&p);
            bool covered = false;
            for (std::size_t k = 0; k < near.size() && !covered; ++k) {
                const float lift = near[k]->lift;
                // Covered by this height's patches alone: cut the square on
                // their sides, and every piece's middle is under one of them.
                xs.assign({x0, x1});
                zs.assign({z0, z1});
                for (const auto* p : near)
                    if (p->lift == lift) {
                        for (float x : {p->x0, p->x1})
                            if (x > x0 && x < x1) xs.push_back(x);
                        for (float z : {p->z0, p->z1})
                            if (z > z0 && z < z1) zs.push_back(z);
                    }
                std::sort(xs.begin(), xs.end());
                std::sort(zs.begin(), zs.end());
                covered = true;
                for (std::size_t a = 0; a + 1 < xs.size() && covered; ++a)
                    for (std::size_t b = 0; b + 1 < zs.size() && covered; ++b) {
                        const float mx = (xs[a] + xs[a + 1]) * 0.5f, mz = (zs[b] + zs[b + 1]) * 0.5f;
                        covered = std::any_of(near.begin(), near.end(), [&](const auto* p) {
                            return p->lift == lift && p->x0 <= mx && mx <= p->x1 && p->z0 <= mz && mz <= p->z1;
                        });
                    }
            }
            paved[static_cast<std::size_t>(j * kCellsX + i)] = covered ? 1 : 0;
        }
    return paved;
}

// The triangles the ground is drawn with: the walkable grid's own vertices,
// but where the ground is flat or nearly so (the pads, gentle slopes) in
// blocks of up to 8 x 8 cells, so a view of the yard costs two triangles a
// block instead of 128. A block
// takes in every corner of its smaller neighbours along its sides, so no
// crack opens where sizes meet. A block is either all under the paving
// (`paved`, per cell) or all open; the first list holds the open blocks'
// triangles, the second the paved ones'.
// `grid` gains a vertex in the middle of each block that needs one.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> drawn_ground(Mesh& grid, const std::vector<char>& paved) {
    const int nx = kCellsX + 1;
    auto height = [&](int i, int j) { return grid.positions[static_cast<std::size_t>(j * nx + i)].y; };
    auto paved_at = [&](int i, int j) { return paved[static_cast<std::size_t>(j * kCellsX + i)] != 0; };
    struct Block {
        int i0, j0, i1, j1;
    };
    std::vector<Block> blocks;
    // Flat enough: every grid point of the block within kTolerance of the
    // block's own two triangles (split on the same diagonal as a cell).
    constexpr float kTolerance = 0.015f;
    auto flat = [&](const Block& b) {
        const float h00 = height(b.i0, b.j0), h10 = height(b.i1, b.j0), h01 = height(b.i0, b.j1), h11 = height(b.i1, b.j1);
        const auto w = static_cast<float>(b.i1 - b.i0), d = static_cast<float>(b.j1 - b.j0);
        for (int j = b.j0; j <= b.j1; ++j)
            for (int i = b.i0; i <= b.i1; ++i) {
                const float u = static_cast<float>(i - b.i0) / w, v = static_cast<float>(j - b.j0) / d;
                const float y = u >= v ? h00 + (h10 - h00) * u + (h11 - h10) * v : h00 + (h11 - h01) * u + (h01 - h00) * v;
                if (std::abs(height(i, j) - y) > kTolerance) return false;
            }
        return true;
    };
    auto uniform = [&](const Block& b) {
        for (int j = b.j0; j < b.j1; ++j)
            for (int i = b.i0; i < b.i1; ++i)
                if (paved_at(i, j) != paved_at(b.i0, b.j0)) return false;
        return true;
    };
    auto split = [&](auto&& self, Block b) -> void {
        if (b.i1 - b.i0 == 1 && b.j1 - b.j0 == 1) {
            blocks.push_back(b);
            return;
        }
        if (flat(b)) {
            if (uniform(b)) {
                blocks.push_back(b);
                return;
            }
            // Part under the paving: the fewest rectangles of one kind, each
            // as wide as its row allows, then as deep as the rows below match.
            std::vector<char> taken(static_cast<std::size_t>((b.i1 - b.i0) * (b.j1 - b.j0)), 0);
            auto used = [&](int i, int j) -> char& { return taken[static_cast<std::size_t>((j - b.j0) * (b.i1 - b.i0) + (i - b.i0))]; };
            for (int j = b.j0; j < b.j1; ++j)
                for (int i = b.i0; i < b.i1; ++i) {
                    if (used(i, j)) continue;
                    const bool kind = paved_at(i, j);
                    int i1 = i + 1;
                    while (i1 < b.i1 && !used(i1, j) && paved_at(i1, j) == kind) ++i1;
                    int j1 = j + 1;
                    for (bool more = true; more && j1 < b.j1; j1 += more ? 1 : 0)
                        for (int k = i; k < i1 && more; ++k) more = !used(k, j1) && paved_at(k, j1) == kind;
                    for (int jj = j; jj < j1; ++jj)
                        for (int ii = i; ii < i1; ++ii) used(ii, jj) = 1;
                    const Block r{i, j, i1, j1};
                    if (r.i1 - r.i0 == 1 && r.j1 - r.j0 == 1) blocks.push_back(r);
                    else if (flat(r)) blocks.push_back(r);
                    else self(self, r);
                }
            return;
        }
        const int mi = b.i1 - b.i0 > 1 ? (b.i0 + b.i1) / 2 : b.i1, mj = b.j1 - b.j0 > 1 ? (b.j0 + b.j1) / 2 : b.j1;
        for (const Block& q : {Block{b.i0, b.j0, mi, mj}, Block{mi, b.j0, b.i1, mj}, Block{b.i0, mj, mi, b.j1}, Block{mi, mj, b.i1, b.j1}})
            if (q.i1 > q.i0 && q.j1 > q.j0) self(self, q);
    };
    for (int j = 0; j < kCellsZ; j += 8)
        for (int i = 0; i < kCellsX; i += 8) split(split, {i, j, std::min(i + 8, kCellsX), std::min(j + 8, kCellsZ)});

    std::vector<char> corner(static_cast<std::size_t>(nx * (kCellsZ + 1)), 0);
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * nx + i); };
    for (const Block& b : blocks)
        for (int i : {b.i0, b.i1})
            for (int j : {b.j0, b.j1}) corner[at(i, j)] = 1;
    std::vector<std::uint32_t> open, under;
    std::vector<std::uint32_t> ring;
    for (const Block& b : blocks) {
        std::vector<std::uint32_t>& indices = paved_at(b.i0, b.j0) ? under : open;
        // Round the block from its (0,0) corner: up the left side, along the
        // far one, down the right, back along the near one; a single cell's
        // two triangles, (a, c, d) and (a, d, b), go round the same way.
        ring.clear();
        for (int j = b.j0; j < b.j1; ++j)
            if (corner[at(b.i0, j)]) ring.push_back(at(b.i0, j));
        for (int i = b.i0; i < b.i1; ++i)
            if (corner[at(i, b.j1)]) ring.push_back(at(i, b.j1));
        for (int j = b.j1; j > b.j0; --j)
            if (corner[at(b.i1, j)]) ring.push_back(at(b.i1, j));
        for (int i = b.i1; i > b.i0; --i)
            if (corner[at(i, b.j0)]) ring.push_back(at(i, b.j0));
        if (ring.size() == 4) {
            indices.insert(indices.end(), {ring[0], ring[1], ring[2], ring[0], ring[2], ring[3]});
            continue;
        }
        // With neighbours' corners on its sides, fanned from a new middle, so
        // each piece of side is an edge its neighbour shares.
        const Vec3 lo = grid.positions[at(b.i0, b.j0)], hi = grid.positions[at(b.i1, b.j1)];
        const float mx = (lo.x + hi.x) * 0.5f, mz = (lo.z + hi.z) * 0.5f;
        const auto middle = static_cast<std::uint32_t>(grid.positions.size());
        grid.positions.push_back(Vec3(mx, ground_height(mx, mz), mz));
        Vec3 n(0.0f);
        Vec4 colour(0.0f);
        for (int i : {b.i0, b.i1})
            for (int j : {b.j0, b.j1}) {
                n += grid.normals[at(i, j)];
                colour += grid.colors[at(i, j)] * 0.25f;
            }
        grid.normals.push_back(glm::normalize(n));
        grid.colors.push_back(colour);
        for (std::size_t k = 0; k < ring.size(); ++k) indices.insert(indices.end(), {middle, ring[k], ring[(k + 1) % ring.size()]});
    }
    return {std::move(open), std::move(under)};
}

// Where the ground is left out under the paving, a low strip of ground stands
// along the hole's edge, facing out, from under the ground to half way up to
// the paving above it: an eye far off that looks in under the paving's edge
// meets the strip, in the ground's colours, not the sky. Drawn with the paving
// (in `paving`), and switched off with it.
void hole_edges(const Mesh& grid, const std::vector<char>& paved, SceneryBatch& paving) {
    const std::vector<SceneryBatch::Patch>& patches = paving.patches();
    const int nx = kCellsX + 1;
    auto paved_at = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < kCellsX && j < kCellsZ && paved[static_cast<std::size_t>(j * kCellsX + i)] != 0;
    };
    // `a` to `b` with the hole on the left seen from above, the open ground on the right.
    auto strip = [&](int ai, int aj, int bi, int bj) {
        const std::uint32_t a = static_cast<std::uint32_t>(aj * nx + ai), b = static_cast<std::uint32_t>(bj * nx + bi);
        const Vec3 pa = grid.positions[a], pb = grid.positions[b];
        float lift = 1.0f;
        for (const auto& p : patches)
            if (p.x0 <= std::max(pa.x, pb.x) && p.x1 >= std::min(pa.x, pb.x) && p.z0 <= std::max(pa.z, pb.z) &&
                p.z1 >= std::min(pa.z, pb.z))
                lift = std::min(lift, p.lift);
        // Half way up: nearer the paving its depth would fight the paving's far off.
        const float top = lift * 0.5f, bottom = -0.02f;
        Mesh piece;
        for (auto [v, dy] : {std::pair{a, bottom}, std::pair{b, bottom}, std::pair{b, top}, std::pair{a, top}}) {
            piece.positions.push_back(grid.positions[v] + Vec3(0, dy, 0));
            piece.normals.push_back(grid.normals[v]);
            piece.colors.push_back(grid.colors[v]);
        }
        piece.indices = {0, 2, 1, 0, 3, 2};
        paving.add_coloured(piece);
    };
    // Along each grid line, one strip for each straight run of edge with the hole on the same side.
    auto height = [&](int i, int j) { return grid.positions[static_cast<std::size_t>(j * nx + i)].y; };
    for (int across : {0, 1})
        for (int line = 0; line <= (across ? kCellsX : kCellsZ); ++line) {
            const int length = across ? kCellsZ : kCellsX;
            // the cells on either side of piece `k` of this line: (low side, high side)
            auto side = [&](int k, bool high) {
                const int o = high ? line : line - 1;
                return across ? paved_at(o, k) : paved_at(k, o);
            };
            // the hole on the high side: +1; on the low side: -1; none or both: 0
            auto kind = [&](int k) { return side(k, true) == side(k, false) ? 0 : side(k, true) ? 1 : -1; };
            auto point = [&](int k) { return across ? std::pair{line, k} : std::pair{k, line}; };
            for (int k = 0; k < length;) {
                const int sort = kind(k);
                if (sort == 0) {
                    ++k;
                    continue;
                }
                const auto [i0, j0] = point(k);
                int end = k + 1;
                while (end < length && kind(end) == sort) {
                    // straight on: the next grid point on the line from the run's start through its first step
                    const auto [ia, ja] = point(k + 1);
                    const auto [ie, je] = point(end + 1);
                    const float h0 = height(i0, j0), h1 = height(ia, ja);
                    const float expect = h0 + (h1 - h0) * static_cast<float>(end + 1 - k);
                    if (std::abs(height(ie, je) - expect) > 1e-4f) break;
                    ++end;
                }
                const auto [i1, j1] = point(end);
                // facing out of the hole: with the hole on the left going from a to b
                const bool forward = across ? sort < 0 : sort > 0;
                if (forward) strip(i0, j0, i1, j1);
                else strip(i1, j1, i0, j0);
                k = end;
            }
        }
}

// The drawn ground in squares of `square` metres, so a view draws only the
// squares it sees. Cut after the normals are made over the whole, so the
// light has no seams where squares meet.
std::vector<std::shared_ptr<Mesh>> in_squares(const Mesh& whole, float square) {
    std::map<std::pair<int, int>, std::shared_ptr<Mesh>> squares;
    std::map<std::pair<int, int>, std::vector<std::uint32_t>> remap;
    for (std::size_t t = 0; t + 2 < whole.indices.size(); t += 3) {
        Vec3 c(0.0f);
        for (int k = 0; k < 3; ++k) c += whole.positions[whole.indices[t + static_cast<std::size_t>(k)]] / 3.0f;
        const std::pair<int, int> key{static_cast<int>(std::floor(c.x / square)), static_cast<int>(std::floor(c.z / square))};
        auto& m = squares[key];
        auto& map = remap[key];
        if (!m) {
            m = std::make_shared<Mesh>();
            m->name = whole.name;
            map.assign(whole.positions.size(), UINT32_MAX);
        }
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = whole.indices[t + static_cast<std::size_t>(k)];
            if (map[v] == UINT32_MAX) {
                map[v] = static_cast<std::uint32_t>(m->positions.size());
                m->positions.push_back(whole.positions[v]);
                m->normals.push_back(whole.normals[v]);
                m->colors.push_back(whole.colors[v]);
            }
            m->indices.push_back(map[v]);
        }
    }
    std::vector<std::shared_ptr<Mesh>> out;
    for (auto& [key, m] : squares) {
        m->recalculate_bounds();
        out.push_back(m);
    }
    return out;
}

// One static child of `parent` per square, in `look`, casting no shadow (the
// ground only receives).
void draw_in_squares(Engine& e, GameObject& parent, const Mesh& whole, float square, const std::shared_ptr<Material>& look) {
    int n = 0;
    for (const auto& part : in_squares(whole, square)) {
        GameObject& o = child(e, parent, whole.name + " " + std::to_string(++n));
        auto& r = o.add_component<MeshRenderer>();
        r.mesh = part;
        r.set_material(look);
        r.is_static = true;
        r.cast_shadows = false;
    }
}

}  // namespace

float hillside(float x, float z) {
    // Inverse-distance blend: exact on a pad, level at its edges, smooth between.
    float sum = 0, weights = 0;
    for (const Pad& p : kPads) {
        const float d = distance_to(p, x, z);
        if (d <= 0) return p.y;
        const float w = 1.0f / (d * d);
        sum += w * p.y;
        weights += w;
    }
    return sum / weights;
}

float ground_height(float x, float z) {
    // The triangle of the grid under (x, z), split as build_terrain splits it.
    const float gx = std::clamp((x - kGroundOrigin.x) / kGroundStep, 0.0f, static_cast<float>(kCellsX) - 1e-4f);
    const float gz = std::clamp((z - kGroundOrigin.y) / kGroundStep, 0.0f, static_cast<float>(kCellsZ) - 1e-4f);
    const int i = static_cast<int>(gx), j = static_cast<int>(gz);
    const float u = gx - static_cast<float>(i), v = gz - static_cast<float>(j);
    const float h00 = grid_height(i, j), h10 = grid_height(i + 1, j), h01 = grid_height(i, j + 1),
                h11 = grid_height(i + 1, j + 1);
    // diagonal from (0,0) to (1,1)
    if (u >= v) return h00 + (h10 - h00) * u + (h11 - h10) * v;
    return h00 + (h11 - h01) * u + (h01 - h00) * v;
}

float footing(float x0, float x1, float z0, float z1) {
    float low = 1e9f;
    for (float x : {x0, (x0 + x1) * 0.5f, x1})
        for (float z : {z0, (z0 + z1) * 0.5f, z1}) low = std::min(low, ground_height(x, z));
    return low;
}

void build_terrain(WorldBuild& w) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Ground";
    const int nx = kCellsX + 1, nz = kCellsZ + 1;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const float x = kGroundOrigin.x + kGroundStep * static_cast<float>(i);
            const float z = kGroundOrigin.y + kGroundStep * static_cast<float>(j);
            mesh->positions.push_back(Vec3(x, grid_height(i, j), z));
            mesh->colors.push_back(grass(x, z));
        }
    for (int j = 0; j < kCellsZ; ++j)
        for (int i = 0; i < kCellsX; ++i) {
            const auto a = static_cast<std::uint32_t>(j * nx + i), b = a + 1, c = a + static_cast<std::uint32_t>(nx),
                       d = c + 1;
            // (a, d, b) and (a, c, d): the (0,0)-(1,1) diagonal, both facing up
            mesh->indices.insert(mesh->indices.end(), {a, d, b, a, c, d});
        }
    mesh->recalculate_normals();
    mesh->recalculate_bounds();

    GameObject& ground = child(w.e, w.world, "Ground");
    w.ground_grid = mesh;
    auto& solid = ground.add_component<MeshCollider>();
    solid.vertices = mesh->positions;
    solid.indices = mesh->indices;
    std::vector<int> idx(mesh->indices.begin(), mesh->indices.end());
    w.nav.add_triangles(mesh->positions, idx);
}

void edge_paving(WorldBuild& w) {
    w.ground_paved = paved_cells(w.outdoors.patches());
    hole_edges(*w.ground_grid, w.ground_paved, w.outdoors);
}

void draw_ground(WorldBuild& w, GameObject& outdoors, std::span<GameObject* const> indoors) {
    auto look = Material::colored(Vec4(1.0f), "grass");
    look->vertex_colors = true;
    look->order = Material::kUnderfoot;
    {
        // Outdoors the ground under the paving is left out; indoors, with the
        // paving switched off, the whole ground is drawn. Both in the same
        // triangles, a draw a square either way.
        Mesh drawn = *w.ground_grid;
        if (w.ground_paved.empty()) w.ground_paved = paved_cells(w.outdoors.patches());
        auto [open, under] = drawn_ground(drawn, w.ground_paved);
        drawn.indices = open;
        draw_in_squares(w.e, child(w.e, outdoors, "OpenGround"), drawn, 32, look);
        drawn.indices.insert(drawn.indices.end(), under.begin(), under.end());
        const auto parts = in_squares(drawn, 32);
        for (GameObject* area : indoors) {
            GameObject& holder = child(w.e, *area, "WholeGround");
            int n = 0;
            for (const auto& part : parts) {
                GameObject& o = child(w.e, holder, "Ground " + std::to_string(++n));
                auto& r = o.add_component<MeshRenderer>();
                r.mesh = part;
                r.set_material(look);
                r.is_static = true;
                r.cast_shadows = false;
            }
        }
    }

    // Hills past the bounds, for the fog to swallow: a coarse ring that rises
    // away from the town so the world has no edge to see.
    auto hills = std::make_shared<Mesh>();
    hills->name = "Hills";
    constexpr float kStep = 12, kReach = 180;
    const float x0 = kGroundOrigin.x - kReach, z0 = kGroundOrigin.y - kReach;
    const int hx = static_cast<int>((kGroundFar.x - kGroundOrigin.x + 2 * kReach) / kStep) + 1;
    const int hz = static_cast<int>((kGroundFar.y - kGroundOrigin.y + 2 * kReach) / kStep) + 1;
    for (int j = 0; j < hz; ++j)
        for (int i = 0; i < hx; ++i) {
            const float x = x0 + kStep * static_cast<float>(i), z = z0 + kStep * static_cast<float>(j);
            const float out = std::max({kGroundOrigin.x - x, x - kGroundFar.x, kGroundOrigin.y - z, z - kGroundFar.y, 0.0f});
            // under the walkable ground inside; rising beyond
            const float y = out <= 0 ? -11.0f : ground_height(x, z) - 1.0f + out * 0.12f + 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f) * std::min(1.0f, out / 30.0f);
            hills->positions.push_back(Vec3(x, y, z));
            hills->colors.push_back(grass(x, z) * 0.92f);
        }
    for (int j = 0; j + 1 < hz; ++j)
        for (int i = 0; i + 1 < hx; ++i) {
            // under the walkable ground the hills are never seen
            const float qx = x0 + kStep * static_cast<float>(i), qz = z0 + kStep * static_cast<float>(j);
            if (qx >= kGroundOrigin.x && qx + kStep <= kGroundFar.x && qz >= kGroundOrigin.y && qz + kStep <= kGroundFar.y) continue;
            const auto a = static_cast<std::uint32_t>(j * hx + i), b = a + 1, c = a + static_cast<std::uint32_t>(hx),
                       d = c + 1;
            hills->indices.insert(hills->indices.end(), {a, d, b, a, c, d});
        }
    for (Vec4& c : hills->colors) c.w = 1;
    hills->recalculate_normals();
    hills->recalculate_bounds();
    draw_in_squares(w.e, child(w.e, w.world, "Hills"), *hills, 96, look);
}

}  // namespace scenes
