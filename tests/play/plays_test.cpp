// The scripted plays of this folder, run on the real scenes; each test reads
// its trace for what a player would have seen happen, and when.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/play_state.h"
#include "app/runner/runner.h"
#include "flow/GameManager.h"
#include "scenes/register.h"

namespace {

using nlohmann::json;

struct Play {
    std::vector<json> lines;

    // The index of the first line at or after `from` whose fields include all of `want`.
    std::ptrdiff_t find(const json& want, std::ptrdiff_t from = 0) const {
        for (auto i = static_cast<std::size_t>(from); i < lines.size(); ++i) {
            bool all = true;
            for (const auto& [k, v] : want.items()) all = all && lines[i].contains(k) && lines[i][k] == v;
            if (all) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
    const json& at(std::ptrdiff_t i) const { return lines.at(static_cast<std::size_t>(i)); }
    double t(std::ptrdiff_t i) const { return at(i)["t"].get<double>(); }
    int frame(std::ptrdiff_t i) const { return at(i)["frame"].get<int>(); }
    int count(const json& want) const {
        int n = 0;
        for (std::ptrdiff_t i = find(want); i >= 0; i = find(want, i + 1)) ++n;
        return n;
    }
    const json& end() const { return lines.back(); }
};

std::string script_text(const std::string& script_name) {
    std::ifstream in(std::string(PLAY_DIR) + "/" + script_name);
    EXPECT_TRUE(in) << script_name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Play play(const std::string& script_name, runner::Options options = {}) {
    GameManager::forget_for_new_run();
    const std::string text = script_text(script_name);
    std::ostringstream out;
    {
        runner::Runner r(options, &out);
        scenes::register_all(r.engine());
        r.add_end_state("play", app::play_state);
        // The game's pictures are drawn only by the program (tools/win-pictures);
        // here a screenshot line is only written down, as in a run without pictures.
        r.add_command("screenshot", [&r](const runner::Command& c, std::string& error) {
            if (c.args.size() != 1) {
                error = "usage: screenshot FILE";
                return false;
            }
            r.trace().event("screenshot", {{"file", c.args[0]}, {"written", false}});
            return true;
        });
        r.engine().load_scene(0);
        EXPECT_EQ(r.run(runner::parse_script(text)), 0) << script_name;
        for (const auto& e : r.errors()) ADD_FAILURE() << script_name << ": " << e;
    }
    Play p;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) p.lines.push_back(json::parse(line));
    EXPECT_EQ(p.count({{"ev", "log"}, {"level", "error"}}), 0) << script_name;
    GameManager::forget_for_new_run();
    return p;
}

}  // namespace

TEST(Plays, FirstLaunch) {
    const Play p = play("first_launch.txt");
    const auto consent = p.find({{"ev", "store"}, {"key", "ConsentSet"}, {"value", 1}});
    const auto decline = p.find({{"ev", "tap"}, {"name", "Decline"}, {"result", "clicked"}});
    ASSERT_GE(consent, 0);
    EXPECT_LT(consent, decline);   // the mark is written before the player answers
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "Policy"}}))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "Policy"}}, decline))["active"]);
    const auto levels = p.find({{"ev", "scene"}, {"name", "1_Levels"}});
    EXPECT_EQ(p.find({{"ev", "ad"}, {"request", "initialize"}}), -1);   // declined: no adverts set up

    EXPECT_GT(p.find({{"ev", "store"}, {"key", "Level"}, {"value", 1}}, levels), levels);
    EXPECT_EQ(p.at(p.find({{"ev", "dump"}, {"name", "Story"}}))["sprite"], "S1");
    // Mission 2 is locked: Play there stores nothing and shows no loading screen.
    const auto locked_play = p.find({{"ev", "tap"}, {"name", "Play"}}, p.find({{"ev", "tap"}, {"name", "Mission2"}}));
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "LoadingAd"}}, locked_play))["active"]);
    const auto stored = p.find({{"ev", "store"}, {"key", "levelConditions"}, {"value", 1}}, locked_play);
    ASSERT_GT(stored, locked_play);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "LoadingAd"}}, stored))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "Play"}}, stored))["interactable"]);

    const auto ad = p.find({{"ev", "ad"}, {"request", "show interstitial"}}, stored);
    const auto gameplay = p.find({{"ev", "scene"}, {"name", "2_GamePlay"}}, stored);
    EXPECT_NEAR(p.t(ad) - p.t(stored), 2.0, 1.0 / 60 + 1e-6);
    EXPECT_GE(p.t(gameplay) - p.t(stored), 4.0);
    EXPECT_LT(p.t(gameplay) - p.t(stored), 4.2);
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelsSelected"}}), 1);
}

