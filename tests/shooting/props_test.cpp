// Breakable props, ammunition pickups, the shots' fall-off and enemies that
// shoot, with the real hero and physics.
#include <gtest/gtest.h>

#include "actors/vAmmoStandalone.h"
#include "actors/vBreakableObject.h"
#include "actors/vCharacterStandalone.h"
#include "actors/hit_feedback.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "game_fixture.h"
#include "platform/kit/enemy_shooter.h"
#include "platform/kit/npc_prefab.h"
#include "tests/shooting/range.h"

namespace engine {
namespace {

using test::Range;

// Between start and end the damage drops in a straight line: at 29 in a span of 8 to 50, (29 − 8)
// / 42 is a half, so 20 gives up half of the 10 between maximum and minimum and leaves 15. The
// span 10 to 10 has zero length, so a plain division by end − start has no answer there; full
// damage is expected up to and including 10, and the minimum just past it.
TEST(Projectile, DamageFallsOffInHundredthsAndAnEmptySpanIsAStep) {
    struct Case {
        float start, end, distance;
        int expected;
    } cases[] = {
        {8, 50, 5, 20},  {8, 50, 8, 20},   {8, 50, 29, 15},   // half way: 20 → 10 at a half
        {8, 50, 50, 10}, {8, 50, 500, 10}, {10, 10, 10, 20}, {10, 10, 10.01f, 10},
    };
    for (const Case& c : cases) {
        Projectile p;
        p.maxDamage = 20;
        p.minDamage = 10;
        p.DropOffStart = c.start;
        p.DropOffEnd = c.end;
        EXPECT_EQ(p.damage_at(c.distance), c.expected) << c.start << ".." << c.end << " at " << c.distance;
    }
}

// A crate ahead of her with its broken version inside.
struct Crate {
    GameObject* crate = nullptr;
    GameObject* broken = nullptr;
    vBreakableObject* breakable = nullptr;
    // Counts OnBroken calls, so a second break would show as 2 even after the crate is gone.
    int broke = 0;
    Crate(Engine& e, Vec3 at) {
        crate = &e.create_object("Crate");
        crate->transform().set_position(at);
        crate->add_component<BoxCollider>().size = Vec3(1.0f);
        broken = &e.create_object("CrateBroken", &crate->transform());
        // Starts hidden, so finding it active later proves that the break switched it on.
        broken->set_active(false);
        breakable = &crate->add_component<vBreakableObject>();
        breakable->brokenObject = broken->ref();
        // The callback holds this, so a Crate must stay at its address while frames run; a copy
        // would keep its own count at 0.
        breakable->OnBroken.add([this] { ++broke; });
    }
};

TEST(Breakable, TwoHitsInOneFrameBreakItOnce) {
    Range r;
    Crate c(r.engine, r.at() + Vec3(-4, 0.5f, 0));
    r.frames(2);
    c.breakable->take_damage(Damage(10));
    // No frame runs between the two hits, so the second arrives before the engine has had a step
    // in which to remove the crate.
    c.breakable->take_damage(Damage(10));
    r.frames(3);
    EXPECT_EQ(c.broke, 1);
    EXPECT_TRUE(c.broken->active_self());
    // The broken version began as a child of the crate, so it has to be detached to stay in the
    // scene once the crate is removed.
    EXPECT_EQ(c.broken->transform().parent(), nullptr);
    // Looked up by name, because c.crate must not be followed once the object is gone.
    EXPECT_EQ(r.engine.find("Crate"), nullptr);
}

// Eight pellets strike it within a step or two: one break.
TEST(Breakable, AShotgunBlastBreaksACrateOnce) {
    Range r({scenes::shotgun_spec()});
    // Range turns her towards −x, so this is three units ahead; the unit box spans heights 0.7 to
    // 1.7.
    Crate c(r.engine, r.at() + Vec3(-3, 1.2f, 0));
    r.hold_aim(true);
    r.frames(25);
    r.tap("Mouse0");
    r.frames(20);
    // One onShot for the whole blast shows that the single break below comes from many pellets and
    // not from several shots.
    EXPECT_EQ(r.shots, 1);
    EXPECT_EQ(c.broke, 1);
    EXPECT_TRUE(c.broken->active_self());
}

// Walking into it does nothing; rolling through it bursts it.
TEST(Breakable, TheRollingHeroBurstsThroughButWalkingDoesNot) {
    for (bool roll : {false, true}) {
        // A fresh arena for each pass, so the walk cannot affect the roll.
        Range r;
        Crate c(r.engine, r.at() + Vec3(-1.6f, 0.5f, 0));
        c.crate->get_component<BoxCollider>()->is_trigger = true;   // a stack of light boxes: passable
        r.hold_aim(false);
        r.input().set_move({0, 1});
        r.frames(2);
        if (roll) r.tap("Q");
        r.frames(50);
        EXPECT_EQ(c.broke, roll ? 1 : 0) << (roll ? "roll" : "walk");
    }
}

TEST(Breakable, WithoutItsBrokenVersionItSaysSoOnceAndStillGoes) {
    Range r;
    Crate c(r.engine, r.at() + Vec3(-4, 0.5f, 0));
    // Only the reference is cleared; the hidden child is still inside the crate. The break must
    // still raise OnBroken, remove the crate and log one error.
    c.breakable->brokenObject.reset();
    r.frames(2);
    c.breakable->take_damage(Damage(10));
    r.frames(3);
    EXPECT_EQ(c.broke, 1);
    EXPECT_EQ(r.engine.find("Crate"), nullptr);
    EXPECT_EQ(r.services.log.count(LogLevel::Error, "brokenObject"), 1u);
}

// A shot on a dummy: the dummy and the shot both ask for the hit sound and
// the rumble; the player hears one sound and feels one rumble.
TEST(Dummy, AShotLandsWithOneHitSoundOneRumbleAndHealthBelowZeroIsKept) {
    Range r;
    GameObject& sounds = r.engine.create_object("Game_Controller");
    sounds.add_component<AudioSource>().clip = r.engine.system<AudioSystem>().clip("sounds/punch_hit.ogg");
    GameObject& d = r.engine.create_object("Dummy");
    d.transform().set_position(r.at() + Vec3(-4, 0, 0));
    auto& capsule = d.add_component<CapsuleCollider>();
    capsule.radius = 0.4f;
    capsule.height = 2.4f;
    capsule.center = {0, 1.2f, 0};
    auto& dummy = d.add_component<vCharacterStandalone>();
    // Less than the pistol's damage of 20, so one shot carries health past zero.
    dummy.maxHealth = 10;
    add_hit_feedback(d);
    r.frames(3);
    // Counts only events from Game_Controller, so a sound played by another object, such as the
    // gun, does not disturb the total.
    auto sounds_heard = [&] {
        int n = 0;
        for (const AudioEvent& ev : r.engine.system<AudioSystem>().events()) n += ev.object == "Game_Controller";
        return n;
    };
    r.hold_aim(true);
    r.frames(20);
    r.tap("Mouse0");
    r.frames(20);
    // Stops here if the gun did not fire exactly once, since the totals below assume a single
    // shot.
    ASSERT_EQ(r.shots, 1);
    EXPECT_FLOAT_EQ(dummy.currentHealth, 10.0f - static_cast<float>(r.gun->maxDamage));   // 20: down to −10
    EXPECT_FALSE(dummy.isDead);
    EXPECT_EQ(sounds_heard(), 1);
    EXPECT_EQ(r.services.device.vibrations, 1);
}

TEST(AmmoPickup, AHeroWithoutReservesLeavesItWhereItIs) {
    test::HeroArena a;   // bare hands: no ammunition manager
    GameObject& box = a.engine.create_object("AmmoBox");
    // The zone is 1.5 deep and centred 0.6 away, so it reaches from −0.15 to 1.35 in z and she
    // already stands inside it.
    box.transform().set_position(a.at() + Vec3(0, 0.5f, 0.6f));
    auto& zone = box.add_component<BoxCollider>();
    zone.size = Vec3(1.5f);
    zone.is_trigger = true;
    box.add_component<vAmmoStandalone>().weaponName = "Pistol";
    a.frames(3);
    a.tap("E");
    a.frames(3);
    EXPECT_NE(a.engine.find("AmmoBox"), nullptr);
}

TEST(AmmoPickup, UsingItRefillsTheNamedReserveAndAnUnknownNameAddsNothing) {
    struct Case {
        const char* weapon;
        int reserve_after;
        bool gone;
    } cases[] = {{"Pistol", 36 + 24, true}, {"Pistol ", 36, false}, {"Rocket", 36, false}};
    for (const Case& c : cases) {
        Range r;
        GameObject& box = r.engine.create_object("AmmoBox");
        box.transform().set_position(r.at() + Vec3(-0.5f, 0.5f, 0));
        auto& zone = box.add_component<BoxCollider>();
        zone.size = Vec3(1.5f);
        zone.is_trigger = true;
        auto& pickup = box.add_component<vAmmoStandalone>();
        pickup.weaponName = c.weapon;
        pickup.ammoAmount = 24;
        r.frames(3);
        r.tap("E");
        r.frames(3);
        EXPECT_EQ(r.reserve(), c.reserve_after) << c.weapon;
        EXPECT_EQ(r.engine.find("AmmoBox") == nullptr, c.gone) << c.weapon;
    }
}

TEST(ShootingEnemy, EachBulletThatReachesTheHeroCostsExactlyFour) {
    ::test::Game g(2, 2);
    g.load("2_GamePlay");
    g.past_the_opening_story();
    g.frames(30);
    GameObject& hero = g.object("Player");
    auto* cc = hero.get_component<Character>();
    const Transform& t = hero.transform();
    GameObject* gunman = build_shooting_enemy(g.engine, "Gunman", t.position() + t.forward() * 6.0f);
    auto* shooter = gunman->get_component<EnemyShooter>();
    // fire_at still works while the component is disabled.
    shooter->set_enabled(false);   // it fires when told: the count is exact
    g.frames(2);
    const float before = cc->currentHealth;
    for (int i = 0; i < 3; ++i) {
        // The aim point is read again for each shot, in case she has moved, and lies 1.1 above her
        // origin.
        shooter->fire_at(hero.transform().position() + Vec3(0, 1.1f, 0));
        // Gives each bullet time to land before the next; three hits at 4 each make the 12
        // expected below.
        g.frames(30);
    }
    EXPECT_EQ(shooter->shots(), 3);
    EXPECT_FLOAT_EQ(cc->currentHealth, before - 12);
    EXPECT_TRUE(g.engine.find_objects_of_type<Projectile>().empty());
}

// Left to itself it notices her, keeps its distance and fires on its own.
TEST(ShootingEnemy, SeesTheHeroAndOpensFire) {
    ::test::Game g(2, 2);
    g.load("2_GamePlay");
    g.past_the_opening_story();
    g.frames(30);
    GameObject& hero = g.object("Player");
    const Transform& t = hero.transform();
    GameObject* gunman = build_shooting_enemy(g.engine, "Gunman", t.position() + t.forward() * 9.0f);
    g.seconds(4);
    auto* cc = hero.get_component<Character>();
    const int shots = gunman->get_component<EnemyShooter>()->shots();
    EXPECT_GE(shots, 2);
    EXPECT_LT(cc->currentHealth, cc->maxHealth);
    // Shots may miss or still be in flight, so the number of hits is unknown; any loss must still
    // be a multiple of 4, and the line above rules out zero.
    EXPECT_EQ(static_cast<int>(cc->maxHealth - cc->currentHealth) % 4, 0);
}

// Two gunmen shooting at her leave the fists' turns to those who have fists.
TEST(ShootingEnemy, GunmenTakeNoTurnFromTheFistFighters) {
    test::HeroArena a;
    // Enough health to outlast the 420 frames of fighting.
    a.cc->maxHealth = a.cc->currentHealth = 1e6f;
    std::vector<GameObject*> gunmen = {build_shooting_enemy(a.engine, "GunmanA", a.at() + Vec3(-6, 0, 3)),
                                       build_shooting_enemy(a.engine, "GunmanB", a.at() + Vec3(6, 0, 3))};
    GameObject* thug = build_enemy(a.engine, "Thug", a.at() + Vec3(0, 0, -4));
    // The gunmen go first and must both be in Attack before the thug starts, otherwise he could
    // get his turn before they compete for it.
    for (GameObject* g : gunmen) g->get_component<EnemyAI>()->set_chase(true);
    a.frames(120);
    for (GameObject* g : gunmen) ASSERT_EQ(g->get_component<EnemyAI>()->state(), EnemyAI::State::Attack);
    thug->get_component<EnemyAI>()->set_chase(true);
    bool fought = false;
    // Checked after every frame, because the Attack state may be over before a single late look.
    for (int f = 0; f < 300 && !fought; ++f) {
        a.frames(1);
        fought = thug->get_component<EnemyAI>()->state() == EnemyAI::State::Attack;
    }
    EXPECT_TRUE(fought);
}

}  // namespace
}  // namespace engine
