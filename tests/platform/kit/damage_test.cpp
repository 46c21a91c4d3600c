/*
 * Checks how damage amounts are reduced and copied, how a character's health falls to zero, and
 * whether a dressed humanoid's animator finds its states. The damage cases use plain values; the
 * other two build an engine on recording services and advance it by hand in steps of 1/60 s.
 */
#include <gtest/gtest.h>

#include "platform/kit/character.h"
#include "platform/kit/humanoid_content.h"

namespace engine {
namespace {

TEST(Damage, ReduceDamageTruncatesTowardZero) {
    // The reduction is a percentage and the fraction is dropped: 15 less 10 % is 13.5, kept as 13;
    // 7 less 33.3 % is about 4.67, kept as 4.
    struct Case {
        int value;
        float reduction;
        int expected;
    } cases[] = {{15, 10, 13}, {15, 50, 7}, {15, 100, 0}, {15, 0, 15}, {7, 33.3f, 4}, {-10, 50, -5}};
    for (const Case& c : cases) {
        Damage d(c.value);
        d.ReduceDamage(c.reduction);
        EXPECT_EQ(d.value, c.expected) << c.value << " less " << c.reduction << "%";
    }
}

TEST(Damage, CopyKeepsEveryField) {
    // 30 differs from the default of 15 checked at the end, so a copy that fell back to the
    // default would show.
    Damage d(30);
    d.staminaBlockCost = 9;
    d.staminaRecoveryDelay = 2;
    d.ignoreDefense = true;
    d.activeRagdoll = true;
    d.hitPosition = {1, 2, 3};
    d.recoil_id = 4;
    d.reaction_id = 5;
    d.attackName = "Punch";
    const Damage copy(d);
    EXPECT_EQ(copy.value, 30);
    EXPECT_EQ(copy.staminaBlockCost, 9);
    EXPECT_EQ(copy.staminaRecoveryDelay, 2);
    EXPECT_TRUE(copy.ignoreDefense && copy.activeRagdoll);
    EXPECT_EQ(copy.hitPosition, Vec3(1, 2, 3));
    EXPECT_EQ(copy.recoil_id, 4);
    EXPECT_EQ(copy.reaction_id, 5);
    EXPECT_EQ(copy.attackName, "Punch");
    EXPECT_EQ(Damage().value, 15);
}

class Dummy : public Character {};

TEST(Character, HealthNeverBelowZeroAndDiesOnce) {
    RecordingServices svc;
    Engine e{svc.view()};
    Dummy* made = nullptr;
    {
        Engine::BuildScope scope(e);   // as a scene builder sets fields before awake
        made = &e.create_object("Dummy").add_component<Dummy>();
        made->maxHealth = 20;
    }
    Dummy& c = *made;
    e.step(1.0 / 60);
    int deaths = 0, hits = 0;
    c.add_damage_listener([&](const Damage&) { ++hits; });
    c.add_death_listener([&] { ++deaths; });
    // From 20 health the first blow leaves 5; the second would give -10 but stops at 0, and still
    // counts as a hit besides the death.
    c.take_damage(Damage(15));
    c.take_damage(Damage(15));
    c.take_damage(Damage(15));   // dead: ignored
    EXPECT_EQ(c.currentHealth, 0);
    EXPECT_TRUE(c.isDead);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(deaths, 1);
}

TEST(HumanoidContent, ResolvesAgainstTheSharedClips) {
    RecordingServices svc;
    Engine e{svc.view()};
    GameObject& girl = e.create_object("Girl");
    Animator* a = dress_humanoid(girl, "characters/girl.glb");
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 5; ++i) e.step(1.0 / 60);
    // The message is evaluated only on failure, so front() is never called on an empty log.
    EXPECT_TRUE(svc.log.entries().empty()) << svc.log.entries().front().text;
    EXPECT_TRUE(a->current_state().is_name("Free Locomotion"));
    EXPECT_GE(a->layer_index("OnlyArms"), 0);
    a->cross_fade("Dead", 0.1f);
    // 30 steps are half a second, well past the 0.1 s fade.
    for (int i = 0; i < 30; ++i) e.step(1.0 / 60);
    EXPECT_TRUE(a->current_state().is_tag("Dead"));
}

}  // namespace
}  // namespace engine
