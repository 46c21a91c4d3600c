#pragma once
// Static scenery gathered into a few vertex-coloured meshes: each piece is
// appended to the mesh of the 20 m square it stands in, so a view draws a
// few dozen meshes instead of thousands of boxes, and squares out of view are
// still culled. (On a software rasteriser a draw costs next to nothing and
// every triangle sent costs the game's thread, out of view or not: 40 m
// squares sent a fifth more triangles for the same views.) Each square has a
// coarser look for when it is far off. What must be solid is added to the physics and the navigation
// separately (see WorldBuild::solid), so a piece's look and its collision can
// differ (a hedge is one box to bump into, three balls to look at).
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/mesh.h"

namespace engine {
class NavMeshBuilder;
}

namespace scenes {

class SceneryBatch {
public:
    SceneryBatch(float square = 20) : square_(square) {}

    // yaw in degrees about the vertical, around the piece's centre or base.
    void box(engine::Vec3 centre, engine::Vec3 size, engine::Vec4 colour, float yaw = 0);
    void cylinder(engine::Vec3 base, float radius, float height, engine::Vec4 colour, int segments = 8);
    void cone(engine::Vec3 base, float radius, float height, engine::Vec4 colour, int segments = 8);
    void ball(engine::Vec3 centre, float radius, engine::Vec4 colour);
    // A flat upright rectangle seen from the side `outward` points to (a
    // horizontal direction): a window's glass on a wall, two triangles where
    // a thin box would send twelve, five of its faces never seen.
    void panel(engine::Vec3 centre, float width, float height, engine::Vec3 outward, engine::Vec4 colour);
    // A flat patch following the ground (roads, markings): corners x0..x1, z0..z1,
    // `lift` above the ground, cut along the ground's own grid so it lies flush.
    void drape(float x0, float x1, float z0, float z1, float lift, engine::Vec4 colour);
    // Every patch draped so far, as laid: what hides the ground under it.
    struct Patch {
        float x0, x1, z0, z1, lift;
    };
    const std::vector<Patch>& patches() const { return patches_; }
    // Any mesh, placed by `to_world`, in one colour.
    void add(const engine::Mesh& piece, const engine::Mat4& to_world, engine::Vec4 colour);
    // A mesh already in world space in its own vertex colours, seen near and far.
    void add_coloured(const engine::Mesh& piece);

    // One child of `parent` per square used, named "<name> <i>", drawn static.
    // Unlit batches (windows, lamps, markings seen at night) ignore the sun.
    void build(engine::Engine& e, engine::GameObject& parent, const std::string& name, bool unlit = false,
               bool cast_shadows = true);
    std::size_t triangle_count() const;

    // Where a square's coarser far look takes over: balls, cylinders and
    // cones with fewer sides, and no small or thin pieces. From 50 m a piece
    // under half a metre is under 7 pixels across at 720 lines, one under
    // 10 cm a pixel or so; a tree's crown in fewer facets changes by a few
    // dozen pixels at the edge. (From 75 m the street levels sent 6-9 % more.)
    static constexpr float kFarLook = 50;
    // The thinnest draped strip the far look keeps (metres across).
    static constexpr float kFarThinnest = 0.3f;

private:
    // Each square draws its small pieces first and its big ones (floors,
    // walls, ceilings, paving: what the others stand on or against) after
    // them, so the depth test spares the shading of what the small ones hide.
    struct Square {
        std::shared_ptr<engine::Mesh> near, far, near_back, far_back;
        std::vector<engine::Mat4> solid;   // its big boxes, each drawn whole near and far: what they hide is not drawn
        engine::Mesh& near_mesh(bool back) { return back ? *near_back : *near; }
        engine::Mesh& far_mesh(bool back) { return back ? *far_back : *far; }
    };
    // A piece as wide or long as this, or draped, goes behind the others.
    static constexpr float kBackPiece = 6;
    // A box whose two larger sides are both this long hides what is behind it.
    static constexpr float kSolidBox = 1.5f;
    Square& square_of(engine::Vec3 p);
    // `far_piece`: the same piece in fewer triangles, drawn from afar (null: not drawn from afar).
    void add(const engine::Mesh& piece, const engine::Mesh* far_piece, const engine::Mat4& to_world, engine::Vec4 colour);
    static void put(engine::Mesh& m, const engine::Mesh& piece, const engine::Mat4& to_world, engine::Vec4 colour);
    // A mesh already in world space in its own vertex colours, added to `to` as it is.
    static void append(engine::Mesh& to, const engine::Mesh& from);
    static engine::Mesh cone_piece(float radius, float height, int segments);
    float square_;
    std::map<std::pair<int, int>, Square> meshes_;
    std::vector<Patch> patches_;
};

}  // namespace scenes