TEST(Plays, WinningLevelThreeUnlocksFour) {
    const Play p = play("win_level3.txt");
    const auto won = p.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", "3"}});
    ASSERT_GE(won, 0);
    EXPECT_EQ(p.count({{"ev", "store"}, {"key", "Level"}, {"value", 4}}), 1);
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelCompleted"}}), 2);   // the second call reports again
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "convas"}}))["active"]);
    // 0.5 s of real time later (30 frames), while game time stands still from 0.1 s on.
    const auto ad = p.find({{"ev", "ad"}, {"request", "show interstitial"}}, won);
    EXPECT_EQ(p.frame(ad) - p.frame(won), 30);
    EXPECT_NEAR(p.t(ad) - p.t(won), 0.1, 1.0 / 60 + 1e-6);
    EXPECT_DOUBLE_EQ(p.t(static_cast<std::ptrdiff_t>(p.lines.size()) - 1), p.t(ad));
    EXPECT_EQ(p.end()["keys"]["Level"], 4);
    EXPECT_TRUE(p.end()["play"]["win"]);
}

TEST(Plays, AFailureShowsItsPopupAndUnlocksNothing) {
    const Play p = play("fail_level5.txt");
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelFailed"}, {"value", "5 Timeover"}}), 1);
    EXPECT_EQ(p.count({{"ev", "vibrate"}}), 1);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "FailPopup"}}))["active"]);
    // A win after the failure shows nothing and reports nothing.
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelCompleted"}}), 0);
    EXPECT_EQ(p.find({{"ev", "store"}, {"key", "Level"}}, p.find({{"ev", "scene"}})), -1);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}))["active"]);
    EXPECT_EQ(p.end()["keys"]["Level"], 5);
}

TEST(Plays, WinningTheLastLevel) {
    const Play p = play("win_level10.txt");
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "Story2"}}))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "convas"}}))["active"]);
    const auto started = p.find({{"ev", "tap"}, {"name", "Start"}, {"result", "clicked"}});
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "BatSwing"}}, started))["active"]);
    const auto mark = p.find({{"ev", "store"}, {"key", "SetTick"}, {"value", 1}});
    ASSERT_GE(mark, 0);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "FinalWinPopup"}}, mark))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}, mark))["active"]);
    // Next level leads to the mission screen, where every mission is ticked.
    EXPECT_GE(p.find({{"ev", "ad"}, {"request", "show banner"}}, mark), 0);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "Tick"}}, mark))["active"]);
    EXPECT_EQ(p.end()["keys"]["SetTick"], 1);
    EXPECT_EQ(p.end()["keys"]["Level"], 10);
}

TEST(Plays, PauseStopsTimeAndResumeBringsThePlayBack) {
    const Play p = play("pause_resume.txt");
    const auto paused = p.find({{"ev", "analytics"}, {"key", "PauseClicked"}});
    const auto popup = p.find({{"ev", "dump"}, {"name", "PausePopup"}}, paused);
    EXPECT_TRUE(p.at(popup)["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "convas"}}, paused))["active"]);
    EXPECT_EQ(p.frame(popup) - p.frame(paused), 60);
    EXPECT_DOUBLE_EQ(p.t(popup), p.t(paused));   // a second of real time, no game time
    const auto resumed = p.find({{"ev", "analytics"}, {"key", "ResumedFromPause"}});
    EXPECT_GT(resumed, popup);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "PausePopup"}}, resumed))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "convas"}}, resumed))["active"]);
    EXPECT_NEAR(p.t(static_cast<std::ptrdiff_t>(p.lines.size()) - 1) - p.t(resumed), 1.0, 0.02);
}

