#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/physics/scene.h"

using namespace engine;

namespace {

struct PushCase {
    const char* name;
    ForceMode mode;
    float mass;
    float push;
    float expected_speed;   // along x after one step
};

class Push : public ::testing::TestWithParam<PushCase> {};

TEST_P(Push, ChangesVelocityByItsRule) {
    const PushCase& c = GetParam();
    test::PhysicsScene s;
    GameObject& ball = s.object("Ball", {0, 10, 0});
    s.sphere(ball, 0.1f);
    Rigidbody& rb = s.body(ball, c.mass);
    rb.add_force({c.push, 0, 0}, c.mode);
    s.steps(1);
    EXPECT_NEAR(rb.velocity().x, c.expected_speed, 1e-3f);
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.02f, 1e-3f);   // gravity, one step of it
    // A push is spent on its step: the next step keeps the speed.
    s.steps(1);
    EXPECT_NEAR(rb.velocity().x, c.expected_speed, 1e-3f);
    EXPECT_GT(ball.transform().position().x, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Push,
    ::testing::Values(PushCase{"slingshot_ball_1kg", ForceMode::Force, 1.0f, 2500, 50.0f},
                      PushCase{"slingshot_ball_half_kg", ForceMode::Force, 0.5f, 2500, 100.0f},
                      PushCase{"acceleration_ignores_mass", ForceMode::Acceleration, 4.0f, 100, 2.0f},
                      PushCase{"impulse", ForceMode::Impulse, 2.0f, 5, 2.5f},
                      PushCase{"velocity_change_ignores_mass", ForceMode::VelocityChange, 0.25f, 380, 380.0f}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Bodies, MasslessBodyIsAnAuthoringFault) {
    test::PhysicsScene s;
    GameObject& ball = s.object("Ball", {0, 10, 0});
    s.sphere(ball, 0.1f);
    Rigidbody& rb = s.body(ball, 0);
    rb.add_force({2500, 0, 0});
    s.steps(3);
    EXPECT_NEAR(rb.velocity().x, 50.0f, 1e-3f);   // as 1 kg
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "Rigidbody on 'Ball': mass 0"), 1u);
}

TEST(Bodies, ForceBeforeTheBodyJoinsTheWorldStillCounts) {
    // A copy made inside a build scope has no body in the world until the scope ends.
    test::PhysicsScene s;
    Rigidbody* rb = nullptr;
    {
        Engine::BuildScope scope(s.engine);
        GameObject& ball = s.object("Ball", {0, 10, 0});
        s.sphere(ball, 0.1f);
        rb = &s.body(ball, 0.5f);
    }
    rb->add_force({0, 0, 2500});
    s.steps(1);
    EXPECT_NEAR(rb->velocity().z, 100.0f, 1e-3f);
}

TEST(Bodies, DragAndGravitySwitches) {
    test::PhysicsScene s;
    GameObject& puck = s.object("Puck", {0, 10, 0});
    s.sphere(puck, 0.1f);
    Rigidbody& rb = s.body(puck);
    rb.use_gravity = false;
    rb.drag = 1;
    rb.set_velocity({10, 0, 0});
    s.steps(50);
    // drag 1 takes 1 / (1 + 0.02) of the speed away each step
    EXPECT_NEAR(rb.velocity().x, 10 * std::pow(1 / 1.02f, 50.0f), 0.05f);
    EXPECT_EQ(rb.velocity().y, 0.0f);
    rb.use_gravity = true;
    rb.drag = 0;
    s.steps(50);
    EXPECT_NEAR(rb.velocity().y, -9.81f, 0.01f);
}

TEST(Bodies, KinematicIgnoresGravityAndFollowsItsTransform) {
    test::PhysicsScene s;
    GameObject& hero = s.object("Hero", {0, 5, 0});
    s.box(hero, Vec3(1));
    Rigidbody& rb = s.body(hero);
    s.steps(10);
    const float fallen = hero.transform().position().y;
    EXPECT_LT(fallen, 4.9f);

    rb.is_kinematic = true;   // switched while it falls
    s.steps(25);
    EXPECT_NEAR(hero.transform().position().y, fallen, 1e-4f);
    rb.add_force({0, 1000, 0});   // pushes do nothing to it
    s.steps(5);
    EXPECT_NEAR(hero.transform().position().y, fallen, 1e-4f);

    hero.transform().set_position({3, 2, 0});   // code moves it
    s.steps(1);
    EXPECT_EQ(hero.transform().position(), Vec3(3, 2, 0));

    rb.is_kinematic = false;   // and back: it falls again
    s.steps(10);
    EXPECT_LT(hero.transform().position().y, 1.9f);
}

