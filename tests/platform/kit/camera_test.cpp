#include <gtest/gtest.h>

#include <functional>

#include "platform/kit/hooks.h"
#include "platform/kit/humanoid_content.h"
#include "platform/kit/npc_prefab.h"
#include "platform/render/components.h"
#include "tests/platform/kit/hero_arena.h"

namespace engine {
namespace {

using test::HeroArena;

TEST(HeroCamera, StateFollowsCrouchStrafeAndTheOverride) {
    HeroArena a;
    a.place({-20, 0, -20});
    EXPECT_EQ(a.cam->current_state_name(), "Default");
    a.tap("C");
    EXPECT_EQ(a.cam->current_state_name(), "Crouch");
    a.tap("X");   // strafing too: crouching wins
    EXPECT_EQ(a.cam->current_state_name(), "Crouch");
    a.tap("C");
    EXPECT_EQ(a.cam->current_state_name(), "Strafing");
    a.in->changeCameraState = true;   // the override waits while she strafes
    a.in->customCameraState = "Aiming";
    a.frames(1);
    EXPECT_EQ(a.cam->current_state_name(), "Strafing");
    a.tap("X");
    EXPECT_EQ(a.cam->current_state_name(), "Aiming");
    a.in->customCameraState = "NoSuchState";   // falls back, says so once
    a.frames(3);
    EXPECT_EQ(a.cam->current_state_name(), "Default");
    EXPECT_EQ(a.services.log.entries().size(), 1u);
}

// The camera stands at the right shoulder (side +1) behind her; she faces +z.
TEST(HeroCamera, PullsInBeforeAWallAndBacksOutSmoothlyWhenItIsGone) {
    HeroArena a;
    a.place({-20, 0, -20});
    const float full = a.cam->current_distance();
    ASSERT_GT(full, 3.0f);
    GameObject& wall = a.box("Behind", {-20, 1.5f, -21.6f}, {6, 3, 0.2f});
    a.frames(1);
    EXPECT_LT(a.cam->current_distance(), 1.5f);
    EXPECT_GT(a.cam->transform().position().z, -21.5f + a.cam->clipRadius - 0.01f);   // never inside
    a.engine.destroy(wall);
    a.frames(2);
    const float one_step = a.cam->current_distance();
    EXPECT_LT(one_step, full - 0.5f);   // not at once
    a.frames(60);
    EXPECT_NEAR(a.cam->current_distance(), full, 0.01f);
}

// Someone standing right behind her is no wall: a bully, the boy she walks
// home or a passer-by (a body with no kit character) leave the view where it
// is, while a wall still pulls it in, even one with someone in front of it.
TEST(HeroCamera, PeopleBehindHerNeverPullTheViewInWallsDo) {
    const Vec3 her{-20, 0, -20};
    const Vec3 right_behind{-20 + 0.15f, 0, -20.9f};   // on the line to the lens
    const auto bully = [](HeroArena& a, Vec3 at) { build_enemy(a.engine, "Bully", at); };
    const auto tom = [](HeroArena& a, Vec3 at) { build_companion(a.engine, "Tom", at); };
    const auto passer_by = [](HeroArena& a, Vec3 at) {
        GameObject& o = a.engine.create_object("Passerby");
        o.transform().set_position(at);
        dress_humanoid(o, "characters/walker.glb");
        auto& body = o.add_component<CapsuleCollider>();
        body.radius = 0.3f;
        body.height = 1.7f;
        body.center = {0, 0.85f, 0};
    };
    const auto wall = [](HeroArena& a, float z) { a.box("Wall behind", {-20, 1.5f, z}, {6, 3, 0.1f}); };
    struct Case {
        const char* what;
        std::function<void(HeroArena&)> build;
        float min, max;   // the distance the camera keeps (a negative max: the full distance)
    } cases[] = {
        {"a bully", [&](HeroArena& a) { bully(a, right_behind); }, 0, -1},
        {"the companion", [&](HeroArena& a) { tom(a, right_behind); }, 0, -1},
        {"a passer-by", [&](HeroArena& a) { passer_by(a, right_behind); }, 0, -1},
        {"a wall", [&](HeroArena& a) { wall(a, -21.6f); }, 0, 1.5f},
        {"a bully before a wall", [&](HeroArena& a) { bully(a, right_behind), wall(a, -22.5f); }, 1.9f, 2.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroArena a;
        a.place(her);
        const float full = a.cam->current_distance();
        ASSERT_GT(full, 3.0f);
        c.build(a);
        a.frames(2);
        if (c.max < 0) {
            EXPECT_NEAR(a.cam->current_distance(), full, 0.01f);
            EXPECT_FALSE(a.cam->target_hidden());
        } else {
            EXPECT_GT(a.cam->current_distance(), c.min);
            EXPECT_LT(a.cam->current_distance(), c.max);
        }
    }
}

// Someone standing where the lens is would fill the view with slabs of his
// body: he is not drawn while the lens is in him or about to be, and is drawn
// again only once it is clearly away (no blinking at the edge), except for a
// part the game had switched off itself.
TEST(HeroCamera, SomeoneAtTheLensIsNotDrawnUntilItIsClearOfHim) {
    HeroArena a;
    a.place({-20, 0, -20});
    a.cam->set_angles(a.cam->yaw(), 0);   // the lens at her head's height
    a.frames(1);
    const Vec3 lens = a.cam->transform().position();
    GameObject& bully = *build_enemy(a.engine, "Bully", {lens.x, 0, lens.z});
    GameObject& cap = a.engine.create_object("Cap", &bully.transform());
    cap.add_component<MeshRenderer>().set_enabled(false);   // hidden by the game
    const auto skins = bully.get_components_in_children<SkinnedMeshRenderer>();
    ASSERT_FALSE(skins.empty());
    const auto drawn = [&] {
        std::size_t n = 0;
        for (auto* r : skins) n += r->enabled() ? 1u : 0u;
        return n;
    };
    const float capsule = 0.3f;
    // Where he stands, as the lens's distance from his body's surface, frame by frame.
    struct Step {
        float gap;
        bool hidden;
    } steps[] = {
        {-capsule, true},   // the lens in him
        {0.25f, true},      // a step aside: still near
        {0.45f, false},     // clear
        {0.25f, false},     // near again, but never that close
        {0.1f, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.gap);
        bully.transform().set_position({lens.x + capsule + st.gap, 0, lens.z});
        a.frames(1);
        EXPECT_EQ(a.cam->person_hidden(bully), st.hidden);
        EXPECT_EQ(drawn(), st.hidden ? 0u : skins.size());
        EXPECT_FALSE(cap.get_component<MeshRenderer>()->enabled());
    }
}

// Someone standing between the lens and her is drawn see-through, so she
// stays in sight in a crowd: only while he is in the way (and a moment
// after, so a body at the edge of the line does not flicker), never someone
// beside the line, and a part the game made see-through itself stays so.
TEST(HeroCamera, SomeoneBetweenTheLensAndHerIsSeenThroughWhileInTheWay) {
    HeroArena a;
    a.place({-20, 0, -20});
    a.cam->set_angles(a.cam->yaw(), 10);
    a.frames(2);
    const Vec3 lens = a.cam->transform().position();
    const Vec3 her = a.hero->transform().position();
    const Vec3 between = glm::mix(Vec3(lens.x, 0, lens.z), Vec3(her.x, 0, her.z), 0.5f);
    const Vec3 across = glm::normalize(glm::cross(Vec3(her.x - lens.x, 0, her.z - lens.z), Vec3(0, 1, 0)));
    GameObject& bully = *build_enemy(a.engine, "Bully", between + across * 3.0f);
    GameObject& badge = a.engine.create_object("Badge", &bully.transform());
    badge.add_component<MeshRenderer>().see_through = true;   // the game's own
    const auto skins = bully.get_components_in_children<SkinnedMeshRenderer>();
    ASSERT_FALSE(skins.empty());
    const auto see_through = [&] {
        std::size_t n = 0;
        for (auto* r : skins) n += r->see_through ? 1u : 0u;
        return n;
    };
    const struct {
        const char* where;
        float aside;   // metres off the line from the lens to her
        int frames;
        bool through;
    } steps[] = {
        {"beside the line", 3.0f, 1, false},
        {"in the way", 0.0f, 1, true},
        {"just out of the way", 1.5f, 1, true},   // lingers a moment
        {"out of the way a while", 1.5f, 30, false},
        {"in the way again", 0.1f, 1, true},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.where);
        bully.transform().set_position(between + across * st.aside);
        a.frames(st.frames);
        EXPECT_EQ(a.cam->person_see_through(bully), st.through);
        EXPECT_EQ(see_through(), st.through ? skins.size() : 0u);
        EXPECT_TRUE(badge.get_component<MeshRenderer>()->see_through);
        EXPECT_FALSE(a.cam->person_see_through(*a.hero)) << "never her";
    }
    a.cam->set_enabled(false);
    EXPECT_EQ(see_through(), 0u) << "a camera switched off leaves no one see-through";
}

// Backed right up to a wall the camera would be inside her head: her body is
// hidden then, and shown again once the view is back out; a body the game hid
// itself stays hidden.
TEST(HeroCamera, HidesHerBodyWhenItComesIntoHerHeadAndShowsItAgain) {
    HeroArena a;
    a.place({-20, 0, -20});
    const auto shown = [&] {
        int n = 0;
        for (auto* r : a.hero->get_components_in_children<SkinnedMeshRenderer>()) n += r->enabled() ? 1 : 0;
        return n;
    };
    const int all = shown();
    ASSERT_GT(all, 0);
    GameObject& wall = a.box("Behind", {-20, 1.5f, -20.45f}, {6, 3, 0.1f});
    a.frames(1);
    EXPECT_LT(a.cam->current_distance(), a.cam->hideDistance);
    EXPECT_EQ(shown(), 0);
    a.engine.destroy(wall);
    a.frames(60);
    EXPECT_EQ(shown(), all);

    auto* one = a.hero->get_components_in_children<SkinnedMeshRenderer>().front();
    one->set_enabled(false);
    a.box("Again", {-20, 1.5f, -20.45f}, {6, 3, 0.1f});
    a.frames(1);
    EXPECT_EQ(shown(), 0);
    a.engine.destroy(*a.engine.find("Again"));
    a.frames(60);
    EXPECT_EQ(shown(), all - 1);
    EXPECT_FALSE(one->enabled());
}

TEST(HeroCamera, AWallOnTheShoulderSideOnlyMattersOnThatSide) {
    HeroArena a;
    a.place({-20, 0, -20});
    const float full = a.cam->current_distance();
    // Beside and behind her right shoulder, clear of the line straight back.
    a.box("Shoulder", {-20 + 0.6f, 1.5f, -22}, {0.2f, 3, 3});
    a.frames(1);
    EXPECT_LT(a.cam->current_distance(), full - 0.3f);
    a.cam->switchRight = -1;
    a.frames(90);
    EXPECT_NEAR(a.cam->current_distance(), full, 0.01f);
}

TEST(HeroCamera, SideValueSlidesOverAndBack) {
    HeroArena a;
    a.cam->switchRight = -1;
    a.frames(1);
    EXPECT_GT(a.cam->side(), -1);
    EXPECT_LT(a.cam->side(), 1);
    a.frames(60);
    EXPECT_EQ(a.cam->side(), -1);
    const float x_left = a.cam->transform().position().x;
    a.cam->switchRight = 1;
    a.frames(60);
    EXPECT_EQ(a.cam->side(), 1);
    EXPECT_GT(a.cam->transform().position().x, x_left + 0.5f);
}

// Mouse pixels × lookScale (0.1) × the state's sensitivity (3) × the factor.
TEST(HeroCamera, LookInputTurnsByTheGamesRotationFactors) {
    struct Case {
        bool mobile;
        Vec2 look;
        float yaw, pitch;
    } cases[] = {
        {false, {100, 0}, 15, 0},       // × 0.5
        {false, {0, 100}, 0, 10.5f},    // mouse down looks down: × −0.35 of the upward input
        {true, {100, 0}, 1.8f, 0},      // × 0.06
        {true, {0, -100}, 0, -1.5f},    // × −0.05
    };
    for (const Case& c : cases) {
        HeroArena a;
        if (c.mobile)
            a.engine.system<KitHooks>().camera_rotation_factors = [] { return CameraRotationFactors{0.06f, -0.05f}; };
        const float yaw = a.cam->yaw(), pitch = a.cam->pitch();
        a.input().add_look(c.look);
        a.frames(3);
        EXPECT_NEAR(a.cam->yaw() - yaw, c.yaw, 1e-3f) << c.mobile << " " << c.look.x << "," << c.look.y;
        EXPECT_NEAR(a.cam->pitch() - pitch, c.pitch, 1e-3f) << c.mobile << " " << c.look.x << "," << c.look.y;
    }
}

TEST(HeroCamera, PitchStaysInsideTheStatesLimitsAndTheLockFollowsHerRoot) {
    HeroArena a;
    a.input().add_look({0, 100000});
    a.frames(3);
    EXPECT_FLOAT_EQ(a.cam->pitch(), a.cam->current_state().yMaxLimit);
    a.input().add_look({0, -100000});
    a.frames(3);
    EXPECT_FLOAT_EQ(a.cam->pitch(), a.cam->current_state().yMinLimit);

    a.cam->lockCamera = true;
    a.hero->transform().set_rotation(quat_angle_axis(30, vec3_up));
    a.input().add_look({500, 0});
    a.frames(3);
    EXPECT_NEAR(a.cam->yaw(), 30, 1e-3f);
    EXPECT_NEAR(a.cam->pitch(), 0, 1e-3f);
}

TEST(HeroCamera, FixedAngleStatesIgnoreTheLookAndFixedPointStatesTakeTheirPoint) {
    HeroArena a;
    CameraState fixed;
    fixed.name = "Fixed";
    fixed.cameraMode = CameraState::Mode::FixedAngle;
    CameraState point;
    point.name = "Board";
    point.cameraMode = CameraState::Mode::FixedPoint;
    point.lookPoints.push_back({"Front", {1, 2, 3}, 15, 90});
    a.cam->states.push_back(fixed);
    a.cam->states.push_back(point);
    a.in->changeCameraState = true;
    a.in->customCameraState = "Fixed";
    a.frames(2);
    const float yaw = a.cam->yaw();
    a.input().add_look({300, 300});
    a.frames(3);
    EXPECT_EQ(a.cam->yaw(), yaw);
    a.in->customCameraState = "Board";
    a.in->customlookAtPoint = "Front";
    a.input().add_look({300, 300});
    a.frames(3);
    EXPECT_EQ(a.cam->yaw(), 90);
    EXPECT_EQ(a.cam->pitch(), 15);
    EXPECT_EQ(a.cam->transform().position(), Vec3(1, 2, 3));
}

TEST(HeroCamera, LockOnTurnsTheViewToTheEnemyAheadAndLetsGoWhenItIsGone) {
    HeroArena a;
    a.place({-20, 0, -20});
    GameObject& behind = a.engine.create_object("Behind");
    behind.set_tag("Enemy");
    behind.transform().set_position({-20, 0, -24});
    GameObject& ahead = a.engine.create_object("Ahead");
    ahead.set_tag("Enemy");
    ahead.transform().set_position({-16, 0, -16});   // 45 degrees to the right
    a.tap("T");
    ASSERT_TRUE(a.in->isLockingOn);
    EXPECT_EQ(a.cam->lock_target(), &ahead.transform());
    a.input().add_look({-2000, 0});   // looking away does not win
    a.frames(60);
    EXPECT_NEAR(a.cam->yaw(), 45, 1.0f);
    a.engine.destroy(ahead);
    a.frames(2);
    EXPECT_EQ(a.cam->lock_target(), nullptr);
    EXPECT_FALSE(a.in->isLockingOn);
}

}  // namespace
}  // namespace engine