TEST(Plays, MenuFromThePausePopup) {
    const Play p = play("pause_menu.txt");
    const auto menu = p.find({{"ev", "tap"}, {"name", "Menu"}, {"result", "clicked"}});
    ASSERT_GE(menu, 0);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "PausePopup"}}, menu))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "LoadingAd"}}, menu))["active"]);
    const auto banner = p.find({{"ev", "ad"}, {"request", "show banner"}}, menu);
    const auto interstitial = p.find({{"ev", "ad"}, {"request", "show interstitial"}}, menu);
    const auto main_menu = p.find({{"ev", "scene"}, {"name", "0_MainMenu"}}, menu);
    EXPECT_NEAR(p.t(banner) - p.t(menu), 2.0, 1.0 / 60 + 1e-6);
    EXPECT_EQ(interstitial, banner + 1);
    EXPECT_NEAR(p.t(main_menu) - p.t(menu), 4.0, 1.0 / 60 + 1e-6);
    EXPECT_LT(p.find({{"ev", "analytics"}, {"key", "MovedToMainMenuFromGameplay"}}), main_menu);
}

namespace {

// The ground distance between a dump's position and another.
double ground_distance(const json& a, const json& b) {
    const double dx = a[0].get<double>() - b[0].get<double>(), dz = a[2].get<double>() - b[2].get<double>();
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

TEST(Plays, LevelTwoFetchesTheHomeworkAndHandsItIn) {
    const Play p = play("win_level2.txt");
    EXPECT_EQ(p.count({{"ev", "send"}}), 0);
    const auto start = p.find({{"ev", "tap"}, {"name", "Start"}, {"result", "clicked"}});
    ASSERT_GE(start, 0);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "GoArrow"}}))["active"]);   // not before the story ends
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "GoArrow"}}, start))["active"]);
    EXPECT_EQ(p.at(p.find({{"ev", "dump"}, {"name", "story_text"}}, start))["text"],
              "Save a Kid from Getting Hit By a Car.");

    // She reached the homework where the scene put it, and it went with her.
    const json homework_at = p.at(p.find({{"ev", "dump"}, {"name", "Homework"}}))["position"];
    const auto picked = p.find({{"ev", "walkto"}, {"name", "Homework"}});
    EXPECT_EQ(p.at(picked)["result"], "gone");
    const auto after = p.find({{"ev", "dump"}, {"name", "Player"}}, picked);
    EXPECT_LT(ground_distance(p.at(after)["position"], homework_at), 1.6);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "Homework"}}, picked))["exists"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "GoArrow"}}, picked))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "BackArrow"}}, picked))["active"]);

    const auto desk = p.find({{"ev", "walkto"}, {"name", "DeliveryPoint"}});
    EXPECT_EQ(p.at(desk)["result"], "arrived");
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "Story1"}}, desk))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "HomeworkDelivered"}}, desk))["active"]);
    const auto won = p.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", "2"}});
    EXPECT_GT(won, desk);
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelCompleted"}}), 1);
    EXPECT_TRUE(p.end()["play"]["isHomewrokCollect"]);
    EXPECT_EQ(p.end()["keys"]["Level"], 3);
}