TEST(Bodies, KinematicBodyPushesADynamicOne) {
    test::PhysicsScene s;
    s.world.set_gravity(Vec3(0));
    GameObject& pusher = s.object("Pusher", {0, 0, 0});
    s.box(pusher, Vec3(1));
    Rigidbody& pushing = s.body(pusher, 1, true);
    GameObject& crate = s.object("Crate", {1.2f, 0, 0});
    s.box(crate, Vec3(1));
    s.body(crate);
    for (int i = 0; i < 25; ++i) {
        pusher.transform().translate({0.05f, 0, 0});
        s.steps(1);
    }
    EXPECT_GT(crate.transform().position().x, 1.9f);
    EXPECT_NEAR(pushing.velocity().x, 0.05f / 0.02f, 1e-3f);   // its speed follows from its moves
}

// Things that have come to rest fall asleep within moments (a resting pile then
// costs the step next to nothing), but nothing that is still seen to move stops:
// a slow roll goes on, and a sleeping crate wakes when it is pushed.
TEST(Bodies, SleepsSoonAtRestButNotWhileItVisiblyMoves) {
    test::PhysicsScene s;
    GameObject& floor = s.object("Floor", {0, -0.5f, 0});
    s.box(floor, {40, 1, 40});
    GameObject& crate = s.object("Crate", {0, 1, 0});
    s.box(crate, Vec3(1));
    Rigidbody& resting = s.body(crate);
    GameObject& ball = s.object("Ball", {0, 0.4f, 5});
    s.sphere(ball, 0.4f);
    Rigidbody& rolling = s.body(ball);
    rolling.set_velocity({0.3f, 0, 0});
    rolling.set_angular_velocity({0, 0, -0.3f / 0.4f});

    s.steps(60);   // 1.2 s: dropped, landed, settled
    EXPECT_TRUE(resting.is_sleeping());
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);

    s.steps(140);   // 4 s in all at 30 cm a second
    EXPECT_FALSE(rolling.is_sleeping());
    EXPECT_GT(ball.transform().position().x, 1.0f);

    GameObject& pusher = s.object("Pusher", {-1.2f, 0.5f, 0});
    s.box(pusher, Vec3(1));
    s.body(pusher, 1, true);
    for (int i = 0; i < 20; ++i) {
        pusher.transform().translate({0.03f, 0, 0});   // 1.5 m/s, a walk
        s.steps(1);
    }
    EXPECT_FALSE(resting.is_sleeping());
    EXPECT_GT(crate.transform().position().x, 0.3f);
}

struct BulletCase {
    const char* name;
    bool continuous;
    bool stopped_by_wall;
    bool wall_on_a_body = false;   // a panel on a kinematic body, 3 m above the body's origin
    float mass = 0.01f;            // heavy, where the body's own turn must not soften the stop
};

class FastBullet : public ::testing::TestWithParam<BulletCase> {};

