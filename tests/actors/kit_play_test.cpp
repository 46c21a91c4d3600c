// The kit inside the real gameplay scene: the hero's punches with the level's
// hit sound, an enemy that runs her down, defeated enemies counted for the
// level, and enemy bullets that hurt her even mid-roll.
#include <gtest/gtest.h>

#include "flow/GameManager.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/npc_prefab.h"
#include "platform/kit/third_person_controller.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

struct Play {
    test::Game g;
    explicit Play(int level) : g(level, level) {
        g.load("2_GamePlay");
        g.past_the_opening_story();
        g.frames(30);
    }
    GameObject& hero() { return g.object("Player"); }
    ThirdPersonController& cc() { return *hero().get_component<ThirdPersonController>(); }
    Vec3 ahead(float metres) {
        Transform& t = hero().transform();
        return t.position() + t.forward() * metres;
    }
    // An enemy that stands still and takes what comes.
    EnemyAI& sandbag(EnemyOptions options = {}) {
        GameObject* o = build_enemy(g.engine, "Sandbag", ahead(0.8f), options);
        EnemyAI& ai = *o->get_component<EnemyAI>();
        ai.set_enabled(false);
        return ai;
    }
    int hit_sounds() {
        int n = 0;
        for (const AudioEvent& ev : g.engine.system<AudioSystem>().events())
            n += ev.object == "Game_Controller" && ev.clip == "sounds/punch_hit.ogg";
        return n;
    }
};

// Level 2 has no bat fight; 8 and 10 are the bat-fight levels: she holds the
// bat there, its blows are harder and crack with the bat's own sound instead
// of the level's.
TEST(KitInPlay, APunchLandsWithTheLevelsHitSound) {
    for (int level : {2, 8, 10}) {
        Play p(level);
        EnemyAI& target = p.sandbag();
        p.g.frames(2);
        const float before = target.currentHealth;
        p.g.engine.input().press_key("Mouse0");
        p.g.frames(1);
        p.g.engine.input().release_key("Mouse0");
        p.g.frames(60);
        const bool bat = level != 2;
        EXPECT_FLOAT_EQ(target.currentHealth, before - (bat ? 25 : 15)) << "level " << level;
        EXPECT_EQ(p.hit_sounds(), bat ? 0 : 1) << "level " << level;
        int cracks = 0;
        for (const AudioEvent& ev : p.g.engine.system<AudioSystem>().events()) cracks += ev.clip == "sounds/bat_hit.ogg";
        EXPECT_EQ(cracks, bat ? 1 : 0) << "level " << level;
    }
}

TEST(KitInPlay, AnEnemyRunsTheHeroDownAndHitsHer) {
    Play p(2);
    GameObject* thug = build_enemy(p.g.engine, "Thug", p.ahead(6));
    thug->get_component<EnemyAI>()->set_chase(true);
    bool hurt = false;
    for (int f = 0; f < 60 * 8 && !hurt; ++f) {
        p.g.frames(1);
        hurt = p.cc().currentHealth < p.cc().maxHealth;
    }
    EXPECT_TRUE(hurt);
    EXPECT_GE(p.hit_sounds(), 1);
}

// Only a death that plays out as an animation counts, and only once, however
// long the body lies in "Dead".
TEST(KitInPlay, DefeatedEnemiesCountOnceAndOnlyByAnimation) {
    struct Case {
        DeathMode mode;
        int counted;
    } cases[] = {{DeathMode::Animation, 1}, {DeathMode::AnimationThenRagdoll, 0}, {DeathMode::Ragdoll, 0}};
    for (const Case& c : cases) {
        Play p(2);
        EnemyOptions o;
        o.death_mode = c.mode;
        GameObject* thug = build_enemy(p.g.engine, "Thug", p.ahead(3), o);
        p.g.frames(2);
        thug->get_component<EnemyAI>()->take_damage(Damage(1000));
        p.g.seconds(12);
        EXPECT_EQ(p.g.gm().count_enemy, c.counted) << static_cast<int>(c.mode);
        EXPECT_EQ(thug->tag(), "Untagged");
    }
}

// Out of a fight she gets her breath back: nothing for 4 s after a hit (each
// hit starts the wait again), then 6 health a second up to full.
TEST(KitInPlay, HerHealthComesBackOnlyAfterFourSecondsWithoutAHit) {
    Play p(2);
    ThirdPersonController& her = p.cc();
    her.take_damage(Damage(30));
    p.g.seconds(3.5);
    EXPECT_FLOAT_EQ(her.currentHealth, her.maxHealth - 30);
    her.take_damage(Damage(10));   // the wait starts again
    p.g.seconds(3.5);
    EXPECT_FLOAT_EQ(her.currentHealth, her.maxHealth - 40);
    p.g.seconds(2.5);   // 2 s of her 6 a second
    EXPECT_NEAR(her.currentHealth, her.maxHealth - 40 + 12, 0.5f);
    p.g.seconds(10);
    EXPECT_FLOAT_EQ(her.currentHealth, her.maxHealth);
}

TEST(KitInPlay, EnemyBulletsCostFourEvenMidRoll) {
    Play p(2);
    p.g.engine.input().press_key("Q");
    p.g.frames(1);
    p.g.engine.input().release_key("Q");
    p.g.frames(2);
    ASSERT_TRUE(p.cc().isRolling);
    const float before = p.cc().currentHealth;
    // Fired at her from close by her side, leading her a little.
    GameObject& bullet = p.g.engine.create_object("Bullet");
    bullet.set_tag("enemyBullet");
    const Vec3 at = p.hero().transform().position() + Vec3{0, 1.0f, 0};
    bullet.transform().set_position(at + p.hero().transform().right() * 1.0f + p.hero().transform().forward() * 0.25f);
    auto& body = bullet.add_component<Rigidbody>();
    body.use_gravity = false;
    body.set_velocity(-p.hero().transform().right() * 40.0f);
    bullet.add_component<SphereCollider>().radius = 0.05f;
    const Ref<GameObject> shot = bullet.ref();
    for (int f = 0; f < 20 && shot; ++f) p.g.frames(1);
    EXPECT_FALSE(shot);
    EXPECT_TRUE(p.cc().isRolling) << "the roll was over before the bullet arrived";
    EXPECT_FLOAT_EQ(p.cc().currentHealth, before - 4);
}

}  // namespace