TEST(Plays, LevelThreeIsWonInTheAlphabetLesson) {
    const Play p = play("win_level3_class.txt");
    EXPECT_EQ(p.count({{"ev", "send"}}), 0);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "AlphabetGame"}}))["active"]);
    const auto door = p.find({{"ev", "walkto"}, {"name", "ClassDoor"}});
    EXPECT_EQ(p.at(door)["result"], "stopped");   // held at the door for the lesson
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "AlphabetGame"}}, door))["active"]);
    const auto first_score = p.find({{"ev", "dump"}, {"name", "Score"}}, door);
    EXPECT_EQ(p.at(first_score)["text"], "0 %");
    // Six seconds of mashing every button: letters score once each, at most
    // one a 1.3 s, however many presses they get.
    const std::string mid = p.at(p.find({{"ev", "dump"}, {"name", "Score"}}, first_score + 1))["text"];
    EXPECT_LE(std::stoi(mid), 4 * 5) << mid;
    EXPECT_GE(std::stoi(mid), 4 * 2) << mid;

    const auto won = p.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", "3"}});
    ASSERT_GE(won, 0);
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelCompleted"}}), 1);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "AlphabetGame"}}, won))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}, won))["active"]);
    // Twenty letters caught at 1.3 s apart and the 4 s wait: well over half a minute of lesson.
    EXPECT_GT(p.t(won) - p.t(door), 26.0 + 4.0);
    EXPECT_GE(p.end()["play"]["englishClassScore"].get<int>(), 80);
    EXPECT_EQ(p.end()["keys"]["Level"], 4);
}

TEST(Plays, LevelNineIsWonWithTwelvePairs) {
    const Play p = play("win_level9.txt");
    EXPECT_EQ(p.count({{"ev", "send"}}), 0);
    const auto door = p.find({{"ev", "walkto"}, {"name", "ClassDoor"}});
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "PicturePuzzle"}}, door))["active"]);
    const auto first_clock = p.find({{"ev", "dump"}, {"name", "timer"}}, door);
    EXPECT_EQ(p.at(first_clock)["text"], "03:00");
    EXPECT_EQ(p.at(p.find({{"ev", "tap"}, {"name", "Tile1a"}}, door))["result"], "blocked");   // pictures showing
    const auto open = p.find({{"ev", "dump"}, {"name", "Tile1a"}}, door);
    EXPECT_EQ(p.at(open)["sprite"], "Unknown");
    const std::string running = p.at(p.find({{"ev", "dump"}, {"name", "timer"}}, first_clock + 1))["text"];
    EXPECT_EQ(running.substr(0, 4), "02:5") << running;   // counting down once the pictures turned
    // Tile 1a twice, then 2a: a wrong pair, both face up, then both face down again.
    const auto turned = p.find({{"ev", "dump"}, {"name", "Tile2a"}}, open);
    EXPECT_EQ(p.at(turned - 1)["sprite"], "P1");
    EXPECT_EQ(p.at(turned)["sprite"], "P2");
    const auto back = p.find({{"ev", "dump"}, {"name", "Tile2a"}}, turned + 1);
    EXPECT_EQ(p.at(back - 1)["sprite"], "Unknown");
    EXPECT_EQ(p.at(back)["sprite"], "Unknown");

    const auto won = p.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", "9"}});
    ASSERT_GE(won, 0);
    EXPECT_EQ(p.at(won - 1)["name"], "Tile12b");   // the twelfth pair wins
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelFailed"}}), 0);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}, won))["active"]);
    EXPECT_EQ(p.end()["keys"]["Level"], 10);
}

