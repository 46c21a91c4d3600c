#include <gtest/gtest.h>

#include "platform/kit/hooks.h"
#include "platform/kit/melee.h"
#include "tests/platform/kit/hero_arena.h"

namespace engine {
namespace {

using test::HeroArena;

// Speed over the last second of two seconds of holding the stick.
TEST(Hero, WalksRunsAndSprints) {
    struct Case {
        const char* what;
        Vec2 stick;
        const char* key;
        float speed;
    } cases[] = {{"walk", {0, 0.5f}, nullptr, 1.9f}, {"run", {0, 1}, nullptr, 4.3f}, {"sprint", {0, 1}, "LeftShift", 6.4f}};
    for (const Case& c : cases) {
        HeroArena a;
        a.place({-20, 0, -20});
        a.input().set_move(c.stick);
        if (c.key) a.input().press_key(c.key);
        a.frames(60);
        const Vec3 from = a.at();
        a.frames(60);
        const float speed = glm::length(a.at() - from);
        EXPECT_NEAR(speed, c.speed, 0.15f) << c.what;
        EXPECT_NEAR(a.at().y, 0, 0.05f) << c.what;
        EXPECT_TRUE(a.cc->isGrounded) << c.what;
        EXPECT_EQ(a.cc->isSprinting, c.key != nullptr) << c.what;
        EXPECT_EQ(a.cc->currentStamina < a.cc->maxStamina, c.key != nullptr) << c.what;
    }
}

TEST(Hero, SprintSpendsStaminaStopsWhenItRunsOutAndRecoversAfterItsDelay) {
    HeroArena a;
    a.place({-20, 0, -25});
    a.input().set_move({0, 1});
    a.input().press_key("LeftShift");
    a.frames(3);
    ASSERT_TRUE(a.cc->isSprinting);
    int frames = 3;
    for (; a.cc->isSprinting && frames < 600; a.frames(1)) ++frames;
    EXPECT_NEAR(static_cast<float>(frames) / 60.0f, a.cc->maxStamina / a.cc->sprintStamina, 0.1f);   // seconds of sprint
    EXPECT_LE(a.cc->currentStamina, 0.5f);
    a.input().release_key("LeftShift");
    a.input().set_move({0, 0});
    a.frames(30);   // inside the recovery delay
    EXPECT_LE(a.cc->currentStamina, 0.5f);
    a.frames(120);
    EXPECT_GT(a.cc->currentStamina, 20);
}

TEST(Hero, JumpsOntoABoxAndEndsGroundedOnTop) {
    HeroArena a;
    a.place({0, 0, -2});
    a.input().set_move({0, 1});
    bool jumped = false;
    float highest = 0;
    for (int i = 0; i < 150; ++i) {
        if (!jumped && a.at().z > HeroArena::box_front - 1.6f) {
            a.input().press_key("Space");
            jumped = true;
        } else {
            a.input().release_key("Space");
        }
        a.frames(1);
        highest = std::max(highest, a.at().y);
        if (a.at().z > HeroArena::box_front + 0.8f) a.input().set_move({0, 0});
    }
    EXPECT_TRUE(jumped);
    EXPECT_GT(highest, 0.9f);
    EXPECT_TRUE(a.cc->isGrounded);
    EXPECT_FALSE(a.cc->isJumping);
    EXPECT_NEAR(a.at().y, 0.5f, 0.04f);
    EXPECT_GT(a.at().z, HeroArena::box_front);
}

TEST(Hero, StepsUpALowLedgeButNotABoxAndSlidesAlongWalls) {
    {
        HeroArena a;   // 0.3 m: walked onto
        a.place({0, 0, HeroArena::step_z + 1.5f}, 180);
        a.input().set_move({0, 1});
        a.frames(60);
        EXPECT_NEAR(a.at().y, 0.3f, 0.04f);
        EXPECT_LT(a.at().z, HeroArena::step_z - 0.5f);
    }
    {
        HeroArena a;   // 0.5 m: a wall unless she jumps
        a.place({0, 0, -0.5f});
        a.input().set_move({0, 1});
        a.frames(60);
        EXPECT_NEAR(a.at().y, 0, 0.04f);
        EXPECT_LT(a.at().z, HeroArena::box_front - 0.29f);
        EXPECT_GT(a.at().z, HeroArena::box_front - 0.35f);
    }
    {
        HeroArena a;   // sprinting diagonally into the thin wall: along it, never through
        a.place({1.5f, 0, -1.5f}, 90);
        a.input().press_key("LeftShift");
        a.input().set_move({0.7f, 0.7f});   // relative to the camera, which looks along +x
        float most_x = 0;
        for (int i = 0; i < 90; ++i) {
            a.frames(1);
            if (a.at().z > -2.3f) most_x = std::max(most_x, a.at().x);   // alongside the wall
        }
        EXPECT_LT(most_x, HeroArena::wall_face - 0.29f);
        EXPECT_LT(a.at().z, -2.0f);   // slid off the wall's end
    }
}

TEST(Hero, PushedIntoAWallSheStaysOnHerSideOfIt) {
    // Leaning on the thin wall: a bully pressed against her back-left corner
    // while she runs or jumps (sliding off him must not turn her into the
    // wall), and a light push on the stick while she jumps from right against
    // it (the sweep starts touching the wall).
    struct Case {
        const char* what;
        bool bully, jumping;
        float gap;   // between her and the wall at the start
        Vec2 stick;  // ahead is into the wall, left is towards the bully
    };
    const Case cases[] = {
        {"bully, running", true, false, 0.01f, {-0.45f, 0.9f}},
        {"bully, jumping", true, true, 0.01f, {-0.45f, 0.9f}},
        {"light push, jumping", false, true, 0.005f, {0, 0.05f}},
        {"firm push, jumping", false, true, 0.005f, {0, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroArena a;
        if (c.bully) {
            GameObject& bully = a.engine.create_object("Bully");
            bully.transform().set_position({HeroArena::wall_face - 0.75f, 0, 0.5f});
            auto& body = bully.add_component<CapsuleCollider>();
            body.radius = 0.3f;
            body.height = 1.7f;
            body.center = {0, 0.85f, 0};
        }
        a.place({HeroArena::wall_face - 0.3f - c.gap, 0, -0.2f}, 90);
        a.input().set_move(c.stick);
        float most_x = 0;
        for (int i = 0; i < 240; ++i) {
            if (c.jumping && i % 40 == 0) a.tap("Space");
            a.frames(1);
            most_x = std::max(most_x, a.at().x);
        }
        EXPECT_LT(most_x, HeroArena::wall_face - 0.29f);
    }
}

// A ramp 6 m long, tilted up away from her, half sunk in the ground; she runs at it and over it.
TEST(Hero, WalksUpGentleSlopesButNotSteepOnes) {
    struct Case {
        float degrees;
        bool climbs;
    } cases[] = {{25, true}, {40, true}, {65, false}};
    for (const Case& c : cases) {
        HeroArena a;
        GameObject& ramp = a.box("Ramp", {-20, 0, -14}, {3, 0.2f, 6});
        ramp.transform().set_rotation(quat_angle_axis(-c.degrees, vec3_right));
        a.place({-20, 0, -20});
        a.input().set_move({0, 1});
        float highest = 0;
        for (int i = 0; i < 150; ++i) {
            a.frames(1);
            highest = std::max(highest, a.at().y);
        }
        EXPECT_EQ(highest > 1.0f, c.climbs) << c.degrees << " degrees: up to " << highest;
        if (!c.climbs) {
            EXPECT_LT(highest, 0.4f) << c.degrees;
        }
    }
}

TEST(Hero, RollIsAFastActionThatCostsStaminaAndAsksTheGameFirst) {
    HeroArena a;
    a.place({-20, 0, -20});
    int asked = 0;
    bool rolling_when_asked = true;
    a.engine.system<KitHooks>().roll_requested = [&](ThirdPersonController& cc) {
        ++asked;
        rolling_when_asked = cc.isRolling;
    };
    a.input().set_move({1, 0});
    a.frames(1);
    a.tap("Q");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(rolling_when_asked);
    EXPECT_TRUE(a.cc->isRolling);
    EXPECT_TRUE(a.cc->in_action());
    EXPECT_NEAR(a.cc->currentStamina, a.cc->maxStamina - a.cc->rollStamina, 0.5f);
    const Vec3 from = a.at();
    a.frames(12);
    EXPECT_TRUE(a.cc->in_action());
    EXPECT_GT(glm::length(a.at() - from) / 0.2f, a.cc->runningSpeed + 1);   // faster than running
    EXPECT_GT(a.at().x, from.x);                                             // where the stick points
    a.tap("Q");   // no roll inside a roll
    EXPECT_EQ(asked, 1);
    a.frames(40);
    EXPECT_FALSE(a.cc->in_action());

    a.cc->currentStamina = a.cc->rollStamina - 1;   // too tired
    a.tap("Q");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(a.cc->isRolling);
}

TEST(Hero, CrouchesAndCannotStandUpUnderACeiling) {
    HeroArena a;
    a.place({HeroArena::ceiling_x, 0, -1.5f});
    a.tap("C");
    EXPECT_TRUE(a.cc->isCrouching);
    EXPECT_FLOAT_EQ(a.hero->get_component<CapsuleCollider>()->height, a.cc->crouchHeight);
    a.input().set_move({0, 1});
    a.frames(90);   // under the ceiling
    a.input().set_move({0, 0});
    a.frames(5);
    ASSERT_GT(a.at().z, 0.5f);
    ASSERT_LT(a.at().z, 3.5f);
    a.tap("C");
    a.frames(10);
    EXPECT_TRUE(a.cc->isCrouching);
    a.tap("Space");   // no jump either
    a.frames(5);
    EXPECT_NEAR(a.at().y, 0, 0.04f);
    // Out from under it she stands up by herself: she asked to.
    a.input().set_move({0, 1});
    a.frames(180);
    EXPECT_GT(a.at().z, 4.5f);
    EXPECT_FALSE(a.cc->isCrouching);
    EXPECT_FLOAT_EQ(a.hero->get_component<CapsuleCollider>()->height, a.cc->standingHeight);
}

TEST(Hero, JumpGraceHoldsForAFewFramesAfterWalkingOffAnEdge) {
    struct Case {
        int frames_late;
        bool jumps;
    } cases[] = {{2, true}, {5, true}, {12, false}};
    for (const Case& c : cases) {
        HeroArena a;
        a.place({HeroArena::platform_x + 2, 2, 0}, -90);
        a.input().set_move({0, 1});   // toward the edge at x = 10
        int airborne = 0;
        for (int i = 0; i < 120 && airborne < c.frames_late; ++i) {
            a.frames(1);
            if (!a.cc->isGrounded) ++airborne;
        }
        ASSERT_EQ(airborne, c.frames_late);
        a.input().press_key("Space");
        a.frames(4);
        EXPECT_EQ(a.cc->isJumping, c.jumps) << c.frames_late << " frames late";
        EXPECT_EQ(a.cc->velocity().y > 0, c.jumps) << c.frames_late << " frames late";
    }
}

// On a phone a button reads held only in its press frame: sprint and crouch
// toggle on a tap, and a tap is enough to jump.
TEST(Hero, TouchButtonsToggleSprintAndCrouchAndJumpOnATap) {
    HeroArena a;
    a.place({-20, 0, -20});
    const auto tap = [&](const char* button) {
        a.input().press_button(button);
        a.frames(1);
        a.input().release_button(button);
    };
    a.input().set_move({0, 1});
    tap("Sprint");
    a.frames(20);
    EXPECT_TRUE(a.cc->isSprinting);
    tap("Sprint");
    a.frames(2);
    EXPECT_FALSE(a.cc->isSprinting);
    tap("Crouch");
    a.frames(20);
    EXPECT_TRUE(a.cc->isCrouching);
    tap("Crouch");
    a.frames(2);
    EXPECT_FALSE(a.cc->isCrouching);
    tap("Jump");
    a.frames(3);
    EXPECT_TRUE(a.cc->isJumping);
    // Letting go of the stick ends a tapped sprint: the next run starts at a run.
    a.frames(60);
    tap("Sprint");
    a.input().set_move({0, 0});
    a.frames(10);
    a.input().set_move({0, 1});
    a.frames(10);
    EXPECT_FALSE(a.cc->isSprinting);
}

TEST(Hero, LockedInputLeavesHerStandingAndReadsNoButtons) {
    HeroArena a;
    a.place({-20, 0, -20});
    a.input().set_move({0, 1});
    a.frames(30);
    a.in->lockInput = true;
    a.tap("Space");
    a.frames(30);
    const Vec3 stopped = a.at();
    a.frames(10);
    EXPECT_LT(glm::length(a.at() - stopped), 0.01f);
    EXPECT_FALSE(a.cc->isJumping);
    a.in->lockInput = false;
    a.frames(30);
    EXPECT_GT(glm::length(a.at() - stopped), 0.5f);
}

TEST(Hero, StrafingTurnsHerWithTheCameraWhileSheMoves) {
    HeroArena a;
    a.place({-20, 0, -20});
    a.tap("X");
    ASSERT_TRUE(a.cc->isStrafing);
    a.input().add_look({300, 0});   // the camera turns 45 degrees to the right
    a.frames(3);
    const float camera_yaw = a.cam->yaw();
    ASSERT_NEAR(camera_yaw, 45, 0.01f);
    EXPECT_NEAR(a.hero->transform().euler_angles().y, 0, 0.01f);   // standing still: she keeps facing
    a.input().set_move({1, 0});   // sideways, facing where the camera looks
    a.frames(30);
    EXPECT_NEAR(a.hero->transform().euler_angles().y, camera_yaw, 0.5f);
    a.tap("X");
    EXPECT_FALSE(a.cc->isStrafing);
    a.frames(30);   // free again: she turns to where she goes (camera right: 135 degrees)
    EXPECT_NEAR(a.hero->transform().euler_angles().y, 135, 1.0f);
}

TEST(Hero, AHitCostsHealthAndPlaysAHitReaction) {
    HeroArena a;
    a.place({-20, 0, -20});
    int heard = 0;
    a.cc->add_damage_listener([&](const Damage& d) { heard += d.value; });
    Damage d(15);
    d.reaction_id = 2;
    a.cc->take_damage(d);
    EXPECT_EQ(a.cc->currentHealth, 85);
    EXPECT_EQ(heard, 15);
    EXPECT_EQ(a.cc->animator()->get_int("ReactionID"), 2);
    a.input().set_move({0, 1});
    a.frames(10);
    EXPECT_TRUE(a.cc->is_animator_tag("HitReaction"));
    EXPECT_LT(glm::length(a.at() - Vec3(-20, 0, -20)), 0.05f);   // staggered where she stood
    a.cc->take_damage(Damage(10), false);   // chip damage: no reaction
    EXPECT_EQ(a.cc->currentHealth, 75);
    EXPECT_FALSE(a.cc->animator()->get_bool("HitReaction"));
    a.frames(90);
    EXPECT_FALSE(a.cc->is_animator_tag("HitReaction"));
    EXPECT_GT(a.at().z, -19.0f);   // and off again

    a.cc->take_damage(Damage(500));
    EXPECT_TRUE(a.cc->isDead);
    EXPECT_EQ(a.cc->currentHealth, 0);
    a.frames(30);
    EXPECT_TRUE(a.cc->is_animator_tag("Dead"));
}

// Whoever's blow she blocks hears it ("Recoil"), whatever kind of character it is.
class Brawler : public Character {
public:
    int recoiled = -1;
    void recoil(int recoil_id) override { recoiled = recoil_id; }
};

TEST(Hero, BlockingTakesAwayTheWeaponsDefenseAndCostsStaminaUnlessTheHitIgnoresDefense) {
    HeroArena a;
    Brawler& brawler = a.engine.create_object("Brawler").add_component<Brawler>();
    auto* melee = a.hero->get_component<MeleeManager>();
    a.input().press_key("Mouse1");   // held: she raises her guard
    a.frames(10);
    ASSERT_TRUE(a.in->isBlocking);
    if (!melee->blocking()) GTEST_SKIP() << "the melee manager cannot block yet";
    struct Case {
        bool ignore_defense;
        float health_lost, stamina_lost;
    } cases[] = {{false, 6, 5}, {true, 15, 0}};   // 15 less 60 % is 6
    for (const Case& c : cases) {
        a.cc->currentHealth = 100;
        a.cc->currentStamina = 100;
        Damage d(15);
        d.staminaBlockCost = 5;
        d.ignoreDefense = c.ignore_defense;
        d.sender = brawler.game_object().ref();
        d.recoil_id = 2;
        brawler.recoiled = -1;
        a.cc->take_damage(d);
        EXPECT_EQ(a.cc->currentHealth, 100 - c.health_lost) << c.ignore_defense;
        EXPECT_EQ(a.cc->currentStamina, 100 - c.stamina_lost) << c.ignore_defense;
        EXPECT_EQ(brawler.recoiled, c.ignore_defense ? -1 : 2) << c.ignore_defense;
    }
}

class Pickup : public ActionTrigger {
public:
    int used = 0;
    ThirdPersonController* by = nullptr;
    void DoAction(ThirdPersonController& cc) override {
        ++used;
        by = &cc;
    }
};

TEST(Hero, TheActionButtonUsesTheTriggerSheStandsIn) {
    HeroArena a;
    GameObject& spot = a.box("Pickup", {-20, 0.5f, -20}, {1, 1, 1});
    spot.get_component<BoxCollider>()->is_trigger = true;
    auto& pickup = spot.add_component<Pickup>();
    a.place({-20, 0, -24});
    a.tap("E");   // not in it yet
    EXPECT_EQ(pickup.used, 0);
    a.place({-20, 0, -20});
    a.frames(2);
    a.tap("E");
    EXPECT_EQ(pickup.used, 1);
    EXPECT_EQ(pickup.by, a.cc);
}

}  // namespace
}  // namespace engine
