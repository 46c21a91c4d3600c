// The outdoor missions on the real gameplay scene: the training points, the
// slingshot's throws and hits, and the escort's stops and goal.
#include <gtest/gtest.h>

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "game_fixture.h"
#include "missions/escort.h"
#include "missions/slingshot.h"
#include "missions/trainingScript.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/kit/companion_ai.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/melee.h"
#include "platform/kit/npc_prefab.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"

using namespace engine;

namespace {

struct Level {
    test::Game g;
    explicit Level(int level) : g(level, level) {
        g.load("2_GamePlay");
        g.past_the_opening_story();
        g.frames(5);
    }
    GameObject& hero() { return g.object("Player"); }
    Collider& hero_collider() { return *hero().get_component<Collider>(); }
};

// --- The training course ---------------------------------------------------------

TEST(Training, APointCountsOnceHoweverItIsEntered) {
    struct Case {
        const char* what;
        int entries_before_wait;   // entries in the frame of the first
        int entries_after;         // entries once it has been reached
    };
    const Case cases[] = {{"entered once", 1, 0}, {"two of her colliders in one frame", 2, 0}, {"re-entered later", 1, 2}};
    for (const Case& c : cases) {
        Level l(1);
        auto& point = *l.g.object("TrainingPoint1").get_component<trainingScript>();
        Collider& fist = *l.hero().get_component_in_children<SphereCollider>(true);
        for (int k = 0; k < c.entries_before_wait; ++k) point.on_trigger_enter(k == 0 ? l.hero_collider() : fist);
        l.g.seconds(1);
        for (int k = 0; k < c.entries_after; ++k) point.on_trigger_enter(l.hero_collider());
        l.g.seconds(1);
        EXPECT_EQ(l.g.gm().trainingCounter, 1) << c.what;
        EXPECT_TRUE(l.g.active("TrainingPoint2")) << c.what;
        EXPECT_FALSE(l.g.active("TrainingPoint3")) << c.what;
    }
}

TEST(Training, TheFirstPointRevealsTheNextAndThreeControlsInTheDark) {
    Level l(1);
    l.g.object("TrainingPoint1").get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
    l.g.frames(3);
    EXPECT_TRUE(l.g.active("FadeImage"));
    EXPECT_FALSE(l.g.active("TrainingPoint2"));
    l.g.seconds(0.5);
    for (const char* shown : {"TrainingPoint2", "JumpButton", "CrouchButton", "AttackButton"}) EXPECT_TRUE(l.g.active(shown)) << shown;
    EXPECT_FALSE(l.g.active("SprintButton"));
    EXPECT_TRUE(l.g.gm().tag);   // the tag pop-up is armed by the first ring
}

TEST(Training, SomethingElseInTheRingIsIgnored) {
    Level l(1);
    GameObject* other = build_enemy(l.g.engine, "Passer", {0, 0, 0});
    l.g.frames(1);
    l.g.object("TrainingPoint1").get_component<trainingScript>()->on_trigger_enter(*other->get_component<Collider>());
    l.g.seconds(1);
    EXPECT_EQ(l.g.gm().trainingCounter, 0);
}

TEST(Training, APointWithOneMarkerLosesItAndGoesOn) {
    Level l(1);
    GameObject& point = l.g.object("TrainingPoint1");
    l.g.engine.destroy(*point.transform().child(1)->game_object().ref());
    l.g.frames(1);
    ASSERT_EQ(point.transform().child_count(), 1u);
    point.get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
    l.g.seconds(1);
    EXPECT_EQ(point.transform().child_count(), 0u);
    EXPECT_TRUE(l.g.active("TrainingPoint2"));
}

TEST(Training, TheFifthPointWinsWithoutAFade) {
    Level l(1);
    l.g.gm().trainingCounter = 4;
    auto& last = *l.g.object("TrainingPoint5").get_component<trainingScript>();
    l.g.object("TrainingPoint5").set_active(true);
    l.g.frames(1);
    last.on_trigger_enter(l.hero_collider());
    l.g.frames(3);
    EXPECT_FALSE(l.g.active("FadeImage"));
    l.g.seconds(0.6);
    EXPECT_TRUE(l.g.active("WinPopup"));
    EXPECT_EQ(l.g.get("Level"), 2);
}

// The first ring arms the arrows' pop-up: in over 2 s, up for 4 s, out over
// 2 s, and only once in a run of the app, however often the course is played.
TEST(Training, TheFirstRingPopsTheArrowsUpOnceARun) {
    Level l(1);
    auto arrow = [&] { return l.g.object("Arrow1").transform().local_scale().x; };
    auto reach_first_ring = [&] {
        l.g.object("TrainingPoint1").get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
    };
    EXPECT_EQ(arrow(), 0.0f);
    reach_first_ring();
    l.g.seconds(1);
    EXPECT_GT(arrow(), 0.3f);
    EXPECT_LT(arrow(), 0.7f);
    l.g.seconds(1.5);
    EXPECT_NEAR(arrow(), 1.0f, 1e-3f);
    l.g.seconds(3);   // 5.5 s after the ring: still up
    EXPECT_NEAR(arrow(), 1.0f, 1e-3f);
    l.g.seconds(3);   // 8.5 s: gone
    EXPECT_NEAR(arrow(), 0.0f, 1e-3f);

    // The course again in the same run: the ring counts, the arrows stay down.
    l.g.load("2_GamePlay");
    l.g.frames(5);
    reach_first_ring();
    l.g.seconds(3);
    EXPECT_EQ(l.g.gm().trainingCounter, 1);
    EXPECT_EQ(arrow(), 0.0f);
}

// --- The slingshot -----------------------------------------------------------------

struct Sling : Level {
    Sling() : Level(7) {}
    slingshotBallHandler& handler() { return *slingshotBallHandler::Static.get(); }
    int balls() {
        int n = 0;
        l_visit([&](GameObject& o) { n += o.name() == "SlingshotBall(Clone)"; });
        return n;
    }
    template <class F>
    void l_visit(F f) {
        g.engine.visit_all([&](GameObject& o) {
            if (!o.destroy_pending()) f(o);
            return true;
        });
    }
    // A ball that meets `who` (its body's object) now.
    void ball_meets(GameObject& ball, GameObject& who) {
        Collision c;
        c.collider = who.get_component<Collider>();
        c.game_object = &who;
        ball.get_component<ballHitTrigger>()->on_collision_enter(c);
    }
    GameObject& ball() {
        GameObject& b = g.engine.instantiate(handler().ball, {0, 50, 0}, quat_identity());
        g.frames(1);
        return b;
    }
};

TEST(Slingshot, RequestsWithinTheReloadAreDroppedNotQueued) {
    Sling s;
    // Nobody in the way: each ball flies its whole life, so the count is the throws.
    s.g.object("SlingshotTargets").set_active(false);
    auto& h = s.handler();
    h.start_routine(h.Shoot());
    s.g.seconds(0.3);
    h.start_routine(h.Shoot());   // still waiting to launch
    s.g.seconds(0.5);
    EXPECT_EQ(s.balls(), 1);
    h.start_routine(h.Shoot());   // launched, not yet reset
    s.g.seconds(0.2);
    s.g.seconds(1.0);
    EXPECT_EQ(s.balls(), 1);
    h.start_routine(h.Shoot());   // 1.1 s after the first: accepted
    s.g.seconds(0.7);
    EXPECT_EQ(s.balls(), 2);
}

TEST(Slingshot, EachBallCountsOneHitAndEachBullyOnce) {
    struct Case {
        const char* what;
        std::vector<const char*> first_ball, second_ball;
        int enemies, bystanders;
    };
    const Case cases[] = {
        {"a bystander then a bully: the bystander only", {"Passerby1", "Bully1"}, {}, 0, 1},
        {"two balls on one bully count it once", {"Bully1"}, {"Bully1"}, 1, 0},
        {"a bystander can be hit again by another ball", {"Passerby1"}, {"Passerby1"}, 0, 2},
        {"the ground, then a bully: the bully counts", {"SlingshotStall", "Bully2"}, {}, 1, 0},
    };
    for (const Case& c : cases) {
        Sling s;
        for (const auto& hits : {c.first_ball, c.second_ball}) {
            if (hits.empty()) continue;
            GameObject& b = s.ball();
            for (const char* who : hits) s.ball_meets(b, s.g.object(who));
        }
        EXPECT_EQ(s.g.gm().count_enemy, c.enemies) << c.what;
        EXPECT_EQ(s.g.gm().innocentPeople, c.bystanders) << c.what;
    }
}

TEST(Slingshot, AHitBullyLosesItsMarkerAndTagAndStaggers) {
    Sling s;
    GameObject& bully = s.g.object("Bully1");
    ASSERT_EQ(bully.transform().child(0)->game_object().name(), "Marker");
    s.ball_meets(s.ball(), bully);
    s.g.frames(2);
    EXPECT_TRUE(bully.compare_tag("Untagged"));
    EXPECT_EQ(bully.transform().find("Marker"), nullptr);
    EXPECT_TRUE(bully.get_component<Animator>()->current_state().is_name("Hit") ||
                bully.get_component<Animator>()->is_in_transition());
}

// A ball thrown into someone in the street: the hit strikes sparks where it
// lands and sounds the game's hit, a bully or a passer-by; a ball that meets
// only the road does neither.
TEST(Slingshot, AHitShowsAndSounds) {
    struct Case {
        const char* at;   // who the ball flies into; null: the road
        int enemies, bystanders;
    } cases[] = {{"Bully1", 1, 0}, {"Passerby1", 0, 1}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at ? c.at : "the road");
        Sling s;
        auto hit_sounds = [&] {
            int n = 0;
            for (const AudioEvent& ev : s.g.engine.system<AudioSystem>().events())
                n += ev.object == "Game_Controller" && ev.clip == "sounds/punch_hit.ogg";
            return n;
        };
        const int sounds_before = hit_sounds();
        // Chest high, a metre and a half short of them, flying straight at them.
        const Vec3 aim = c.at ? s.g.object(c.at).transform().position() + Vec3{0, 1.2f, 0}
                              : s.hero().transform().position() + Vec3{0, 0.5f, 3.0f};
        const Vec3 from = c.at ? aim - Vec3{0, 0, 1.5f} : aim + Vec3{0, 0.5f, 0};
        GameObject& ball = s.g.engine.instantiate(s.handler().ball, from, quat_identity());
        ball.get_component<Rigidbody>()->set_velocity(c.at ? Vec3{0, 0, 15} : Vec3{0, -6, 0});
        s.g.frames(12);
        EXPECT_EQ(s.g.gm().count_enemy, c.enemies);
        EXPECT_EQ(s.g.gm().innocentPeople, c.bystanders);
        const bool hit = c.at != nullptr;
        EXPECT_EQ(s.g.engine.system<ParticleWorld>().live() > 0, hit);
        EXPECT_EQ(hit_sounds() - sounds_before, hit ? 1 : 0);
    }
}