TEST(Plays, LevelNineIsLostWhenTheClockRunsOut) {
    const Play p = play("fail_level9.txt");
    EXPECT_EQ(p.count({{"ev", "send"}}), 0);
    const auto lost = p.find({{"ev", "analytics"}, {"key", "LevelFailed"}});
    ASSERT_GE(lost, 0);
    EXPECT_EQ(p.at(lost)["value"], "9 Timeover");
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelFailed"}}), 1);
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", "LevelCompleted"}}), 0);
    const std::string close = p.at(p.find({{"ev", "dump"}, {"name", "timer"}}))["text"];
    EXPECT_TRUE(close == "00:02" || close == "00:03") << close;
    EXPECT_LT(p.find({{"ev", "dump"}, {"name", "timer"}}), lost);
    EXPECT_EQ(p.at(p.find({{"ev", "dump"}, {"name", "timer"}}, lost))["text"], "00:00");
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "FailPopup"}}, lost))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "WinPopup"}}, lost))["active"]);
    // Three minutes from the moment the pictures turned face down.
    const auto door = p.find({{"ev", "walkto"}, {"name", "ClassDoor"}});
    EXPECT_GT(p.t(lost) - p.t(door), 179.0);
    EXPECT_LT(p.t(lost) - p.t(door), 182.0);
    EXPECT_EQ(p.end()["keys"]["Level"], 9);
}

// --- Every level, won and lost by a bot through the stick, the view and the
// on-screen controls only. The runs are bot runs: a script that reaches into
// the game (send, or stored keys once play has begun) is refused unplayed.

namespace {

struct Outcome {
    const char* script;
    int level;
    const char* popup;   // the popup that must be showing at the end
    bool won;
    const char* why = nullptr;   // a loss: what the failure popup says went wrong
};
// Test names and failures name the script, not the struct's bytes.
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.script; }

const Outcome kOutcomes[] = {
    {"level1_win.txt", 1, "WinPopup", true},        {"win_level2.txt", 2, "WinPopup", true},
    {"level3_win.txt", 3, "WinPopup", true},        {"level4_win.txt", 4, "WinPopup", true},
    {"level4_lose.txt", 4, "FailPopup", false, "Tom was hurt too badly to go on."},     {"level5_win.txt", 5, "WinPopup", true},
    {"level5_lose.txt", 5, "FailPopup", false, "Lily ran out of health."},     {"level6_win.txt", 6, "WinPopup", true},
    {"level6_lose.txt", 6, "FailPopup", false, "Marlowe reached the end of her path first."},
    {"level7_win.txt", 7, "WinPopup", true},        {"level7_lose.txt", 7, "FailPopup", false, "Four passers-by were hit by the ball."},
    {"level8_win.txt", 8, "WinPopup", true},        {"level8_lose.txt", 8, "FailPopup", false, "Lily ran out of health."},
    {"level9_win.txt", 9, "WinPopup", true},        {"level9_lose.txt", 9, "FailPopup", false, "The clock ran out before every pair was found."},
    {"level10_win.txt", 10, "FinalWinPopup", true}, {"level10_lose.txt", 10, "FailPopup", false, "Tom was hurt too badly to go on."},
};

const json* last_dump(const Play& p, const std::string& name) {
    const json* found = nullptr;
    for (const json& line : p.lines)
        if (line["ev"] == "dump" && line["name"] == name) found = &line;
    return found;
}

runner::Options bot_run(std::uint64_t seed = 1, double noise = 0) {
    runner::Options o;
    o.bot_run = true;
    o.seed = seed;
    o.noise = noise;
    return o;
}

// Game seconds from the gameplay scene's opening to the level's win report; -1 without a win.
double time_to_win(const Play& p) {
    const auto opened = p.find({{"ev", "scene"}, {"name", "2_GamePlay"}});
    const auto won = p.find({{"ev", "analytics"}, {"key", "LevelCompleted"}});
    return opened < 0 || won < 0 ? -1 : p.t(won) - p.t(opened);
}

// Controls the bots wanted to press but no finger could reach.
void expect_no_refused_presses(const Play& p, const char* script) {
    for (const json& line : p.lines)
        if (line["ev"] == "bot") {
            EXPECT_FALSE(line.contains("refused")) << script << " " << line.dump();
        }
}

std::string case_name(const char* script) {
    std::string name = script;
    return name.substr(0, name.find('.'));
}

}  // namespace

// One case a script, so the plays run side by side and each stays well
// inside the time a test is given, sanitizers and all.
class BotPlay : public ::testing::TestWithParam<Outcome> {};

