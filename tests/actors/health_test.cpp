// Health, stamina and hits, on the real gameplay scene: the bars, the
// failure three seconds after a bar runs dry, enemy bullets, shootable props,
// ragdoll removal and the game's steps inside the kit.
#include <gtest/gtest.h>

#include "actors/CollisionScript.h"
#include "actors/RagdollScript.h"
#include "actors/health_bars.h"
#include "actors/kit_steps.h"
#include "actors/player_health.h"
#include "flow/GameManager.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/kit/hooks.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

// Adds no behaviour to Character, so the tests can write health and stamina directly and watch
// what the bars make of them.
class Someone : public Character {};

// The framework builds a new fixture for each test, so each one starts from a freshly loaded
// gameplay scene.
struct HealthTest : ::testing::Test {
    test::Game g{5};
    void SetUp() override { g.load("2_GamePlay"); }

    Someone& someone(const char* name, float max_health) {
        Someone* c = nullptr;
        {
            // The scope holds back waking until it closes, so the character already has its
            // max_health when it wakes.
            Engine::BuildScope scope(g.engine);
            c = &g.engine.create_object(name).add_component<Someone>();
            c->maxHealth = max_health;
        }
        return *c;
    }
    // Builds a bar of the given kind on an object with its own image and points it at the
    // character. Both are returned, since the tests read the fill from the image and the state
    // from the bar.
    template <class Bar>
    std::pair<Bar*, ui::Image*> bar(Character& who) {
        GameObject& o = g.engine.create_object("Bar");
        auto& image = o.add_component<ui::Image>();
        auto& b = o.add_component<Bar>();
        // The companion's bar names its character field differently from the other bars, so the
        // choice has to be made at compile time: the branch not taken would not compile.
        if constexpr (std::is_same_v<Bar, companionHealthController>) b.companion = who.game_object().ref();
        else b.Player = who.game_object().ref();
        return {&b, &image};
    }
};

TEST_F(HealthTest, BarsFollowHealthAndStamina) {
    Someone& hero = someone("Hero", 200);
    auto [health, health_image] = bar<healthController>(hero);
    auto [stamina, stamina_image] = bar<staminaController>(hero);
    g.frames(1);
    // 50 of 200 and a quarter of the stamina must both show as a fill of 0.25.
    hero.currentHealth = 50;
    hero.currentStamina = hero.maxStamina / 4;
    g.frames(1);
    EXPECT_FLOAT_EQ(health_image->fill_amount(), 0.25f);
    EXPECT_FLOAT_EQ(stamina_image->fill_amount(), 0.25f);
    // The failure flag stays down while there is health left.
    EXPECT_FALSE(health->once);
    (void)stamina;
}

// At exactly 0 and below 0 alike: the bar empties and the failure starts in
// that frame; the failure popup comes 3 s of game time later, once.
TEST_F(HealthTest, ARunDryBarFailsTheLevelThreeSecondsLater) {
    for (float last : {0.0f, -2.0f}) {
        // Each value gets a game of its own, because the first pass ends with the level failed.
        test::Game fresh{5};
        fresh.load("2_GamePlay");
        Someone* c = nullptr;
        {
            Engine::BuildScope scope(fresh.engine);
            c = &fresh.engine.create_object("Companion").add_component<Someone>();
        }
        GameObject& o = fresh.engine.create_object("Bar");
        auto& image = o.add_component<ui::Image>();
        auto& b = o.add_component<companionHealthController>();
        b.companion = c->game_object().ref();
        fresh.frames(1);
        c->currentHealth = last;
        fresh.frames(1);
        EXPECT_TRUE(b.once) << last;
        EXPECT_FLOAT_EQ(image.fill_amount(), 0.0f);
        // The bar has noted the failure by now, but the game itself is not over until the delay
        // has passed.
        EXPECT_FALSE(fresh.gm().gameover);
        // 2.9 s and then 0.15 s more put the 3 s mark between the two checks.
        fresh.seconds(2.9);
        EXPECT_FALSE(fresh.gm().gameover) << last;
        fresh.seconds(0.15);
        EXPECT_TRUE(fresh.gm().gameover) << last;
        EXPECT_TRUE(fresh.object("FailPopup").active_self());
    }
}

TEST_F(HealthTest, AnAuthoredBarWithoutItsCharacterIsReportedOnce) {
    GameObject& o = g.engine.create_object("Bar");
    o.add_component<ui::Image>();
    o.add_component<healthController>();
    // Several frames run with the character unset, so a report made on every frame would be
    // counted three times.
    g.frames(3);
    EXPECT_EQ(g.services.log.count(LogLevel::Error, "Player"), 1u);
}

