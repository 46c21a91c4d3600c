// One play of a level: openings, controls, objectives, checkpoints, fades and
// the ends of a play.
#include <cmath>

#include "flow/GameController.h"
#include "flow/GamePlayScript.h"
#include "flow/checkPoints.h"
#include "flow/fade_script.h"
#include "flow/levelWiseObjectActive.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/nav/path_follower.h"
#include "platform/ui/touch_controls.h"

using namespace engine;

namespace {

float pause_y(test::Game& g) { return g.object("Pause").transform().local_position().y; }

}  // namespace

// What each level shows when its play begins (after its opening story, if any).
TEST(GamePlay, EachLevelOpensWithItsOwnControls) {
    struct Case {
        int level;
        int story;   // -1: straight into play
        bool hud, map, pause_shown;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {1, -1, false, true, true, {"Joystick"}, {"JumpButton", "RollButton", "AimButton"}},
        {2, 0, true, false, true, {"Joystick", "JumpButton", "CrouchButton", "AttackButton", "SprintButton", "RollButton"}, {"RaceJump", "AimButton"}},
        {3, -1, true, false, true, {"JumpButton", "RollButton"}, {"BatSwing"}},
        {6, 6, true, false, true, {"Joystick", "SprintButton", "RollButton", "RaceJump", "RaceSlide"}, {"AimButton", "JumpButton"}},
        {7, 8, true, false, true, {"Joystick", "SprintButton", "RollButton", "SlingAim", "SlingShoot", "CameraSide"}, {"AimButton", "AttackButton"}},
        {8, -1, true, false, true, {"Joystick", "AttackButton", "SprintButton", "RollButton", "BatSwing"}, {"JumpButton", "CrouchButton"}},
        {10, 2, true, false, true, {"AttackButton", "BatSwing"}, {"JumpButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        test::Game g(c.level, 10);
        g.load("2_GamePlay");
        EXPECT_EQ(g.reports("GamePlay", "GamePlayStartWithLevel", std::to_string(c.level)), 1);
        if (c.story >= 0) {
            const std::string story = "Story" + std::to_string(c.story);
            EXPECT_TRUE(g.active(story));
            g.frames(5);
            EXPECT_FALSE(g.active("convas"));
            // Through the pages to the last one, which starts the level.
            EXPECT_TRUE(g.past_the_opening_story());
        }
        g.seconds(0.5);
        EXPECT_TRUE(g.active("convas"));
        EXPECT_EQ(g.active("HUD"), c.hud);
        EXPECT_EQ(g.active("map"), c.map);
        EXPECT_NEAR(pause_y(g), c.pause_shown ? 1.85f : 4.0f, 0.01f);
        for (const char* name : c.shown) EXPECT_TRUE(g.active(name)) << name;
        for (const char* name : c.hidden) EXPECT_FALSE(g.active(name)) << name;
        // The level's root is on, and the player stands at its start.
        EXPECT_TRUE(g.active("Level" + std::to_string(c.level)));
        const auto& p = GameController::kStart[c.level - 1];
        const Vec3 at = g.object("Player").transform().local_position();
        EXPECT_NEAR(at.x, p.x, 1e-3f);
        EXPECT_NEAR(at.z, p.z, 1e-3f);
        EXPECT_NEAR(g.object("Player").transform().euler_angles().y, std::fmod(p.heading, 360.0f), 0.01f);
    }
}

TEST(GamePlay, LevelSixShowsItsStoryAndHidesTheInterfaceAFrameLater) {
    test::Game g(6, 6);
    g.load("2_GamePlay");
    const double started = g.engine.time().time;
    EXPECT_TRUE(g.active("Story6"));
    EXPECT_TRUE(g.active("convas") || !GamePlayScript::Static->onetime);
    EXPECT_FALSE(GamePlayScript::Static->onetime);
    while (!GamePlayScript::Static->onetime && g.engine.time().time < 1) g.frames(1);
    EXPECT_NEAR(g.engine.time().time - started, 0.05, 1.0 / 60);
    EXPECT_GE(g.engine.time().time - started, 0.05 - 1e-6);
    EXPECT_FALSE(g.active("convas"));
}

TEST(GamePlay, AnOutOfRangeLevelOpensNothingAndLeavesThePlayerBe) {
    for (int level : {0, 11}) {
        test::Game g(level, 10);
        g.load("2_GamePlay");
        for (int n = 1; n <= 10; ++n) EXPECT_FALSE(g.active("Level" + std::to_string(n)));
        EXPECT_EQ(g.object("Player").transform().local_position(), Vec3(0, 0, 0));
    }
}

// Level 7: the tenth enemy hit and the fourth bystander hit in the same frame.
// The win comes first; the failure that follows only vibrates and freezes.
TEST(Objectives, LevelSevenWinThenFailInOneFrameStaysWon) {
    test::Game g(7, 7);
    g.load("2_GamePlay");
    g.gm().count_enemy = 10;
    g.gm().innocentPeople = 4;
    g.frames(1);
    EXPECT_TRUE(g.active("WinPopup"));
    EXPECT_FALSE(g.active("FailPopup"));
    EXPECT_EQ(g.reports("GamePlay", "LevelCompleted", "7"), 1);
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 0);
    EXPECT_EQ(g.services.device.vibrations, 1);
    EXPECT_EQ(g.get("Level"), 8);
    EXPECT_EQ(g.gm().count_enemy, 0);
    EXPECT_EQ(g.gm().innocentPeople, 0);
}

TEST(Objectives, LevelSevenCountersFollowThePlayStateInTheSameFrame) {
    test::Game g(7, 7);
    g.load("2_GamePlay");
    g.gm().count_enemy = 3;
    g.gm().innocentPeople = 2;
    g.frames(1);
    EXPECT_EQ(g.object("EnemyCount").get_component<ui::Text>()->text, "3/10");
    EXPECT_EQ(g.object("InnocentCount").get_component<ui::Text>()->text, "2/4");
}

TEST(Objectives, KillCountsFireOnceAtTheirTarget) {
    {
        test::Game g(5, 5);
        g.load("2_GamePlay");
        g.gm().count_enemy = 4;
        g.frames(3);
        EXPECT_FALSE(g.active("Story5"));
        g.gm().count_enemy = 5;
        g.frames(1);
        EXPECT_TRUE(g.active("Story5"));
        EXPECT_TRUE(g.active("FatBoys3"));
        EXPECT_EQ(g.gm().count_enemy, 0);
        // The closing dialogue's last page wins.
        while (g.tap("Next")) {}
        EXPECT_TRUE(g.tap("Done"));
        EXPECT_TRUE(g.active("WinPopup"));
    }
    {
        test::Game g(8, 8);
        g.load("2_GamePlay");
        g.gm().count_enemy = 11;
        g.frames(2);
        EXPECT_FALSE(g.active("WinPopup"));
        g.gm().count_enemy = 12;
        g.frames(1);
        EXPECT_TRUE(g.active("WinPopup"));
        EXPECT_TRUE(g.active("Bat"));
    }
}

TEST(Objectives, LevelObjectsSwitchAtSceneStartAndAtStoryEnd) {
    struct Case {
        int level;
        std::vector<const char*> on_after_story, off_after_story;
        bool bat;
    } cases[] = {
        {2, {"GoArrow"}, {"FatBoys0"}, false},
        {4, {"FatBoys2"}, {"FatBoys1"}, false},
        {5, {"Enemy1", "Enemy5"}, {"FatBoys3"}, false},
        {6, {"FatBoys5"}, {"FatBoys4"}, false},
        {7, {"Slingshot", "SlingshotTargets"}, {"FatBoys7", "SchoolPublic"}, false},
        {8, {"FatBoys9"}, {"FatBoys8"}, true},
        {10, {"FatBoys11"}, {"FatBoys10"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        test::Game g(c.level, 10);
        g.load("2_GamePlay");
        g.past_the_opening_story();
        g.frames(1);
        for (const char* n : c.on_after_story) EXPECT_TRUE(g.active(n)) << n;
        for (const char* n : c.off_after_story) EXPECT_FALSE(g.active(n)) << n;
        EXPECT_EQ(g.active("Bat"), c.bat);
    }
}

TEST(Objectives, HomeworkAndClassroomSteps) {
    test::Game g(2, 2);
    g.load("2_GamePlay");
    levelWiseObjectActive::Static->afterPickupHomework();
    EXPECT_TRUE(g.gm().isHomewrokCollect);
    // The opening closed after the pick-up no longer starts the level.
    g.past_the_opening_story();
    EXPECT_TRUE(g.active("FatBoys0"));
    EXPECT_TRUE(g.active("BackArrow"));
    levelWiseObjectActive::Static->homeworkDeliveryDialoges();
    EXPECT_TRUE(g.active("Story1"));
    EXPECT_TRUE(g.active("HomeworkDelivered"));

    // The classroom outside levels 3 and 9 starts no game.
    levelWiseObjectActive::Static->takeClass();
    EXPECT_FALSE(g.object("ClassRoom").active_self());
    EXPECT_FALSE(g.active("AlphabetGame"));
    EXPECT_FALSE(g.active("PicturePuzzle"));
}

// Checkpoints reveal the next by count, not by name; only the player counts.
TEST(Checkpoints, RevealByCountAndFinishTheRace) {
    test::Game g(6, 6);
    g.load("2_GamePlay");
    GameObject& player = g.object("Player");
    GameObject& walker = g.object("Marlowe");
    auto point = [&](int k) -> checkPoints* {
        GameObject* o = g.engine.find_including_inactive("c_point (" + std::to_string(k) + ")");
        return o ? o->get_component<checkPoints>() : nullptr;
    };
    EXPECT_TRUE(g.active("c_point (1)"));
    EXPECT_FALSE(g.active("c_point (2)"));

    point(1)->reached_by(walker);   // not the player: nothing
    EXPECT_EQ(g.gm().checkpointsCollected, 0);
    point(1)->reached_by(player);
    g.frames(1);
    EXPECT_EQ(point(1), nullptr);   // gone
    EXPECT_TRUE(g.active("c_point (2)"));

    g.gm().checkpointsCollected = 2;   // as if two had been passed
    point(2)->reached_by(player);
    g.frames(1);
    EXPECT_TRUE(g.active("c_point (4)"));
    EXPECT_FALSE(g.active("c_point (3)"));

    // The last one: the race is won and the girl halts.
    point(8)->reached_by(player);
    EXPECT_TRUE(g.gm().win);
    EXPECT_TRUE(g.gm().hitAllCheckPoints);
    EXPECT_TRUE(walker.get_component<PathFollower>()->is_stopped());
    g.frames(1);
    EXPECT_FALSE(g.gm().hitAllCheckPoints);   // the objective took it
    EXPECT_TRUE(g.active("Story7"));
    EXPECT_FALSE(g.active("convas"));
    // Failing now is harmless: the play stays won.
    GamePlayScript::Static->LevelFail();
    EXPECT_FALSE(g.active("FailPopup"));
    EXPECT_EQ(g.reports("GamePlay", "LevelFailed"), 0);
}

TEST(Checkpoints, TheFinishOutsideTheRaceOnlyMarksTheTrail) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    GameObject& ring = g.engine.create_object("LoneRing");
    ring.set_tag("pointend");
    ring.add_component<checkPoints>().reached_by(g.object("Player"));
    EXPECT_TRUE(g.gm().hitAllCheckPoints);
    EXPECT_FALSE(g.gm().win);
    g.frames(2);
    EXPECT_TRUE(g.gm().hitAllCheckPoints);   // nobody consumes it outside level 6
}

// The fade holds for 0.5 s, then steps down by 0.15 every 0.07 s and is gone
// at the seventh step; at time scale 0 it stands still.
TEST(Fade, SevenStepsAndAFreezeAtTimeScaleZero) {
    test::Game g(1);
    g.load("2_GamePlay");
    ui::Image& img = *g.object("FadeImage").get_component<ui::Image>();
    GameController::Static->startFade();
    const double dt = 0.005;
    std::vector<float> seen{img.color.w};
    double t = 0, first_step_at = -1;
    while (g.active("FadeImage") && t < 3) {
        g.engine.step(dt);
        t += dt;
        if (std::abs(img.color.w - seen.back()) > 1e-4f) {
            if (first_step_at < 0) first_step_at = t;
            seen.push_back(img.color.w);
        }
        if (std::abs(t - 0.75) < dt / 2) {
            // Frozen for a second of real time, mid-fade.
            g.engine.set_time_scale(0);
            const float held = img.color.w;
            for (int i = 0; i < 60; ++i) g.engine.step(1.0 / 60);
            EXPECT_FLOAT_EQ(img.color.w, held);
            EXPECT_TRUE(g.active("FadeImage"));
            g.engine.set_time_scale(1);
        }
    }
    EXPECT_NEAR(first_step_at, 0.57, 0.011);
    ASSERT_EQ(seen.size(), 8u);   // the authored 1, six visible steps, then the reset colour
    const float want[] = {1, 0.85f, 0.70f, 0.55f, 0.40f, 0.25f, 0.10f};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(seen[static_cast<std::size_t>(i)], want[i], 1e-4f);
    EXPECT_FALSE(g.active("FadeImage"));
    EXPECT_EQ(img.color, Vec4(1, 1, 1, 1));
    EXPECT_TRUE(g.gm().FadeProcess);
    EXPECT_FALSE(g.engine.system<AudioSystem>().listener_paused());
}

TEST(EndOfPlay, PauseAfterTheEndOnlyFreezesAndMenuStillLeaves) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    GamePlayScript::Static->LevelFail();
    g.seconds(0.2);
    GamePlayScript::Static->btnPause();
    EXPECT_FALSE(g.active("PausePopup"));
    EXPECT_EQ(g.reports("GamePlay", "PauseClicked"), 0);
    EXPECT_EQ(g.engine.time().time_scale, 0.0f);
    EXPECT_TRUE(g.tap("Menu"));
    g.seconds(4.1);
    EXPECT_EQ(g.engine.active_scene().name(), "0_MainMenu");
    EXPECT_EQ(g.reports("GamePlay", "MovedToMainMenuFromGameplay"), 1);
}

TEST(EndOfPlay, WithoutNetworkThePlainLoadingScreenShows) {
    test::Game g(3, 3);
    g.services.device.reachable = false;
    g.load("2_GamePlay");
    GamePlayScript::Static->btnMenu();
    EXPECT_TRUE(g.active("Loading"));
    EXPECT_FALSE(g.active("LoadingAd"));
}

// A scene missing what the controller needs logs one error per place and the
// game goes on.
TEST(AuthoringFaults, AShortArrayLogsOnceAndSkipsTheStep) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    GamePlayScript& play = *GamePlayScript::Static;
    play.popups.resize(2);
    play.LevelWin();
    play.LevelWin();
    g.frames(2);
    EXPECT_EQ(g.services.log.count(LogLevel::Error, "popups[2]"), 1);
    EXPECT_EQ(g.get("Level"), 4);   // the rest of the win still happened
    g.object("Pause").set_active(false);
    play.ColorChangeToZero();
    play.ColorChangeToZero();
    EXPECT_EQ(g.services.log.count(LogLevel::Error, "\"Pause\""), 1);
}

