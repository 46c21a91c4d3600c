// The wave spawner and the small motion behaviours, on a bare scene.
#include <gtest/gtest.h>

#include "actors/WaveSpawner.h"
#include "actors/hit_feedback.h"
#include "actors/kit_steps.h"
#include "actors/motion.h"
#include "flow/GameManager.h"
#include "platform/core/engine.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/npc_prefab.h"
#include "platform/nav/nav_agent.h"
#include "platform/services/log.h"
#include "platform/services/services.h"
#include "platform/tween/tween.h"

using namespace engine;

namespace {

// An engine with an empty scene and recorded services, for behaviours that need nothing from the
// real levels. The services are declared before the engine because the engine is built on a view
// of them and must be destroyed first.
struct Bare {
    RecordingServices services;
    Engine e{services.view()};
    Bare() {
        // The game manager outlives a single engine, so it is reset here and again in the
        // destructor; otherwise one test's enemy count would carry into the next.
        GameManager::forget_for_new_run();
        install_kit_steps(e);
        e.scenes().add("Bare", 0, [](Engine&) {});
        e.load_scene(0);
        step(2);
    }
    ~Bare() { GameManager::forget_for_new_run(); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) e.step(1.0 / 60);
    }
    // Adding a half rounds to the nearest frame, so 0.9 s is 54 steps even if the product falls a
    // hair below.
    void seconds(double s) { step(static_cast<int>(s * 60 + 0.5)); }
    std::size_t errors(std::string_view text) const { return services.log.count(LogLevel::Error, text); }
};

// --- Waves --------------------------------------------------------------------------

struct Waves : Bare {
    WaveSpawner* spawner = nullptr;
    std::vector<int> points_used;
    std::vector<GameObject*> made;   // none is destroyed in these tests

    // Plain tagged markers stand in for enemies: the spawner only looks at tags.
    EnemyTemplate marker() {
        // The template keeps a pointer to this fixture, so it may be used only while the fixture
        // lives.
        return [this](Engine& engine, Vec3 at, Quat) {
            GameObject& o = engine.create_object("Foe");
            o.set_tag("Enemy");
            o.transform().set_position(at);
            // make() places point k at x = k, so the x coordinate tells which point was used.
            points_used.push_back(static_cast<int>(at.x));
            made.push_back(&o);
            return &o;
        };
    }
    // Builds a spawner with its points in a row along x. The fields are filled in before the first
    // step, so the spawner does not run a frame without them.
    WaveSpawner& make(std::vector<Wave> waves, int points, float pause = 1) {
        GameObject& o = e.create_object("Spawner");
        spawner = &o.add_component<WaveSpawner>();
        spawner->waves = std::move(waves);
        spawner->timeBetweenWaves = pause;
        for (int k = 0; k < points; ++k) {
            GameObject& p = e.create_object("Point");
            p.transform().set_position({static_cast<float>(k), 0, 0});
            spawner->spawnPoints.push_back(p.ref());
        }
        step(1);
        return *spawner;
    }
    int alive() { return static_cast<int>(e.find_all_with_tag("Enemy").size()); }
    void clear() {
        // Changing the tag is enough to make a foe count as gone, and it keeps the pointers in
        // made valid.
        for (GameObject* o : e.find_all_with_tag("Enemy")) o->set_tag("Untagged");
    }
};

