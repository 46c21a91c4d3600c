// The gameplay scene's world: the player, the shared school scenery, and the
// ten level roots with the objects each level switches on and off. The 3D
// world itself (buildings, streets, characters) is dressed in separately;
// each root holds a marker where its level starts.
#include <array>
#include "platform/core/text.h"
#include <string>

#include "actors/player_health.h"
#include "flow/GameController.h"
#include "flow/checkPoints.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/hero_prefab.h"
#include "platform/kit/npc_prefab.h"
#include "platform/nav/path_follower.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/core/text.h"
#include "scenes/screens.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// Which level root holds each group of level characters (fatBoys), and
// whether it is there when the scene loads (groups that a level's start
// switches on wait inactive).
struct Group {
    int level;
    bool authored_active;
};
constexpr std::array<Group, 12> kFatBoys{{
    {2, true}, {4, true}, {4, false}, {5, true}, {6, true}, {6, false},
    {6, false}, {7, true}, {8, true}, {8, false}, {10, true}, {10, false},
}};

// Stand-in scenery until the world is dressed: the ground of the whole map
// (its top just under the lowest start, at -9.8), the school's blocks and a
// few trees, all in scene units.
constexpr Vec3 kGroundCentre{-30, -10.3f, -40};
constexpr Vec3 kGroundSize{220, 1, 220};
struct Scenery {
    const char* name;
    Vec3 centre, size;
    Vec4 colour;
};
const std::array<Scenery, 6> kScenery{{
    {"SchoolMain", {-60, -4, -10}, {30, 12, 14}, {0.93f, 0.78f, 0.62f, 1}},
    {"SchoolRoof", {-60, 2.4f, -10}, {32, 0.8f, 16}, {0.75f, 0.3f, 0.25f, 1}},
    {"Gym", {-20, -5, 20}, {18, 10, 16}, {0.8f, 0.85f, 0.9f, 1}},
    {"Classroom", {-90, -6, -30}, {14, 8, 10}, {0.95f, 0.85f, 0.55f, 1}},
    {"Road", {10, -9.75f, -90}, {12, 0.1f, 120}, {0.42f, 0.42f, 0.46f, 1}},
    {"Yard", {-40, -9.75f, -70}, {30, 0.1f, 24}, {0.78f, 0.7f, 0.58f, 1}},
}};
const std::array<Vec3, 8> kTrees{{
    {-30, -9.8f, -20}, {-35, -9.8f, 5}, {0, -9.8f, -60}, {20, -9.8f, -100},
    {-70, -9.8f, 20}, {-100, -9.8f, -10}, {-55, -9.8f, -90}, {25, -9.8f, -70},
}};
const std::array<Vec4, 10> kLevelColours{{
    {1.0f, 0.45f, 0.3f, 1}, {0.35f, 0.5f, 0.95f, 1}, {0.95f, 0.3f, 0.45f, 1}, {0.95f, 0.3f, 0.4f, 1},
    {1.0f, 0.85f, 0.2f, 1}, {0.2f, 0.75f, 0.45f, 1}, {0.85f, 0.2f, 0.2f, 1}, {0.75f, 0.5f, 0.25f, 1},
    {0.55f, 0.35f, 0.85f, 1}, {1.0f, 0.8f, 0.15f, 1},
}};

// The race of level 6: rings along the road west of its start.
constexpr int kCheckpoints = 8;
constexpr Vec3 kTrailStart{4.0f, -8.12f, -81.28f};
constexpr Vec3 kTrailStep{-7.5f, 0, 1.2f};
constexpr float kCheckpointRadius = 1.6f;
// Marlowe jogs beside the rings: quick enough to make the race a race.
constexpr float kMarloweSpeed = 3.2f;

}  // namespace

