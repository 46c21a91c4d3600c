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
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// The race: rings along the road west of her start.
constexpr int kCheckpoints = 8;
constexpr Vec3 kTrailStart{4.0f, -8.12f, -81.28f};
constexpr Vec3 kTrailStep{-7.5f, 0, 1.2f};
constexpr float kCheckpointRadius = 1.6f;
// Marlowe jogs beside the rings: quick enough to make the race a race.
constexpr float kMarloweSpeed = 3.2f;
}  // namespace

void build_level06(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(6);
    GameObject& trail = child(e, root, "Check_Point6");
    for (int k = 1; k <= kCheckpoints; ++k) {
        GameObject& point = child(e, trail, cat("c_point (", k, ")"),
                                  kTrailStart + kTrailStep * static_cast<float>(k - 1), k == 1);
        point.set_tag(k == kCheckpoints ? "pointend" : "point");
        point.add_component<checkPoints>();
        auto& look_of = point.add_component<MeshRenderer>();
        look_of.mesh = Mesh::cylinder(kCheckpointRadius, 0.15f, 24);
        look_of.set_material(Material::colored({0.2f, 0.75f, 0.45f, 1}, "checkpoint"));
        auto& ring = point.add_component<SphereCollider>();
        ring.is_trigger = true;
        ring.radius = kCheckpointRadius;
    }
    GameObject& marlowe = child(e, root, "Marlowe", {11.42f, -8.12f, -79.0f});
    PathFollower& walk = marlowe.add_component<PathFollower>();
    for (int k = 0; k < kCheckpoints; ++k)
        walk.waypoints.push_back(kTrailStart + kTrailStep * static_cast<float>(k) + Vec3{0, 0, 2.5f});
    walk.mode = PathFollower::Mode::Once;
    walk.speed = kMarloweSpeed;
}

}  // namespace scenes