TEST_P(BotPlay, WinsOrLosesTheLevelThroughInputOnly) {
    const Outcome& o = GetParam();
    const Play p = play(o.script, bot_run());
    EXPECT_EQ(p.count({{"ev", "send"}}), 0) << o.script;   // no shortcuts
    const json* popup = last_dump(p, o.popup);
    ASSERT_NE(popup, nullptr) << o.script;
    EXPECT_TRUE((*popup)["active"]) << o.script;
    EXPECT_EQ(p.end()["play"]["win"], o.won) << o.script;
    EXPECT_EQ(p.end()["play"]["gameover"], !o.won) << o.script;
    if (o.why) {
        const json* why = last_dump(p, "Why");
        ASSERT_NE(why, nullptr) << o.script;
        EXPECT_EQ((*why)["text"], o.why) << o.script;
    }
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", o.won ? "LevelCompleted" : "LevelFailed"}}), 1) << o.script;
    EXPECT_EQ(p.count({{"ev", "analytics"}, {"key", o.won ? "LevelFailed" : "LevelCompleted"}}), 0) << o.script;
    EXPECT_EQ(p.end()["keys"]["Level"], o.won && o.level < 10 ? o.level + 1 : o.level) << o.script;
    expect_no_refused_presses(p, o.script);
    if (o.won) {
        const double seconds = time_to_win(p);
        EXPECT_GT(seconds, 0) << o.script;
        std::printf("level %d won by its bot in %.1f game seconds (%s)\n", o.level, seconds, o.script);
        ::testing::Test::RecordProperty("game_seconds_to_win", std::to_string(seconds));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BotPlay, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& level) { return case_name(level.param.script); });

// Each level's winning bot again with unsteady hands: the stick and the view
// off where it meant them, taps late or missed, drawn from the seed. Whatever
// the outcome, the play must end cleanly: no error in the log, no sanitizer
// report, no hang. The fights, walks and class games are still won; in the
// slingshot street a ball that misses can still roll into a fourth passer-by
// (about one seed in five), so there either end counts.
// BOT_SOAK_SEEDS=N plays seeds 1 to N instead of the two below (tools/soak-bots).
namespace {

struct Noisy {
    Outcome level;
    std::uint64_t seed;
};
void PrintTo(const Noisy& n, std::ostream* os) { *os << n.level.script << " seed " << n.seed; }

constexpr double kNoise = 0.5;

std::vector<Noisy> noisy_cases() {
    std::vector<std::uint64_t> seeds{2, 3};
    if (const char* n = std::getenv("BOT_SOAK_SEEDS")) {
        seeds.clear();
        for (std::uint64_t k = 1, count = std::strtoull(n, nullptr, 10); k <= count; ++k) seeds.push_back(k);
    }
    std::vector<Noisy> out;
    for (const Outcome& o : kOutcomes)
        if (o.won)
            for (std::uint64_t seed : seeds) out.push_back({o, seed});
    return out;
}

}  // namespace

class NoisyBot : public ::testing::TestWithParam<Noisy> {};

TEST_P(NoisyBot, EndsCleanly) {
    const Noisy& n = GetParam();
    const Play p = play(n.level.script, bot_run(n.seed, kNoise));   // no error logged, script played to its end
    ASSERT_FALSE(p.lines.empty());
    EXPECT_EQ(p.end()["ev"], "end") << n.level.script;
    const bool won = p.end()["play"]["win"], lost = p.end()["play"]["gameover"];
    if (n.level.level != 7) {
        EXPECT_TRUE(won) << n.level.script << " seed " << n.seed;
    }
    std::printf("noisy %s seed %llu: %s in %.1f game seconds\n", n.level.script,
                static_cast<unsigned long long>(n.seed), won ? "won" : lost ? "lost" : "neither",
                won ? time_to_win(p) : p.t(static_cast<std::ptrdiff_t>(p.lines.size()) - 1));
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoisyBot, ::testing::ValuesIn(noisy_cases()),
                         [](const ::testing::TestParamInfo<Noisy>& n) {
                             return case_name(n.param.level.script) + "_seed" + std::to_string(n.param.seed);
                         });

