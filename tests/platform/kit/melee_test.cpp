#include "tests/platform/kit/arena.h"

namespace kittest {
namespace {

class Melee : public Arena {
protected:
    // Swings once and lets the attack play out.
    void swing(MeleeManager& m, bool strong = false) {
        if (strong)
            m.strong_attack();
        else
            m.weak_attack();
        ASSERT_TRUE(m.attacking());
        ASSERT_TRUE(until([&] { return !m.attacking(); }, 3.0));
        EXPECT_FALSE(m.hit_window_open());
        frames(3);
    }
};

// A punch that lands costs the weapon's damage once, passes the game's hook
// once and sends the three messages; a punch at the air does nothing, nor to
// the puncher itself, nor to one of its own side. Both with the animation's window and with the
// timed one of a character without an animator, and with triggers alone (the
// hit box rides on an animated hand bone of a body).
TEST_F(Melee, WeakAttackLandsOnceOrMissesCleanly) {
    struct Case {
        const char* what;
        float distance;
        bool rigged;
        bool overlap_query;
        bool lands;
    } cases[] = {
        {"rigged, in reach", 0.8f, true, true, true},
        {"rigged, triggers only", 0.8f, true, false, true},
        {"no animator, in reach", 0.8f, false, true, true},
        {"rigged, out of reach", 2.5f, true, true, false},
        {"no animator, out of reach", 2.5f, false, false, false},
        {"a friend in reach", 0.8f, true, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 10.0f * static_cast<float>(n++);
        const bool friends = std::string(c.what) == "a friend in reach";
        Dummy& fighter = dummy("Fighter", {x, 0, 0}, 0, c.rigged, true, friends ? "Enemy" : "Untagged");
        Dummy& target = dummy("Target", {x, 0, c.distance}, 180, false, false, friends ? "Enemy" : "Untagged");
        MeleeManager& m = *fighter.get_component<MeleeManager>();
        m.overlap_query = c.overlap_query;
        frames(2);
        hits_accepted = 0;
        take();
        swing(m);
        const std::vector<std::string> expected =
            c.lands ? std::vector<std::string>{"Fighter PlayHitSound", "Target TriggerHitParticle Punch",
                                               "Fighter GamepadVibration 0.25"}
                    : std::vector<std::string>{};
        EXPECT_EQ(target.currentHealth, c.lands ? 90 : 100);
        EXPECT_EQ(target.reactions, c.lands ? 1 : 0);
        EXPECT_EQ(hits_accepted, c.lands ? 1 : 0);
        EXPECT_EQ(take(), expected);
        EXPECT_EQ(fighter.currentHealth, 100) << "hit itself";
        EXPECT_EQ(fighter.currentStamina, 190) << "an attack costs the weapon's stamina";
        e.destroy(fighter.game_object());
        e.destroy(target.game_object());
        frames(1);
    }
    EXPECT_EQ(errors(), 0u);
}

TEST_F(Melee, HitRecordNamesBothSidesAndWhere) {
    Dummy& fighter = dummy("Fighter", {0, 0, 0}, 0, true, true);
    Dummy& target = dummy("Target", {0, 0, 0.8f}, 180);
    Damage got;
    target.add_damage_listener([&](const Damage& d) { got = d; });
    frames(2);
    swing(*fighter.get_component<MeleeManager>());
    EXPECT_EQ(got.sender, fighter.game_object().ref());
    EXPECT_EQ(got.receiver, target.game_object().ref());
    EXPECT_EQ(got.attackName, "Punch");
    EXPECT_NEAR(got.hitPosition.z, 0.5f, 0.25f);   // at the fist, not at either body
    EXPECT_GT(got.hitPosition.y, 1.0f);
    const HittEffectInfo& fx = target.get_component<MessageLog>()->last_effect;
    EXPECT_EQ(fx.position, got.hitPosition);
    EXPECT_EQ(fx.receiver, target.game_object().ref());
}

// Blocking a blow that faces the guard takes the defence rate off it and
// costs the guard the hit's stamina instead of a reaction; a blow from behind,
// or one that ignores defence, goes through.
TEST_F(Melee, BlockingReducesDamageAndCostsStamina) {
    struct Case {
        const char* what;
        bool block;
        float guard_facing;
        bool ignore_defense;
        float health, stamina;
        int reactions;
    } cases[] = {
        {"open", false, 180, false, 90, 200, 1},
        {"blocked", true, 180, false, 96, 195, 0},   // 10 less 60 % = 4
        {"blocked from behind", true, 0, false, 90, 200, 1},
        {"unblockable", true, 180, true, 90, 200, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 10.0f * static_cast<float>(n++);
        Dummy& fighter = dummy("Fighter", {x, 0, 0}, 0, true, true);
        Dummy& guard = dummy("Guard", {x, 0, 0.8f}, c.guard_facing, false, true);
        MeleeManager& attacker = *fighter.get_component<MeleeManager>();
        attacker.weapon()->damage.ignoreDefense = c.ignore_defense;
        frames(2);
        guard.get_component<MeleeManager>()->set_blocking(c.block);
        EXPECT_EQ(guard.get_component<MeleeManager>()->blocking(), c.block);
        swing(attacker);
        EXPECT_EQ(guard.currentHealth, c.health);
        EXPECT_EQ(guard.currentStamina, c.stamina);
        EXPECT_EQ(guard.reactions, c.reactions);
        EXPECT_EQ(hits_accepted, n);
    }
}

// Two quick weak attacks chain into the combo; each is its own attack, so the
// same target is hit once by each. A strong attack hits harder.
TEST_F(Melee, ComboAndStrongAttack) {
    Dummy& fighter = dummy("Fighter", {0, 0, 0}, 0, true, true);
    Dummy& target = dummy("Target", {0, 0, 0.8f}, 180);
    MeleeManager& m = *fighter.get_component<MeleeManager>();
    frames(2);
    m.weak_attack();
    ASSERT_TRUE(until([&] { return m.hit_window_open(); }, 1.0));
    ASSERT_TRUE(until([&] { return !m.hit_window_open(); }, 1.0));
    m.weak_attack();   // queued: the first is on its way out
    ASSERT_TRUE(until([&] { return m.combo_step() == 2; }, 1.5));
    ASSERT_TRUE(until([&] { return !m.attacking(); }, 3.0));
    EXPECT_EQ(target.currentHealth, 80);
    EXPECT_EQ(hits_accepted, 2);

    frames(30);
    swing(m, true);
    EXPECT_EQ(target.currentHealth, 80 - 16);   // 10 × 1.6
    EXPECT_FALSE(m.can_attack() && m.attacking());
}

// A bat reaches past where fists stop and hits harder; put away, the fists
// are back.
TEST_F(Melee, BatReachesFartherAndHitsHarder) {
    struct Case {
        const char* what;
        bool bat;
        float distance;
        float health;
    } cases[] = {
        {"fists, close", false, 0.8f, 90},
        {"fists, a bat's length off", false, 1.15f, 100},
        {"bat, a bat's length off", true, 1.15f, 75},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float x = 10.0f * static_cast<float>(n++);
        Dummy& fighter = dummy("Fighter", {x, 0, 0}, 0, true, true);
        Dummy& target = dummy("Target", {x, 0, c.distance}, 180);
        MeleeManager& m = *fighter.get_component<MeleeManager>();
        if (c.bat) m.equip(&add_bat(fighter.game_object()));
        frames(2);
        EXPECT_EQ(m.attack_id(), c.bat ? 1 : 0);
        swing(m);
        EXPECT_EQ(target.currentHealth, c.health);
        if (c.bat) {
            m.equip(nullptr);
            EXPECT_EQ(m.weapon(), m.unarmed.get());
        }
    }
}

// Authoring faults and odd orders: no weapon, attacking while attacking,
// blocking with a weapon that cannot block.
TEST_F(Melee, RefusesWhatItCannotDo) {
    GameObject& bare = e.create_object("Bare");
    MeleeManager& none = bare.add_component<MeleeManager>();
    frames(1);
    EXPECT_FALSE(none.can_attack());
    none.weak_attack();
    none.set_blocking(true);
    EXPECT_FALSE(none.attacking());
    EXPECT_FALSE(none.blocking());

    Dummy& fighter = dummy("Fighter", {0, 0, 0}, 0, false, true);
    MeleeManager& m = *fighter.get_component<MeleeManager>();
    frames(1);
    m.weak_attack();
    const float stamina = fighter.currentStamina;
    m.strong_attack();   // already attacking: ignored, costs nothing
    EXPECT_EQ(fighter.currentStamina, stamina);
    m.set_blocking(true);
    EXPECT_FALSE(m.blocking()) << "no guard in the middle of a swing";
    until([&] { return !m.attacking(); }, 2.0);
    m.weapon()->canBlock = false;
    m.set_blocking(true);
    EXPECT_FALSE(m.blocking());
    fighter.currentStamina = 0;
    EXPECT_FALSE(m.can_attack());
    EXPECT_EQ(errors(), 0u);
}

}  // namespace
}  // namespace kittest