TEST_P(FastBullet, ThinWall) {
    // 380 m/s covers 7.6 m a step: without a sweep it would jump the 5 cm wall.
    const BulletCase& c = GetParam();
    test::PhysicsScene s;
    GameObject& wall = s.object("Wall", {10, c.wall_on_a_body ? -3.0f : 0.0f, 0});
    GameObject& panel = c.wall_on_a_body ? s.object("Panel", {10, 0, 0}, &wall.transform()) : wall;
    if (c.wall_on_a_body) s.body(wall, 100, true);
    s.box(panel, {0.05f, 4, 4});
    s.listen(wall);
    GameObject& bullet = s.object("Bullet", {0, 0, 0});
    s.sphere(bullet, 0.05f);
    Rigidbody& rb = s.body(bullet, c.mass);
    rb.use_gravity = false;
    rb.continuous = c.continuous;
    rb.add_force({380, 0, 0}, ForceMode::VelocityChange);
    s.steps(20);
    const bool stopped = bullet.transform().position().x < 10;
    EXPECT_EQ(stopped, c.stopped_by_wall) << bullet.transform().position().x;
    if (c.stopped_by_wall) {
        ASSERT_FALSE(s.heard.empty());
        EXPECT_EQ(s.heard.front(), "Wall hit Bullet");
        // and stays at the wall's face (9.975), where the bullet's radius puts it
        EXPECT_NEAR(bullet.transform().position().x, 9.925f, 0.01f);
        EXPECT_NEAR(rb.velocity().x, 0.0f, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(Sweep, FastBullet,
                         ::testing::Values(BulletCase{"swept", true, true},
                                           BulletCase{"swept_heavy_slug_on_a_kinematic_panel", true, true, true, 20.0f},
                                           BulletCase{"unswept_tunnels", false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Bodies, TeleportByCodeAndFrozenRotation) {
    test::PhysicsScene s;
    GameObject& floor = s.object("Floor", {0, -0.5f, 0});
    s.box(floor, {20, 1, 20});
    GameObject& crate = s.object("Crate", {0, 0.5f, 0});
    s.box(crate, Vec3(1));
    Rigidbody& rb = s.body(crate);
    rb.constraints = FreezeRotation;
    s.steps(50);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);   // resting on the floor

    crate.transform().set_position({5, 3, 0});   // carried off by code
    rb.set_angular_velocity({0, 0, 10});         // frozen: no turn comes of it
    s.steps(1);
    EXPECT_NEAR(crate.transform().position().x, 5.0f, 1e-4f);
    EXPECT_LT(crate.transform().position().y, 3.0f);
    EXPECT_NEAR(glm::dot(crate.transform().rotation(), quat_identity()), 1.0f, 1e-5f);
}

TEST(Bodies, AStaticColliderMovedByCodeWakesWhatRestsOnIt) {
    test::PhysicsScene s;
    GameObject& lift = s.object("Lift", {0, -0.5f, 0});
    s.box(lift, {4, 1, 4});
    GameObject& crate = s.object("Crate", {0, 0.5f, 0});
    s.box(crate, Vec3(1));
    Rigidbody& rb = s.body(crate);
    s.steps(200);
    ASSERT_TRUE(rb.is_sleeping());
    lift.transform().set_position({0, -3, 0});   // the floor drops away
    s.steps(50);
    EXPECT_LT(crate.transform().position().y, -1.5f);
}

TEST(Bodies, AColliderPutUnderABodyJoinsIt) {
    // A bat picked up: moved from the level into the hero's hand, it must move
    // with her and not shove her from inside.
    test::PhysicsScene s;
    s.world.set_gravity(Vec3(0));
    GameObject& level = s.object("Level", {0, 0, 0});
    GameObject& bat = s.object("Bat", {0.4f, 1, 0}, &level.transform());
    s.box(bat, {0.1f, 0.8f, 0.1f});
    GameObject& hero = s.object("Hero", {0, 1, 0});
    hero.add_component<CapsuleCollider>().radius = 0.3f;
    Rigidbody& rb = s.body(hero, 50);
    rb.constraints = FreezeRotation;
    GameObject& hand = s.object("Hand", {0.35f, 1, 0}, &hero.transform());
    s.steps(1);
    RaycastHit hit;
    ASSERT_TRUE(s.world.raycast({0.4f, 3, 0}, {0, -1, 0}, 5, all_layers, hit));
    EXPECT_EQ(hit.rigidbody, nullptr);

    bat.transform().set_parent(&hand.transform());   // overlaps the hero's capsule a little
    s.steps(20);
    EXPECT_NEAR(glm::length(hero.transform().position() - Vec3(0, 1, 0)), 0.0f, 1e-3f);
    ASSERT_TRUE(s.world.raycast({0.4f, 3, 0}, {0, -1, 0}, 5, all_layers, hit));
    EXPECT_EQ(hit.collider->name(), "Bat");
    EXPECT_EQ(hit.rigidbody, &rb);

    rb.set_velocity({1, 0, 0});   // and goes where she goes
    s.steps(50);
    ASSERT_TRUE(s.world.raycast({1.4f, 3, 0}, {0, -1, 0}, 5, all_layers, hit));
    EXPECT_EQ(hit.collider->name(), "Bat");
}

TEST(Joints, HoldABodyUntilRemoved) {
    test::PhysicsScene s;
    GameObject& shoulder = s.object("Shoulder", {0, 5, 0});
    s.sphere(shoulder, 0.1f);
    Rigidbody& anchor = s.body(shoulder, 1, true);
    GameObject& arm = s.object("Arm", {0.5f, 5, 0});
    s.box(arm, {0.8f, 0.1f, 0.1f});
    s.body(arm);
    auto& joint = arm.add_component<CharacterJoint>();
    joint.connected_body = &anchor;
    joint.anchor = {-0.5f, 0, 0};
    s.steps(50);
    EXPECT_LT(glm::length(arm.transform().position() - Vec3(0, 5, 0)), 0.7f);   // hangs from the shoulder

    s.engine.destroy(joint);   // as the ragdoll stripping does, joints first
    s.steps(50);
    EXPECT_LT(arm.transform().position().y, 2.0f);   // 1 s of falling
    EXPECT_EQ(s.errors(), 0u);
}

TEST(Joints, TwistStaysWithinItsRange) {
    for (float spin : {4.0f, -4.0f}) {
        test::PhysicsScene s;
        s.world.set_gravity(Vec3(0));
        GameObject& shoulder = s.object("Shoulder", {0, 0, 0});
        s.sphere(shoulder, 0.05f);
        Rigidbody& anchor = s.body(shoulder, 1, true);
        GameObject& arm = s.object("Arm", {0.5f, 0, 0});
        s.box(arm, {0.8f, 0.1f, 0.1f});
        Rigidbody& rb = s.body(arm);
        auto& joint = arm.add_component<CharacterJoint>();
        joint.connected_body = &anchor;
        joint.anchor = {-0.5f, 0, 0};
        joint.axis = {1, 0, 0};
        joint.swing_limit = 5;
        joint.twist_low = -10;
        joint.twist_high = 60;
        s.steps(1);
        rb.set_angular_velocity({spin, 0, 0});
        float least = 0, most = 0;
        for (int i = 0; i < 60; ++i) {
            s.steps(1);
            const Quat q = arm.transform().rotation();
            const float twist = glm::degrees(2 * std::atan2(q.x, q.w));
            least = std::min(least, twist);
            most = std::max(most, twist);
        }
        // it turns as far as the limit on its side, and not past the other
        EXPECT_NEAR(spin > 0 ? most : least, spin > 0 ? 60.0f : -10.0f, 6.0f) << "spin " << spin;
        EXPECT_GT(least, -16.0f);
        EXPECT_LT(most, 66.0f);
    }
}

TEST(Joints, BodyRemovedUnderAJointAndColliderLeftStatic) {
    test::PhysicsScene s;
    GameObject& hips = s.object("Hips", {0, 1, 0});
    s.box(hips, Vec3(0.3f));
    Rigidbody& hips_body = s.body(hips);
    GameObject& thigh = s.object("Thigh", {0, 0.5f, 0}, &hips.transform());
    s.box(thigh, {0.1f, 0.4f, 0.1f});
    s.body(thigh);
    auto& joint = thigh.add_component<CharacterJoint>();
    joint.connected_body = &hips_body;
    joint.anchor = {0, 0.25f, 0};
    s.steps(2);
    // The body goes while the joint stays; its collider stays behind, static.
    s.engine.destroy(*thigh.get_component<Rigidbody>());
    s.steps(30);
    EXPECT_EQ(s.world.body_count(), 1u);
    EXPECT_EQ(s.world.collider_count(), 2u);
    RaycastHit hit;
    ASSERT_TRUE(s.world.raycast({-2, thigh.transform().position().y, 0}, {1, 0, 0}, 5, all_layers, hit));
    EXPECT_EQ(hit.collider->name(), "Thigh");
    EXPECT_EQ(hit.rigidbody, &hips_body);   // it now rides on the nearest body above it
}

TEST(Joints, UnsetConnectedBodyIsAnAuthoringFault) {
    test::PhysicsScene s;
    GameObject& arm = s.object("Arm", {0, 5, 0});
    s.box(arm, Vec3(0.2f));
    s.body(arm);
    arm.add_component<CharacterJoint>();
    s.steps(10);
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "connected_body"), 1u);
    EXPECT_LT(arm.transform().position().y, 5.0f);   // the body itself goes on
}

}  // namespace
