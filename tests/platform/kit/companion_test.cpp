#include "tests/platform/kit/arena.h"

#include "platform/anim/animator.h"
#include "platform/nav/nav_world.h"
#include "platform/render/components.h"

namespace kittest {
namespace {

class Companion : public Arena {
protected:
    GameObject& stop_point(Vec3 at) {
        GameObject& o = e.create_object("StopPoint");
        o.transform().set_position(at);
        return o;
    }
    CompanionAI& companion(Vec3 at, GameObject* goal) {
        return *build_companion(e, "Boy", at, goal ? goal->ref() : Ref<GameObject>{})->get_component<CompanionAI>();
    }
};

// It walks to the stop point and stops there; when level code moves the
// point on, it follows. On a baked mesh as in the open.
class CompanionRoutes : public Companion, public ::testing::WithParamInterface<bool> {};

TEST_P(CompanionRoutes, WalksToItsDestinationAndStops) {
    if (GetParam()) {
        NavMeshBuilder b;
        b.add_plane({60, 60}, Mat4(1.0f));
        ASSERT_TRUE(e.system<NavWorld>().bake(b));
    }
    GameObject& goal = stop_point({3, 0, 8});
    CompanionAI& boy = companion({0, 0, 0}, &goal);
    EXPECT_EQ(boy.game_object().tag(), "CompanionAI");
    ASSERT_TRUE(until([&] { return boy.arrived(); }, 10.0));
    frames(60);
    const Vec3 stopped = boy.transform().position();
    frames(60);
    EXPECT_LT(glm::length(boy.transform().position() - stopped), 0.02f) << "it stays put";
    EXPECT_LE(flat_distance(boy.game_object(), goal), boy.stop_distance + 0.1f);
    EXPECT_GT(flat_distance(boy.game_object(), goal), 0.3f) << "near the point, not on it";

    goal.transform().set_position({-4, 0, 2});
    frames(10);
    EXPECT_FALSE(boy.arrived());
    ASSERT_TRUE(until([&] { return boy.arrived(); }, 10.0));
    EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Arena, CompanionRoutes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "OnNavMesh" : "OpenGround"; });

// An enemy goes for the companion when it is nearer than the hero, and its
// punches lower the companion's health; the floating bar follows.
TEST_F(Companion, EnemyHitsLowerItsHealthAndTheBarFollows) {
    player({0, 0, -30});
    CompanionAI& boy = companion({0, 0, 4}, nullptr);
    HealthBar& bar = *boy.game_object().transform().child(0)->game_object().get_component<HealthBar>();
    GameObject* thug = build_enemy(e, "Thug", {0, 0, 0});
    EnemyAI& ai = *thug->get_component<EnemyAI>();
    ai.strong_attack_chance = 0;
    frames(2);
    EXPECT_FALSE(bar.visible()) << "hidden at full health";
    ASSERT_TRUE(until([&] { return boy.currentHealth < boy.maxHealth; }, 8.0));
    EXPECT_EQ(ai.target(), &boy.game_object());
    EXPECT_EQ(boy.currentHealth, boy.maxHealth - 10);
    EXPECT_TRUE(boy.staggered());
    frames(1);
    EXPECT_TRUE(bar.visible());
    EXPECT_FLOAT_EQ(bar.fraction(), 0.9f);
    EXPECT_EQ(bar.last_damage(), 10);

    // Dead, it lies still and the enemy has no more business with it.
    boy.take_damage(Damage(1000));
    frames(60);
    EXPECT_TRUE(boy.isDead);
    EXPECT_TRUE(boy.get_component<Animator>()->current_state().is_name("Dead"));
    EXPECT_EQ(ai.target(), nullptr);
    EXPECT_EQ(ai.state(), EnemyAI::State::Idle);
    const Vec3 lying = boy.transform().position();
    frames(60);
    EXPECT_LT(glm::length(boy.transform().position() - lying), 0.01f);
    EXPECT_FALSE(bar.visible());
    EXPECT_EQ(errors(), 0u);
}

// The bar on its own: it shows health as a fraction, a trail that catches up
// after a pause, hides at full health after its delay, turns to the camera,
// and copes with a character missing or without health.
TEST_F(Companion, HealthBarShowsFractionTrailAndHides) {
    Dummy& d = dummy("Dummy", {0, 0, 0});
    GameObject& bar_object = e.create_object("Bar", &d.transform());
    bar_object.transform().set_local_position({0, 2, 0});
    HealthBar& bar = bar_object.add_component<HealthBar>();
    GameObject& cam = e.create_object("Camera");
    cam.set_tag("MainCamera");
    cam.add_component<Camera>();
    cam.transform().set_position({0, 2, -5});
    frames(2);
    EXPECT_FALSE(bar.visible());
    EXPECT_FLOAT_EQ(bar.fraction(), 1);

    d.take_damage(Damage(25));
    frames(1);
    EXPECT_TRUE(bar.visible());
    EXPECT_FLOAT_EQ(bar.fraction(), 0.75f);
    EXPECT_FLOAT_EQ(bar.trail(), 1) << "the trail waits";
    EXPECT_EQ(bar.last_damage(), 25);
    // The canvas is read from the camera's side.
    EXPECT_GT(glm::dot(bar_object.transform().forward(), bar_object.transform().position() - cam.transform().position()), 0);
    frames(90);
    EXPECT_FLOAT_EQ(bar.trail(), 0.75f) << "and then catches up";

    d.currentHealth = 40;   // game code lowers health directly
    frames(1);
    EXPECT_FLOAT_EQ(bar.fraction(), 0.4f);
    d.currentHealth = 100;
    frames(static_cast<int>(bar.hide_delay * 60) + 10);
    EXPECT_FALSE(bar.visible());
    bar.Damage(5);
    EXPECT_TRUE(bar.visible());

    EXPECT_EQ(errors(), 0u);
    GameObject& orphan = e.create_object("LooseBar");
    HealthBar& loose = orphan.add_component<HealthBar>();
    frames(2);
    EXPECT_FLOAT_EQ(loose.fraction(), 1);
    EXPECT_EQ(errors(), 1u) << "a bar over nobody is an authoring fault";
}

}  // namespace
}  // namespace kittest
