/*
 * Runs small scripts through the runner and checks the trace, one JSON object per line, that comes
 * out. Most tests build a Runner writing to a string, register scenes or commands, run the parsed
 * script, and then pick events out of the trace by their "ev" field. Exerciser and Walker are
 * components that give the scripts something to act on, while other tests load the game's own
 * scenes. One test starts the game binary twice and compares the trace files. A run returns 0 on
 * success and 2 for a faulty script or a command that refuses.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runner/runner.h"
#include "scenes/register.h"

using namespace engine;
using runner::parse_script;
using runner::Runner;

namespace {

// Does one of each thing the trace records when the "Fire" button is pressed,
// and reports to analytics when the app ends.
class Exerciser : public Component {
public:
    int shots = 0;
    void update() override {
        if (input().button_down("Fire")) {
            ++shots;
            // The random number ends up in the trace, which is what makes runs with different
            // seeds differ.
            services().analytics->report("GamePlay", "Shot", std::to_string(random().range(0, 1000)));
            services().settings->set_int("shots", shots);
            services().ads->show_interstitial();
            services().device->vibrate();
            services().device->open_url("https://example.org/?q=1");
            log().message("shot " + std::to_string(shots));
            request = services().http->get_text("http://127.0.0.1:9/list");
        }
        // The request is polled once per update and dropped after it is logged, so one reply gives
        // one log line.
        if (request && request->done) {
            log().message("list: " + std::to_string(request->status) + " " + request->body);
            request.reset();
        }
        // Moves one unit per second while the stick is pushed forward, so the final z equals the
        // seconds it was held.
        if (input().move().y > 0.5f) transform().translate({0, 0, time().delta});
    }
    // Sent while the app shuts down, so it reaches the trace only if the runner ends the app
    // properly.
    void on_application_quit() override { services().analytics->report("GamePlay", "QuitedGame", "None"); }
    // Empty while no reply is awaited.
    std::shared_ptr<HttpRequest> request;
};

// Both callbacks are kept by the runner and one holds a reference to it, so r must stay where it
// is for as long as it is used. Call this before run(), or "load Range" has no scene to find.
void add_test_scene(Runner& r) {
    r.engine().scenes().add("Range", 0, [](Engine& e) { e.create_object("Hero").add_component<Exerciser>(); });
    // Rounded to hundredths, so 1.0166 is written as 1.02. Without a hero the value is null, which
    // covers scripts that never load the scene.
    r.add_end_state("hero_z", [&r] {
        GameObject* hero = r.engine().find("Hero");
        return hero ? runner::Json(std::round(hero->transform().position().z * 100) / 100) : runner::Json();
    });
}

const char* kScript = R"(
set ConsentAnswer 1
reply http://127.0.0.1:9/list 200 "[{\"id\":1}]"
load Range
wait 0.5
press Fire
wait 0.5
stick 0 1 1.0
wait 1.5
press Fire
frames 3
)";

// Builds a new Runner for each call, so two calls share nothing but their arguments. A failing run
// is noted but the trace is still returned.
std::string run_to_string(const std::string& script, std::uint64_t seed) {
    std::ostringstream out;
    Runner r(runner::Options{seed}, &out);
    add_test_scene(r);
    EXPECT_EQ(r.run(parse_script(script)), 0);
    return out.str();
}

// A line that is not valid JSON throws, which fails the calling test.
std::vector<nlohmann::json> lines_of(const std::string& trace) {
    std::vector<nlohmann::json> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Keeps the order of the trace, which the tests rely on when they index the result.
std::vector<nlohmann::json> events(const std::vector<nlohmann::json>& all, const std::string& kind) {
    std::vector<nlohmann::json> out;
    for (const auto& j : all)
        if (j["ev"] == kind) out.push_back(j);
    return out;
}

TEST(Runner, TraceRecordsWhatTheGameDid) {
    const auto all = lines_of(run_to_string(kScript, 7));
    const auto scene = events(all, "scene");
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene[0]["name"], "Range");
    EXPECT_EQ(scene[0]["frame"], 1);

    const auto reports = events(all, "analytics");
    // Two shots and the report at the app's end.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0]["event"], "GamePlay");
    EXPECT_EQ(reports[0]["key"], "Shot");
    EXPECT_EQ(reports[2]["key"], "QuitedGame") << "the app's end is part of every run";

    const auto ads = events(all, "ad");
    ASSERT_EQ(ads.size(), 2u);
    EXPECT_EQ(ads[0]["request"], "show interstitial");
    EXPECT_EQ(ads[0]["personalised"], true) << "consent was given";
    EXPECT_EQ(events(all, "vibrate").size(), 2u);
    EXPECT_EQ(events(all, "url")[0]["accepted"], true);

    const auto stores = events(all, "store");
    // The script's own "set" is stored first, then shots as 1 and as 2.
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0]["key"], "ConsentAnswer");
    EXPECT_EQ(stores[2]["value"], 2);

    // the fake reply completes in a later frame than the request
    bool saw_reply = false;
    // The frame of the first vibration stands for the frame of the request, since Exerciser does
    // both in the same update.
    for (const auto& l : events(all, "log"))
        if (l["text"] == "list: 200 [{\"id\":1}]") saw_reply = l["frame"] > events(all, "vibrate")[0]["frame"];
    EXPECT_TRUE(saw_reply);

    const auto end = all.back();
    EXPECT_EQ(end["ev"], "end");
    EXPECT_EQ(end["keys"]["shots"], 2);
    EXPECT_EQ(end["keys"]["ConsentAnswer"], 1);
    EXPECT_NEAR(end["hero_z"].get<double>(), 1.0, 0.05) << "the stick was held for one second";
}

TEST(Runner, SameSeedSameBytesOtherSeedOtherDraws) {
    const std::string a = run_to_string(kScript, 7);
    const std::string b = run_to_string(kScript, 7);
    const std::string c = run_to_string(kScript, 8);
    // Compares the whole trace byte for byte, so a time of day or an address in it would break
    // this.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Runner, FaultyScriptsRunNothingAndSayWhere) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"jump 3", "line 1: unknown command 'jump'"},
        {"wait\n", "line 1: usage: wait SECONDS"},
        {"\n\nwait soon", "line 3: 'soon' is not a number"},
        {"set Level 99999999999", "not a 32-bit integer"},
        {"press Fire -1", "not a whole number"},
        {"note \"open", "line 1: unclosed quote"},
        {"wait 1e9", "0 to 86400"},
        {"network maybe", "network on|off"},
        // Numbers a command cannot hold, or that would never end.
        {"hold Punch 1e300", "'1e300' is out of range: 0 to 86400 seconds"},
        {"keyhold W -1", "out of range: 0 to 86400 seconds"},
        {"frames 9223372036854775807", "out of range: 0 to 5184000 frames"},
        {"frames 99999999999999999999999", "not a whole number"},
        {"press Fire 5184001", "out of range: 0 to 5184000 frames"},
        {"stick 0 1 1e300", "out of range: 0 to 86400 seconds"},
        {"stick 2 0", "out of range: -1 to 1"},
        {"axis Horizontal -1.5", "out of range: -1 to 1"},
        {"look 1e39 0", "out of range"},
        {"reply https://a.test/ 99999999999", "out of range: an HTTP status"},
        {"wait nan", "not a number"},
        {"\"\" 1", "line 1: a command needs a name"},
        // The bots' numbers are checked before anything runs too.
        {"wait 1\nfight 1e300 AttackButton", "line 2: usage: fight"},
        {"sling Enemy SlingShoot 2.5 Marker", "usage: sling"},
        {"sling Enemy SlingShoot 3 Marker nan", "usage: sling"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        Runner r(runner::Options{}, &out);
        add_test_scene(r);
        // The test scene is registered, yet none of these scripts gets as far as using it.
        EXPECT_EQ(r.run(parse_script(c.script)), 2) << c.script;
        ASSERT_FALSE(r.errors().empty()) << c.script;
        EXPECT_NE(r.errors()[0].find(c.error), std::string::npos) << r.errors()[0];
        EXPECT_EQ(r.engine().time().frame, 0u) << "nothing ran: " << c.script;
    }
}

TEST(Runner, ExtensionCommandsAndPressTiming) {
    std::ostringstream out;
    Runner r(runner::Options{}, &out);
    std::vector<std::string> seen;
    // Records the button at the moment the script reaches this line. Returning true lets the
    // script go on.
    r.add_command("probe", [&](const runner::Command&, std::string&) {
        const Input& in = r.engine().input();
        seen.push_back(std::string(in.button("A") ? "held" : "up") + (in.button_down("A") ? "+down" : ""));
        return true;
    });
    // Returning false ends the run, and the text left in why becomes the error after the line
    // number.
    r.add_command("refuse", [](const runner::Command& c, std::string& why) {
        why = "cannot " + (c.args.empty() ? std::string("do that") : c.args[0]);
        return false;
    });
    // press A for two frames: pressed edge in the first, released after the second
    EXPECT_EQ(r.run(parse_script("press A 2\nprobe\nframes 1\nprobe\nframes 1\nprobe\nrefuse fly\nprobe")), 2);
    // The first probe comes before a frame has passed and sees the fresh press, the second sees it
    // held, and the third, two frames on, sees it released. The script has a fourth probe after
    // the refusal, so three entries also prove that nothing ran past it.
    EXPECT_EQ(seen, (std::vector<std::string>{"held+down", "held", "up"}));
    EXPECT_NE(r.errors().back().find("line 7: cannot fly"), std::string::npos);
}

// walkto steers the stick towards where an object stands until she is there,
// the object goes, or she stops moving.
class Walker : public Component {
public:
    // Set to make her ignore the stick, as if she stood against a wall.
    bool stuck = false;
    void update() override {
        if (stuck) return;
        const Vec2 m = input().move();
        // Three units a second at full stick, the speed behind the expected walking time below.
        transform().translate(Vec3{m.x, 0, m.y} * (3.0f * time().delta), true);
    }
};

TEST(Runner, WalkToSteersTheStickTowardsAnObject) {
    std::ostringstream out;
    Runner r(runner::Options{}, &out);
    r.engine().scenes().add("Field", 0, [](Engine& e) {
        GameObject& hero = e.create_object("Hero");
        // The object to be walked is marked by this tag.
        hero.set_tag("Player");
        hero.add_component<Walker>();
        // A distance of 5 from the start, as the sides are 3 and 4.
        e.create_object("Flag").transform().set_position({3, 0, -4});
        e.create_object("Post").transform().set_position({-6, 0, 8});
    });
    const char* script = R"(
load Field
frames 1
walkto Flag 10
dump Hero
walkto Nowhere 1
walkto Flag 2 0.2
)";
    // The walk to an object that does not exist is recorded in the trace and does not make the run
    // fail.
    ASSERT_EQ(r.run(parse_script(script)), 0);
    const auto walks = events(lines_of(out.str()), "walkto");
    ASSERT_EQ(walks.size(), 3u);
    EXPECT_EQ(walks[0]["result"], "arrived");
    EXPECT_LE(walks[0]["distance"].get<double>(), 0.5);
    EXPECT_NEAR(walks[0]["seconds"].get<double>(), (5.0 - 0.5) / 3.0, 0.05);   // straight there at full stick
    const auto at = events(lines_of(out.str()), "dump")[0]["position"];
    // She stops half a unit short of 5, at nine tenths of the way, so about 2.7 in x and -3.6 in
    // z.
    EXPECT_NEAR(at[0].get<double>(), 3 * 0.9, 0.05);
    EXPECT_NEAR(at[2].get<double>(), -4 * 0.9, 0.05);
    EXPECT_EQ(walks[1]["result"], "missing");
    EXPECT_EQ(walks[2]["result"], "arrived");
    EXPECT_EQ(r.engine().input().move(), Vec2(0, 0));   // the thumb is lifted after a walk

    std::ostringstream out2;
    // A second runner repeats the walk with a hero who cannot move.
    Runner held(runner::Options{}, &out2);
    held.engine().scenes().add("Field", 0, [](Engine& e) {
        GameObject& hero = e.create_object("Hero");
        hero.set_tag("Player");
        hero.add_component<Walker>().stuck = true;
        e.create_object("Flag").transform().set_position({3, 0, 4});
    });
    ASSERT_EQ(held.run(parse_script("load Field\nframes 1\nwalkto Flag 10")), 0);
    const auto stuck = events(lines_of(out2.str()), "walkto");
    ASSERT_EQ(stuck.size(), 1u);
    EXPECT_EQ(stuck[0]["result"], "stopped");
    // The walk gives up after about a second without movement, long before the 10 given in the
    // script.
    EXPECT_NEAR(stuck[0]["seconds"].get<double>(), 1.0, 0.05);
}

// A finger reaches only what is on the glass: the pause button parked above
// the top edge (while level 2 opens with its story) is not pressed.
TEST(Runner, TapPressesOnlyWhatIsOnTheScreen) {
    std::ostringstream out;
    Runner r(runner::Options{}, &out);
    scenes::register_all(r.engine());
    const char* script = R"(
set ConsentSet 1
set Level 2
set levelConditions 2
load 2_GamePlay
wait 1
tap Pause
tap NoSuchThing
)";
    // Taps that reach nothing are results in the trace, not faults, so the run still returns 0.
    ASSERT_EQ(r.run(parse_script(script)), 0);
    const auto all = lines_of(out.str());
    const auto taps = events(all, "tap");
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0]["result"], "not-on-screen");
    EXPECT_EQ(taps[1]["result"], "missing");
    // Not every line has a "key", so value() supplies an empty string for those that lack one.
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const auto& j) { return j.value("key", "") == "PauseClicked"; }));
}

// The game binary itself, as a person or CI would run it.
TEST(GameBinary, HeadlessRunWritesTheSameTraceTwice) {
    // Named after the process id, so test programs running at once do not write over each other's
    // traces.
    const auto dir = std::filesystem::temp_directory_path() / ("schoolhero-trace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto run = [&](const std::string& name) {
        const auto trace = dir / name;
        const std::string cmd = std::string(GAME_BINARY) + " --headless --seed 3 --script " PLAY_DIR
                                "/smoke.txt --trace " + trace.string();
        // system() returns a wait status, not an exit code, so it has to be taken apart before it
        // is compared with 0.
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        std::ifstream in(trace, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string first = run("a.jsonl");
    const std::string second = run("b.jsonl");
    // Both traces are in memory by now. Removing the folder before the assertions means that a
    // failing one does not leave it behind.
    std::filesystem::remove_all(dir);
    // Without this, two runs that wrote nothing would compare as equal.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    const auto all = lines_of(first);
    std::vector<std::string> scenes;
    for (const auto& s : events(all, "scene")) scenes.push_back(s["name"]);
    // The order the smoke script goes through the scenes, back to the menu at the end. A change to
    // that script has to be followed here.
    EXPECT_EQ(scenes, (std::vector<std::string>{"0_MainMenu", "1_Levels", "2_GamePlay", "0_MainMenu"}));
    EXPECT_EQ(all.back()["keys"]["levelConditions"], 1);
}

}  // namespace

// A script can switch away from the game as a player does: the play pauses
// and waits for Resume.
TEST(Runner, FocusLostPausesThePlay) {
    std::ostringstream out;
    Runner r(runner::Options{}, &out);
    scenes::register_all(r.engine());
    const char* script = R"(
set ConsentSet 1
set Level 3
set levelConditions 3
load 2_GamePlay
wait 1
focus lost
wait 2
focus back
wait 1
dump PausePopup
tap Resume
)";
    ASSERT_EQ(r.run(parse_script(script)), 0);
    const auto all = lines_of(out.str());
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& j) { return j.value("key", "") == "PauseClicked"; }));
    const auto dumps = events(all, "dump");
    ASSERT_EQ(dumps.size(), 1u);
    // The dump is taken a second after the focus came back, so the popup being active shows that
    // the play does not resume by itself.
    EXPECT_EQ(dumps[0]["active"], true);
    // Clicked, so the Resume button is on the screen and within reach while the game is paused.
    EXPECT_EQ(events(all, "tap")[0]["result"], "clicked");
    // The same runner takes another script, and the unknown word is turned down.
    EXPECT_NE(r.run(parse_script("focus away\n")), 0) << "only lost or back";
}
