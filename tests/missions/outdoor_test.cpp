// The outdoor missions on the real gameplay scene: the training points, the
// slingshot's throws and hits, and the escort's stops and goal.
#include <gtest/gtest.h>

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "flow/levelWiseObjectActive.h"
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
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"
#include "platform/ui/ui.h"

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

// --- The opening stories ---------------------------------------------------------------

// Whoever speaks to her as a level opens stands beside her in the view while
// the story is read: head and shoulders over the story's card, nothing in the
// way. Tom is there as he says the bullies wait, and the Tom who walks home
// takes over on the same spot; the coach stands in the yard as she tells of
// the bullies, goes as the fight opens and is back for the closing words;
// Marlowe waits at her start to race.
TEST(OpeningStories, WhoeverSpeaksStandsInSightBesideHer) {
    struct Case {
        int level;
        const char* speaker;
        const char* taking_over;   // who stands there once the story is done, if anyone
        bool stays;                // the speaker plays on
    };
    const Case cases[] = {
        {4, "TomAtTheGate", "Tom", false}, {5, "CoachKimInTheYard", nullptr, false}, {6, "Marlowe", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speaker);
        test::Game g(c.level, c.level);
        g.load("2_GamePlay");
        g.frames(5);
        ASSERT_TRUE(g.active(c.speaker));
        GameObject& speaker = g.object(c.speaker);
        const Vec3 stands = speaker.transform().position();
        const Vec3 her = g.object("Player").transform().position();
        EXPECT_LT(glm::distance(Vec2(stands.x, stands.z), Vec2(her.x, her.z)), 4.0f);
        GameObject& camera = g.object("Main Camera");
        const auto* lens = camera.get_component<Camera>();
        ASSERT_NE(lens, nullptr);
        const auto& ui = g.engine.system<ui::UiSystem>();
        GameObject* card = g.engine.find("Card");
        ASSERT_NE(card, nullptr);
        const auto card_rect = ui.screen_rect(*card);
        ASSERT_TRUE(card_rect.has_value());
        PhysicsWorld& physics = g.engine.system<PhysicsWorld>();
        for (float up : {1.2f, 1.5f}) {   // shoulders and head
            const Vec3 at = stands + Vec3(0, up, 0);
            const Vec3 p = lens->world_to_screen_point(at, ui.screen());
            EXPECT_GT(p.z, lens->near_clip);
            EXPECT_TRUE(p.x > 0 && p.x < ui.screen().x && p.y > 0) << "off the screen at " << p.x << ", " << p.y;
            EXPECT_LT(p.y, card_rect->y) << "under the story's card";
            const Vec3 eye = camera.transform().position();
            RaycastHit hit;
            ASSERT_TRUE(physics.linecast(eye, at + glm::normalize(at - eye) * 0.5f, all_layers, hit));
            EXPECT_EQ(hit.game_object(), &speaker) << "hidden behind " << hit.game_object()->name();
        }
        ASSERT_TRUE(g.past_the_opening_story());
        g.frames(2);
        EXPECT_EQ(g.active(c.speaker), c.stays);
        if (c.taking_over) {
            ASSERT_TRUE(g.active(c.taking_over));
            const Vec3 there = g.object(c.taking_over).transform().position();
            EXPECT_LT(glm::distance(Vec2(there.x, there.z), Vec2(stands.x, stands.z)), 0.1f);
        }
        if (c.level == 5) {
            g.gm().count_enemy = 5;   // the fifth bully is down
            g.frames(2);
            EXPECT_TRUE(g.active("Story5"));
            EXPECT_TRUE(g.active(c.speaker)) << "back for the closing words";
        }
    }
}

// --- The yard fight ---------------------------------------------------------------------

