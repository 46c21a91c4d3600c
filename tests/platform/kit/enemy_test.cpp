#include "tests/platform/kit/arena.h"

#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_world.h"

namespace kittest {
namespace {

class Enemy : public Arena {
protected:
    EnemyAI& enemy(Vec3 at, float facing = 0, EnemyOptions options = {}) {
        GameObject* o = build_enemy(e, "Thug", at, options);
        o->transform().set_rotation(quat_angle_axis(facing, vec3_up));
        return *o->get_component<EnemyAI>();
    }
    void bake_floor() {
        NavMeshBuilder b;
        b.add_plane({60, 60}, Mat4(1.0f));
        ASSERT_TRUE(e.system<NavWorld>().bake(b));
    }
};

// It notices a player in front, runs up, and punches until the player's
// health drops; on the way the gap only shrinks.
TEST_F(Enemy, SeesChasesAndHitsThePlayer) {
    Dummy& hero = player({0, 0, 7});
    EnemyAI& ai = enemy({0, 0, 0});
    ai.strong_attack_chance = 0;
    ASSERT_TRUE(until([&] { return ai.state() == EnemyAI::State::Chase; }, 1.0));
    EXPECT_EQ(ai.target(), &hero.game_object());
    float gap = flat_distance(ai.game_object(), hero.game_object());
    bool closing = true;
    ASSERT_TRUE(until(
        [&] {
            const float now = flat_distance(ai.game_object(), hero.game_object());
            if (now > gap + 0.02f) closing = false;
            gap = now;
            return ai.state() == EnemyAI::State::Attack;
        },
        6.0));
    EXPECT_TRUE(closing);
    EXPECT_LE(gap, ai.attack_distance);
    EXPECT_GE(gap, 0.55f) << "ran into the player";
    ASSERT_TRUE(until([&] { return hero.currentHealth < 100; }, 4.0));
    EXPECT_EQ(hero.currentHealth, 90);
    EXPECT_GE(hits_accepted, 1);
    EXPECT_EQ(errors(), 0u);
}

// A crowd sent after the player takes turns: never more than two attack at
// once, the others wait in a ring instead of pressing in.
TEST_F(Enemy, ACrowdTakesTurns) {
    Dummy& hero = player({0, 0, 0});
    hero.maxHealth = hero.currentHealth = 100000;
    std::vector<EnemyAI*> crowd;
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 1.2566f;
        crowd.push_back(&enemy({6 * std::sin(a), 0, 6 * std::cos(a)}));
        crowd.back()->set_chase(true);
    }
    int most = 0;
    float nearest_waiting = 100;
    for (int f = 0; f < 60 * 8; ++f) {
        e.step(1.0 / 60);
        int fighting = 0;
        for (EnemyAI* ai : crowd) {
            if (ai->state() == EnemyAI::State::Attack) {
                ++fighting;
            } else if (f > 60 * 4) {
                nearest_waiting = std::min(nearest_waiting, flat_distance(ai->game_object(), hero.game_object()));
            }
        }
        most = std::max(most, fighting);
    }
    EXPECT_EQ(most, 2);
    EXPECT_GT(nearest_waiting, 1.5f);
}

// Face to face, it may raise its guard when the player swings: the blow
// then costs it less and does not stagger it.
TEST_F(Enemy, GuardsAgainstASwing) {
    Dummy& hero = dummy("Player", {0, 0, 0.8f}, 180, false, true, "Player");
    EnemyAI& ai = enemy({0, 0, 0});
    ai.block_chance = 1;
    ai.attack_interval = 100;   // one punch of its own, then it only guards
    MeleeManager& enemy_fists = *ai.get_component<MeleeManager>();
    ASSERT_TRUE(until([&] { return ai.state() == EnemyAI::State::Attack && enemy_fists.attacking(); }, 2.0));
    ASSERT_TRUE(until([&] { return !enemy_fists.attacking(); }, 2.0));
    MeleeManager& swing = *hero.get_component<MeleeManager>();
    swing.weak_attack();
    bool guarded = false;
    until(
        [&] {
            guarded = guarded || enemy_fists.blocking();
            return !swing.attacking();
        },
        2.0);
    EXPECT_TRUE(guarded);
    EXPECT_EQ(ai.currentHealth, ai.maxHealth - 4);   // 10 less the fists' 60 %
    EXPECT_EQ(ai.state(), EnemyAI::State::Attack) << "a blocked blow does not stagger";
    ASSERT_TRUE(until([&] { return !enemy_fists.blocking(); }, 1.0)) << "the guard comes down";
}

// It notices the player in front within its view distance and in the open,
// or right behind it; not farther off, not behind its back, not through a wall.
TEST_F(Enemy, SeesOnlyWhatItShould) {
    player({0, 0, 0});
    GameObject& wall = e.create_object("Wall");
    wall.transform().set_position({0, 1.5f, 3});
    wall.add_component<BoxCollider>().size = {3, 3, 0.3f};
    struct Case {
        const char* what;
        Vec3 at;
        float facing;
        bool notices;
    } cases[] = {
        {"in front", {0, 0, -6}, 0, true},
        {"behind its back", {6, 0, 0}, 90, false},
        {"too far", {-13, 0, 0}, 90, false},
        {"close behind", {0, 0, -2}, 180, true},
        {"behind a wall", {0, 0, 6}, 180, false},
    };
    std::vector<EnemyAI*> enemies;
    for (const Case& c : cases) enemies.push_back(&enemy(c.at, c.facing));
    frames(30);
    for (std::size_t i = 0; i < enemies.size(); ++i)
        EXPECT_EQ(enemies[i]->state() == EnemyAI::State::Chase, cases[i].notices) << cases[i].what;
}

// Without anyone in sight it idles in place or walks its waypoints; a player
// far behind it is not noticed, until level code sends it after them. It
// finds its way on a baked mesh as it does in an open arena without one.
class EnemyRoutes : public Enemy, public ::testing::WithParamInterface<bool> {};

TEST_P(EnemyRoutes, IdlesOrPatrolsThenChasesWhenSentFromOutside) {
    if (GetParam()) bake_floor();
    Dummy& hero = player({0, 0, -22});
    EnemyAI& idle = enemy({-6, 0, 0});
    EnemyAI& patrol = enemy({6, 0, 0});
    GameObject& a = e.create_object("A");
    a.transform().set_position({6, 0, 5});
    GameObject& b = e.create_object("B");
    b.transform().set_position({10, 0, 5});
    patrol.waypoints = {a.ref(), b.ref()};
    frames(2);
    const Vec3 idle_start = idle.transform().position();
    ASSERT_TRUE(until([&] { return glm::length(patrol.transform().position() - a.transform().position()) < 0.5f; },
                      8.0));
    EXPECT_EQ(patrol.state(), EnemyAI::State::Patrol);
    ASSERT_TRUE(until([&] { return glm::length(patrol.transform().position() - b.transform().position()) < 0.5f; },
                      8.0))
        << "on to the next waypoint after the pause";
    EXPECT_EQ(idle.state(), EnemyAI::State::Idle);
    EXPECT_LT(glm::length(idle.transform().position() - idle_start), 0.05f);
    EXPECT_EQ(hero.currentHealth, 100);

    idle.set_chase(true);
    patrol.set_chase(true);
    const float idle_gap = flat_distance(idle.game_object(), hero.game_object());
    const float patrol_gap = flat_distance(patrol.game_object(), hero.game_object());
    frames(120);
    EXPECT_EQ(idle.state(), EnemyAI::State::Chase);
    EXPECT_EQ(patrol.state(), EnemyAI::State::Chase);
    EXPECT_LT(flat_distance(idle.game_object(), hero.game_object()), idle_gap - 4);
    EXPECT_LT(flat_distance(patrol.game_object(), hero.game_object()), patrol_gap - 4);
    EXPECT_TRUE(until([&] { return hero.currentHealth < 100; }, 15.0)) << "sent after the hero, it gets there";
    EXPECT_EQ(errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Arena, EnemyRoutes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "OnNavMesh" : "OpenGround"; });

// A player who gets away is given up after a while; one that hits it from
// behind is turned on after a stagger.
TEST_F(Enemy, LosesInterestAndTurnsOnWhoeverHitsIt) {
    Dummy& hero = player({0, 0, 5});
    EnemyAI& ai = enemy({0, 0, 0});
    ASSERT_TRUE(until([&] { return ai.state() == EnemyAI::State::Chase; }, 1.0));
    hero.transform().set_position({0, 0, 60});
    ASSERT_TRUE(until([&] { return ai.state() == EnemyAI::State::Idle; }, ai.lose_interest_time + 2));
    EXPECT_EQ(ai.target(), nullptr);

    hero.transform().set_position(ai.transform().position() - ai.transform().forward() * 6.0f);
    frames(30);
    EXPECT_EQ(ai.state(), EnemyAI::State::Idle) << "behind its back and out of earshot";
    Damage blow(5);
    blow.sender = hero.game_object().ref();
    ai.take_damage(blow);
    EXPECT_EQ(ai.state(), EnemyAI::State::HitReaction);
    EXPECT_EQ(ai.currentHealth, ai.maxHealth - 5);
    ASSERT_TRUE(until([&] { return ai.state() == EnemyAI::State::Chase; }, 2.0));
    EXPECT_EQ(ai.target(), &hero.game_object());
}

// However the enemy dies, its clean-up leaves scenery: no tag, no marker, no
// body, collider, agent or fighting, and the AI stops. Only an animation-only
// death reports reaching "Dead", once, however long that state lasts.
TEST_F(Enemy, DeathModesReportAndCleanUp) {
    struct Case {
        const char* what;
        DeathMode mode;
        bool direct;   // game code lowers the health itself
        int reports;
    } cases[] = {
        {"animation", DeathMode::Animation, false, 1},
        {"animation, health lowered directly", DeathMode::Animation, true, 1},
        {"animation then ragdoll", DeathMode::AnimationThenRagdoll, false, 0},
        {"ragdoll", DeathMode::Ragdoll, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnemyOptions options;
        options.death_mode = c.mode;
        EnemyAI& ai = enemy({8.0f * static_cast<float>(n++), 0, 0}, 0, options);
        ai.death_handling_time = 5;   // "Dead" holds for seconds
        GameObject& o = ai.game_object();
        frames(2);
        ASSERT_EQ(o.transform().child(0)->game_object().name(), "HealthBar");
        dead_states = 0;
        if (c.direct)
            ai.currentHealth = 0;
        else
            ai.take_damage(Damage(1000));
        frames(60);
        EXPECT_TRUE(ai.isDead);
        EXPECT_EQ(ai.state(), EnemyAI::State::Dying);
        EXPECT_EQ(o.tag(), "Enemy") << "still counts until its death handling ends";
        if (c.mode == DeathMode::Animation) {
            EXPECT_TRUE(o.get_component<Animator>()->current_state().is_name("Dead"));
        }
        ASSERT_TRUE(until([&] { return ai.cleaned_up(); }, 8.0));
        frames(120);
        EXPECT_EQ(dead_states, c.reports);
        EXPECT_EQ(o.tag(), "Untagged");
        EXPECT_EQ(o.find_child("HealthBar"), nullptr);
        EXPECT_NE(o.find_child("Fists"), nullptr) << "only the first child goes";
        EXPECT_TRUE(o.get_components_in_children<Rigidbody>(true).empty());
        EXPECT_TRUE(o.get_components_in_children<Collider>(true).empty());
        EXPECT_EQ(o.get_component<NavMeshAgent>(), nullptr);
        EXPECT_EQ(o.get_component<MeleeManager>(), nullptr);
        EXPECT_FALSE(ai.is_active_and_enabled());
        const Vec3 at = o.transform().position();
        frames(30);
        EXPECT_EQ(o.transform().position(), at);
    }
    EXPECT_EQ(e.find_all_with_tag("Enemy").size(), 0u);
    EXPECT_EQ(errors(), 0u);
}

// Authoring faults are said once and the enemy goes on: a waypoint missing
// from the patrol is skipped, a body model missing leaves a bare rig that
// still fights.
TEST_F(Enemy, AuthoringFaultsAreSaidOnceAndPlayGoesOn) {
    Dummy& hero = player({0, 0, 5});
    EnemyOptions no_model;
    no_model.model = "characters/nobody.glb";
    EnemyAI& bare = enemy({0, 0, 0}, 0, no_model);
    bare.strong_attack_chance = 0;
    const std::size_t model_errors = errors();
    EXPECT_GE(model_errors, 1u);
    ASSERT_TRUE(until([&] { return hero.currentHealth < 100; }, 6.0));

    EnemyAI& patrol = enemy({20, 0, 0});
    GameObject& a = e.create_object("A");
    a.transform().set_position({20, 0, 4});
    patrol.waypoints = {Ref<GameObject>{}, a.ref()};
    patrol.view_distance = 0;
    patrol.hear_distance = 0;
    ASSERT_TRUE(until([&] { return glm::length(patrol.transform().position() - a.transform().position()) < 0.5f; },
                      8.0));
    frames(300);   // round the patrol again: the gap is met each time
    EXPECT_EQ(errors(), model_errors + 1);
}

// A blow with the ragdoll flag knocks a living enemy down; it gets up again.
TEST_F(Enemy, RagdollBlowKnocksDownAndItGetsUp) {
    EnemyAI& ai = enemy({0, 0, 0});
    frames(2);
    Damage blow(5);
    blow.activeRagdoll = true;
    ai.take_damage(blow);
    frames(40);
    EXPECT_LT(ai.transform().up().y, 0.1f) << "lying down";
    Animator& anim = *ai.get_component<Animator>();
    ASSERT_TRUE(until([&] { return anim.is_active_and_enabled(); }, 3.0));
    EXPECT_GT(ai.transform().up().y, 0.99f);
    EXPECT_EQ(ai.state(), EnemyAI::State::Idle);
    EXPECT_FALSE(ai.isDead);
}

}  // namespace
}  // namespace kittest
