// A new player's whole journey through the game, read back from its trace;
// and the world's fingerprints, which a replay of the same play must repeat.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/play_state.h"
#include "app/runner/runner.h"
#include "app/runner/state_hash.h"
#include "app/window/attract.h"
#include "flow/GameManager.h"
#include "scenes/register.h"

namespace {

using nlohmann::json;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<json> parse_lines(const std::string& trace) {
    std::vector<json> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
}

// Plays a script of this folder on the real scenes, as the game binary would.
std::vector<json> play(const std::string& script_name, std::uint64_t seed = 1) {
    GameManager::forget_for_new_run();
    std::ostringstream out;
    {
        runner::Options options;
        options.seed = seed;
        runner::Runner r(options, &out);
        scenes::register_all(r.engine());
        r.add_end_state("play", app::play_state);
        r.engine().load_scene(0);
        EXPECT_EQ(r.run(runner::parse_script(read_text(std::string(PLAY_DIR) + "/" + script_name))), 0);
    }
    GameManager::forget_for_new_run();
    return parse_lines(out.str());
}

std::vector<json> of_kind(const std::vector<json>& lines, const std::string& ev) {
    std::vector<json> out;
    for (const json& l : lines)
        if (l["ev"] == ev) out.push_back(l);
    return out;
}

// The first line at or after `from` whose fields include all of `want`; -1 when none.
}  // namespace

std::ptrdiff_t find(const std::vector<json>& lines, const json& want, std::ptrdiff_t from = 0) {
    for (auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(from, 0)); i < lines.size(); ++i) {
        bool all = true;
        for (const auto& [k, v] : want.items()) all = all && lines[i].contains(k) && lines[i][k] == v;
        if (all) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

namespace {

// A trace's lines, looked up by the positions `find` gives (a line that was
// not found fails the test where it is read, not with a crash).
struct Lines {
    const std::vector<json>& v;
    const json& operator[](std::ptrdiff_t i) const { return v.at(static_cast<std::size_t>(i)); }
    std::ptrdiff_t find(const json& want, std::ptrdiff_t from = 0) const { return ::find(v, want, from); }
    const json& back() const { return v.back(); }
};

std::vector<std::string> hashes_of(const std::vector<json>& lines) {
    std::vector<std::string> out;
    for (const json& h : of_kind(lines, "hash")) out.push_back(h["hash"]);
    return out;
}

// --- The journey ---------------------------------------------------------------

// Where each mission sits on the mission screen.
std::string panel_of(int mission) {
    return mission == 3 || mission == 8 || mission == 9 ? "SideMissionsPanel" : "MainMissionsPanel";
}

// The seed the journey is played at: today's bots win all ten missions in
// turn there (as at 6 to 9 and 12; docs/headless.md says how to replay it).
constexpr std::uint64_t kJourneySeed = 5;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Seven minutes of game time take a few seconds on the optimised build and
// well over the time a test is given under the sanitizers: there, CI plays
// it on the optimised build instead (.ci/run).
class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kSanitized) lines_ = new std::vector<json>(play("journey.txt", kJourneySeed));
    }
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "the journey is played on the optimised build (.ci/run)";
    }
    static void TearDownTestSuite() {
        delete lines_;
        lines_ = nullptr;
    }
    static const std::vector<json>& lines() { return *lines_; }
    static std::vector<json>* lines_;
};
std::vector<json>* Journey::lines_ = nullptr;

TEST_F(Journey, IsPlayedWithAPlayersInputsOnly) {
    // Nothing that a player's fingers could not do: no keys written, no game
    // events sent, no scenes loaded by hand.
    const runner::ParsedScript script = runner::parse_script(read_text(std::string(PLAY_DIR) + "/journey.txt"));
    ASSERT_TRUE(script.errors.empty());
    const std::set<std::string> inputs{"tap", "stick", "look", "walkto", "fight", "sling", "wait", "dump", "note", "quit"};
    for (const runner::Command& c : script.commands) EXPECT_TRUE(inputs.count(c.name)) << "line " << c.line << ": " << c.name;
    EXPECT_TRUE(of_kind(lines(), "send").empty());
    for (const json& l : of_kind(lines(), "log")) EXPECT_NE(l["level"], "error") << l.dump();
    // The bots pressed only what was on screen, and every walk got where it
    // went (at the classroom door the lesson takes her and holds her there).
    for (const json& b : of_kind(lines(), "bot")) EXPECT_FALSE(b.contains("not_on_screen")) << b.dump();
    for (const json& w : of_kind(lines(), "walkto"))
        EXPECT_TRUE(w["result"] == "arrived" || w["result"] == "gone" || (w["name"] == "ClassDoor" && w["result"] == "stopped"))
            << w.dump();
    for (const json& t : of_kind(lines(), "tap")) EXPECT_NE(t["result"], "blocked") << t.dump();
}

