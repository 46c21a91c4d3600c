// The gameplay scene's world as played: doors between the areas, the bounds
// that put a lost hero back, every level's start on walkable ground and the
// navigation mesh that joins each start to the places its mission uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "actors/playerTransform.h"
#include "game_fixture.h"
#include "flow/GameController.h"
#include "platform/kit/npc_prefab.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "scenes/world/batch.h"
#include "scenes/world/places.h"
#include "platform/services/services.h"
#include "scenes/world_kit.h"

namespace {

using namespace engine;
namespace place = scenes::place;

struct World : test::Game {
    explicit World(int level) : Game(level, 10) { load("2_GamePlay"); }

    GameObject& hero() { return object("Player"); }
    Vec3 at() { return hero().transform().position(); }
    void put(Vec3 p) {
        hero().transform().set_position(p);
        frames(3);   // physics steps see her in (or out of) a trigger
    }
    void press_door_key() {
        engine.input().press_key("G");
        frames(1);
        engine.input().release_key("G");
        frames(1);
    }
    playerTransform& door(const char* name) { return *object(name).get_component<playerTransform>(); }
};

float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(Doors, TheFrontDoorTakesHerInWithTheFadeOnceAndTheWayBackWaitsASecond) {
    World w(1);
    const place::Door& in = place::kDoors[0];
    const place::Door& out = place::kDoors[1];

    // A press far from any door does nothing.
    w.press_door_key();
    EXPECT_TRUE(w.active("SchoolGrounds"));
    EXPECT_FALSE(w.active("Corridor"));
    EXPECT_FALSE(w.active("ClassRoom")) << "the rooms of the building are not drawn from outdoors";

    w.put(in.trigger);
    EXPECT_TRUE(w.active("DoorButton"));
    w.press_door_key();
    EXPECT_TRUE(w.active("FadeImage"));
    EXPECT_FALSE(w.active("SchoolGrounds"));
    EXPECT_TRUE(w.active("Corridor"));
    EXPECT_TRUE(w.active("ClassRoom"));
    EXPECT_LT(flat_distance(w.at(), in.arrival), 0.2f);
    EXPECT_FALSE(w.active("DoorButton"));
    // The door left behind is switched off with the grounds: it has forgotten her.
    EXPECT_FALSE(w.door(in.name).isCollide);
    // The camera sits behind her, not where it looked outside.
    auto* cam = w.engine.find_object_of_type<ThirdPersonCamera>();
    ASSERT_NE(cam, nullptr);
    const Vec3 to_hero = w.at() - cam->transform().position();
    const Vec3 facing = w.hero().transform().forward();
    EXPECT_GT(to_hero.x * facing.x + to_hero.z * facing.z, 0.0f);

    // Straight into the way out: a press within the second after the move does nothing...
    w.put(out.trigger);
    w.press_door_key();
    EXPECT_TRUE(w.active("Corridor"));
    EXPECT_LT(flat_distance(w.at(), out.trigger), 0.3f);
    // ...and works once it is over; the door button on screen works like the key.
    w.seconds(1.0);
    ASSERT_TRUE(w.active("DoorButton"));
    w.tap("DoorButton");   // a touch control, not a button: its press is the virtual "Door"
    w.frames(1);
    EXPECT_TRUE(w.active("SchoolGrounds"));
    EXPECT_FALSE(w.active("Corridor"));
    EXPECT_LT(flat_distance(w.at(), out.arrival), 0.2f);
}

TEST(Doors, LeavingTheGroundsHidesTheLevelOnlyInTheOutdoorLevels) {
    struct Case {
        int level;
        bool hidden_inside;
    };
    for (Case c : {Case{1, false}, Case{2, false}, Case{5, true}, Case{7, true}}) {
        SCOPED_TRACE(c.level);
        World w(c.level);
        w.put(place::kDoors[2].trigger);   // into the gym
        w.press_door_key();
        ASSERT_TRUE(w.active("Gym"));
        EXPECT_EQ(w.active("Levels"), !c.hidden_inside);
        w.seconds(1.1);
        w.put(place::kDoors[3].trigger);
        w.press_door_key();
        EXPECT_TRUE(w.active("SchoolGrounds"));
        EXPECT_TRUE(w.active("Levels"));
    }
}

TEST(Doors, TheLockOnKeyOpensNoDoor) {
    World w(1);
    w.put(place::kDoors[0].trigger);
    w.engine.input().press_key("T");
    w.frames(2);
    EXPECT_TRUE(w.active("SchoolGrounds"));
    EXPECT_FALSE(w.active("Corridor"));
}

TEST(Bounds, AHeroPushedOffTheWorldOrThroughTheGroundIsPutBackWithOneWarning) {
    World w(1);
    w.seconds(1.0);   // she has stood at her start: a safe place
    const Vec3 safe = w.at();
    for (Vec3 lost : {Vec3(place::kBoundsMax.x + 30, -6, -10), Vec3(-30, -25, -10), Vec3(-21.6f, -12, -6.86f)}) {
        SCOPED_TRACE(lost.x);
        w.services.log.clear();
        w.hero().transform().set_position(lost);
        w.frames(1);
        EXPECT_LT(glm::distance(w.at(), safe), 0.5f);
        EXPECT_EQ(w.services.log.count(LogLevel::Warning, "left the world"), 1u);
        w.frames(30);
        EXPECT_EQ(w.services.log.count(LogLevel::Warning, "left the world"), 1u);
    }
}

TEST(Bounds, AnEnemyThatFallsThroughTheGroundIsPutBackToo) {
    World w(1);
    GameObject* enemy = build_enemy(w.engine, "Stray", {-30, -6.86f, 10});
    ASSERT_NE(enemy, nullptr);
    w.seconds(1.5);
    const Vec3 safe = enemy->transform().position();
    enemy->transform().set_position({-30, -14, 10});
    w.frames(1);
    EXPECT_LT(glm::distance(enemy->transform().position(), safe), 0.5f);
    EXPECT_EQ(w.services.log.count(LogLevel::Warning, "Stray left the world"), 1u);
}

// Walking into the hedges at the world's edge, into the yard's climbing
// frame or into a picnic table's bench, she stops in front of them, with the camera behind her and outside.
TEST(Solids, SheStopsInFrontOfTheEdgeHedgesAndTheClimbingFrame) {
    const Vec3 lo = place::kBoundsMin, hi = place::kBoundsMax;
    const float reach = place::kEdgeHedgeReach;
    struct Case {
        const char* what;
        Vec2 from;       // where she starts, walking along `heading`
        float heading;
        Vec2 out;        // the way she walks (a unit axis)
        float face;      // the solid face's coordinate along `out`
    };
    const Case cases[] = {
        {"north edge", {-73, hi.z - 5}, 0, {0, 1}, hi.z - reach},
        {"south edge", {-20, lo.z + 5}, 180, {0, -1}, -(lo.z + reach)},
        {"east edge", {hi.x - 5, -30}, 90, {1, 0}, hi.x - reach},
        {"west edge", {lo.x + 5, -80}, 270, {-1, 0}, -(lo.x + reach)},
        {"climbing frame", {-16, -3}, 0, {0, 1}, -0.04f},
        {"picnic table's bench", {-38.6f, -8}, 90, {1, 0}, -36.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(1);
        w.put({c.from.x, scenes::ground_height(c.from.x, c.from.y), c.from.y});
        w.hero().transform().set_rotation(quat_angle_axis(c.heading, vec3_up));
        auto* cam = w.engine.find_object_of_type<ThirdPersonCamera>();
        ASSERT_NE(cam, nullptr);
        cam->init();
        w.engine.input().set_move({0, 1});
        w.seconds(3);
        w.engine.input().set_move({0, 0});
        const auto along = [&](Vec3 p) { return p.x * c.out.x + p.z * c.out.y; };
        EXPECT_LT(along(w.at()), c.face - 0.25f);
        EXPECT_GT(along(w.at()), c.face - 0.5f);   // she got there
        EXPECT_LT(along(cam->transform().position()), along(w.at()) - 0.5f);
    }
}

// The shelter on the yard, by the teacher: walking out from under it the
// view behind her passes beneath its roof with a good metre over the lens, so
// the roof's underside never fills the top of the screen; and looking down
// on her from steeply above, the view comes in under the roof, not through it.
TEST(Solids, TheViewPassesUnderTheYardsShelterAndNeverThroughIt) {
    constexpr float kX0 = -31, kX1 = -25, kZ0 = -29.7f, kZ1 = -26.7f;   // the roof's span
    const Vec2 middle{(kX0 + kX1) * 0.5f, (kZ0 + kZ1) * 0.5f};
    World w(3);   // a level whose view the player turns freely
    auto* cam = w.engine.find_object_of_type<ThirdPersonCamera>();
    ASSERT_NE(cam, nullptr);
    auto& physics = w.engine.system<PhysicsWorld>();
    const float g = scenes::ground_height(middle.x, middle.y);
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({middle.x, g + 0.5f, middle.y}, vec3_up, 10, cam->cullingLayers, hit))
        << "the view does not meet the shelter's roof";
    const float underside = hit.point.y;
    const auto under_roof = [&](Vec3 p) { return p.x > kX0 && p.x < kX1 && p.z > kZ0 && p.z < kZ1; };

    // Out from under it the way Tom's walk home goes (south, along the yard).
    w.put({-26.5f, scenes::ground_height(-26.5f, -24), -24});
    w.hero().transform().set_rotation(quat_angle_axis(180, vec3_up));
    cam->init();
    w.engine.input().set_move({0, 1});
    float least = 1e9f;
    for (int i = 0; i < 180; ++i) {
        w.frames(1);
        const Vec3 lens = cam->transform().position();
        if (under_roof(lens)) least = std::min(least, underside - lens.y);
    }
    w.engine.input().set_move({0, 0});
    ASSERT_LT(least, 1e8f) << "the view never went under the shelter";
    EXPECT_GT(least, 1.0f);

    // Standing under it, looking along it from high above her.
    w.put({middle.x, g, middle.y});
    w.hero().transform().set_rotation(quat_angle_axis(90, vec3_up));
    cam->init();
    cam->set_angles(cam->yaw(), 60);
    w.seconds(0.5);
    const Vec3 lens = cam->transform().position();
    EXPECT_TRUE(under_roof(lens));
    EXPECT_LT(lens.y, underside - 0.1f);
}

// The people in the streets and the yard stand in the open, not inside a
// house or a wall (Mum at her door step, outside the front wall).
TEST(Cast, EveryoneStandsInTheOpen) {
    World w(2);
    PhysicsWorld& physics = w.engine.system<PhysicsWorld>();
    for (const char* group : {"Bystanders", "SchoolPublic"}) {
        for (Transform* person : w.object(group).transform().children()) {
            SCOPED_TRACE(person->game_object().name());
            for (Collider* c : physics.overlap_sphere(person->position() + Vec3(0, 1.0f, 0), 0.35f))
                EXPECT_EQ(&c->game_object(), &person->game_object()) << "inside " << c->game_object().name();
        }
    }
}

// The race starts when its opening story ends, not when the scene loads:
// Marlowe waits at her start however long the story is read.
TEST(Race, MarloweWaitsAtHerStartUntilTheStoryEnds) {
    World w(6);
    GameObject& marlowe = w.object("Marlowe");
    const Vec3 start = marlowe.transform().position();
    EXPECT_LT(flat_distance(start, w.at()), 3.0f);   // beside Lily
    w.seconds(10);
    EXPECT_LT(flat_distance(marlowe.transform().position(), start), 0.01f);
    ASSERT_TRUE(w.tap("Next"));
    w.frames(10);
    ASSERT_TRUE(w.tap("Start"));
    w.seconds(2);
    EXPECT_GT(flat_distance(marlowe.transform().position(), start), 4.0f);
}

// Each ring of the race shows whole where it lies: its top stands a little
// over the ground all over it (not under the road on a leaning street, not
// off it), over the road's painted lines, and nothing solid stands on it (a
// parked car over part of a ring hid it and was in her way).
TEST(Race, EveryRingLiesWholeOnOpenGround) {
    World w(6);
    PhysicsWorld& physics = w.engine.system<PhysicsWorld>();
    const auto is_ground = [](const Collider& c) { return c.game_object().name() == "Ground"; };
    const std::vector<Transform*>& rings = w.object("Check_Point6").transform().children();
    ASSERT_EQ(rings.size(), 8u);
    for (Transform* ring : rings) {
        SCOPED_TRACE(ring->game_object().name());
        auto* look = ring->game_object().get_component<MeshRenderer>();
        ASSERT_TRUE(look && look->mesh);
        const Mesh& mesh = *look->mesh;
        float radius = 0;
        float lowest = 1e9f, highest = -1e9f;
        for (std::size_t k = 0; k < mesh.positions.size(); ++k) {
            if (mesh.normals[k].y < 0.5f) continue;   // the top only
            const Vec3 p = ring->transform_point(mesh.positions[k]);
            radius = std::max(radius, flat_distance(p, ring->position()));
            RaycastHit hit;
            ASSERT_TRUE(physics.raycast(p + Vec3(0, 3, 0), -vec3_up, 6, all_layers, hit));
            ASSERT_TRUE(is_ground(*hit.collider)) << "under " << hit.collider->game_object().name();
            lowest = std::min(lowest, p.y - hit.point.y);
            highest = std::max(highest, p.y - hit.point.y);
        }
        EXPECT_GT(radius, 1.5f);
        EXPECT_GT(lowest, 0.06f) << "sunk into the ground";
        EXPECT_LT(highest, 0.2f) << "standing off the ground";
        // Her way through it: nothing but the ground from her ankles to over her head.
        const Vec3 c = ring->position();
        for (float dx = -radius; dx <= radius; dx += 0.25f)
            for (float dz = -radius; dz <= radius; dz += 0.25f) {
                if (dx * dx + dz * dz > radius * radius) continue;
                for (float up : {0.4f, 1.0f, 1.6f})
                    for (Collider* in_way : physics.overlap_sphere(c + Vec3(dx, up, dz), 0.2f))
                        EXPECT_TRUE(is_ground(*in_way)) << in_way->game_object().name() << " on the ring";
            }
    }
}

// Her race won, Marlowe says so to her face: wherever the race left her, she
// stands beside Lily in the view as the closing words come up, turned to
// her, with nothing in between.
TEST(Race, MarloweComesUpToHerAtTheFinish) {
    World w(6);
    ASSERT_TRUE(w.past_the_opening_story());
    w.seconds(1);
    // Through every ring in turn (each goes once she is through it).
    std::vector<std::string> rings;
    for (Transform* ring : w.object("Check_Point6").transform().children()) rings.push_back(ring->game_object().name());
    for (const std::string& ring : rings) {
        for (int i = 0; i < 30 && !w.active(ring); ++i) w.frames(1);
        ASSERT_TRUE(w.active(ring));
        w.put(w.object(ring).transform().position());
    }
    for (int i = 0; i < 120 && !w.active("Story7"); ++i) w.frames(1);
    ASSERT_TRUE(w.active("Story7"));
    w.seconds(0.5);
    GameObject& marlowe = w.object("Marlowe");
    const Vec3 she = marlowe.transform().position(), lily = w.at();
    EXPECT_LT(flat_distance(she, lily), 3.5f);
    EXPECT_GT(flat_distance(she, lily), 1.0f);
    Vec3 to_lily = lily - she;
    to_lily.y = 0;
    EXPECT_GT(glm::dot(marlowe.transform().forward(), glm::normalize(to_lily)), 0.8f) << "not turned to her";
    GameObject& camera = w.object("Main Camera");
    const auto* lens = camera.get_component<Camera>();
    ASSERT_NE(lens, nullptr);
    const Vec2 screen{1280, 720};
    const Vec3 head = she + Vec3(0, 1.5f, 0);
    const Vec3 p = lens->world_to_screen_point(head, screen);
    EXPECT_GT(p.z, lens->near_clip);
    EXPECT_TRUE(p.x > 0 && p.x < screen.x && p.y > 0 && p.y < screen.y) << "off the screen at " << p.x << ", " << p.y;
    RaycastHit hit;
    const Vec3 eye = camera.transform().position();
    ASSERT_TRUE(w.engine.system<PhysicsWorld>().linecast(eye, head + glm::normalize(head - eye) * 0.5f, all_layers, hit));
    EXPECT_EQ(hit.game_object(), &marlowe) << "hidden behind " << hit.game_object()->name();
}

// Every level starts her on the ground, inside the world, on the navigation
// mesh, in the area that holds her start.
TEST(Starts, EveryLevelStartsOnWalkableGroundInsideTheWorld) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE(level);
        World w(level);
        const GameController::Placement& s = GameController::kStart[level - 1];
        const Vec3 start(s.x, s.y, s.z);
        RaycastHit hit;
        ASSERT_TRUE(w.engine.system<PhysicsWorld>().raycast(start + Vec3(0, 1.0f, 0), {0, -1, 0}, 3.0f,
                                                             ~(1u << hero_layer), hit));
        EXPECT_NEAR(hit.point.y, s.y, 0.1f);
        EXPECT_GT(hit.normal.y, 0.9f);   // level ground, not a wall's edge
        auto on_mesh = w.engine.system<NavWorld>().nearest_point(start);
        ASSERT_TRUE(on_mesh.has_value());
        EXPECT_LT(glm::distance(*on_mesh, start), 0.6f);
        EXPECT_TRUE(w.active(level == 3 || level == 9 ? "Corridor" : "SchoolGrounds"));
        // standing there a while, she neither sinks nor is put back
        w.seconds(1.0);
        EXPECT_NEAR(w.at().y, s.y, 0.3f);
        EXPECT_LT(flat_distance(w.at(), start), 0.5f);
        EXPECT_EQ(w.services.log.count(LogLevel::Warning, "left the world"), 0u);
    }
}