TEST(WaveSpawner, WavesComeOneAfterAnotherAndThenStop) {
    Waves w;
    // Two waves of 2 and 3 foes, both at a rate of 2 a second, after the default pause of 1 s.
    WaveSpawner& s = w.make({Wave{{w.marker()}, 2, 2}, Wave{{w.marker()}, 3, 2}}, 3);
    w.seconds(0.9);
    EXPECT_EQ(w.alive(), 0);   // the pause before the first wave
    w.seconds(0.3);
    EXPECT_EQ(w.alive(), 1);   // then one every half second
    w.seconds(0.9);
    EXPECT_EQ(w.alive(), 2);
    EXPECT_EQ(s.State(), WaveSpawner::SpawnState::WAITING);
    w.seconds(3);
    EXPECT_EQ(w.alive(), 2);   // the wave stays open while any is standing
    w.clear();
    // Time for the spawner to notice that nobody is left, then the 1 s pause, then three foes half
    // a second apart.
    w.seconds(1.2 + 1 + 1.6);
    EXPECT_EQ(w.alive(), 3);
    w.clear();
    w.seconds(5);
    EXPECT_TRUE(s.stopWave);
    // The index stays on the last wave instead of running past the end or going back to the first,
    // and the total is 2 + 3.
    EXPECT_EQ(s.NextWave(), 1);
    EXPECT_EQ(s.spawned(), 5);
    // Made after the scene loaded, each still shows its hits.
    for (GameObject* foe : w.made) EXPECT_NE(foe->get_component<hitFeedback>(), nullptr);
}

TEST(WaveSpawner, AWaveOfNoneIsDoneAtTheNextSearch) {
    Waves w;
    WaveSpawner& s = w.make({Wave{{w.marker()}, 0, 1}, Wave{{w.marker()}, 1, 1}}, 2, 0.5f);
    w.seconds(0.6);
    // With nobody to make, the wave goes straight to waiting for its foes to fall, and the next
    // search finds none standing.
    EXPECT_EQ(s.State(), WaveSpawner::SpawnState::WAITING);
    w.seconds(2);
    EXPECT_EQ(s.spawned(), 1);   // the second wave came
}

TEST(WaveSpawner, FaultyContentLogsOnceAndMakesNobody) {
    struct Case {
        const char* what;
        std::vector<Wave> waves;
        int points;
        const char* message;
    };
    // Lends its templates to the table so that those waves are not empty; none of them is called,
    // as each case swaps in its own.
    Waves probe;
    const Case cases[] = {
        {"no spawn points", {Wave{{probe.marker()}, 3, 1}}, 0, "No spawn points referenced."},
        {"no templates", {Wave{{}, 3, 1}}, 2, "has no enemy templates"},
        {"a rate of 0", {Wave{{probe.marker()}, 3, 0}}, 2, "has a rate of 0 or less"},
        {"a negative rate", {Wave{{probe.marker()}, 3, -2}}, 2, "has a rate of 0 or less"},
    };
    for (const Case& c : cases) {
        Waves w;
        std::vector<Wave> waves = c.waves;
        // Markers must be made in the engine under test, so the borrowed templates are replaced
        // with this fixture's. A wave without templates stays without.
        for (Wave& wave : waves)
            for (auto& t : wave.enemy) t = w.marker();
        w.make(waves, c.points);
        // Much longer than the pause, so a spawner that tried again and complained again would
        // show more than one error.
        w.seconds(6);
        EXPECT_EQ(w.alive(), 0) << c.what;
        EXPECT_EQ(w.errors(c.message), 1u) << c.what;
    }
}

TEST(WaveSpawner, NoSpawnPointTwiceInARow) {
    for (int points : {2, 3, 5}) {
        Waves w;
        // At 30 a second the 40 foes take about 1.3 s, which with the 1 s pause fits into the 3 s
        // below.
        w.make({Wave{{w.marker()}, 40, 30}}, points);
        w.seconds(3);
        // Stops the test on a wrong count, since the loop after it would otherwise have too few
        // neighbours to compare.
        ASSERT_EQ(w.points_used.size(), 40u) << points;
        for (std::size_t k = 1; k < w.points_used.size(); ++k)
            EXPECT_NE(w.points_used[k], w.points_used[k - 1]) << points << " points, spawn " << k;
    }
    Waves one;
    one.make({Wave{{one.marker()}, 3, 30}}, 1);   // one point: it is all there is
    one.seconds(2);
    EXPECT_EQ(one.points_used, (std::vector<int>{0, 0, 0}));
}