// On a phone: thumbs on the controls press their virtual buttons, a drag on
// the free screen turns the view, and the pause button still gets its tap.
TEST(GamePlay, TouchControlsPressButtonsAndTheFreeScreenTurnsTheView) {
    test::Game g(8, 8);
    g.load("2_GamePlay");
    g.seconds(0.5);
    auto& ui = g.engine.system<ui::UiSystem>();
    const Vec2 roll = ui.screen_rect(g.object("RollButton"))->centre();
    const Vec2 stick = ui.screen_rect(g.object("Joystick"))->centre();
    ASSERT_TRUE(ui.pointer_down(1, roll));
    ASSERT_TRUE(ui.pointer_down(2, stick));
    ui.pointer_move(2, stick + Vec2{0, -60});
    g.frames(1);
    EXPECT_TRUE(g.engine.input().button("Roll"));
    EXPECT_GT(g.engine.input().move().y, 0.5f);
    ui.pointer_up(1, roll);
    ui.pointer_up(2, stick);
    g.frames(1);
    EXPECT_FALSE(g.engine.input().button("Roll"));
    EXPECT_EQ(g.engine.input().move(), Vec2(0, 0));

    ASSERT_TRUE(ui.pointer_down(3, {640, 300}));   // nothing there but the world
    ui.pointer_move(3, {700, 300});
    EXPECT_GT(g.engine.input().look().x, 0.0f);
    ui.pointer_up(3, {700, 300});

    EXPECT_TRUE(g.tap("Pause"));
    EXPECT_TRUE(g.active("PausePopup"));
}

