// The interface alone, drawn offscreen at 1280x720 on the software rasteriser
// with two threads: the main menu, the level selection and each level's
// gameplay HUD with its touch controls (played past its opening dialogue);
// and a level's opening view, its story page over the world (BM_OpeningView).
// Each screen's 3D is switched off, so a frame is the clear and the interface
// over it. overlay:0 is the same frame without the interface, the floor the
// interface's share is measured from.
//   build/release/bench/ui/ui_bench
// Counters: median_ms (real time, the picture finished), cpu_ms (the main
// thread's CPU time for the frame, median), ui_quads and ui_draws (the
// interface's quads and draw calls).
// With UI_BENCH_PICTURES=<dir> each screen's frame before the measured ones is
// written there as a PNG and as raw RGBA bytes, to compare the drawing of two
// builds pixel by pixel.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/level_play.h"
#include "bench/offscreen_gl.h"
#include "flow/GameManager.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/image_file.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "scenes/register.h"

using namespace engine;

namespace {

struct Play : bench::LevelPlay {
    using LevelPlay::LevelPlay;

    void frames(Renderer& renderer, int n) {
        for (int i = 0; i < n; ++i) {
            engine.step(1.0 / 60);
            renderer.render(engine, 1280, 720);
        }
    }

    // Taps through the opening dialogue as a player does, so the controls and the HUD are up.
    void past_the_dialogue(Renderer& renderer) {
        auto& ui = engine.system<ui::UiSystem>();
        for (int page = 0; page < 12; ++page) {
            frames(renderer, 10);
            GameObject* next = engine.find("Next");
            GameObject* start = next ? nullptr : engine.find("Start");
            if (!next && !start) break;
            ui.tap(next ? *next : *start);
        }
        frames(renderer, 90);   // the fade and the controls' reveal
    }