// An unsteady hand is the seed's: the same seed plays the same, another seed
// plays otherwise (the noise has its own draws, so the game's stay the same).
TEST(NoisyBots, ReplayForTheirSeed) {
    const Play a = play("level9_win.txt", bot_run(3, kNoise));
    const Play b = play("level9_win.txt", bot_run(3, kNoise));
    const Play c = play("level9_win.txt", bot_run(4, kNoise));
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_NE(a.lines, c.lines);
    EXPECT_TRUE(a.end()["play"]["win"]);
}

// A bot run takes what a player has and nothing more, and says so before
// anything runs.
TEST(BotRun, RefusesWhatNoPlayerCanDoBeforeAnythingRuns) {
    struct Case {
        const char* script;
        const char* refused;   // what the error names
    };
    const Case cases[] = {
        {"set Level 5\nload 2_GamePlay\nwait 1\nsend GamePlay LevelWin\nwait 1\n", "line 4: a bot run takes no 'send'"},
        {"send GamePlay LevelWin\n", "line 1: a bot run takes no 'send'"},
        {"load 2_GamePlay\nwait 1\nset Level 10\n", "line 3: a bot run takes 'set' only before"},
        {"wait 1\nload 2_GamePlay\n", "line 2: a bot run takes 'load' only before"},
        {"fight 10 AttackButton\nseed 4\n", "line 2: a bot run takes 'seed' only before"},
    };
    for (const Case& c : cases) {
        GameManager::forget_for_new_run();
        std::ostringstream out;
        runner::Runner r(bot_run(), &out);
        scenes::register_all(r.engine());
        EXPECT_EQ(r.run(runner::parse_script(c.script)), 2) << c.script;
        ASSERT_EQ(r.errors().size(), 1u) << c.script;
        EXPECT_EQ(r.errors().front().rfind(c.refused, 0), 0u) << r.errors().front();
        EXPECT_EQ(r.engine().time().frame, 0u) << c.script;   // not one frame played
        EXPECT_EQ(out.str().find("\"ev\":\"send\""), std::string::npos) << c.script;
    }
    // Setting up the phone before play begins, then only a player's inputs: taken.
    GameManager::forget_for_new_run();
    runner::Runner r(bot_run(), nullptr);
    scenes::register_all(r.engine());
    EXPECT_EQ(r.run(runner::parse_script("set ConsentSet 1\nset Level 5\nload 2_GamePlay\nwait 0.2\ntap Next\n"
                                         "stick 0 1 0.2\nlook 10 0\nkey W 2\nwait 0.2\ndump Player\n")),
              0);
    EXPECT_TRUE(r.errors().empty());
    GameManager::forget_for_new_run();
}

// The class games are played from what the board shows: every letter that
// passes the frame caught with the button of the same letter, and the pairs
// found from the pictures shown before the cards turned, without a wrong pair.
TEST(ClassPlays, TheBotsPlayFromWhatTheBoardShows) {
    const Play three = play("level3_win.txt", bot_run());
    int taps = 0;
    std::string ended;
    for (const json& line : three.lines)
        if (line["ev"] == "bot" && line["bot"] == "letters") taps += line["taps"].get<int>(), ended = line["ended"];
    EXPECT_EQ(ended, "gone");   // the lesson closed with the win
    EXPECT_GE(taps, 20);
    EXPECT_GE(three.end()["play"]["englishClassScore"].get<int>(), 80);
    // Every tap caught its letter: the score is four a tap.
    EXPECT_EQ(three.end()["play"]["englishClassScore"].get<int>(), 4 * taps);

    const Play nine = play("level9_win.txt", bot_run());
    const json& pairs = nine.at(nine.find({{"ev", "bot"}, {"bot", "pairs"}}));
    EXPECT_EQ(pairs["taps"], 24) << pairs.dump();   // twelve pairs, not one card turned twice
    EXPECT_LT(time_to_win(nine), 30.0);
}