// The fight buttons crowd the bottom right corner: a finger presses the
// control whose circle it is on, never a neighbour whose square merely
// reaches there, and one in the gap between circles presses none of them.
// Screen pixels on the 1280x720 screen: Punch is a circle of radius 60 about
// (1130, 445); Kick 50 about (1170, 340); Block 50 about (1030, 370); the
// bat's Swing 60 about (1160, 330).
TEST(GamePlay, AFingerPressesTheRoundControlItIsOn) {
    struct Case {
        Vec2 at;
        const char* pressed;   // nullptr: none of the level's buttons
        const char* where;
    };
    const struct Level {
        int level;
        std::vector<const char*> buttons;
        std::vector<Case> cases;
    } levels[] = {
        {4,
         {"AttackButton", "KickButton", "BlockButton", "RollButton"},
         {
             {{1130, 445}, "AttackButton", "Punch's middle"},
             {{1078, 418}, "AttackButton", "Punch's rim, inside Block's square"},
             {{1130, 388}, "AttackButton", "Punch's top, inside Kick's square"},
             {{1170, 340}, "KickButton", "Kick's middle"},
             {{1170, 386}, "KickButton", "Kick's bottom, inside Punch's square"},
             {{1030, 370}, "BlockButton", "Block's middle"},
             {{1075, 400}, nullptr, "between Punch and Block, in both squares"},
             {{1185, 388}, nullptr, "between Punch and Kick, in both squares"},
         }},
        {8,
         {"AttackButton", "BatSwing", "RollButton"},
         {
             {{1160, 330}, "BatSwing", "Swing's middle"},
             {{1130, 388}, "AttackButton", "Punch's top, inside Swing's square"},
             {{1105, 388}, nullptr, "between Punch and Swing, in both squares"},
         }},
    };
    for (const Level& l : levels) {
        SCOPED_TRACE("level " + std::to_string(l.level));
        test::Game g(l.level, 10);
        g.load("2_GamePlay");
        g.past_the_opening_story();
        g.seconds(0.5);
        auto& ui = g.engine.system<ui::UiSystem>();
        for (const char* b : l.buttons) ASSERT_TRUE(g.active(b)) << b;
        int finger = 10;
        for (const Case& c : l.cases) {
            ui.pointer_down(++finger, c.at);
            for (const char* b : l.buttons) {
                const bool want = c.pressed && std::string(c.pressed) == b;
                EXPECT_EQ(g.object(b).get_component<ui::TouchButton>()->held(), want) << b << " at " << c.where;
            }
            ui.pointer_up(finger, c.at);
        }
    }
}

// The win popup springs open in real time, though game time stops 0.1 s in.
TEST(EndOfPlay, PopupsOpenFullyWhileTheGameIsFrozen) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    GamePlayScript::Static->LevelWin();
    g.frames(1);
    GameObject& card = *g.object("WinPopup").find_child("Card");
    EXPECT_LT(card.transform().local_scale().x, 0.9f);
    g.seconds(0.5);
    EXPECT_EQ(g.engine.time().time_scale, 0.0f);
    EXPECT_FLOAT_EQ(card.transform().local_scale().x, 1.0f);
}