std::vector<Vec3> places_of(World& w, int level) {
    using V = std::vector<Vec3>;
    auto centre = [](place::Area a, float y) { return Vec3((a.x0 + a.x1) / 2, y, (a.z0 + a.z1) / 2); };
    switch (level) {
        case 1: return V(place::kTrainingPoints.begin(), place::kTrainingPoints.end());
        case 2: return {place::kHomework, place::kHomeworkDelivery};
        case 3:
        case 9: return {place::kClassEntrance - Vec3(0, 1, 0), place::kClassRoom};
        case 4:
        case 10: {
            V v(place::kEscortStops.begin(), place::kEscortStops.end());
            v.push_back(place::kEscortGoal);
            return v;
        }
        case 5: return {centre(place::kFightYard, -5.974f)};
        case 6: {
            V v;
            for (Transform* p : w.object("Check_Point6").transform().children()) v.push_back(p->position());
            return v;
        }
        case 7: return {centre(place::kSlingshotTargets, -5.1f)};
        case 8: return {centre(place::kBatGround, -9.795f)};
    }
    return {};
}

TEST(Navigation, EachLevelsStartIsJoinedToThePlacesItsMissionUses) {
    World w(1);
    const NavWorld& nav = w.engine.system<NavWorld>();
    ASSERT_NE(nav.mesh(), nullptr);
    for (int level = 1; level <= 10; ++level) {
        const GameController::Placement& s = GameController::kStart[level - 1];
        const std::vector<Vec3> places = places_of(w, level);
        ASSERT_FALSE(places.empty());
        for (Vec3 p : places) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " to " << p.x << ", " << p.z);
            const NavPath path = nav.find_path({s.x, s.y, s.z}, p);
            ASSERT_EQ(path.status, NavPathStatus::Complete);
            EXPECT_LT(flat_distance(path.corners.back(), p), 1.0f);
        }
    }
    // and the doors keep the inside apart: no path walks through a wall
    EXPECT_NE(nav.find_path({-21.6f, -6.86f, -6.86f}, {-82.56f, -8.32f, -21.86f}).status, NavPathStatus::Complete);
}