TEST(WaveSpawner, OnlyADeathPlayedAsAnAnimationCounts) {
    for (DeathMode mode : {DeathMode::Animation, DeathMode::AnimationThenRagdoll, DeathMode::Ragdoll}) {
        // A new engine for each mode starts the defeat count from 0 again.
        Bare b;
        EnemyOptions options;
        options.death_mode = mode;
        EnemyAI& ai = *build_enemy(b.e, "Foe", {0, 0, 0}, options)->get_component<EnemyAI>();
        b.step(2);
        ai.take_damage(Damage(1000));
        b.seconds(8);
        EXPECT_EQ(GameManager::Instance().count_enemy, mode == DeathMode::Animation ? 1 : 0) << static_cast<int>(mode);
        EXPECT_TRUE(ai.game_object().compare_tag("Untagged"));
    }
}

// --- Motion behaviours ------------------------------------------------------------------

TEST(Motion, SpinnersTurnAtTheirSpeedsAndASpeedOfNoneStandsStill) {
    struct Case {
        LoopRotate::rotationType axis;
        float speed;
        float expect_degrees_after_1s;
    };
    // A speed of 0 means the built-in rate for X and Y, 140 and 175 degrees a second, while Z
    // turns at exactly the speed given and so stands still at 0.
    for (const Case& c : {Case{LoopRotate::rotate_X, 0, 140}, Case{LoopRotate::rotate_Y, 0, 175},
                          Case{LoopRotate::rotate_Z, 30, 30}, Case{LoopRotate::rotate_Z, 0, 0}}) {
        Bare b;
        GameObject& o = b.e.create_object("Spinner");
        auto& r = o.add_component<LoopRotate>();
        r._rotate = c.axis;
        r.speed = c.speed;
        b.seconds(1);
        // Measures the size of the turn whatever its axis. The tolerance of 6 degrees is about two
        // frames of the fastest spinner, at nearly 3 degrees a frame.
        const float turned = glm::degrees(glm::angle(o.transform().local_rotation()));
        EXPECT_NEAR(turned, c.expect_degrees_after_1s, 6) << c.axis << " " << c.speed;
    }
}

TEST(Motion, TheFollowerAsksForHerEveryFifthFrame) {
    Bare b;
    GameObject& hero = b.e.create_object("Hero");
    hero.set_tag("Player");
    hero.transform().set_position({5, 0, 5});
    GameObject& dog = b.e.create_object("Dog");
    auto& agent = dog.add_component<NavMeshAgent>();
    dog.add_component<FollowPlayer>();
    // Four frames pass without a request and the fifth makes it, so the check on either side pins
    // down the exact frame.
    b.step(4);
    EXPECT_FALSE(agent.has_destination());
    b.step(1);
    EXPECT_TRUE(agent.has_destination());
    EXPECT_LT(glm::distance(agent.destination(), Vec3(5, 0, 5)), 0.01f);
}

TEST(Motion, APasserByPacesTwentyUnitsOutAndBack) {
    Bare b;
    GameObject& o = b.e.create_object("Walker");
    o.add_component<Move_People>().movement = Move_People::moveLeft;
    // The walk goes at 1 unit a second along z: at 10 s he is at 10 going out, he turns at 20, and
    // at 30 s he is at 10 again, facing the other way.
    b.seconds(10);
    EXPECT_NEAR(o.transform().local_position().z, 10, 0.1);
    EXPECT_NEAR(o.transform().local_euler_angles().y, 0, 0.1);
    b.seconds(20);
    EXPECT_NEAR(o.transform().local_position().z, 10, 0.2);   // on the way back
    // Half a turn can be read as 180 or as -180, so the sign is dropped.
    EXPECT_NEAR(std::fabs(o.transform().local_euler_angles().y), 180, 0.1);
    b.seconds(10);
    EXPECT_NEAR(o.transform().local_position().z, 0, 0.2);
}

TEST(Motion, DestroySelfLeavesAnEarlierDestroyAlone) {
    Bare b;
    GameObject& o = b.e.create_object("Spark");
    o.add_component<destroSelf>().time = 2;
    b.step(2);
    // Destroyed by hand well before its own 2 s are up; the wait then runs past that time to show
    // that the late call causes no error.
    b.e.destroy(o);
    b.seconds(3);   // nothing left to destroy, nothing said
    EXPECT_EQ(b.services.log.count(LogLevel::Error), 0u);
    GameObject& later = b.e.create_object("Later");
    auto ref = later.ref();
    later.add_component<destroSelf>().time = 1;
    // 0.9 s and then 0.2 s more put the 1 s limit between the two checks.
    b.seconds(0.9);
    EXPECT_TRUE(ref);
    b.seconds(0.2);
    EXPECT_FALSE(ref);
}

