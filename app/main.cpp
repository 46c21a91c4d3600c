// The game's entry point: a window where there is a display; with --headless
// it plays a script without one and writes a trace (docs/headless.md), and
// where no window can open it plays the attract mode into a folder of pictures.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/play_state.h"
#include "app/runner/runner.h"
#include "app/window/attract.h"
#include "app/window/capture.h"
#include "app/window/window_app.h"
#include "platform/render/assets.h"
#include "scenes/register.h"

namespace {

// The caller picks the stream: --help prints to standard output as a normal answer, while mistakes
// print to standard error.
void usage(std::FILE* to) {
    std::fputs(
        "usage: schoolhero [--scene NAME]  the game in a window (the attract mode where there is no display)\n"
        "       schoolhero --version       the game's version\n"
        "       schoolhero --headless [--script FILE] [--trace FILE] [--seed N] [--frame-time SECONDS] [--echo-log]\n"
        "                  [--bot-run] [--noise LEVEL]\n"
        "                  [--screenshot FILE] [--screenshot-every SECONDS DIR] [--scene NAME]\n"
        "  --script FILE       input script to play (default: none, the game idles for 5 s)\n"
        "  --trace FILE        where to write the trace (default: standard output)\n"
        "  --seed N            seed for every random draw (default 1)\n"
        "  --frame-time S      seconds per frame, game and real (default 1/60)\n"
        "  --echo-log          also print plain log messages to standard error\n"
        "  --bot-run           refuse what no player can do (send; set and load once play has begun)\n"
        "  --noise LEVEL       unsteady inputs, 0 to 1, drawn from the seed (stick, view, late or missed taps)\n"
        "  --screenshot FILE   draw the last frame offscreen into a PNG\n"
        "  --screenshot-every S DIR   a PNG of the game every S seconds into DIR\n"
        "  --scene NAME        open this scene instead of the main menu (\"Arena\": the fight test ground)\n"
        "The options but --scene need --headless. SCHOOLHERO_ASSETS names the asset folder if it is not\n"
        "where the game looks by itself (beside the program, or ../share/schoolhero/assets).\n",
        to);
}

// The scenes a run can open, in their build order.
std::vector<std::string> scene_names() {
    // A throwaway runner without a trace stream. The scenes are registered in it just to read
    // their names, and it is gone on return.
    runner::Runner probe({}, nullptr);
    scenes::register_all(probe.engine());
    std::vector<std::string> names;
    for (const auto& entry : probe.engine().scenes().entries()) names.push_back(entry.name);
    return names;
}

// Without its fonts, sounds and characters the game would open with no text,
// no one in it and no sound: better to say where it looked, and stop.
bool assets_found() {
    const engine::AssetSearch search = engine::find_asset_dir();
    if (!search.dir.empty()) return true;
    std::fprintf(stderr, "schoolhero: cannot find the game's assets. Looked in:\n");
    for (const auto& place : search.looked) std::fprintf(stderr, "  %s\n", place.c_str());
    std::fprintf(stderr, "Set SCHOOLHERO_ASSETS to the folder that holds fonts/, sounds/ and characters/.\n");
    return false;
}

// Reads the whole file as bytes. If it cannot be opened, out keeps its old content.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool has_display() {
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

}  // namespace

