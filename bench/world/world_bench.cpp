// The gameplay scene's world, on the software rasteriser with two threads
// (LP_NUM_THREADS=2), offscreen at 1280x720:
//   - each level's heaviest view: the hero at her start, the camera turned
//     through eight headings, five times round; the median frame (engine
//     step and drawing) of the slowest heading is the level's figure; the
//     3D case draws the same views without the interface; most_triangles,
//     the triangles sent by the heading that sends most, is the work the
//     drawing asks for, which a busy machine does not move;
//   - the gameplay scene's load to its first drawn frame;
//   - the memory of a play: the game as a process playing level 1 for 20 s,
//     its peak resident size.
//   build/release/bench/world/world_bench
// With BENCH_PICTURES=<dir> each level's eight headings are also written
// there (as .png to look at and .rgba to compare runs), before the timing.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "flow/GameManager.h"
#include "platform/core/engine.h"
#include "platform/kit/third_person_camera.h"
#include "platform/render/image_file.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "bench/level_play.h"
#include "bench/offscreen_gl.h"
#include "platform/render/window.h"
#include "platform/services/services.h"
#include "scenes/register.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }


using Play = bench::LevelPlay;

// The level's heaviest view, with the interface over it or the 3D alone.
void heaviest_view(benchmark::State& state, bool interface) {
    if (!bench::offscreen_window("world_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int level = static_cast<int>(state.range(0));
    Play play(level);
    play.engine.load_scene("2_GamePlay");
    Renderer renderer(play.engine.log(), RendererOptions{});
    if (interface) add_ui_overlay(renderer, load_ui_fonts(play.engine.log()));
    for (int i = 0; i < 30; ++i) {
        play.engine.step(1.0 / 60);
        renderer.render(play.engine, 1280, 720);
    }
    auto* cam = play.engine.find_object_of_type<ThirdPersonCamera>();
    if (!cam) {
        state.SkipWithError("no hero camera");
        return;
    }
    const float start_yaw = cam->yaw();
    if (const char* dir = std::getenv("BENCH_PICTURES")) {
        for (int h = 0; h < 8; ++h) {
            cam->set_angles(start_yaw + 45.0f * static_cast<float>(h), cam->pitch());
            for (int f = 0; f < 3; ++f) {
                play.engine.step(1.0 / 60);
                renderer.render(play.engine, 1280, 720);
            }
            const std::string name = std::string(dir) + "/level" + std::to_string(level) + (interface ? "" : "_3d") + "_h" +
                                     std::to_string(45 * h);
            bench::write_picture(name, renderer.read_pixels(1280, 720));
        }
    }
    double worst = 0;
    double worst_step = 0, worst_main = 0, worst_all = 0;
    int worst_heading = 0, draws = 0, triangles = 0;   // triangles: the most any heading sends
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // Each heading's frames are gathered over several turns around, so a
    // burst of load on a shared machine falls on every heading alike instead
    // of making whichever heading it met look the heaviest.
    constexpr int kTurns = 5;
    struct Heading {
        std::vector<double> frames, steps, mains, alls;
        int triangles = 0;
    };
    for (auto _ : state) {
        std::vector<Heading> headings(8);
        for (int turn = 0; turn < kTurns; ++turn)
            for (int h = 0; h < 8; ++h) {
                cam->set_angles(start_yaw + 45.0f * static_cast<float>(h), cam->pitch());
                Heading& at = headings[static_cast<std::size_t>(h)];
                for (int f = 0; f < 12; ++f) {
                    const auto t = Clock::now();
                    const double main0 = bench::thread_cpu_ms(), all0 = bench::process_cpu_ms();
                    play.engine.step(1.0 / 60);
                    const double step = ms_since(t);
                    renderer.render(play.engine, 1280, 720);
                    glFinish();
                    at.triangles = renderer.stats().triangles;
                    if (f >= 2) {   // the first two settle the new heading's shadows
                        at.frames.push_back(ms_since(t));
                        at.steps.push_back(step);
                        at.mains.push_back(bench::thread_cpu_ms() - main0);
                        at.alls.push_back(bench::process_cpu_ms() - all0);
                    }
                }
            }
        for (int h = 0; h < 8; ++h) {
            Heading& at = headings[static_cast<std::size_t>(h)];
            std::vector<double>& frames = at.frames;
            std::vector<double>& steps = at.steps;
            std::vector<double>& mains = at.mains;
            std::vector<double>& alls = at.alls;
            triangles = std::max(triangles, at.triangles);
            const double m = median(frames);
            if (m > worst) {
                worst = m;
                worst_step = median(steps);
                worst_main = median(mains);
                worst_all = median(alls);
                worst_heading = 45 * h;
                cam->set_angles(start_yaw + 45.0f * static_cast<float>(h), cam->pitch());
                play.engine.step(1.0 / 60);
                renderer.render(play.engine, 1280, 720);
                draws = renderer.stats().draw_calls;
            }
        }
    }
    state.counters["heaviest_median_ms"] = worst;
    state.counters["heading_from_start"] = worst_heading;
    state.counters["of_it_step_ms"] = worst_step;   // the engine's own frame: the people, physics, the kit
    state.counters["main_thread_cpu_ms"] = worst_main;   // the game's thread, GL driver work on it included
    state.counters["all_threads_cpu_ms"] = worst_all;    // with the rasteriser's threads
    state.counters["draw_calls"] = draws;
    state.counters["most_triangles"] = triangles;   // sent by the heading that sends most: a figure the machine's load leaves alone
    state.counters["veils_folded"] = renderer.stats().veils_folded;
}

void BM_LevelHeaviestView(benchmark::State& state) { heaviest_view(state, true); }
// The same views without the interface: what the world itself costs to draw.
void BM_LevelHeaviestView3D(benchmark::State& state) { heaviest_view(state, false); }
BENCHMARK(BM_LevelHeaviestView)->ArgName("level")->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelHeaviestView3D)->ArgName("level")->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameplayLoadToFirstFrame(benchmark::State& state) {
    if (!bench::offscreen_window("world_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    std::vector<double> loads;
    for (auto _ : state) {
        Play play(1);
        Renderer renderer(play.engine.log(), RendererOptions{});
        add_ui_overlay(renderer, load_ui_fonts(play.engine.log()));
        const auto t = Clock::now();
        play.engine.load_scene("2_GamePlay");
        play.engine.step(1.0 / 60);   // loaded
        play.engine.step(1.0 / 60);   // started
        renderer.render(play.engine, 1280, 720);
        glFinish();
        loads.push_back(ms_since(t));
    }
    std::sort(loads.begin(), loads.end());
    state.counters["median_ms"] = loads[loads.size() / 2];
}
BENCHMARK(BM_GameplayLoadToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayMemory(benchmark::State& state) {
    const char* script = "/tmp/world_bench_play.txt";
    std::ofstream(script) << "set ConsentSet 1\nset Level 10\nset levelConditions 1\nload 2_GamePlay\nwait 1\n"
                             "stick 0 1 6\nwait 6\nstick 1 0 6\nwait 6\nstick -0.7 -0.7 6\nwait 8\n";
    long peak_kb = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            execl(GAME_BINARY, GAME_BINARY, "--headless", "--script", script, "--trace", "/dev/null",
                  "--screenshot-every", "1", "/tmp/world_bench_shots", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The game's own high-water mark, read while it plays. (What wait4
        // reports for the child also counts this process's memory, which the
        // child shared from the fork until it started the game: 40 MB more
        // after the other benchmarks had run.)
        int status = 0;
        long seen_kb = 0;
        const std::string game_name = std::string(GAME_BINARY).substr(std::string(GAME_BINARY).rfind('/') + 1).substr(0, 15);
        for (;;) {
            // Only once it is the game: until the exec it is a copy of this process.
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
            std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; name == game_name && std::getline(proc, line);)
                if (line.rfind("VmHWM:", 0) == 0) seen_kb = std::max(seen_kb, std::atol(line.c_str() + 6));
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(10000);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not play");
            break;
        }
        peak_kb = std::max(peak_kb, seen_kb);
    }
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK(BM_PlayMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreen_main(argc, argv); }
