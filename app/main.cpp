// The game's entry point. With --headless it plays a script without a window
// and writes a trace; see docs/headless.md.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/play_state.h"
#include "app/runner/runner.h"
#include "scenes/register.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: schoolhero --headless [--script FILE] [--trace FILE] [--seed N] [--frame-time SECONDS] [--echo-log]\n"
        "  --script FILE       input script to play (default: none, the game idles for 5 s)\n"
        "  --trace FILE        where to write the trace (default: standard output)\n"
        "  --seed N            seed for every random draw (default 1)\n"
        "  --frame-time S      seconds per frame, game and real (default 1/60)\n"
        "  --echo-log          also print plain log messages to standard error\n",
        to);
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    runner::Options options;
    bool headless = false;
    std::string script_path, trace_path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "schoolhero: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--headless") {
            headless = true;
        } else if (arg == "--script") {
            script_path = value("--script");
        } else if (arg == "--trace") {
            trace_path = value("--trace");
        } else if (arg == "--seed") {
            const char* v = value("--seed");
            auto r = std::from_chars(v, v + std::strlen(v), options.seed);
            if (r.ec != std::errc{} || *r.ptr != '\0') {
                std::fprintf(stderr, "schoolhero: --seed takes a whole number\n");
                return 2;
            }
        } else if (arg == "--frame-time") {
            const char* v = value("--frame-time");
            char* end = nullptr;
            options.frame_time = std::strtod(v, &end);
            if (*end != '\0' || !(options.frame_time > 0.0005 && options.frame_time <= 1.0)) {
                std::fprintf(stderr, "schoolhero: --frame-time takes seconds between 0.0005 and 1\n");
                return 2;
            }
        } else if (arg == "--echo-log") {
            options.echo_log = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "schoolhero: unknown argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (!headless) {
        std::fprintf(stderr, "schoolhero: this build has no window yet; running headless.\n");
    }

    std::string script_text = "wait 5\n";
    if (!script_path.empty() && !read_file(script_path, script_text)) {
        std::fprintf(stderr, "schoolhero: cannot read script '%s'\n", script_path.c_str());
        return 2;
    }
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
    scenes::register_all(r.engine());
    r.add_end_state("play", app::play_state);
    r.engine().load_scene(0);
    const int rc = r.run(runner::parse_script(script_text));
    for (const auto& e : r.errors()) std::fprintf(stderr, "schoolhero: %s\n", e.c_str());
    return rc;
}
