// The gameplay scene's shared world: the hero, the sun and the sky, the
// ground, the school and its streets, the areas and their doors, the people,
// the bounds and the navigation mesh. What a single level adds sits in
// scenes/levels/; the map is docs/world.md.
//
// How the scenery is made: C++ builders (scenes/world/) lay out shared pieces
// (boxes, cylinders, cones, balls, ground-hugging patches) in vertex colours,
// merged per area into one mesh per 40 m square, so a view draws a few dozen
// meshes. The characters are generated glTF (tools/content/make_characters.py).
#include <algorithm>
#include <array>
#include <string>

#include "actors/playerTransform.h"
#include "actors/player_health.h"
#include "actors/school_area.h"
#include "actors/world_bounds.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "platform/kit/hero_prefab.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "scenes/play_controls.h"
#include "scenes/screens.h"
#include "scenes/world/cast.h"
#include "scenes/world/places.h"
#include "scenes/world/terrain.h"
#include "scenes/world/world_build.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// The sky and the fog are one colour, so the world's edge melts away.
constexpr Vec4 kSky{0.62f, 0.78f, 0.92f, 1};

// Indoors the roof shades the sun, so light comes from the lamps: a bright,
// warm ambient; outdoors a cooler one under a strong sun.
struct AreaLook {
    const char* name;
    place::Area where;
    Vec3 ambient;
    float sun;
    float fog_start, fog_end;
};
const std::array<AreaLook, 3> kAreas{{
    {"SchoolGrounds", {-200, 200, -200, 200}, {0.46f, 0.48f, 0.54f}, 0.85f, 40, 140},
    {"Corridor", place::kMain, {0.78f, 0.76f, 0.72f}, 0.3f, 60, 200},
    {"Gym", place::kGym, {0.80f, 0.78f, 0.74f}, 0.3f, 60, 200},
}};

constexpr Control kDoorButton{"DoorButton", "Door", "Door", {0.5f, 1}, {0, -150}, 130, false};

void light_and_sky(Engine& e, GameObject& world) {
    GameObject& sun = child(e, world, "Sun");
    // from the north-west, high: most levels look south, at lit walls
    sun.transform().set_euler_angles({55, 150, 0});
    Light& light = sun.add_component<Light>();
    light.color = {1.0f, 0.95f, 0.86f};
    light.shadow_strength = 0.5f;
    RenderSettings& look = e.system<RenderSettings>();
    look.fog = RenderSettings::Fog::Linear;
    look.fog_color = Vec3(kSky);
    look.shadow_distance = 40;
    for (Camera* cam : e.find_objects_of_type<Camera>()) {
        cam->clear_color = kSky;
        cam->far_clip = 150;   // past the fog's end there is only sky: nothing to draw
    }
}

// The walkable ground for enemies, the companion and walkers: baked once at
// load from the same ground and solids the physics has.
void bake_navigation(Engine& e, const WorldBuild& w) {
    NavBuildSettings nav;
    nav.cell_size = 0.3f;
    nav.cell_height = 0.1f;
    nav.agent_radius = 0.4f;
    nav.agent_max_climb = 0.4f;
    nav.partition = NavPartition::Monotone;   // half the bake time; the town's open ground needs no tidier polygons
    e.system<NavWorld>().bake(w.nav, nav);
}

}  // namespace

void WorldBuild::solid(Vec3 centre, Vec3 size, float yaw) {
    GameObject& o = child(e, solids, "Solid", centre);
    o.transform().set_euler_angles({0, yaw, 0});
    o.add_component<BoxCollider>().size = size;
    // Posts thinner than the navigation cells would fall between them and be
    // walked into by Tom and the bullies: on the mesh they are two cells across.
    constexpr float kLeast = 0.6f;
    nav.add_box({std::max(size.x, kLeast), size.y, std::max(size.z, kLeast)}, o.transform());
}