TEST_F(Journey, ReportsEveryStepToAnalyticsInOrder) {
    std::vector<std::string> want{"MainMenu/PlayButtonClicked/None"};
    for (int n = 1; n <= 10; ++n) {
        want.push_back("LevelsSelection/LevelsSelected/None");
        want.push_back("GamePlay/GamePlayStartWithLevel/" + std::to_string(n));
        want.push_back("GamePlay/LevelCompleted/" + std::to_string(n));
    }
    want.push_back("MainMenu/QuitedGame/None");   // the journey ends on the menu
    std::vector<std::string> got;
    for (const json& a : of_kind(lines(), "analytics"))
        got.push_back(a["event"].get<std::string>() + "/" + a["key"].get<std::string>() + "/" + a["value"].get<std::string>());
    EXPECT_EQ(got, want);
}

TEST_F(Journey, AsksForEveryAdvertInOrderAndOnTime) {
    // Consent accepted: advertising starts at once and every request may be personalised.
    std::vector<std::string> want{"initialize"};
    for (int n = 1; n <= 10; ++n)
        for (const char* r : {"show interstitial", "hide banner", "show interstitial", "show banner"}) want.push_back(r);
    want.push_back("initialize");   // back on the menu, consent already given
    std::vector<std::string> got;
    for (const json& a : of_kind(lines(), "ad")) {
        got.push_back(a["request"]);
        EXPECT_EQ(a["personalised"], true) << a.dump();
    }
    EXPECT_EQ(got, want);

    const Lines all{lines()};
    for (int n = 1; n <= 10; ++n) {
        const auto stored = all.find({{"ev", "store"}, {"key", "levelConditions"}, {"value", n}}, all.find({{"ev", "note"}, {"text", n == 1 ? "the mission screen, first visit" : "the mission screen after winning mission " + std::to_string(n - 1)}}));
        ASSERT_GE(stored, 0) << n;
        const auto interstitial = all.find({{"ev", "ad"}, {"request", "show interstitial"}}, stored);
        EXPECT_NEAR(all[interstitial]["t"].get<double>() - all[stored]["t"].get<double>(), 2.0, 1.0 / 60 + 1e-6) << n;
        const auto scene = all.find({{"ev", "scene"}, {"name", "2_GamePlay"}}, stored);
        EXPECT_GE(all[scene]["t"].get<double>() - all[stored]["t"].get<double>(), 4.0) << n;
        const auto won = all.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", std::to_string(n)}}, scene);
        const auto after_win = all.find({{"ev", "ad"}, {"request", "show interstitial"}}, won);
        EXPECT_EQ(all[after_win]["frame"].get<int>() - all[won]["frame"].get<int>(), 30) << n;   // half a second of real time
    }
}