TEST(Slingshot, AHitOnSomethingBareIsSkippedNotACrash) {
    Sling s;
    GameObject& bare = s.g.engine.create_object("BareBully");
    bare.set_tag("Enemy");
    bare.add_component<BoxCollider>();
    s.ball_meets(s.ball(), bare);   // no animator, no child
    s.g.frames(2);
    EXPECT_EQ(s.g.gm().count_enemy, 1);
}

TEST(Slingshot, ABallGoesAfterItsHitOrItsFlight) {
    Sling s;
    GameObject& spent = s.ball();
    GameObject& stray = s.ball();
    s.ball_meets(spent, s.g.object("Bully1"));
    s.g.seconds(1);
    EXPECT_EQ(s.balls(), 1);   // the spent one is gone
    (void)stray;
    s.g.seconds(4);
    EXPECT_EQ(s.balls(), 0);   // and the stray after its flight
}

TEST(Slingshot, TheRollThrowsOnlyWhenSheCanRoll) {
    for (bool tired : {false, true}) {
        Sling s;
        s.g.seconds(1);
        auto& cc = *s.hero().get_component<ThirdPersonController>();
        if (tired) cc.currentStamina = 1;
        s.g.engine.input().press_button("Roll");
        s.g.frames(1);
        s.g.engine.input().release_button("Roll");
        s.g.seconds(1);
        EXPECT_EQ(s.balls(), tired ? 0 : 1) << (tired ? "short of stamina" : "rested");
    }
}