GameObject& build_school_world(Engine& e, GameController& controller, levelWiseObjectActive& objectives) {
    // The hero: the kit's controller, input, fists and camera; the level's
    // start places her.
    GameObject& player = build_hero(e, {0, 0, 0});
    controller.player = player.ref();
    player.add_component<player_health>();
    GameObject& bat = child(e, player, "Bat", {0.3f, 1.0f, 0.2f});
    objectives.bat = bat.ref();

    GameObject& world = e.create_object("World");
    light_and_sky(e, world);
    WorldBuild w(e, world, child(e, world, "Solids"));
    build_terrain(w);
    build_school(w);
    build_streets(w);
    edge_paving(w);

    // What is always there, then the areas that switch.
    GameObject& scenery = child(e, world, "Scenery");
    w.fixed.build(e, scenery, "Buildings");
    GameObject& areas = child(e, world, "Areas");
    areas.add_component<school_areas>().player = player.ref();
    std::array<GameObject*, 3> area{};
    for (std::size_t i = 0; i < kAreas.size(); ++i) {
        const AreaLook& a = kAreas[i];
        area[i] = &child(e, areas, a.name);
        auto& look = area[i]->add_component<school_area>();
        look.box_min = {a.where.x0, -30, a.where.z0};
        look.box_max = {a.where.x1, 30, a.where.z1};
        look.ambient = a.ambient;
        look.sun_intensity = a.sun;
        look.fog_start = a.fog_start;
        look.fog_end = a.fog_end;
    }
    w.outdoors.build(e, *area[0], "Outdoors");
    w.glow.build(e, *area[0], "Windows", true);
    w.corridor.build(e, *area[1], "Corridor");
    w.corridor_glow.build(e, *area[1], "CorridorLights", true);
    // The classroom's furniture is there in every level (the class games hide
    // it, not the doors). It stands in the main building, so it goes with the
    // corridor's area: from outdoors nothing of it can be seen, and drawing
    // it behind the school's walls cost every view of the yard.
    GameObject& class_room = child(e, *area[1], "ClassRoom", place::kClassRoom);
    w.classroom.build(e, class_room, "Classroom");
    objectives.classRoom = class_room.ref();
    w.gym.build(e, *area[2], "Gym");
    w.gym_glow.build(e, *area[2], "GymLights", true);
    draw_ground(w, *area[0], std::array<GameObject*, 2>{area[1], area[2]});

    // The doors: a trigger and an arrival point each, and one door button
    // on the play screen that whichever door she stands in answers.
    GameObject* door_button = nullptr;
    if (GameObject* canvas = e.find_including_inactive("GameCanvas")) door_button = &round_control(e, *canvas, kDoorButton);
    for (const place::Door& d : place::kDoors) {
        GameObject& door = child(e, *area[static_cast<std::size_t>(d.from)], d.name, d.trigger + Vec3(0, 1.2f, 0));
        auto& volume = door.add_component<BoxCollider>();
        volume.is_trigger = true;
        volume.size = {3.0f, 2.4f, 2.4f};   // deep along the way through (the doors are in walls across x)
        auto& passage = door.add_component<playerTransform>();
        passage.collider = static_cast<TransformType>(d.type);
        passage.Enviromnment = {area[static_cast<std::size_t>(d.from)]->ref(), area[static_cast<std::size_t>(d.to)]->ref()};
        passage.transformPositions = child(e, world, cat(d.name, "Arrival"), d.arrival).ref();
        passage.player = player.ref();
        if (door_button) passage.door = door_button->ref();
    }

    build_cast(e, CastPlaces{*area[0], *area[1], *area[2], class_room, objectives});
    // The people standing about outdoors are in the way of those who walk by
    // the navigation mesh as well (Tom on his way home), not only of the hero.
    for (const char* group : {"SchoolPublic", "Bystanders"})
        if (GameObject* people = e.find_including_inactive(group))
            for (Transform* someone : people->transform().children())
                w.nav.add_box({0.6f, 1.7f, 0.6f}, *someone, {0, 0.85f, 0});

    // Nobody leaves: walls at the edge, and a watch for whoever gets past them.
    auto& bounds = world.add_component<world_bounds>();
    bounds.box_min = place::kBoundsMin;
    bounds.box_max = place::kBoundsMax;
    bounds.ground = [](float x, float z) { return ground_height(x, z); };
    bounds.fallback = place::kTrainingPoints[0];

    bake_navigation(e, w);
    return world;
}

void connect_doors(Engine& e, GameObject& levels) {
    if (GameObject* areas = e.find_including_inactive("Areas"))
        for (Transform* a : areas->transform().children())
            for (Transform* d : a->children())
                if (auto* door = d->game_object().get_component<playerTransform>()) door->levels = levels.ref();
}

}  // namespace scenes