// The meshes drawn under one object, through all its descendants.
std::vector<const Mesh*> meshes_under(GameObject& o) {
    std::vector<const Mesh*> out;
    if (const auto* r = o.get_component<MeshRenderer>(); r && r->mesh) out.push_back(r->mesh.get());
    for (Transform* c : o.transform().children())
        for (const Mesh* m : meshes_under(c->game_object())) out.push_back(m);
    return out;
}

GameObject& child_named(GameObject& parent, const std::string& name) {
    for (Transform* c : parent.transform().children())
        if (c->game_object().name() == name) return c->game_object();
    ADD_FAILURE() << "no " << name << " under " << parent.name();
    return parent;
}

// The ground is drawn in fewer, larger triangles where it is flat. Indoors,
// where the outdoor paving is switched off, it is drawn whole: it covers the
// walkable grid exactly once, every triangle faces up, every inner edge is
// met by the same edge the other way (a corner in the middle of a
// neighbour's edge would leave a crack of sky), and it never strays from the
// height things are placed at. Outdoors the same triangles are drawn but for
// those the paving hides.
TEST(Ground, TheDrawnGroundCoversTheWalkableGroundOnceAndFollowsIt) {
    World w(1);
    double area = 0;
    int folds = 0, off = 0;
    using Key = std::pair<long, long>;
    auto key = [](Vec3 v) { return Key{std::lround(v.x * 100), std::lround(v.z * 100)}; };
    using Tri = std::array<Key, 3>;
    auto tri = [&](const Mesh& m, std::size_t t) {
        Tri k{key(m.positions[m.indices[t]]), key(m.positions[m.indices[t + 1]]), key(m.positions[m.indices[t + 2]])};
        std::rotate(k.begin(), std::min_element(k.begin(), k.end()), k.end());   // the same whichever corner comes first
        return k;
    };
    std::map<std::pair<Key, Key>, int> edges;
    const std::vector<const Mesh*> whole = meshes_under(child_named(w.object("Corridor"), "WholeGround"));
    ASSERT_FALSE(whole.empty());
    std::map<Tri, const Mesh*> whole_tris;
    for (const Mesh* m : whole)
        for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
            const Vec3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], c = m->positions[m->indices[t + 2]];
            const float up = glm::cross(b - a, c - a).y;
            folds += up <= 0 ? 1 : 0;
            area += 0.5 * static_cast<double>(up);
            for (Vec3 v : {a, b, c}) off += std::abs(v.y - scenes::ground_height(v.x, v.z)) > 0.02f ? 1 : 0;
            for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ++edges[{key(p), key(q)}];
            whole_tris[tri(*m, t)] = m;
        }
    auto on_border = [](Key k) {
        return k.first == std::lround(scenes::kGroundOrigin.x * 100) || k.first == std::lround(scenes::kGroundFar.x * 100) ||
               k.second == std::lround(scenes::kGroundOrigin.y * 100) || k.second == std::lround(scenes::kGroundFar.y * 100);
    };
    auto border = [&](const std::pair<Key, Key>& e) {
        return on_border(e.first) && on_border(e.second) && (e.first.first == e.second.first || e.first.second == e.second.second);
    };
    int unmatched = 0;
    for (const auto& [e, n] : edges)
        if (!border(e) && (n != 1 || !edges.contains({e.second, e.first}))) ++unmatched;
    EXPECT_EQ(unmatched, 0) << "inner edges not shared by exactly two triangles";
    const double grid = static_cast<double>((scenes::kGroundFar.x - scenes::kGroundOrigin.x) * (scenes::kGroundFar.y - scenes::kGroundOrigin.y));
    EXPECT_NEAR(area, grid, grid * 1e-4) << "a gap or an overlap";
    EXPECT_EQ(folds, 0) << "triangles facing down or of no size";
    EXPECT_EQ(off, 0) << "corners off the ground";
    EXPECT_EQ(meshes_under(child_named(w.object("Gym"), "WholeGround")), whole);

    // Outdoors: some of the same triangles, and no others.
    GameObject& grounds = w.object("SchoolGrounds");
    std::map<Tri, int> open_tris;
    std::map<std::pair<Key, Key>, int> open_edges;
    int strangers = 0;
    for (const Mesh* m : meshes_under(child_named(grounds, "OpenGround")))
        for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
            strangers += whole_tris.contains(tri(*m, t)) ? 0 : 1;
            ++open_tris[tri(*m, t)];
            for (std::size_t k = 0; k < 3; ++k)
                ++open_edges[{key(m->positions[m->indices[t + k]]), key(m->positions[m->indices[t + (k + 1) % 3]])}];
        }
    EXPECT_EQ(strangers, 0) << "outdoor ground triangles the whole ground has not";

    // What is left out lies under the paving: straight above each of its
    // corners (a hair inside) and middles, an outdoor patch facing up, a
    // little above the ground. Its edges have the paving's strips of ground
    // standing on them, from under the ground to part way up to the paving,
    // so no sky shows in under the paving's edges from far off.
    struct Flat {
        Vec3 a, b, c;
    };
    std::map<std::pair<int, int>, std::vector<Flat>> paving;   // by 4 m square
    struct Strip {
        Vec3 a, b;           // along the ground, on x/z
        float bottom, top;   // the lowest and highest of its corners above the ground
    };
    std::vector<Strip> strips;
    auto square = [](float x, float z) { return std::pair{static_cast<int>(std::floor(x / 4)), static_cast<int>(std::floor(z / 4))}; };
    for (Transform* c : grounds.transform().children()) {
        if (c->game_object().name().rfind("Outdoors ", 0) != 0) continue;
        for (const Mesh* m : meshes_under(c->game_object()))
            for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
                const Flat f{m->positions[m->indices[t]], m->positions[m->indices[t + 1]], m->positions[m->indices[t + 2]]};
                const float up = glm::cross(f.b - f.a, f.c - f.a).y;
                if (up == 0) {
                    Strip s{f.a, f.a, 1e9f, -1e9f};
                    for (Vec3 p : {f.a, f.b, f.c}) {
                        if (key(p) != key(s.a)) s.b = p;
                        const float h = p.y - scenes::ground_height(p.x, p.z);
                        s.bottom = std::min(s.bottom, h);
                        s.top = std::max(s.top, h);
                    }
                    if (s.top < 0.1f) strips.push_back(s);
                }
                if (up <= 0) continue;
                const float x0 = std::min({f.a.x, f.b.x, f.c.x}), x1 = std::max({f.a.x, f.b.x, f.c.x});
                const float z0 = std::min({f.a.z, f.b.z, f.c.z}), z1 = std::max({f.a.z, f.b.z, f.c.z});
                for (int i = square(x0, z0).first; i <= square(x1, z1).first; ++i)
                    for (int j = square(x0, z0).second; j <= square(x1, z1).second; ++j) paving[{i, j}].push_back(f);
            }
    }
    auto paved_above = [&](float x, float z) {
        for (const Flat& f : paving[square(x, z)]) {
            const float d = (f.b.x - f.a.x) * (f.c.z - f.a.z) - (f.c.x - f.a.x) * (f.b.z - f.a.z);
            const float u = ((f.b.x - x) * (f.c.z - z) - (f.c.x - x) * (f.b.z - z)) / d;
            const float v = ((f.c.x - x) * (f.a.z - z) - (f.a.x - x) * (f.c.z - z)) / d;
            if (u < 0 || v < 0 || u + v > 1) continue;
            const float lift = u * f.a.y + v * f.b.y + (1 - u - v) * f.c.y - scenes::ground_height(x, z);
            if (lift > 0.005f && lift < 0.2f) return true;
        }
        return false;
    };
    int left_out = 0, bare = 0;
    for (const Mesh* m : whole)
        for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
            if (open_tris.contains(tri(*m, t))) continue;
            ++left_out;
            const Vec3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], c = m->positions[m->indices[t + 2]];
            const Vec3 mid = (a + b + c) / 3.0f;
            for (Vec3 p : {mid, glm::mix(a, mid, 0.01f), glm::mix(b, mid, 0.01f), glm::mix(c, mid, 0.01f)}) bare += paved_above(p.x, p.z) ? 0 : 1;
        }
    EXPECT_GT(left_out, 0);
    EXPECT_EQ(bare, 0) << "ground left out where no paving covers it";

    auto guarded = [&](Vec3 p) {
        return std::any_of(strips.begin(), strips.end(), [&](const Strip& s) {
            const Vec3 d = s.b - s.a, e = p - s.a;
            const float along = (d.x * e.x + d.z * e.z) / (d.x * d.x + d.z * d.z);
            return std::abs(d.x * e.z - d.z * e.x) < 0.01f * std::hypot(d.x, d.z) && along > 0 && along < 1 && s.bottom < -0.005f &&
                   s.top > 0.005f;
        });
    };
    int unguarded = 0;
    for (const auto& [e, n] : open_edges) {
        if (open_edges.contains({e.second, e.first}) || border(e)) continue;   // inside the open ground, or the world's edge
        const Vec3 p(static_cast<float>(e.first.first) / 100, 0, static_cast<float>(e.first.second) / 100);
        const Vec3 q(static_cast<float>(e.second.first) / 100, 0, static_cast<float>(e.second.second) / 100);
        // the middle of each grid step along it
        const int steps = static_cast<int>(std::lround(glm::length(q - p) / scenes::kGroundStep));
        for (int k = 0; k < steps; ++k) unguarded += guarded(glm::mix(p, q, (static_cast<float>(k) + 0.5f) / static_cast<float>(steps))) ? 0 : 1;
    }
    EXPECT_EQ(unguarded, 0) << "edges of the hole under the paving with no strip of ground standing on them";
}