TEST(OutdoorPlays, TheTrainingCourseTeachesOneStepAtATime) {
    const Play p = play("level1_win.txt");
    const auto first = p.find({{"ev", "dump"}, {"name", "Objective"}});
    EXPECT_EQ(p.at(first)["text"], "Push the stick to walk into the glowing ring ahead");
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "HandMove"}}))["active"]);
    EXPECT_FALSE(p.at(p.find({{"ev", "dump"}, {"name", "TrainingPoint2"}}))["active"]);
    const auto ring1 = p.find({{"ev", "walkto"}, {"name", "TrainingPoint1"}, {"result", "arrived"}});
    ASSERT_GT(ring1, first);
    // After the first ring: the next line, the next ring and three new controls.
    EXPECT_EQ(p.at(p.find({{"ev", "dump"}, {"name", "Objective"}}, ring1))["text"],
              "Try Jump, Crouch and Punch, then walk to the next ring");
    for (const char* shown : {"JumpButton", "CrouchButton", "AttackButton", "TrainingPoint2"})
        EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", shown}}, ring1))["active"]) << shown;
    for (int k = 2; k <= 5; ++k)
        EXPECT_GE(p.find({{"ev", "walkto"}, {"name", "TrainingPoint" + std::to_string(k)}, {"result", "arrived"}}), 0) << k;
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "SprintButton"}}))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "RollButton"}}))["active"]);
    EXPECT_TRUE(p.at(p.find({{"ev", "dump"}, {"name", "HUD"}}))["active"]);
    EXPECT_EQ(p.end()["play"]["trainingCounter"], 5);
    EXPECT_EQ(p.end()["keys"]["Level"], 2);
}

TEST(OutdoorPlays, FightsOfferKickBlockAndTheBat) {
    const Play five = play("level5_win.txt");
    for (const char* control : {"AttackButton", "KickButton", "BlockButton"})
        EXPECT_TRUE(five.at(five.find({{"ev", "dump"}, {"name", control}}))["active"]) << control;
    const auto fight = five.find({{"ev", "bot"}, {"bot", "fight"}});
    EXPECT_EQ(five.at(fight)["ended"], "until");   // the closing dialogue opened
    EXPECT_EQ(five.at(fight)["engaged"], 5);

    const Play eight = play("level8_win.txt");
    for (const char* shown : {"BatSwing", "BlockButton", "BatLook"})
        EXPECT_TRUE(eight.at(eight.find({{"ev", "dump"}, {"name", shown}}))["active"]) << shown;
    EXPECT_EQ(eight.at(eight.find({{"ev", "bot"}, {"bot", "fight"}}))["engaged"], 12);   // three waves, twelve bullies
}

TEST(OutdoorPlays, TomIsWalkedHomeAndTheSlingshotCountsItsHits) {
    const Play four = play("level4_win.txt");
    EXPECT_TRUE(four.at(four.find({{"ev", "dump"}, {"name", "TomBar4"}}))["active"]);   // his health on the HUD
    const json* tom = last_dump(four, "Tom");
    ASSERT_NE(tom, nullptr);
    EXPECT_NEAR((*tom)["position"][0].get<double>(), -18, 2.5);   // at his front door
    EXPECT_NEAR((*tom)["position"][2].get<double>(), -64.5, 2.5);
    EXPECT_GT(four.at(four.find({{"ev", "bot"}, {"bot", "fight"}}))["guard_health"].get<double>(), 0);

    const Play seven = play("level7_win.txt");
    int throws = 0;
    for (const json& line : seven.lines) throws += line["ev"] == "bot" && line.contains("throw") ? 1 : 0;
    EXPECT_GE(throws, 10);   // at least one throw per bully hit
    EXPECT_EQ(seven.end()["keys"]["Level"], 8);
}