void build_world(Engine& e, GameController& controller, levelWiseObjectActive& objectives) {
    // The hero: the kit's controller, input, fists and camera; the level's
    // start places her.
    GameObject& player = build_hero(e, {0, 0, 0});
    controller.player = player.ref();
    player.add_component<player_health>();
    GameObject& bat = child(e, player, "Bat", {0.3f, 1.0f, 0.2f});
    objectives.bat = bat.ref();

    GameObject& world = e.create_object("World");
    GameObject& sun = child(e, world, "Sun");
    sun.transform().set_euler_angles({50, -30, 0});
    sun.add_component<Light>();
    block(e, world, "Ground", kGroundCentre, kGroundSize, {0.45f, 0.7f, 0.38f, 1});
    for (const Scenery& b : kScenery) block(e, world, b.name, b.centre, b.size, b.colour);
    for (std::size_t k = 0; k < kTrees.size(); ++k) tree(e, world, cat("Tree", k + 1), kTrees[k]);
    objectives.classRoom = child(e, world, "ClassRoom", {-82, -8.3f, -30}).ref();
    objectives.schoolPublic = child(e, world, "SchoolPublic", {-40, -5.1f, -70}).ref();

    std::array<GameObject*, 10> roots{};
    for (int level = 1; level <= 10; ++level) {
        GameObject& root = e.create_object(cat("Level", level));
        const GameController::Placement& p = GameController::kStart[level - 1];
        // The map's heights differ from level to level: each start gets a patch
        // of ground of its own to stand on.
        block(e, root, "StartGround", {p.x, p.y - 0.5f, p.z}, {26, 1, 26}, {0.5f, 0.72f, 0.4f, 1});
        GameObject& marker = child(e, root, "StartMarker", {p.x, p.y + 0.02f, p.z});
        auto& disc = marker.add_component<MeshRenderer>();
        disc.mesh = Mesh::cylinder(1.2f, 0.04f, 24);
        disc.set_material(Material::colored(kLevelColours[static_cast<std::size_t>(level - 1)], "start"));
        root.set_active(false);
        roots[static_cast<std::size_t>(level - 1)] = &root;
        controller.LPlay.push_back(root.ref());
    }
    auto root_of = [&](int level) -> GameObject& { return *roots[static_cast<std::size_t>(level - 1)]; };

    for (std::size_t i = 0; i < kFatBoys.size(); ++i)
        objectives.fatBoys.push_back(
            child(e, root_of(kFatBoys[i].level), cat("FatBoys", i), {}, kFatBoys[i].authored_active).ref());

    // Level 2: the homework run.
    objectives.GoArrow.push_back(child(e, root_of(2), "GoArrow", {-27.6f, -5.5f, -40}, false).ref());
    objectives.BackArrow.push_back(child(e, root_of(2), "BackArrow", {-27.6f, -5.5f, -40}, false).ref());
    objectives.homeworkDeliveryAnim = child(e, root_of(2), "HomeworkDelivered", {-27.6f, -6.3f, -50}, false).ref();

    // Levels 3 and 9: the classroom games.
    objectives.miniGames.push_back(child(e, root_of(3), "AlphabetGame", {}, false).ref());
    objectives.miniGames.push_back(child(e, root_of(9), "PicturePuzzle", {}, false).ref());

    // Level 5: five enemies waiting on the yard ahead of her start; each one
    // that falls counts toward the win.
    for (int k = 0; k < 5; ++k) {
        GameObject* enemy =
            build_enemy(e, cat("Enemy", k + 1), {11.75f - 4.0f + 2.0f * static_cast<float>(k), -5.974f, -127});
        enemy->transform().set_parent(&root_of(5).transform());
        if (auto* ai = enemy->get_component<EnemyAI>()) ai->wander = true;
        enemy->set_active(false);
        objectives.Enemies.push_back(enemy->ref());
    }

    // Level 6: the checkpoint trail and the girl who races along her path.
    GameObject& trail = child(e, root_of(6), "Check_Point6");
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
    GameObject& marlowe = child(e, root_of(6), "Marlowe", {11.42f, -8.12f, -79.0f});
    PathFollower& walk = marlowe.add_component<PathFollower>();
    for (int k = 0; k < kCheckpoints; ++k)
        walk.waypoints.push_back(kTrailStart + kTrailStep * static_cast<float>(k) + Vec3{0, 0, 2.5f});
    walk.mode = PathFollower::Mode::Once;
    walk.speed = kMarloweSpeed;

    // Level 7: the slingshot set and the two counters on screen.
    objectives.slingshots.push_back(child(e, root_of(7), "Slingshot", {-49.8f, -5.1f, -75}, false).ref());
    objectives.slingshots.push_back(child(e, root_of(7), "SlingshotTargets", {-49.8f, -5.1f, -60}, false).ref());
    GameObject& counters = kit::canvas(e, "Level7Counters", 1);
    counters.transform().set_parent(&root_of(7).transform(), false);
    GameObject& enemies = kit::label(e, counters, "EnemyCount", "0/10", kit::at({0.5f, 0}, {-120, 24}, {200, 60}), 44,
                                     kit::colour::white);
    GameObject& people = kit::label(e, counters, "InnocentCount", "0/4", kit::at({0.5f, 0}, {120, 24}, {200, 60}), 44,
                                    kit::colour::cream);
    controller.texts.push_back(enemies.get_component<ui::Text>());
    controller.texts.push_back(people.get_component<ui::Text>());
}

}  // namespace scenes
