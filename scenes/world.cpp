// The gameplay scene's shared world: the hero, the sun, the ground and the
// school's scenery that every level plays in. What a single level adds sits
// in scenes/levels/.
#include <array>
#include <string>

#include "actors/player_health.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "platform/kit/hero_prefab.h"
#include "platform/render/components.h"
#include "scenes/screens.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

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

}  // namespace

GameObject& build_school_world(Engine& e, GameController& controller, levelWiseObjectActive& objectives) {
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
    return world;
}

}  // namespace scenes