// Paving on leaning ground lies on it, its lift over it at every point, in
// as few triangles as that allows: two for a whole cell of the ground's grid,
// four for a strip as thin as a kerb (cut at the ground's fold) or for a
// wider part of a cell. The far look leaves out the thin strip, less than a
// pixel across from there.
TEST(Ground, PavingOnLeaningGroundLiesOnItInFewTriangles) {
    // The steepest 8 m square of the grid, and its fold: a place where a
    // patch that cut the ground's cells on the other diagonal would float or sink.
    float x0 = 0, z0 = 0, steepest = -1;
    for (float x = scenes::kGroundOrigin.x; x + 8 <= scenes::kGroundFar.x; x += 8)
        for (float z = scenes::kGroundOrigin.y; z + 8 <= scenes::kGroundFar.y; z += 8) {
            const float rise = std::abs(scenes::ground_height(x + 8, z + 8) - scenes::ground_height(x, z)) +
                               std::abs(scenes::ground_height(x + 8, z) - scenes::ground_height(x, z + 8));
            if (rise > steepest) steepest = rise, x0 = x, z0 = z;
        }
    ASSERT_GT(steepest, 0.5f) << "no leaning ground to lay paving on";

    RecordingServices services;
    Engine e{services.view()};
    GameObject& root = e.create_object("Paving");
    struct Patch {
        const char* name;
        float x0, x1, z0, z1;
        int triangles;      // near
        bool seen_from_afar;
        float within;       // metres
    };
    const Patch patches[] = {
        {"Whole cells", x0, x0 + 8, z0, z0 + 8, 16 * 2, true, 0.0005f},
        {"Kerb", x0 + 0.3f, x0 + 7.7f, z0 + 3.1f, z0 + 3.22f, 4 * 4, false, 0.001f},
        {"Part of a cell", x0 + 0.5f, x0 + 1.5f, z0 + 4.5f, z0 + 5.5f, 4, true, 0.005f},
    };
    constexpr float kLift = 0.03f;
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.name);
        scenes::SceneryBatch batch(100);   // one square holds it all
        batch.drape(p.x0, p.x1, p.z0, p.z1, kLift, Vec4(0.3f, 0.3f, 0.3f, 1));
        GameObject& o = scenes::child(e, root, p.name);
        batch.build(e, o, p.name);
        ASSERT_EQ(o.transform().children().size(), 1u);
        const auto* look = o.transform().children()[0]->game_object().get_component<MeshRenderer>();
        ASSERT_TRUE(look && look->mesh);
        const Mesh& m = *look->mesh;
        EXPECT_EQ(m.indices.size() / 3, static_cast<std::size_t>(p.triangles));
        EXPECT_EQ(look->far_mesh && look->far_mesh->indices.empty(), !p.seen_from_afar);
        double area = 0;
        float worst = 0;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
            EXPECT_GT(glm::cross(b - a, c - a).y, 0) << "facing down";
            area += 0.5 * static_cast<double>(glm::cross(b - a, c - a).y);
            for (float u = 0.05f; u < 1; u += 0.1f)
                for (float v = 0.05f; u + v < 1; v += 0.1f) {
                    const Vec3 q = a + (b - a) * u + (c - a) * v;
                    worst = std::max(worst, std::abs(q.y - kLift - scenes::ground_height(q.x, q.z)));
                }
        }
        EXPECT_NEAR(area, static_cast<double>((p.x1 - p.x0) * (p.z1 - p.z0)), 1e-3) << "a gap or an overlap";
        EXPECT_LT(worst, p.within) << "off the ground by " << worst << " m";
    }
}

}  // namespace