// The coach's story speaks of the little ones the bullies pick on, and Sam
// thanks her at the end: they are there in the yard, in sight from her start
// while the story is read, standing in the open and clear of every bully's
// stroll, so the fight passes them by.
TEST(YardFight, TheLittleOnesAreInSightFromHerStartAndOutOfTheFight) {
    test::Game g(5, 5);
    g.load("2_GamePlay");
    g.frames(5);
    ASSERT_TRUE(g.active("Story4"));
    GameObject& camera = g.object("Main Camera");
    const auto* lens = camera.get_component<Camera>();
    ASSERT_NE(lens, nullptr);
    const Vec2 screen{1280, 720};
    PhysicsWorld& physics = g.engine.system<PhysicsWorld>();
    std::vector<Vec3> bullies;
    for (const auto& enemy : g.engine.find_object_of_type<levelWiseObjectActive>()->Enemies)
        if (enemy) bullies.push_back(enemy->transform().position());
    ASSERT_EQ(bullies.size(), 5u);
    for (const char* name : {"LittleSam", "LittleOne"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(g.active(name));
        GameObject& little = g.object(name);
        const Vec3 middle = little.transform().position() + Vec3(0, 1.0f, 0);
        const Vec3 p = lens->world_to_screen_point(middle, screen);
        EXPECT_GT(p.z, lens->near_clip);
        EXPECT_TRUE(p.x > 0 && p.x < screen.x && p.y > 0 && p.y < screen.y) << "off the screen at " << p.x << ", " << p.y;
        RaycastHit hit;
        const Vec3 eye = camera.transform().position();
        ASSERT_TRUE(physics.linecast(eye, middle + glm::normalize(middle - eye) * 0.5f, all_layers, hit));
        EXPECT_EQ(hit.game_object(), &little) << "hidden behind " << hit.game_object()->name();
        for (Collider* c : physics.overlap_sphere(middle, 0.35f))
            EXPECT_EQ(&c->game_object(), &little) << "inside " << c->game_object().name();
        for (const Vec3& bully : bullies)
            EXPECT_GT(glm::distance(Vec2(bully.x, bully.z), Vec2(middle.x, middle.z)), 5.0f);
    }
    // Still there, once the fight is on.
    ASSERT_TRUE(g.past_the_opening_story());
    g.seconds(1);
    EXPECT_TRUE(g.active("LittleSam"));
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

// The corner map shows the ring to go for around her dot, turned with the
// view: a ring ahead of the camera is up, behind it down, and to the view's
// left or right, left or right; a far ring waits at the map's rim, under its
// title. A reached ring hands the dot on to the next one, and the last one
// reached leaves no dot.
TEST(Training, TheMapShowsTheNextRingTurnedWithTheView) {
    struct Case {
        const char* where;
        float ahead, right;   // the ring from her, metres along the view's ground axes
        Vec2 up_right;        // expected direction on the map: x right, y up
    };
    const Case cases[] = {
        {"ahead", 6, 0, {0, 1}},     {"behind", -6, 0, {0, -1}},     {"right", 0, 6, {1, 0}},
        {"left", 0, -6, {-1, 0}},    {"far behind", -40, 0, {0, -1}}, {"far ahead", 40, 0, {0, 1}},
    };
    for (const Case& c : cases) {
        Level l(1);
        GameObject& ring = l.g.object("TrainingPoint1");
        const Transform& lens = l.g.object("Main Camera").transform();
        const Vec3 f = glm::normalize(Vec3(lens.forward().x, 0, lens.forward().z));
        const Vec3 r = glm::normalize(Vec3(lens.right().x, 0, lens.right().z));
        // Move the ring, not her, so the view stays as it is.
        const Vec3 her = l.hero().transform().position();
        ring.transform().set_position(her + f * c.ahead + r * c.right + Vec3(0, 30, 0));   // high: out of her reach
        l.g.frames(2);
        auto& ui = l.g.engine.system<ui::UiSystem>();
        ASSERT_TRUE(l.g.active("MapRing")) << c.where;
        const auto dot = ui.screen_rect(l.g.object("MapRing")), you = ui.screen_rect(l.g.object("You"));
        const auto map = ui.screen_rect(l.g.object("map")), title = ui.screen_rect(l.g.object("MapTitle"));
        ASSERT_TRUE(dot && you && map && title);
        const Vec2 off = dot->centre() - you->centre();
        ASSERT_GT(glm::length(off), 10.0f) << c.where;
        const Vec2 seen = glm::normalize(Vec2(off.x, -off.y));
        EXPECT_GT(glm::dot(seen, c.up_right), 0.95f) << c.where << ": at " << off.x << ", " << off.y;
        EXPECT_GE(dot->x, map->x) << c.where;
        EXPECT_LE(dot->x + dot->w, map->x + map->w) << c.where;
        EXPECT_GE(dot->y, title->y + title->h) << c.where;
        EXPECT_LE(dot->y + dot->h, map->y + map->h) << c.where;
    }

    Level l(1);
    l.g.object("TrainingPoint1").get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
    l.g.frames(2);
    EXPECT_FALSE(l.g.active("MapRing"));   // the reached ring has gone from the map
    l.g.seconds(0.6);
    ASSERT_TRUE(l.g.active("TrainingPoint2"));
    EXPECT_TRUE(l.g.active("MapRing"));
}

// The second ring brings the hint that says where to drag the view. It lies
// clear of her on the screen, from her feet to the top of her head, and of
// everything else showing then.
TEST(Training, TheLookHintCoversNeitherHerNorTheControls) {
    Level l(1);
    for (const char* ring : {"TrainingPoint1", "TrainingPoint2"}) {
        l.g.object(ring).get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
        l.g.seconds(0.7);
    }
    ASSERT_TRUE(l.g.active("HandLook"));
    auto& ui = l.g.engine.system<ui::UiSystem>();
    const auto hint = ui.screen_rect(l.g.object("HandLook"));
    ASSERT_TRUE(hint.has_value());
    const Camera& lens = *l.g.object("Main Camera").get_component<Camera>();
    const Vec3 feet = l.hero().transform().position();
    for (float up = 0; up <= 1.7f; up += 0.1f) {
        const Vec3 p = lens.world_to_screen_point(feet + Vec3(0, up, 0), ui.screen());
        EXPECT_FALSE(hint->contains({p.x, p.y})) << "over her " << up << " m up, at " << p.x << ", " << p.y;
    }
    for (const char* other : {"Joystick", "JumpButton", "CrouchButton", "AttackButton", "SprintButton", "Pause", "map",
                              "ObjectiveCard"}) {
        ASSERT_TRUE(l.g.active(other)) << other;
        const auto r = ui.screen_rect(l.g.object(other));
        ASSERT_TRUE(r.has_value()) << other;
        EXPECT_TRUE(r->x + r->w <= hint->x || hint->x + hint->w <= r->x || r->y + r->h <= hint->y ||
                    hint->y + hint->h <= r->y)
            << "the hint overlaps " << other;
    }
}

// The arrows the first ring pops up lie on the yard, each pointing at the
// second ring, and show on the screen from the camera as they come up.
TEST(Training, TheArrowsLieOnTheYardPointingAtTheSecondRing) {
    Level l(1);
    l.g.object("TrainingPoint1").get_component<trainingScript>()->on_trigger_enter(l.hero_collider());
    l.g.seconds(2.5);   // grown in
    const Vec3 ring = l.g.object("TrainingPoint2").transform().position();
    const Camera& lens = *l.g.object("Main Camera").get_component<Camera>();
    const Vec2 screen = l.g.engine.system<ui::UiSystem>().screen();
    const auto& nav = l.g.engine.system<NavWorld>();
    for (const char* name : {"Arrow1", "Arrow2", "Arrow3"}) {
        const Transform& arrow = l.g.object(name).transform();
        const Vec3 at = arrow.position();
        const auto ground = nav.nearest_point(at);
        ASSERT_TRUE(ground.has_value()) << name;
        EXPECT_LT(glm::distance(*ground, at), 0.2f) << name << " is not on the ground";
        const Vec3 ahead = arrow.forward(), way = ring - at;
        EXPECT_GT(glm::dot(glm::normalize(Vec3(ahead.x, 0, ahead.z)), glm::normalize(Vec3(way.x, 0, way.z))), 0.99f)
            << name << " points elsewhere";
        const Vec3 p = lens.world_to_screen_point(at, screen);
        EXPECT_GT(p.z, lens.near_clip) << name;
        EXPECT_TRUE(p.x > 0 && p.x < screen.x && p.y > 0 && p.y < screen.y) << name << " at " << p.x << ", " << p.y;
    }
}

// From the first moment of the course a thumb is seldom straight: a stick
// pushed a little aside, or well aside, walks her that way as seen from the
// camera, and the view stays put. (With the view tied to her facing, each
// turn she made turned the view and so the stick's way with it: a push 15°
// aside spun her and the view round on the spot.)
TEST(Training, TheStickWalksHerWhereItPointsAndTheViewStaysPut) {
    const Vec2 pushes[] = {{0, 1}, {0.26f, 0.97f}, {-0.26f, 0.97f}, {0.7f, 0.7f}, {1, 0}, {0, -1}};
    for (const Vec2 stick : pushes) {
        Level l(1);
        const Transform& lens = l.g.object("Main Camera").transform();
        auto flat = [](Vec3 v) { return glm::normalize(Vec2(v.x, v.z)); };
        const Vec2 ahead = flat(lens.forward()), right = flat(lens.right());
        const Vec3 from = l.hero().transform().position();
        l.g.engine.input().set_move(stick);
        l.g.seconds(1.5);
        l.g.engine.input().set_move({0, 0});
        const Vec3 to = l.hero().transform().position();
        const Vec2 went{to.x - from.x, to.z - from.z};
        const Vec2 meant = glm::normalize(ahead * stick.y + right * stick.x);
        EXPECT_GT(glm::length(went), 3.0f) << stick.x << ", " << stick.y;
        if (glm::length(went) > 0.1f) {
            EXPECT_GT(glm::dot(glm::normalize(went), meant), std::cos(glm::radians(30.0f))) << stick.x << ", " << stick.y;
        }
        EXPECT_GT(glm::dot(flat(lens.forward()), ahead), std::cos(glm::radians(20.0f))) << "the view turned, " << stick.x
                                                                                        << ", " << stick.y;
    }
}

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