    // Leaves the camera (world-space bars still need its view) but nothing for it to draw.
    void without_3d() {
        RenderWorld& world = engine.system<RenderWorld>();
        while (!world.meshes().empty()) world.meshes().back()->set_enabled(false);
        while (!world.skinned().empty()) world.skinned().back()->set_enabled(false);
    }
};

// screen: 0 the main menu, 1 the level selection, 1 + n level n's gameplay.
void BM_Interface(benchmark::State& state) {
    if (!bench::offscreen_window("ui_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int screen = static_cast<int>(state.range(0));
    Play play(screen >= 2 ? screen - 1 : 1);
    play.engine.load_scene(screen == 0 ? "0_MainMenu" : screen == 1 ? "1_Levels" : "2_GamePlay");
    Renderer renderer(play.engine.log(), RendererOptions{});
    if (state.range(1)) add_ui_overlay(renderer, load_ui_fonts(play.engine.log()));
    if (screen >= 2) play.past_the_dialogue(renderer);
    else play.frames(renderer, 60);   // the menus' opening motion settles
    play.without_3d();
    play.frames(renderer, 3);
    glFinish();
    if (const char* dir = std::getenv("UI_BENCH_PICTURES"); dir && state.range(1)) {
        play.engine.step(1.0 / 60);
        play.without_3d();
        renderer.render(play.engine, 1280, 720);
        const std::vector<std::uint8_t> pixels = renderer.read_pixels(1280, 720);
        const std::string name = std::string(dir) + "/screen_" + std::to_string(screen);
        write_png(name + ".png", 1280, 720, pixels);
        if (std::FILE* f = std::fopen((name + ".rgba").c_str(), "wb")) {   // raw, for a byte-wise comparison
            std::fwrite(pixels.data(), 1, pixels.size(), f);
            std::fclose(f);
        }
    }
    std::vector<double> real, cpu;
    for (auto _ : state) {
        play.engine.step(1.0 / 60);   // the clock and the bars move as in play
        play.without_3d();            // whatever the level switched on since
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::thread_cpu_ms();
        renderer.render(play.engine, 1280, 720);
        glFinish();   // the picture is done, not just queued
        cpu.push_back(bench::thread_cpu_ms() - cpu_start);
        real.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(real.begin(), real.end());
    std::sort(cpu.begin(), cpu.end());
    if (!real.empty()) {
        state.counters["median_ms"] = real[real.size() / 2];
        state.counters["cpu_ms"] = cpu[cpu.size() / 2];
    }
    state.counters["ui_quads"] = renderer.stats().quads_2d;
    state.counters["ui_draws"] = renderer.stats().draw_calls_2d;
}
BENCHMARK(BM_Interface)
    ->ArgNames({"screen", "overlay"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {1}})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

// A level's opening view as the player first sees it: the story page (its
// veil over the screen and the card) over the world, at the hero's start.
// part: 0 the world alone, 1 the world and the interface, 2 the interface
// over the cleared screen. Counters as above, and all_cpu_ms with the
// rasteriser's threads. The difference 1 - 0 is what the interface costs
// over the world; 2 less the clear is what it costs alone.
void BM_OpeningView(benchmark::State& state) {
    if (!bench::offscreen_window("ui_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const int level = static_cast<int>(state.range(0)), part = static_cast<int>(state.range(1));
    Play play(level);
    play.engine.load_scene("2_GamePlay");
    Renderer renderer(play.engine.log(), RendererOptions{});
    if (part != 0) add_ui_overlay(renderer, load_ui_fonts(play.engine.log()));
    play.frames(renderer, 30);
    if (part == 2) play.without_3d();
    play.frames(renderer, 3);
    glFinish();
    std::vector<double> real, cpu, all;
    if (const char* dir = std::getenv("UI_BENCH_PICTURES")) {
        play.engine.step(1.0 / 60);
        if (part == 2) play.without_3d();
        renderer.render(play.engine, 1280, 720);
        bench::write_picture(std::string(dir) + "/opening_level" + std::to_string(level) + "_part" + std::to_string(part),
                             renderer.read_pixels(1280, 720));
    }
    for (auto _ : state) {
        play.engine.step(1.0 / 60);
        if (part == 2) play.without_3d();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = bench::thread_cpu_ms(), all_start = bench::process_cpu_ms();
        renderer.render(play.engine, 1280, 720);
        glFinish();
        cpu.push_back(bench::thread_cpu_ms() - cpu_start);
        all.push_back(bench::process_cpu_ms() - all_start);
        real.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(real);
    state.counters["cpu_ms"] = median(cpu);
    state.counters["all_cpu_ms"] = median(all);
    state.counters["ui_quads"] = renderer.stats().quads_2d;
    state.counters["ui_draws"] = renderer.stats().draw_calls_2d;
}
BENCHMARK(BM_OpeningView)
    ->ArgNames({"level", "part"})
    ->ArgsProduct({{2, 5}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

// What one full-screen layer costs the rasteriser, the yardstick for the
// screens above. kind: 0 flat, 1 flat half seen, 2 a 640x360 picture
// stretched over the screen, 3 that picture half seen.
void BM_FullScreenLayer(benchmark::State& state) {
    if (!bench::offscreen_window("ui_bench")) return;
    RecordingServices services;
    Engine engine{services.view()};
    Renderer renderer(engine.log(), RendererOptions{});
    auto pic = Texture::solid(640, 360, 0xff8040ffu, "pic");
    for (std::size_t i = 0; i < pic->rgba.size(); i += 4) pic->rgba[i] = static_cast<std::uint8_t>(i * 7);   // not one colour
    const int kind = static_cast<int>(state.range(0)), layers = static_cast<int>(state.range(1));
    renderer.add_overlay([&](Renderer& r, Engine&, int, int) {
        for (int i = 0; i < layers; ++i) {
            const Vec4 c{0.5f, 0.6f, 0.7f, (kind & 1) ? 0.5f : 1.0f};
            r.quad({0, 0}, {1280, 720}, c, (kind & 2) ? pic : nullptr);
        }
    });
    std::vector<double> real;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        renderer.render(engine, 1280, 720);
        glFinish();
        real.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(real.begin(), real.end());
    state.counters["median_ms"] = real[real.size() / 2];
}
BENCHMARK(BM_FullScreenLayer)
    ->ArgNames({"kind", "layers"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreen_main(argc, argv); }