// Enemy bullets: exactly 4 each, no clamp, and the level fails at once at 0.
TEST_F(HealthTest, EnemyBulletsCostFourAndFailAtOnce) {
    Someone& hero = someone("Hero", 10);
    // Kinematic, so that neither gravity nor the bullets' impact moves her out of the line of
    // fire.
    hero.game_object().add_component<Rigidbody>().is_kinematic = true;
    hero.game_object().add_component<CapsuleCollider>();
    hero.game_object().transform().set_position({0, 50, 0});   // above the level, clear of it
    hero.game_object().add_component<player_health>();
    auto fire = [&] {
        GameObject& bullet = g.engine.create_object("Bullet");
        bullet.set_tag("enemyBullet");
        bullet.transform().set_position({0, 50, -3});
        auto& body = bullet.add_component<Rigidbody>();
        body.use_gravity = false;
        // At 40 units a second the 3 units to her take under 0.08 s, and without gravity the
        // bullet stays at her height.
        body.set_velocity({0, 0, 40});
        bullet.add_component<SphereCollider>().radius = 0.05f;
        // Handed back as a reference that turns false once the bullet is destroyed, which is how
        // the first shot is seen to be spent.
        return bullet.ref();
    };
    g.frames(1);
    auto first = fire();
    g.frames(20);
    EXPECT_FALSE(first);   // spent on the hit
    EXPECT_FLOAT_EQ(hero.currentHealth, 6);
    EXPECT_FALSE(g.gm().gameover);
    fire();
    g.frames(20);
    fire();
    g.frames(20);
    // Three hits of 4 take 10 to 6, 2 and then -2.
    EXPECT_FLOAT_EQ(hero.currentHealth, -2);   // straight off, below zero
    EXPECT_TRUE(g.gm().gameover);
}

TEST_F(HealthTest, ShootablePropsLoseAnEighthPerBulletAndStayEmpty) {
    GameObject& prop = g.engine.create_object("Target");
    auto& bar_image = g.engine.create_object("Fill").add_component<ui::Image>();
    auto& target = prop.add_component<CollisionScript>();
    target.filling = bar_image.self<ui::Image>();
    // The step is 0.13 rather than an exact eighth: one hit leaves 0.87 and seven leave 0.09. The
    // eighth would go to -0.04 and is held at 0, as are the hits after it.
    struct {
        int hits;
        float left;
    } cases[] = {{1, 0.87f}, {7, 0.09f}, {8, 0.0f}, {12, 0.0f}};
    for (auto c : cases) {
        // The same target serves all the cases, and refilling the image is enough to bring its
        // health back to full.
        bar_image.set_fill_amount(1);
        for (int i = 0; i < c.hits; ++i) target.getDamage();
        EXPECT_NEAR(target.getHealth(), c.left, 1e-5f) << c.hits;
    }
}

TEST_F(HealthTest, RagdollRemovalTakesJointsAndBodiesButLeavesColliders) {
    GameObject& model = g.engine.create_object("Model");
    model.add_component<Rigidbody>();
    model.add_component<BoxCollider>();
    GameObject& arm = g.engine.create_object("Arm", &model.transform());
    auto& arm_body = arm.add_component<Rigidbody>();
    arm.add_component<CapsuleCollider>();
    // The joint ties the arm's body to the model's, so the removal has to deal with linked bodies
    // and not just loose ones.
    arm.add_component<CharacterJoint>().connected_body = model.get_component<Rigidbody>();
    GameObject& spare = g.engine.create_object("Spare", &model.transform());
    spare.add_component<Rigidbody>();
    // Switched off before the removal runs, so its body shows what happens to inactive parts.
    spare.set_active(false);
    (void)arm_body;
    GameObject& strip = g.engine.create_object("Strip");
    // The stripping component sits on a separate object and reaches the model through its player
    // reference.
    strip.add_component<RagdollScript>().player = model.ref();
    g.frames(2);
    EXPECT_EQ(model.get_component<Rigidbody>(), nullptr);
    EXPECT_EQ(arm.get_component<Rigidbody>(), nullptr);
    EXPECT_EQ(arm.get_component<CharacterJoint>(), nullptr);
    EXPECT_NE(arm.get_component<CapsuleCollider>(), nullptr);
    EXPECT_NE(model.get_component<BoxCollider>(), nullptr);
    EXPECT_NE(spare.get_component<Rigidbody>(), nullptr);   // inactive parts are left alone
}

// The kit's hooks as the game fills them in.
TEST_F(HealthTest, TheGameStepsInsideTheKit) {
    KitHooks& hooks = g.engine.system<KitHooks>();
    for (int level = 1; level <= 10; ++level) {
        g.set("levelConditions", level);
        auto& audio = g.engine.system<AudioSystem>();
        // Sound events pile up over the loop, so a new one shows as growth in the count and not as
        // a count above zero.
        const auto before = audio.events().size();
        play_level_hit_sound(g.engine);
        const bool played = audio.events().size() > before;
        // Levels 8 and 10 are the bat fights, where the level's own hit sound stays silent.
        EXPECT_EQ(played, level != 8 && level != 10) << "level " << level;
    }
    // Starting from 2 shows that a defeat adds one to the count instead of setting it.
    g.gm().count_enemy = 2;
    count_defeated_enemy();
    EXPECT_EQ(g.gm().count_enemy, 3);
    EXPECT_TRUE(hooks.melee_hit_accepted && hooks.enemy_dead_state && hooks.camera_rotation_factors);
    for (bool mobile : {false, true}) {
        // The setting is changed between calls to the same hook, so the hook must read it at each
        // call and not keep an early answer.
        g.gm().mobileControls = mobile;
        const CameraRotationFactors f = hooks.rotation_factors();
        EXPECT_FLOAT_EQ(f.yaw, mobile ? 0.06f : 0.5f);
        EXPECT_FLOAT_EQ(f.pitch, mobile ? -0.05f : -0.35f);
    }
}

}  // namespace
