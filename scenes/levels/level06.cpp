// Level 6: the checkpoint race against Marlowe.
#include <array>
#include "flow/checkPoints.h"
#include "platform/nav/path_follower.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world/cast.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// The race: rings west along Station Road from her start, north up Mill Road
// and west along High Street to the crossing by the school's south gate.
// Heights follow the ground.
constexpr std::array<Vec2, 8> kTrail{{
    {5, -81.3f}, {-4, -81.3f}, {-4, -72}, {-4, -63}, {-4, -54}, {-12, -54}, {-20, -54}, {-27.6f, -54},
}};
// Marlowe runs a lane beside the rings, from her place beside Lily's start.
constexpr std::array<Vec2, 9> kMarloweLane{{
    {11.42f, -79.3f}, {5, -79.3f}, {-2, -79.3f}, {-2, -72}, {-2, -63}, {-2, -52}, {-12, -52}, {-20, -52}, {-27.6f, -52},
}};
constexpr float kCheckpointRadius = 1.6f;
// Marlowe jogs beside the rings: quick enough to make the race a race.
constexpr float kMarloweSpeed = 3.2f;

Vec3 on_ground(Vec2 p) { return {p.x, ground_height(p.x, p.y), p.y}; }
}  // namespace

void build_level06(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(6);
    GameObject& trail = child(e, root, "Check_Point6");
    for (std::size_t k = 1; k <= kTrail.size(); ++k) {
        GameObject& point = child(e, trail, cat("c_point (", k, ")"), on_ground(kTrail[k - 1]), k == 1);
        point.set_tag(k == kTrail.size() ? "pointend" : "point");
        point.add_component<checkPoints>();
        auto& look_of = point.add_component<MeshRenderer>();
        look_of.mesh = Mesh::cylinder(kCheckpointRadius, 0.15f, 24);
        look_of.set_material(Material::colored({0.2f, 0.75f, 0.45f, 1}, "checkpoint"));
        auto& ring = point.add_component<SphereCollider>();
        ring.is_trigger = true;
        ring.radius = kCheckpointRadius;
    }
    GameObject& marlowe = person(e, root, "Marlowe", "characters/marlowe.glb", on_ground(kMarloweLane[0]), 270);
    PathFollower& walk = marlowe.add_component<PathFollower>();
    for (Vec2 p : kMarloweLane) walk.waypoints.push_back(on_ground(p));
    walk.mode = PathFollower::Mode::Once;
    walk.speed = kMarloweSpeed;
    // She waits at the start while the opening story is read; the race's start step sends her off.
    walk.play_on_start = false;
}

}  // namespace scenes