TEST_F(Journey, UnlocksOneMissionAfterEachWinAndTheLastOneMarksTheTicks) {
    const Lines all{lines()};
    // Before the first mission: only mission 1 can be played, and nothing is ticked.
    const auto first = all.find({{"ev", "note"}, {"text", "the mission screen, first visit"}});
    EXPECT_EQ(all[all.find({{"ev", "dump"}, {"name", "Story"}}, first)]["sprite"], "S1");
    EXPECT_TRUE(all[all.find({{"ev", "dump"}, {"name", "LevelsCanvas/MainMissionsPanel/Mission2/Lock"}}, first)]["active"]);
    EXPECT_FALSE(all[all.find({{"ev", "dump"}, {"name", "Tick"}}, first)]["active"]);
    EXPECT_FALSE(all[all.find({{"ev", "dump"}, {"name", "LoadingAd"}}, first)]["active"]) << "Play on a locked mission is refused";
    EXPECT_EQ(all.find({{"ev", "store"}, {"key", "levelConditions"}, {"value", 2}}, first),
              all.find({{"ev", "store"}, {"key", "levelConditions"}, {"value", 2}}, all.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", "1"}})));

    for (int n = 1; n <= 10; ++n) {
        const std::string label = std::to_string(n);
        const auto start = all.find({{"ev", "analytics"}, {"key", "GamePlayStartWithLevel"}, {"value", label}});
        const auto won = all.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", label}}, start);
        ASSERT_GT(won, start) << n;
        // What the win wrote: the next mission unlocked, or the last one's mark.
        std::vector<std::string> stores;
        const auto next_visit = all.find({{"ev", "scene"}, {"name", "1_Levels"}}, won);
        for (auto i = start; i < next_visit; ++i)
            if (all[i]["ev"] == "store")
                stores.push_back(all[i]["key"].get<std::string>() + "=" + std::to_string(all[i]["value"].get<int>()));
        EXPECT_EQ(stores, std::vector<std::string>{n < 10 ? "Level=" + std::to_string(n + 1) : "SetTick=1"}) << n;
        EXPECT_TRUE(all[all.find({{"ev", "dump"}, {"name", n < 10 ? "WinPopup" : "FinalWinPopup"}}, won)]["active"]) << n;
        if (n == 10) break;
        // Back on the mission screen: the mission just won shows its tick, the
        // next one has lost its padlock and shows none.
        const auto visit = all.find({{"ev", "note"}, {"text", "the mission screen after winning mission " + label}}, won);
        ASSERT_GT(visit, won) << n;
        const auto done_tick = all.find({{"ev", "dump"}, {"name", "Tick"}}, visit);
        EXPECT_TRUE(all[done_tick]["active"]) << n;
        std::string lock_path = "LevelsCanvas/";
        lock_path.append(panel_of(n + 1)).append("/Mission").append(std::to_string(n + 1)).append("/Lock");
        const auto lock = all.find({{"ev", "dump"}, {"name", lock_path}}, visit);
        ASSERT_GT(lock, visit) << n;
        EXPECT_FALSE(all[lock].value("active", false)) << n;
        EXPECT_FALSE(all[all.find({{"ev", "dump"}, {"name", "Tick"}}, lock)]["active"]) << n;
        std::string story = "S";
        story += std::to_string(n + 1);
        EXPECT_EQ(all[all.find({{"ev", "dump"}, {"name", "Story"}}, lock)]["sprite"], story) << n;
    }

    // After the last mission every mission counts as done, the last one too.
    const auto finale = all.find({{"ev", "note"}, {"text", "every mission is done: each one shows its tick"}});
    ASSERT_GE(finale, 0);
    const auto tick10 = all.find({{"ev", "dump"}, {"name", "Tick"}}, finale);
    EXPECT_TRUE(all[tick10]["active"]);
    EXPECT_TRUE(all[all.find({{"ev", "dump"}, {"name", "Tick"}}, tick10 + 1)]["active"]);
    // The menu again: the consent panel is not shown a second time.
    EXPECT_FALSE(all[all.find({{"ev", "dump"}, {"name", "Policy"}}, finale)]["active"]);

    const json& end = all.back();
    EXPECT_EQ(end["keys"]["Level"], 10);
    EXPECT_EQ(end["keys"]["SetTick"], 1);
    EXPECT_EQ(end["keys"]["levelConditions"], 10);
    EXPECT_EQ(end["keys"]["ConsentSet"], 1);
    EXPECT_TRUE(end["play"]["win"]);
    EXPECT_FALSE(end["play"]["gameover"]);
}

TEST_F(Journey, TakesThisLongInGameTime) {
    const Lines all{lines()};
    double played = 0;
    for (int n = 1; n <= 10; ++n) {
        const std::string label = std::to_string(n);
        const auto start = all.find({{"ev", "analytics"}, {"key", "GamePlayStartWithLevel"}, {"value", label}});
        const auto won = all.find({{"ev", "analytics"}, {"key", "LevelCompleted"}, {"value", label}}, start);
        ASSERT_GT(won, start) << n;
        const double seconds = all[won]["t"].get<double>() - all[start]["t"].get<double>();
        played += seconds;
        std::printf("journey: mission %2d won in %6.1f game seconds\n", n, seconds);
        RecordProperty("mission" + label + "_seconds", std::to_string(seconds));
    }
    std::printf("journey: %.1f game seconds in the missions, %.1f in all (%d frames)\n", played,
                all.back()["t"].get<double>(), all.back()["frame"].get<int>());
    EXPECT_GT(played, 0);
}

// --- The attract mode -----------------------------------------------------------

// What `./play` plays where there is no display: the screens of a first
// start, then the training course walked ring by ring and the bullies of
// mission 5 fought off by the fight bot, each mission to its win popup.
TEST(AttractMode, PlaysTheTrainingCourseAndAFightToTheirWins) {
    if (kSanitized) GTEST_SKIP() << "played on the optimised build (.ci/run)";
    GameManager::forget_for_new_run();
    std::ostringstream out;
    std::vector<std::string> pictures;
    {
        runner::Runner r(runner::Options{}, &out);
        scenes::register_all(r.engine());
        r.add_end_state("play", app::play_state);
        r.add_command("screenshot", [&pictures](const runner::Command& c, std::string&) {
            pictures.push_back(c.args.at(0));
            return true;
        });
        r.engine().load_scene(0);
        EXPECT_EQ(r.run(runner::parse_script(app::attract_script())), 0);
    }
    GameManager::forget_for_new_run();
    const std::vector<json> all = parse_lines(out.str());
    std::vector<std::string> wins;
    for (const json& a : of_kind(all, "analytics"))
        if (a["key"] == "LevelCompleted") wins.push_back(a["value"]);
    EXPECT_EQ(wins, (std::vector<std::string>{"1", "5"}));
    EXPECT_TRUE(of_kind(all, "send").empty());
    for (const json& l : of_kind(all, "log")) EXPECT_NE(l["level"], "error") << l.dump();
    for (const json& t : of_kind(all, "tap")) EXPECT_EQ(t["result"], "clicked") << t.dump();
    EXPECT_EQ(pictures.back(), "16-mission-5-won.png");
    EXPECT_EQ(std::set<std::string>(pictures.begin(), pictures.end()).size(), pictures.size()) << "one file a picture";
}

// --- The world's fingerprint ---------------------------------------------------

// A yard with a few things in it, to hold the fingerprint to what it must see.
struct Yard {
    runner::Runner r{runner::Options{}, nullptr};
    Yard() {
        r.engine().scenes().add("Yard", 0, [](engine::Engine& e) {
            e.create_object("Ball").transform().set_position({1, 0, 2});
            e.create_object("Crate").transform().set_position({0, 0, -3});
            e.create_object("Hidden").set_active(false);
        });
        r.engine().load_scene("Yard");
        r.advance(1);
    }
    engine::GameObject& get(const char* name) { return *r.engine().find_including_inactive(name); }
    std::uint64_t hash(const runner::Json& extra = runner::Json::object()) {
        return runner::hash_state(r.engine(), extra).value;
    }
};

TEST(StateHash, SeesWhatMovesAndNotWhatCannotDiffer) {
    struct Case {
        const char* what;
        std::function<void(Yard&)> change;
        bool differs;
    };
    const std::vector<Case> cases{
        {"a ball moved a millimetre", [](Yard& y) { y.get("Ball").transform().set_position({1.001f, 0, 2}); }, true},
        {"a crate turned a degree",
         [](Yard& y) { y.get("Crate").transform().set_rotation(engine::quat_from_euler({0, 1, 0})); }, true},
        {"a thing put away", [](Yard& y) { y.get("Ball").set_active(false); }, true},
        {"a counter raised", [](Yard&) {}, true},   // through `extra` below
        {"minus zero for zero", [](Yard& y) { y.get("Crate").transform().set_position({-0.0f, -0.0f, -3}); }, false},
        {"the same turn written negated",
         [](Yard& y) { y.get("Crate").transform().set_rotation(engine::Quat(-1, -0.0f, -0.0f, -0.0f)); }, false},
        {"a hidden thing moved", [](Yard& y) { y.get("Hidden").transform().set_position({5, 5, 5}); }, false},
        {"noise below a tenth of a millimetre",
         [](Yard& y) { y.get("Ball").transform().set_position({1.00001f, 0, 2}); }, false},
    };
    for (const Case& c : cases) {
        Yard y;
        const runner::Json counters{{"count_enemy", 0}};
        const std::uint64_t before = y.hash(counters);
        c.change(y);
        const runner::Json after_counters{{"count_enemy", std::string(c.what) == "a counter raised" ? 1 : 0}};
        EXPECT_EQ(y.hash(after_counters) != before, c.differs) << c.what;
    }
}

TEST(StateHash, IsWrittenEveryGameSecondAndNotWhileTheGameStandsStill) {
    std::ostringstream out;
    {
        runner::Runner r(runner::Options{}, &out);
        r.engine().scenes().add("Yard", 0, [](engine::Engine& e) { e.create_object("Ball"); });
        r.engine().load_scene("Yard");
        ASSERT_EQ(r.run(runner::parse_script("wait 3.5\n")), 0);
        r.engine().set_time_scale(0);
        r.advance(120);
    }
    const auto hashes = of_kind(parse_lines(out.str()), "hash");
    ASSERT_EQ(hashes.size(), 3u);
    for (std::size_t k = 0; k < hashes.size(); ++k) {
        EXPECT_EQ(hashes[k]["second"], k + 1);
        EXPECT_DOUBLE_EQ(hashes[k]["t"].get<double>(), static_cast<double>(k + 1));
    }
}

// --- Replays ---------------------------------------------------------------------

// The same brawl three times: twice in this process (nothing left over from
// the first may steer the second) and once in the game binary, a process of
// its own with its own addresses (no order may follow where things lie in
// memory), the binary alongside the first two so the wait is two plays'.
TEST(Replay, AFightGivesTheSameFingerprintsEveryTime) {
    const auto dir = std::filesystem::temp_directory_path() / ("schoolhero-replay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto trace = dir / "fight.jsonl";
    const std::string cmd = std::string(GAME_BINARY) + " --headless --script " PLAY_DIR "/journey_fight.txt --trace " +
                            trace.string() + " 2>/dev/null";
    std::FILE* child = ::popen(cmd.c_str(), "r");
    ASSERT_NE(child, nullptr);

    const std::vector<json> first = play("journey_fight.txt");
    const std::vector<json> second = play("journey_fight.txt");
    const int status = ::pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const std::vector<json> other = parse_lines(read_text(trace));
    std::filesystem::remove_all(dir);

    const auto hashes = hashes_of(first);
    ASSERT_GE(hashes.size(), 15u);
    // The fight really happened: bullies went down and the world kept changing.
    EXPECT_GE(first.back()["play"]["count_enemy"].get<int>(), 1);
    EXPECT_GT(std::set<std::string>(hashes.begin(), hashes.end()).size(), hashes.size() - 2);
    for (const auto* again : {&second, &other}) {
        const auto replay = hashes_of(*again);
        ASSERT_EQ(replay.size(), hashes.size());
        for (std::size_t k = 0; k < hashes.size(); ++k)
            ASSERT_EQ(replay[k], hashes[k]) << "the plays part at game second " << k + 1
                                            << (again == &other ? " (the game binary)" : " (in this process)");
    }
}

// The same brawl played by another build of this commit (CI hands in the
// optimised build's trace; this one is the sanitizer build, compiled without
// optimisation and with every access checked): the fingerprints must agree,
// or the game's course depends on how it was compiled.
TEST(Replay, AnotherBuildOfTheSameCommitGivesTheSameFingerprints) {
    const char* reference = std::getenv("SH_REPLAY_REFERENCE");
    if (!reference || !*reference) GTEST_SKIP() << "no other build's trace given (SH_REPLAY_REFERENCE)";
    const auto theirs = hashes_of(parse_lines(read_text(reference)));
    const auto ours = hashes_of(play("journey_fight.txt"));
    ASSERT_GE(ours.size(), 15u);
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t k = 0; k < ours.size(); ++k)
        ASSERT_EQ(theirs[k], ours[k]) << "the builds part at game second " << k + 1;
}

}  // namespace