// Works in stages: parse the options, check the assets and the scene name, then either hand over
// to the window or set up a runner and play a script in it. Exit code 2 stands for a bad request
// or for a script, trace or asked-for picture that cannot be had, and 1 for missing assets or a
// refused attract folder. Otherwise the code comes from the window or the runner.
int main(int argc, char** argv) {
    runner::Options options;
    bool headless = false;
    // Options that only a headless run can use; given to a windowed run they are an error.
    std::string headless_only;
    std::string script_path, trace_path, screenshot_path, shots_dir, first_scene;
    double shots_every = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option. The text itself is not checked: in "--script --seed" the
        // script's file name becomes "--seed". With no argument left the program ends here with
        // code 2.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "schoolhero: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        // An option that only a headless run reads must be listed here as well as in the chain
        // below, or a windowed run would accept it and silently ignore it.
        const bool needs_headless = arg == "--script" || arg == "--trace" || arg == "--seed" || arg == "--frame-time" ||
                                    arg == "--echo-log" || arg == "--screenshot" || arg == "--screenshot-every" ||
                                    arg == "--bot-run" || arg == "--noise";
        // Only the first such option is kept, for the message. The verdict waits until the loop is
        // done, so --headless may also come after it.
        if (needs_headless && headless_only.empty()) headless_only = std::string(arg);
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--version") {
            // Answered during parsing, so it works without the assets and leaves later arguments
            // unread.
            std::printf("School Hero %s\n", SH_VERSION);
            return 0;
        } else if (arg == "--script") {
            script_path = value("--script");
        } else if (arg == "--trace") {
            trace_path = value("--trace");
        } else if (arg == "--seed") {
            const char* v = value("--seed");
            auto r = std::from_chars(v, v + std::strlen(v), options.seed);
            // The number must use up the whole text: "12x" stops at the x and is refused. A number
            // too large for the seed's type sets r.ec and is refused too.
            if (r.ec != std::errc{} || *r.ptr != '\0') {
                std::fprintf(stderr, "schoolhero: --seed takes a whole number\n");
                return 2;
            }
        } else if (arg == "--frame-time") {
            const char* v = value("--frame-time");
            char* end = nullptr;
            options.frame_time = std::strtod(v, &end);
            // A leftover character, as in "0.02s", is refused by the first test. The range is
            // written as "not inside" so that NaN, which fails each comparison, is refused as
            // well; empty text gives 0 and falls below the range.
            if (*end != '\0' || !(options.frame_time > 0.0005 && options.frame_time <= 1.0)) {
                std::fprintf(stderr, "schoolhero: --frame-time takes seconds between 0.0005 and 1\n");
                return 2;
            }
        } else if (arg == "--echo-log") {
            options.echo_log = true;
        } else if (arg == "--bot-run") {
            options.bot_run = true;
        } else if (arg == "--noise") {
            const char* v = value("--noise");
            char* end = nullptr;
            options.noise = std::strtod(v, &end);
            // The same "not inside" form as for --frame-time, but here both ends, 0 and 1, are
            // allowed.
            if (*end != '\0' || !(options.noise >= 0 && options.noise <= 1)) {
                std::fprintf(stderr, "schoolhero: --noise takes a level from 0 to 1\n");
                return 2;
            }
        } else if (arg == "--screenshot") {
            screenshot_path = value("--screenshot");
        } else if (arg == "--screenshot-every") {
            const char* v = value("--screenshot-every");
            char* end = nullptr;
            shots_every = std::strtod(v, &end);
            if (*end != '\0' || !(shots_every >= 0.01 && shots_every <= 3600)) {
                std::fprintf(stderr, "schoolhero: --screenshot-every takes seconds between 0.01 and 3600, then a folder\n");
                return 2;
            }
            // The second value of the same option: "--screenshot-every 2 shots" gives an interval
            // of 2 and the folder "shots". The interval is checked first, so swapped values are
            // reported as a bad number.
            shots_dir = value("--screenshot-every");
        } else if (arg == "--scene") {
            first_scene = value("--scene");
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "schoolhero: unknown argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (!headless && !headless_only.empty()) {
        std::fprintf(stderr, "schoolhero: %s needs --headless\n", headless_only.c_str());
        usage(stderr);
        return 2;
    }
    if (!assets_found()) return 1;
    // A wrong name is refused here, with the list of valid ones, before a window opens or a trace
    // file is emptied.
    if (!first_scene.empty()) {
        const std::vector<std::string> names = scene_names();
        if (std::find(names.begin(), names.end(), first_scene) == names.end()) {
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "schoolhero: no scene named '%s'; the scenes are: %s\n", first_scene.c_str(),
                         list.c_str());
            return 2;
        }
    }
    // Played as it stands unless the attract mode or a script file replaces it below.
    std::string script_text = "wait 5\n";
    std::filesystem::path attract_dir;
    // If the window opens, the program ends in this block with the window's exit code. Control
    // gets past it only when there is no display or the window could not open; why then holds the
    // reason, and the rest of main runs as it does for --headless, with the attract script.
    if (!headless) {
        std::string why = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        if (has_display()) {
            const app::WindowRun run = app::run_window(first_scene);
            if (run.opened) return run.exit_code;
            why = run.why;
        }
        std::string note, refused;
        attract_dir = app::attract_folder(note, refused);
        if (!note.empty()) std::fprintf(stderr, "schoolhero: %s\n", note.c_str());
        if (attract_dir.empty()) {
            std::fprintf(stderr, "schoolhero: %s; no attract mode: its folder is refused (%s)\n", why.c_str(),
                         refused.c_str());
            return 1;
        }
        std::fprintf(stderr, "schoolhero: %s; playing the attract mode instead, pictures in %s\n", why.c_str(),
                     attract_dir.string().c_str());
        script_text = app::attract_script();
        script_path.clear();
        // Puts the trace beside the pictures; otherwise it would go to standard output.
        if (trace_path.empty()) trace_path = (attract_dir / "trace.jsonl").string();
    }

    // Read before the trace file is opened, since opening that empties it: an unreadable script
    // leaves an earlier trace as it was.
    if (!script_path.empty() && !read_file(script_path, script_text)) {
        std::fprintf(stderr, "schoolhero: cannot read script '%s'\n", script_path.c_str());
        return 2;
    }
    // Declared before the runner, which is given a pointer to this stream, so the stream is
    // destroyed after it.
    std::ofstream trace_file;
    std::ostream* trace_out = &std::cout;
    if (!trace_path.empty()) {
        trace_file.open(trace_path, std::ios::binary | std::ios::trunc);
        if (!trace_file) {
            std::fprintf(stderr, "schoolhero: cannot write trace '%s'\n", trace_path.c_str());
            return 2;
        }
        trace_out = &trace_file;
    }

    runner::Runner r(options, trace_out);
    r.engine().log().message("assets: " + engine::asset_dir());
    // The scenes must be registered before load_scene below can find one by number or name.
    scenes::register_all(r.engine());
    r.add_end_state("play", app::play_state);

    // Pictures need a GL context; without them the run never touches SDL or GL.
    std::unique_ptr<app::Capture> capture;
    // Where relative picture names from the script go: the --screenshot-every folder if given,
    // else the attract folder. With neither it is empty, and names stay relative to the working
    // directory.
    const std::filesystem::path shots_base = !shots_dir.empty() ? std::filesystem::path(shots_dir) : attract_dir;
    if (!screenshot_path.empty() || !shots_dir.empty() || !attract_dir.empty()) {
        std::string why;
        // capture is declared after the runner and so is destroyed before the engine it was opened
        // with.
        capture = app::Capture::open(r.engine(), why);
        if (!capture) {
            std::fprintf(stderr, "schoolhero: no pictures: %s\n", why.c_str());
            // Pictures asked for by an option are a must, so the run stops. The attract mode goes
            // on without them and still writes its trace.
            if (attract_dir.empty()) return 2;
        } else if (!shots_dir.empty()) {
            capture->every(shots_every, shots_dir);
            std::fprintf(stderr, "schoolhero: a picture every %g s in %s\n", shots_every, shots_dir.c_str());
        }
    }
    // The command holds references to main's locals, so they must outlive r.run. Only a wrong
    // number of arguments makes it return false; a picture that cannot be taken is still a handled
    // command.
    r.add_command("screenshot", [&](const runner::Command& c, std::string& error) {
        if (c.args.size() != 1) {
            error = "usage: screenshot FILE";
            return false;
        }
        std::filesystem::path file = c.args[0];
        // With the base folder "out", "a.png" becomes "out/a.png", while an absolute path is used
        // as it is.
        if (file.is_relative() && !shots_base.empty()) file = shots_base / file;
        bool written = false;
        if (capture) {
            std::string why;
            written = capture->shoot(file, why);
            if (!written) r.engine().log().error("screenshot '" + file.string() + "': " + why);
        }
        // Recorded with or without a picture, under the name the script gave and not the joined
        // path, so the trace does not depend on the output folder's name.
        r.trace().event("screenshot", {{"file", c.args[0]}, {"written", written}});
        return true;
    });

    // Without --scene, the first scene in build order opens; a given name has already been checked
    // above.
    if (first_scene.empty())
        r.engine().load_scene(0);
    else
        r.engine().load_scene(first_scene);
    // The runner's result is kept, not returned at once, so that its errors can be printed and the
    // last picture taken first.
    const int rc = r.run(runner::parse_script(script_text));
    for (const auto& e : r.errors()) std::fprintf(stderr, "schoolhero: %s\n", e.c_str());
    if (capture && !screenshot_path.empty()) {
        std::string why;
        // A failed last picture replaces the runner's result with 2.
        if (!capture->shoot(screenshot_path, why)) {
            std::fprintf(stderr, "schoolhero: screenshot '%s': %s\n", screenshot_path.c_str(), why.c_str());
            return 2;
        }
    }
    // capture can be null here, because the attract mode goes on without pictures; the count is
    // then 0.
    if (!attract_dir.empty()) std::fprintf(stderr, "schoolhero: attract mode done: %d pictures in %s\n", capture ? capture->shots() : 0, attract_dir.string().c_str());
    return rc;
}
