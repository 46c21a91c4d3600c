/*
 * Checks the physics world's queries (ray, line, sphere and capsule casts, and sphere overlaps)
 * against distances, points and normals derived from the geometry of small scenes. A scene is
 * built through the PhysicsScene helpers, a query is sent to its world, and the returned bool is
 * asserted before the RaycastHit it filled is read. Several tests share a corridor whose wall,
 * trigger and player sit on one line, so mask, reach, trigger setting and filter decide which of
 * them is met. Others change colliders between queries, with or without a step, or pass malformed
 * input and count the logged errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/physics/scene.h"

using namespace engine;

namespace {

// These are layer numbers, not masks: set_layer takes them as they are, while a query's mask needs
// them turned into bits with layer_bit.
constexpr int aim_blocking = 10;
constexpr int player_layer = 11;

// A corridor: a wall 5 m ahead on the aim-blocking layer, a trigger volume in
// front of it, and the player's own collider around the cast's origin.
struct Corridor : test::PhysicsScene {
    // These initializers call object() of the base class, which is complete before the members are
    // set up. The constructor body runs after them and gives the objects their layers and shapes.
    GameObject& wall = object("Wall", {0, 1, 5});
    GameObject& volume = object("DoorVolume", {0, 1, 2});
    GameObject& player = object("Player", {0, 1, 0});
    Corridor() {
        wall.set_layer(aim_blocking);
        box(wall, {4, 4, 0.2f});
        box(volume, {2, 2, 0.5f}, true);
        player.set_layer(player_layer);
        sphere(player, 0.5f);
    }
};

struct SphereCastCase {
    const char* name;
    // How far the sphere's centre may travel, not how far its front gets. The wall is met after
    // 4.65 m of travel, so a reach of 4.5 falls short.
    float reach;
    std::uint32_t mask;
    bool hits;
};

class SphereCast : public ::testing::TestWithParam<SphereCastCase> {};

TEST_P(SphereCast, ReportsTheWallOnlyWithinReach) {
    const SphereCastCase& c = GetParam();
    Corridor s;
    RaycastHit hit;
    // The cast starts at the centre of the player's own sphere. With all layers in the mask it
    // must still report the wall, so a collider already overlapped at the start does not count as
    // a hit.
    const bool got = s.world.sphere_cast({0, 1, 0}, 0.25f, {0, 0, 1}, c.reach, c.mask, hit);
    ASSERT_EQ(got, c.hits);
    if (!got) return;
    EXPECT_EQ(hit.game_object(), &s.wall);
    EXPECT_NEAR(hit.distance, 5 - 0.1f - 0.25f, 0.02f);   // where the sphere's front meets the wall's face
    // The point lies on the wall's face, 5 - 0.1 = 4.9, while the distance is that of the centre,
    // one radius less: 4.65.
    EXPECT_NEAR(hit.point.z, 4.9f, 0.02f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.rigidbody, nullptr);
}

// The name of each case becomes part of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reach, SphereCast,
                         ::testing::Values(SphereCastCase{"within_reach", 6, layer_bit(aim_blocking), true},
                                           SphereCastCase{"just_short", 4.5f, layer_bit(aim_blocking), false},
                                           SphereCastCase{"layer_not_in_mask", 6, layer_bit(3), false},
                                           SphereCastCase{"every_layer_skips_the_trigger_and_the_player_it_starts_in",
                                                          6, all_layers, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Someone between the cast and the wall: a static post, and a body whose
// colliders sit on child objects (one compound shape to the physics world).
// What the caller lets the sphere pass through is skipped one collider at a
// time, so the wall or the body's other collider is what it meets instead.
TEST(SphereCast, PassesThroughWhatTheCallerSaysAndStopsAtWhatLiesBeyond) {
    Corridor s;
    // The faces line up along z, each half a depth before its object's centre: post 3 - 0.2 = 2.8,
    // front 3.9 - 0.1 = 3.8, back 4.3 - 0.1 = 4.2, wall 4.9. Passing one more collider through
    // should therefore uncover the next face.
    GameObject& post = s.object("Post", {0, 1, 3});
    s.box(post, {0.4f, 2, 0.4f});
    GameObject& walker = s.object("Walker", {0, 0, 4});
    s.body(walker, 60, true);
    GameObject& front = s.object("Front", {0, 1, 3.9f}, &walker.transform());
    s.box(front, {0.6f, 0.6f, 0.2f});
    GameObject& back = s.object("Back", {0, 1, 4.3f}, &walker.transform());
    s.box(back, {0.6f, 0.6f, 0.2f});
    const auto named = [](std::vector<std::string> names) {
        // The names are captured by copy because the returned predicate outlives this call and its
        // parameter.
        return [names](const Collider& c) {
            return std::find(names.begin(), names.end(), c.game_object().name()) != names.end();
        };
    };
    struct Case {
        const char* what;
        // Returning true lets the sphere go on through that collider. The first case leaves the
        // function empty, which must filter nothing.
        std::function<bool(const Collider&)> pass_through;
        GameObject* met;
        float face;   // z of the face it meets
    } cases[] = {
        {"nothing passed", {}, &post, 2.8f},
        {"the post", named({"Post"}), &front, 3.8f},
        {"the post and one of the body's colliders", named({"Post", "Front"}), &back, 4.2f},
        {"the post and the whole body", named({"Post", "Front", "Back"}), &s.wall, 4.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        ASSERT_TRUE(s.world.sphere_cast({0, 1, 0}, 0.25f, {0, 0, 1}, 6, all_layers, hit, QueryTriggers::Ignore,
                                        c.pass_through));
        EXPECT_EQ(hit.game_object(), c.met);
        EXPECT_NEAR(hit.distance, c.face - 0.25f, 0.02f);
    }
    // Passing everything leaves nothing to meet.
    RaycastHit hit;
    EXPECT_FALSE(s.world.sphere_cast({0, 1, 0}, 0.25f, {0, 0, 1}, 6, all_layers, hit, QueryTriggers::Ignore,
                                     [](const Collider&) { return true; }));
}

TEST(CapsuleCast, AStepForwardMeetsTheWallOnlyWhenItReaches) {
    Corridor s;
    RaycastHit hit;
    // a body 1.8 m tall, 0.3 m round, feet at y = 0 (the cast starts inside the player's own sphere)
    const Vec3 feet{0, 0.3f, 0}, head{0, 1.5f, 0};
    ASSERT_TRUE(s.world.capsule_cast(feet, head, 0.3f, {0, 0, 1}, 6, layer_bit(aim_blocking), hit));
    EXPECT_EQ(hit.game_object(), &s.wall);
    // The two points are the centres of the end caps, so the upright capsule leads with its radius
    // alone: 4.9 - 0.3 = 4.6. That is more than the 4.5 allowed in the next cast, which therefore
    // misses.
    EXPECT_NEAR(hit.distance, 5 - 0.1f - 0.3f, 0.02f);
    EXPECT_FALSE(s.world.capsule_cast(feet, head, 0.3f, {0, 0, 1}, 4.5f, layer_bit(aim_blocking), hit));
    // lying down across the corridor it still meets the wall face first
    ASSERT_TRUE(s.world.capsule_cast({-1, 1, 0}, {1, 1, 0}, 0.3f, {0, 0, 1}, 6, layer_bit(aim_blocking), hit));
    // The capsule's axis is now parallel to the wall, so its front is still one radius ahead and
    // the distance stays 4.6.
    EXPECT_NEAR(hit.distance, 5 - 0.1f - 0.3f, 0.02f);
}

TEST(Raycast, MaskAndTriggersChooseWhatIsHit) {
    Corridor s;
    const Vec3 from{0, 1, -3};
    const Vec3 ahead{0, 0, 1};
    RaycastHit hit;
    ASSERT_TRUE(s.world.raycast(from, ahead, 100, all_layers, hit));
    EXPECT_EQ(hit.game_object(), &s.player);
    // The ray starts at z = -3, outside the player, whose sphere of radius 0.5 begins at z = -0.5.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);

    const std::uint32_t not_player = all_layers & ~layer_bit(player_layer);
    ASSERT_TRUE(s.world.raycast(from, ahead, 100, not_player, hit));
    EXPECT_EQ(hit.game_object(), &s.wall);
    EXPECT_NEAR(hit.point.z, 4.9f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    // The default query went through the volume to the wall. Asking for triggers makes the volume
    // the nearer hit, with its face at z = 1.75.
    ASSERT_TRUE(s.world.raycast(from, ahead, 100, not_player, hit, QueryTriggers::Collide));
    EXPECT_EQ(hit.game_object(), &s.volume);

    EXPECT_FALSE(s.world.raycast(from, ahead, 100, layer_bit(5), hit));
    EXPECT_FALSE(s.world.raycast(from, ahead, 7.8f, layer_bit(aim_blocking), hit));   // the wall is 7.9 away

    // The list has to come back ordered from near to far: player at 2.5, volume at 4.75, wall at
    // 7.9.
    const auto all = s.world.raycast_all(from, ahead, 100, all_layers, QueryTriggers::Collide);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].game_object(), &s.player);
    EXPECT_EQ(all[1].game_object(), &s.volume);
    EXPECT_EQ(all[2].game_object(), &s.wall);

    // A linecast is bounded by its end point: from z = 1 the face is 3.9 away, and a line ending
    // at z = 4.5 stops before it.
    ASSERT_TRUE(s.world.linecast({0, 1, 1}, {0, 1, 10}, layer_bit(aim_blocking), hit));
    EXPECT_NEAR(hit.distance, 3.9f, 1e-3f);
    EXPECT_FALSE(s.world.linecast({0, 1, 1}, {0, 1, 4.5f}, layer_bit(aim_blocking), hit));
}

TEST(Raycast, HitOnAChildColliderNamesItAndItsBody) {
    test::PhysicsScene s;
    GameObject& enemy = s.object("Enemy", {0, 0, 5});
    Rigidbody& rb = s.body(enemy, 70, true);
    GameObject& head = s.object("Head", {0, 1.7f, 5}, &enemy.transform());
    s.sphere(head, 0.15f);
    GameObject& chest = s.object("Chest", {0, 1.2f, 5}, &enemy.transform());
    s.box(chest, {0.5f, 0.6f, 0.3f});
    RaycastHit hit;
    // The head's lowest point is 1.55 and the chest's top 1.5, so each ray's height picks out
    // exactly one of the two colliders.
    ASSERT_TRUE(s.world.raycast({0, 1.7f, 0}, {0, 0, 1}, 10, all_layers, hit));
    EXPECT_EQ(hit.game_object(), &head);
    EXPECT_EQ(hit.rigidbody, &rb);
    EXPECT_EQ(&hit.collider->body_object(), &enemy);
    ASSERT_TRUE(s.world.raycast({0, 1.2f, 0}, {0, 0, 1}, 10, all_layers, hit));
    EXPECT_EQ(hit.game_object(), &chest);

    // The body walks off; its colliders go with it, seen by casts in the same frame.
    enemy.transform().set_position({3, 0, 5});
    // A step of zero seconds passes no game time, yet after it the casts must find the child
    // colliders where the moved parent has put them.
    s.engine.step(0);
    EXPECT_FALSE(s.world.raycast({0, 1.7f, 0}, {0, 0, 1}, 10, all_layers, hit));
    s.steps(1);
    EXPECT_TRUE(s.world.raycast({3, 1.7f, 0}, {0, 0, 1}, 10, all_layers, hit));
}

struct ShapeRay {
    const char* name;
    Vec3 from, dir;
    float distance;   // negative: no hit
    Vec3 normal;
};

class RayOnShapes : public ::testing::TestWithParam<ShapeRay> {};

// A capsule 2 m tall (radius 0.5) standing at the origin, and a box turned 45° beside it.
TEST_P(RayOnShapes, MeetsTheSurface) {
    const ShapeRay& c = GetParam();
    test::PhysicsScene s;
    GameObject& hero = s.object("Hero", {0, 1, 0});
    hero.add_component<CapsuleCollider>();
    GameObject& crate = s.object("Crate", {5, 0.5f, 0});
    crate.transform().set_euler_angles({0, 45, 0});
    s.box(crate, Vec3(1));
    RaycastHit hit;
    const bool got = s.world.raycast(c.from, c.dir, 20, all_layers, hit);
    ASSERT_EQ(got, c.distance >= 0);
    if (!got) return;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(glm::length(hit.normal - c.normal), 0.0f, 1e-3f);
    // The directions are normalized here because the distance is in metres along the ray, whatever
    // the length of the vector passed in.
    EXPECT_NEAR(glm::length(hit.point - (c.from + glm::normalize(c.dir) * c.distance)), 0.0f, 1e-3f);
}

// For the cap edge, the upper cap's centre is at y = 1.5 and the ray passes 0.2 above it, so it
// meets the surface sqrt(0.25 - 0.04), about 0.458, before the axis: 3 - 0.458 = 2.542. The turned
// crate's corners lie sqrt(0.5), about 0.707, from its centre. A ray 0.1 to the side of that
// centre meets the slanted face at z = -0.607, 2.393 from its start.
INSTANTIATE_TEST_SUITE_P(Cases, RayOnShapes,
                         ::testing::Values(ShapeRay{"capsule_side", {-3, 1, 0}, {1, 0, 0}, 2.5f, {-1, 0, 0}},
                                           ShapeRay{"capsule_top_cap", {0, 5, 0}, {0, -1, 0}, 3.0f, {0, 1, 0}},
                                           ShapeRay{"capsule_cap_edge",
                                                    {-3, 1.7f, 0},
                                                    {1, 0, 0},
                                                    3 - std::sqrt(0.25f - 0.04f),
                                                    {-std::sqrt(0.21f) / 0.5f, 0.4f, 0}},
                                           ShapeRay{"capsule_passed_by", {-3, 1, 0.6f}, {1, 0, 0}, -1, {}},
                                           ShapeRay{"from_inside_the_capsule_reaches_the_crate",
                                                    {0, 0.5f, 0},
                                                    {1, 0, 0},
                                                    5 - std::sqrt(0.5f),
                                                    {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}},
                                           ShapeRay{"turned_box_face",
                                                    {4.9f, 0.5f, -3},
                                                    {0, 0, 1},
                                                    3 - (std::sqrt(0.5f) - 0.1f),
                                                    {-std::sqrt(0.5f), 0, -std::sqrt(0.5f)}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A crowd of balls, half still and half on bodies, a third on a layer the rays
// ignore: every ray's hit is the nearest accepted ball on its line, worked out
// here from the geometry alone, whatever order the world looks at them in.
TEST(Raycast, NearestOfACrowdIsTheNearestBallOnTheLine) {
    test::PhysicsScene s;
    struct Ball {
        Vec3 at;
        float radius;
        bool seen;
        Collider* collider;
    };
    std::vector<Ball> balls;
    // The fixed seed gives the same generator sequence on each run. The distribution's mapping is
    // left to the standard library, so the crowd may differ between platforms, and the checks
    // below must not depend on a particular layout.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 150; ++i) {
        const float x = u(rng) * 6, y = u(rng) * 3, z = u(rng) * 6;
        const float radius = 0.2f + 0.3f * (u(rng) + 1);
        GameObject& o = s.object("Ball", {x, y, z});
        o.set_layer(i % 3);
        Collider* c = &s.sphere(o, radius);
        // The odd balls get kinematic bodies, so the step below neither drops them nor pushes
        // overlapping ones apart, and the recorded centres stay true.
        if (i % 2) s.body(o, 1, true);
        // Layers cycle through 0, 1 and 2, and seen is false for layer 1. This must agree with the
        // mask used for the rays, which holds layers 0 and 2.
        balls.push_back({{x, y, z}, radius, i % 3 != 1, c});
    }
    s.steps(1);
    const std::uint32_t mask = layer_bit(0) | layer_bit(2);
    int hits = 0;
    for (int r = 0; r < 400; ++r) {
        // Drawn into named variables first, since the order in which function arguments are
        // evaluated is unspecified and would change which number goes to which axis.
        const float fx = u(rng) * 9, fy = u(rng) * 4, fz = u(rng) * 9;
        const float tx = u(rng) * 4, ty = u(rng) * 2, tz = u(rng) * 4;   // aimed into the crowd
        const Vec3 from(fx, fy, fz), dir = glm::normalize(Vec3(tx, ty, tz) - from);
        const float reach = 12;
        const Ball* nearest = nullptr;
        float nearest_t = reach;
        for (const Ball& b : balls) {
            const Vec3 oc = from - b.at;
            // With dir of unit length, the points on the ball satisfy t*t + 2*half_b*t + c = 0. A
            // ball of radius 1 centred 5 m ahead gives half_b = -5, c = 24 and disc = 1, so the
            // ray enters at t = 5 - 1 = 4. The other root, 6, is where it leaves.
            const float half_b = glm::dot(oc, dir), c = glm::dot(oc, oc) - b.radius * b.radius;
            const float disc = half_b * half_b - c;
            if (!b.seen || c <= 0 || half_b > 0 || disc < 0) continue;   // ignored, around the start, behind or beside
            const float t = -half_b - std::sqrt(disc);
            // nearest_t starts at the reach, so a ball entered beyond 12 m is never chosen and the
            // ray counts as a miss.
            if (t <= nearest_t) {
                nearest = &b;
                nearest_t = t;
            }
        }
        RaycastHit hit;
        const bool got = s.world.raycast(from, dir, reach, mask, hit);
        ASSERT_EQ(got, nearest != nullptr) << "ray " << r;
        if (!got) continue;
        ++hits;
        EXPECT_EQ(hit.collider, nearest->collider) << "ray " << r;
        EXPECT_NEAR(hit.distance, nearest_t, 1e-2f) << "ray " << r;   // a grazing ray's sqrt is touchy
    }
    EXPECT_GT(hits, 200);   // the rays cross the crowd, not only empty air
}

TEST(Casts, SeeWhatCodeChangedThisFrame) {
    test::PhysicsScene s;
    s.steps(1);
    GameObject& crate = s.object("Crate", {0, 0, 5});
    auto& shape = s.box(crate, Vec3(1));
    RaycastHit hit;
    EXPECT_TRUE(s.world.raycast({0, 0, 0}, {0, 0, 1}, 10, all_layers, hit));   // added, no step since
    crate.transform().set_position({0, 0, 8});
    s.engine.step(0);
    ASSERT_TRUE(s.world.raycast({0, 0, 0}, {0, 0, 1}, 10, all_layers, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    // Disabling and enabling take effect without a step, unlike the moves and resizes here, which
    // are followed by step(0) before the next cast.
    shape.set_enabled(false);
    EXPECT_FALSE(s.world.raycast({0, 0, 0}, {0, 0, 1}, 10, all_layers, hit));
    shape.set_enabled(true);
    shape.size = Vec3(3);
    s.engine.step(0);
    ASSERT_TRUE(s.world.raycast({0, 0, 0}, {0, 0, 1}, 10, all_layers, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
    crate.transform().set_local_scale(Vec3(0.5f));   // the centre offset scales and turns with the object
    crate.transform().set_euler_angles({0, 180, 0});
    shape.center = {0, 0, 2};
    s.engine.step(0);
    ASSERT_TRUE(s.world.raycast({0, 0, 0}, {0, 0, 1}, 10, all_layers, hit));
    // The centre offset of 2 is halved by the scale and turned to -z, which puts the box's centre
    // at 8 - 1 = 7. Half of its scaled depth is 3 * 0.5 / 2 = 0.75, so the face is at 6.25.
    EXPECT_NEAR(hit.distance, 8 - 1 - 0.75f, 1e-3f);
}

TEST(Casts, OverlapSphereAndStaticMesh) {
    test::PhysicsScene s;
    GameObject& ground = s.object("Ground", {0, 0, 0});
    auto& mesh = ground.add_component<MeshCollider>();
    mesh.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    // Both triangles are wound so that their right-handed normals point up, the side the ball
    // lands on and the last ray meets.
    mesh.indices = {0, 2, 1, 0, 3, 2};
    GameObject& a = s.object("A", {1, 0.5f, 0});
    s.sphere(a, 0.5f);
    GameObject& b = s.object("B", {5, 0.5f, 0});
    s.sphere(b, 0.5f, true);
    auto near_origin = s.world.overlap_sphere({0, 0.5f, 0}, 1.0f);
    // Comparing whole vectors makes the order part of the expectation: the ground's mesh, added
    // first, comes before A. The sphere's bottom reaches 0.5 below the ground, and B is too far
    // away.
    EXPECT_EQ(near_origin, (std::vector<Collider*>{&mesh, a.get_component<Collider>()}));
    auto with_triggers = s.world.overlap_sphere({5, 0.5f, 0}, 0.2f, all_layers, QueryTriggers::Collide);
    EXPECT_EQ(with_triggers, (std::vector<Collider*>{b.get_component<Collider>()}));

    // A ball dropped on the mesh comes to rest on it.
    GameObject& ball = s.object("Ball", {-3, 2, 0});
    s.sphere(ball, 0.25f);
    s.body(ball);
    s.steps(100);
    EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(s.world.raycast({-5, 5, 0}, {0, -1, 0}, 10, all_layers, hit));
    EXPECT_EQ(hit.collider, &mesh);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST(Casts, BadInputIsQuiet) {
    test::PhysicsScene s;
    GameObject& ground = s.object("Ground", {0, 0, 0});
    auto& mesh = ground.add_component<MeshCollider>();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}};
    // Index 7 points past the two vertices, so no triangle can be built from this mesh.
    mesh.indices = {0, 1, 7};
    s.steps(1);
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "MeshCollider on 'Ground'"), 1u);
    RaycastHit hit;
    EXPECT_FALSE(s.world.raycast({0, 1, 0}, {0, 0, 0}, 10, all_layers, hit));   // no direction
    EXPECT_FALSE(s.world.raycast({0, 1, 0}, {0, -1, 0}, NAN, all_layers, hit));
    EXPECT_FALSE(s.world.sphere_cast({0, 1, 0}, -1, {0, -1, 0}, 5, all_layers, hit));
    EXPECT_FALSE(s.world.linecast({1, 1, 1}, {1, 1, 1}, all_layers, hit));
    EXPECT_TRUE(s.world.overlap_sphere({0, 0, 0}, 0).empty());
    s.steps(5);
    // The count covers the whole scene, so it also shows that none of the malformed queries above
    // logged an error.
    EXPECT_EQ(s.errors(), 1u);   // said once, not every step

    GameObject& lost = s.object("Lost", {0, 2, 0});
    s.sphere(lost, 0.2f);
    Rigidbody& rb = s.body(lost);
    s.steps(1);
    lost.transform().set_position({NAN, 0, 0});
    rb.set_velocity({NAN, 1, 1});
    s.steps(5);
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "not a number"), 1u);
    lost.transform().set_position({0, 2, 0});
    s.steps(1);
    // Only the position was put right by code. The velocity set to NaN above has to be finite
    // again without another set_velocity call.
    EXPECT_TRUE(std::isfinite(rb.velocity().x));
    EXPECT_TRUE(s.world.raycast({0, 5, 0}, {0, -1, 0}, 10, all_layers, hit));
}

}  // namespace