TEST(Motion, TheSpineLooksAtItsOwnCharactersHips) {
    Bare b;
    auto character = [&](const char* name, Vec3 at) -> GameObject& {
        GameObject& root = b.e.create_object(name);
        root.transform().set_position(at);
        GameObject& hips = b.e.create_object("mixamorig:Hips", &root.transform());
        hips.transform().set_local_position({0, 1, 0});
        return root;
    };
    // Created first, so a search of the whole scene by name would come upon these hips before the
    // right ones.
    character("First", {-10, 0, 0});
    GameObject& own = character("Own", {10, 0, 0});
    GameObject& spine = b.e.create_object("Spine", &own.transform());
    // Level with its own hips and 3 units behind them, so a correct look points along +z. Toward
    // the first character's hips, 20 units to the side, forward z would be only about 0.15.
    spine.transform().set_local_position({0, 1, -3});
    auto& look = spine.add_component<LookAt_Spine>();
    b.step(2);
    ASSERT_TRUE(look.Player);
    EXPECT_EQ(&look.Player->transform().root(), &own.transform());
    EXPECT_GT(spine.transform().forward().z, 0.99f);   // faces its own hips, not the first character's
}

TEST(Motion, WithoutAPlayerOrACameraItIsSaidOnce) {
    Bare b;
    // Three of each kind over several frames, so one error means once for the kind and not once
    // for each component or frame.
    for (int k = 0; k < 3; ++k) {
        b.e.create_object("Face").add_component<LookAt>();
        b.e.create_object("Bar").add_component<billboardBar>();
    }
    b.step(3);
    EXPECT_EQ(b.errors("LookAt on"), 1u);
    EXPECT_EQ(b.errors("billboardBar on"), 1u);
}

TEST(Motion, TheSequencerMakesEffectsInTimeOrderAndKeepsTrackOfThem) {
    Bare b;
    GameObject* owner = nullptr;
    EffectController* made = nullptr;
    {
        Engine::BuildScope scope(b.e);   // the list is the scene's: it is there when the sequencer wakes
        owner = &b.e.create_object("Effects");
        made = &owner->add_component<EffectController>();
        const Prefab spark{"Spark", [](GameObject&) {}};
        EffectData late, none, early;
        late.m_fTimeSec = 1.0f, late.m_goEffect = spark, late.m_goPos = {0, 2, 0};
        none.m_fTimeSec = 0.5f;   // no effect: it only takes its turn
        early.m_fTimeSec = 0.2f, early.m_goEffect = spark, early.m_goPos = {0, 1, 0};
        // Listed out of order on purpose: sorted by time they become early at 0, none at 1 and
        // late at 2.
        made->m_kEffectGenList = {late, none, early};
        b.e.create_object("NotAnEffect", &owner->transform());   // a child that is no index is left alone
    }
    EffectController& fx = *made;
    GameObject& o = *owner;
    b.seconds(1.2);
    // All three have had their turn by 1.2 s; the entry without an effect moves the index on but
    // makes no child, so there is no "1".
    EXPECT_EQ(fx.m_nNowIndex, 3);
    GameObject* first = o.find_child("0");
    GameObject* third = o.find_child("2");
    ASSERT_TRUE(first && third);
    EXPECT_EQ(o.find_child("1"), nullptr);
    // A height of 1 belongs to the early effect, which shows that the children are named by sorted
    // place and not by the order in the list above.
    EXPECT_FLOAT_EQ(first->transform().position().y, 1);
    third->transform().set_position({3, 3, 3});
    b.step(1);
    // Moving a made effect writes its new position back into its entry in the list, found through
    // the number in its name.
    EXPECT_EQ(fx.m_kEffectGenList[2].m_goPos, Vec3(3, 3, 3));
}

}  // namespace