// The aim (LT, or the right mouse button) while she holds the slingshot: the
// view narrows and closes in over her shoulder and a drag turns it less; let
// go, it is as it was. Her guard, also on the right mouse button, stands down
// there. In a level without the slingshot neither changes anything.
TEST(Slingshot, HoldingAimZoomsTheViewOnlyInTheSlingshotStreet) {
    struct Case {
        const char* what;
        int level;
        bool mouse;   // the right mouse button, not LT
        bool zooms, guards;
    };
    const Case cases[] = {
        {"the slingshot street, LT", 7, false, true, false},
        {"the slingshot street, the mouse", 7, true, true, false},
        {"the homework walk, LT", 2, false, false, false},
        {"the bullies, the mouse", 5, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level l(c.level);
        l.g.seconds(1);
        Input& in = l.g.engine.input();
        GameObject& camera = l.g.object("Main Camera");
        const Camera& view = *camera.get_component<Camera>();
        const ThirdPersonCamera& rig = *camera.get_component<ThirdPersonCamera>();
        const MeleeCombatInput& hands = *l.hero().get_component<MeleeCombatInput>();
        auto from_her = [&] { return glm::distance(camera.transform().position(), l.hero().transform().position()); };
        auto turn = [&] {
            const float before = rig.yaw();
            in.add_look({40, 0});
            l.g.frames(2);
            return rig.yaw() - before;
        };
        const float fov = view.field_of_view, distance = from_her(), free_turn = turn();
        ASSERT_GT(free_turn, 0.5f);

        c.mouse ? in.press_key("Mouse1") : in.press_button("LT");
        l.g.seconds(1.5);
        EXPECT_EQ(hands.isBlocking, c.guards);
        if (c.zooms) {
            EXPECT_LT(view.field_of_view, fov - 10);
            EXPECT_LT(from_her(), distance - 0.5f);
            EXPECT_LT(turn(), free_turn * 0.7f);
        } else {
            EXPECT_FLOAT_EQ(view.field_of_view, fov);
            EXPECT_NEAR(from_her(), distance, 0.05f);
            EXPECT_NEAR(turn(), free_turn, 1e-3f);
        }

        c.mouse ? in.release_key("Mouse1") : in.release_button("LT");
        l.g.seconds(1.5);
        EXPECT_NEAR(view.field_of_view, fov, 0.1f);
        EXPECT_NEAR(from_her(), distance, 0.05f);
        EXPECT_NEAR(turn(), free_turn, 1e-3f);
    }
}

// Zoomed in, the aim still points where it did, and the ball comes down in the ring.
TEST(Slingshot, ZoomedTheRingStillShowsWhereTheBallLands) {
    Sling s;
    s.g.object("SlingshotTargets").set_active(false);   // nobody in the way: it lands on the street
    s.g.seconds(1);
    const auto& aim = *s.g.object("ThrowPoint").get_component<slingshotAim>();
    Vec3 unzoomed{0.0f}, zoomed{0.0f};
    ASSERT_TRUE(aim.predicted_landing(unzoomed));
    s.g.engine.input().press_button("LT");
    s.g.seconds(1.5);
    ASSERT_LT(s.g.object("Main Camera").get_component<Camera>()->field_of_view, 50.0f);
    ASSERT_TRUE(aim.predicted_landing(zoomed));
    EXPECT_LT(glm::distance(zoomed, unzoomed), 0.05f);

    s.g.engine.input().press_button("Roll");
    s.g.frames(1);
    s.g.engine.input().release_button("Roll");
    float closest = 1e9f;
    for (int k = 0; k < 150; ++k) {
        s.g.frames(1);
        if (GameObject* ball = s.g.engine.find("SlingshotBall(Clone)"))
            closest = std::min(closest, glm::distance(ball->transform().position(), zoomed));
    }
    EXPECT_LT(closest, 0.3f);   // well inside the ring (0.5 m from its middle)
}

// --- The escort ----------------------------------------------------------------------

struct Escort : Level {
    explicit Escort(int level) : Level(level) {}
    waypointHandler& stops() { return *g.object(level_group()).get_component<waypointHandler>(); }
    std::string level_group() { return g.get("levelConditions") == 4 ? "FatBoys2" : "FatBoys11"; }
    Vec3 stop_point() { return stops().stopPoint->transform().position(); }
    Vec3 stop(std::size_t k) { return stops().positions[k]->transform().position(); }
};

TEST(Escort, StopsMoveOnWithTheKills) {
    struct Case {
        const char* what;
        int level;
        std::vector<int> kills;   // count_enemy, frame by frame
        std::size_t stop;          // where the stop point ends
        std::vector<std::size_t> brought_in, left_out;
    };
    const Case cases[] = {
        {"level 4, one kill at a time", 4, {1, 2, 3}, 3, {1, 2, 3}, {}},
        {"level 4, two kills in one frame skip a stage", 4, {2}, 2, {2}, {1}},
        {"level 10, the first kill changes nothing", 10, {1}, 0, {}, {4}},
        {"level 10, the second moves him on", 10, {1, 2}, 1, {}, {4}},
        {"level 10, the fourth brings the last bully", 10, {2, 3, 4}, 3, {4}, {}},
    };
    for (const Case& c : cases) {
        Escort l(c.level);
        for (int k : c.kills) {
            l.g.gm().count_enemy = k;
            l.g.frames(1);
        }
        EXPECT_LT(glm::distance(l.stop_point(), l.stop(c.stop)), 0.01f) << c.what;
        for (std::size_t e : c.brought_in) EXPECT_TRUE(l.stops().enemies[e]->active_self()) << c.what << " " << e;
        for (std::size_t e : c.left_out) EXPECT_FALSE(l.stops().enemies[e]->active_self()) << c.what << " " << e;
    }
}

TEST(Escort, OnlyTomInTheGoalWins) {
    Escort l(4);
    auto& goal = *l.g.object("EscortGoal").get_component<escortStoryScript>();
    goal.on_trigger_enter(l.hero_collider());
    goal.on_trigger_enter(*l.stops().enemies[0]->get_component<Collider>());
    l.g.frames(2);
    EXPECT_FALSE(l.g.gm().win);
    goal.on_trigger_enter(*l.g.object("Tom").get_component<Collider>());
    l.g.frames(2);
    EXPECT_TRUE(l.g.gm().win);
    EXPECT_TRUE(l.g.active("Story3"));
}

TEST(Escort, NobodyFallsDuringTheClosingDialogueSoItEndsOnThePopup) {
    Escort l(4);
    GameObject& bully = *l.stops().enemies[0];
    GameObject& tom = l.g.object("Tom");
    bully.transform().set_position(tom.transform().position() + Vec3{0, 0, 0.8f});
    bully.get_component<EnemyAI>()->set_chase(true);
    tom.get_component<Character>()->currentHealth = 10;   // one or two blows from the end
    l.g.object("EscortGoal").get_component<escortStoryScript>()->on_trigger_enter(*tom.get_component<Collider>());
    l.g.seconds(8);   // long enough for a beating and a failure's 3 s delay
    EXPECT_FALSE(bully.active_in_hierarchy());
    EXPECT_FALSE(l.g.gm().gameover);
    while (l.g.tap("Next")) {}
    EXPECT_TRUE(l.g.tap("Done"));
    l.g.frames(3);
    EXPECT_TRUE(l.g.active("WinPopup"));
}

TEST(Escort, AnArrivalAfterTheHeroFellDoesNotWin) {
    Escort l(4);
    l.hero().get_component<Character>()->currentHealth = 0;
    l.g.frames(2);   // her failure is on its way
    l.g.object("EscortGoal").get_component<escortStoryScript>()->on_trigger_enter(*l.g.object("Tom").get_component<Collider>());
    l.g.seconds(1);
    EXPECT_FALSE(l.g.gm().win);
    EXPECT_TRUE(l.g.active("FailPopup"));
}

TEST(Escort, HerBlowsPassTomBy) {
    Escort l(10);
    auto& tom = *l.g.object("Tom").get_component<CompanionAI>();
    Damage from_her(40);
    from_her.sender = l.hero().ref();
    tom.take_damage(from_her);
    EXPECT_EQ(tom.currentHealth, tom.maxHealth);
    Damage from_a_bully(8);
    from_a_bully.sender = l.stops().enemies[0];
    tom.take_damage(from_a_bully);
    EXPECT_EQ(tom.currentHealth, tom.maxHealth - 8);
}

// --- The fight controls ---------------------------------------------------------------

TEST(FightControls, TheBlockControlHoldsHerGuardWhileTheThumbStays) {
    Level l(5);
    ASSERT_TRUE(l.g.active("BlockButton"));
    auto& melee = *l.hero().get_component<MeleeManager>();
    l.g.engine.input().press_button("Block");   // what the on-screen control does under a thumb
    l.g.frames(30);
    EXPECT_TRUE(melee.blocking());
    l.g.engine.input().release_button("Block");
    l.g.frames(2);
    EXPECT_FALSE(melee.blocking());
}

}  // namespace

// She holds the slingshot: it is in her right hand while the street's set is
// out, not floating at her shoulder where the ball leaves, and nowhere to be
// seen in a level without it.
TEST(Slingshot, TheSlingshotIsInHerHandOnlyInTheStreet) {
    for (const int level : {7, 8}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Level l(level);
        l.g.seconds(0.5);
        GameObject& fork = l.g.object("SlingshotFork");
        EXPECT_EQ(fork.active_in_hierarchy(), level == 7);
        if (level != 7) continue;
        Transform* hand = l.hero().transform().find_deep("mixamorig:RightHand");
        ASSERT_NE(hand, nullptr);
        EXPECT_TRUE(fork.transform().is_child_of(*hand));
        EXPECT_LT(glm::length(fork.transform().position() - hand->position()), 0.25f);
    }
}
