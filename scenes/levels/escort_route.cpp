#include "scenes/levels/escort_route.h"

#include <array>

#include "actors/health_bars.h"
#include "flow/GameController.h"
#include "platform/core/text.h"
#include "platform/kit/companion_ai.h"
#include "platform/kit/enemy_ai.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "scenes/levels/outdoor_props.h"
#include "scenes/ui_kit.h"
#include "scenes/world/places.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// From the north gate south across the front court, up into the yard, out
// of the south gate and over the crossing to Tom's front door.
constexpr Vec3 kTomStart{-71.9f, -8.32f, 34.3f};
// The four stops: the map's first three (the south gate, its fourth, is on
// his way), and last the goal, where Tom is safe at home: on his garden path,
// the ring clear of the house's front wall.
const std::array<Vec3, 4> kStops{{place::kEscortStops[0], place::kEscortStops[1], place::kEscortStops[2],
                                  place::kEscortGoal + Vec3{0, 0, 1.6f}}};
constexpr Vec3 kGoalSize{3.5f, 2.0f, 3.5f};
// Where the bullies wait. Level 4: 0 by the first stop, 1 to 3 brought in
// (running) as Tom moves on. Level 10 moves Tom on only from the second
// kill, so two wait by his first stop and one by each of the next two,
// where he will be standing when their turn comes; the last waits at his door.
const std::array<Vec3, 4> kBullies4{{{-64, -8.32f, 14}, {-66, -8.32f, 3}, {-40, -6.86f, -28}, {-24, -6.342f, -58}}};
const std::array<Vec3, 5> kBullies10{{
    {-64, -8.32f, 14}, {-73, -8.32f, 15}, {-58, -8.32f, 4}, {-35, -6.86f, -24}, {-14, -6.342f, -60},
}};

}  // namespace

EscortRoute build_escort_route(LevelContext& ctx, int level, GameObject& group, waypointHandler::LevelType variant) {
    Engine& e = ctx.e;

    EscortRoute route;
    GameObject& stops = child(e, group, "EscortStops");
    waypointHandler& handler = group.add_component<waypointHandler>();
    handler.lvl = variant;
    for (std::size_t k = 0; k < kStops.size(); ++k)
        handler.positions.push_back(child(e, stops, cat("Stop", k + 1), kStops[k]).ref());
    GameObject& stop_point = child(e, stops, "StopPoint", kStops[0]);
    handler.stopPoint = stop_point.ref();
    route.stops = &handler;

    // Tom, and his bar on the HUD in this level only.
    GameObject* tom = build_companion(e, "Tom", kTomStart, stop_point.ref());
    tom->transform().set_parent(&group.transform());
    route.tom = tom;
    GameObject& bar = level_hud_bar(e, cat("TomBar", level).c_str(), {0, 84}, kit::colour::blue, {level});
    bar.find_child("Fill")->add_component<companionHealthController>().companion = tom->ref();
    kit::label(e, bar, "Name", "Tom", kit::at({1, 0.5f}, {70, 0}, {100, 30}), 24, kit::colour::white);

    // The goal: a ring on the road that lights up when he reaches it.
    GameObject& goal = child(e, group, "EscortGoal", kStops[3]);
    auto& zone = goal.add_component<BoxCollider>();
    zone.is_trigger = true;
    zone.size = kGoalSize;
    zone.center = {0, 1, 0};
    shape(e, goal, "GoalRing", {0, 0.03f, 0}, Mesh::cylinder(1.6f, 0.05f, 32), {0.3f, 0.9f, 0.4f, 0.8f}, true);
    GameObject& safe = shape(e, goal, "SafeSign", {0, 2.6f, 0}, Mesh::sphere(0.45f, 16, 10), kit::colour::gold, true);
    safe.set_active(false);
    goal.add_component<escortStoryScript>().Anim = safe.ref();

    const bool four = variant == waypointHandler::level4;
    const std::size_t count = four ? kBullies4.size() : kBullies10.size();
    for (std::size_t k = 0; k < count; ++k) {
        GameObject* b = bully(e, &group, cat("Bully", level, "_", k + 1), four ? kBullies4[k] : kBullies10[k]);
        // Those the stops bring in wait out of play until then.
        const bool brought_in = variant == waypointHandler::level4 ? k > 0 : k == 4;
        if (brought_in) b->set_active(false);
        handler.enemies.push_back(b->ref());
        route.bullies.push_back(b);
    }
    return route;
}

}  // namespace scenes
