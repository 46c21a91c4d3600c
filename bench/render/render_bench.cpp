// The frame time of a gameplay-like view, drawn offscreen at 1280×720 on
// the software renderer with two threads (LP_NUM_THREADS=2, as the shared
// build machines run it): a school yard of lit props in a few materials, six
// skinned characters bending their spines, the sun's shadows, fog, and a
// heads-up display with bars, buttons and labels over it (interface:0 draws
// the 3D alone).
//   build/release/bench/render/render_bench
// With BENCH_PICTURES=<dir> each case's first frame is also written there.
// main_thread_cpu_ms is the game's own thread; all_threads_cpu_ms adds the
// rasteriser's threads (and Mesa's driver thread where it runs one), which
// on a shared machine tells the work a change saves more steadily than the
// frame's wall time does.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "bench/offscreen_gl.h"
#include "platform/render/window.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

constexpr int bones_per_character = 20;

struct Yard {
    RecordingServices services;
    Engine engine{services.view()};
    std::vector<GameObject*> spines;   // every bone of every character

    explicit Yard(bool shadows) {
        GameObject& cam = engine.create_object("Main Camera");
        cam.set_tag("MainCamera");
        cam.transform().set_position({0, 2.6f, -7});
        cam.transform().look_at({0, 1.2f, 6});
        cam.add_component<Camera>().far_clip = 200;
        GameObject& sun = engine.create_object("Sun");
        sun.transform().set_euler_angles({50, -30, 0});
        sun.add_component<Light>().shadows = shadows;
        auto& look = engine.system<RenderSettings>();
        look.fog = RenderSettings::Fog::Linear;
        look.fog_start = 40;
        look.fog_end = 150;

        // The ground takes shadows but casts none, and is drawn after what
        // stands on it, as a level's floors are authored.
        auto ground = Material::colored({0.45f, 0.62f, 0.38f, 1});
        ground->order = Material::kUnderfoot;
        add(Mesh::plane({200, 200}, 4), ground, {0, 0, 0}, Vec3(1)).cast_shadows = false;
        const std::shared_ptr<const Mesh> shapes[] = {Mesh::box(), Mesh::cylinder(0.5f, 1, 16), Mesh::sphere(0.5f, 16, 12)};
        std::vector<std::shared_ptr<const Material>> paints;
        for (int i = 0; i < 8; ++i)
            paints.push_back(Material::colored({0.3f + 0.08f * static_cast<float>(i), 0.8f - 0.07f * static_cast<float>(i), 0.5f, 1}));
        // Props scattered over the yard, most of them in front of the camera.
        std::uint32_t seed = 7;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < 600; ++i) {
            const Vec3 at((rnd() - 0.5f) * 80, 0, rnd() * 70 - 10);
            const float s = 0.4f + rnd() * 1.2f;
            add(shapes[i % 3], paints[static_cast<std::size_t>(i) % paints.size()], at + Vec3(0, s * 0.5f, 0), Vec3(s));
        }
        // Walls of the school buildings.
        for (int i = 0; i < 40; ++i)
            add(shapes[0], paints[static_cast<std::size_t>(i) % 3], {-60.0f + static_cast<float>(i) * 3.2f, 3, 45}, {3, 6, 0.4f});
        for (int c = 0; c < 6; ++c) character({-5.0f + 2.0f * static_cast<float>(c), 0, 3.0f + static_cast<float>(c % 2) * 2});
        hud();
    }

    MeshRenderer& add(std::shared_ptr<const Mesh> mesh, std::shared_ptr<const Material> material, Vec3 at, Vec3 scale) {
        GameObject& o = engine.create_object("Prop");
        o.transform().set_position(at);
        o.transform().set_local_scale(scale);
        auto& r = o.add_component<MeshRenderer>();
        r.mesh = std::move(mesh);
        r.set_material(std::move(material));
        r.is_static = true;   // the yard's props and walls stand still; the characters move
        return r;
    }

    // A capsule body on a chain of bones up its middle, like a spine.
    void character(Vec3 at) {
        GameObject& root = engine.create_object("Character");
        root.transform().set_position(at);
        auto body = Mesh::capsule(0.35f, 1.8f, 20, 10);
        body->joints.resize(body->vertex_count());
        body->weights.resize(body->vertex_count());
        for (std::size_t v = 0; v < body->vertex_count(); ++v) {
            const float f = glm::clamp((body->positions[v].y + 0.9f) / 1.8f, 0.0f, 0.999f) * (bones_per_character - 1);
            const auto b = static_cast<std::uint16_t>(f);
            body->joints[v] = {b, static_cast<std::uint16_t>(std::min<int>(b + 1, bones_per_character - 1)), 0, 0};
            body->weights[v] = {1 - (f - b), f - b, 0, 0};
            body->positions[v].y += 0.9f;
        }
        body->recalculate_bounds();
        auto& skin = root.add_component<SkinnedMeshRenderer>();
        skin.mesh = body;
        skin.set_material(Material::colored({0.9f, 0.55f, 0.45f, 1}));
        Transform* parent = &root.transform();
        for (int b = 0; b < bones_per_character; ++b) {
            GameObject& bone = engine.create_object("Bone" + std::to_string(b), parent);
            bone.transform().set_local_position({0, b == 0 ? 0.0f : 1.8f / (bones_per_character - 1), 0});
            skin.bones.emplace_back(&bone);
            skin.inverse_bind.push_back(glm::inverse(bone.transform().local_to_world()));
            spines.push_back(&bone);
            parent = &bone.transform();
        }
    }

    void hud() {
        GameObject& canvas = engine.create_object("Canvas");
        canvas.add_component<ui::Canvas>();
        auto element = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size, Vec4 colour) -> GameObject& {
            GameObject& o = engine.create_object(name, &canvas.transform());
            auto& r = o.add_component<ui::UiRect>();
            r.anchor_min = r.anchor_max = r.pivot = anchor;
            r.position = pos;
            r.size = size;
            o.add_component<ui::Image>().color = colour;
            return o;
        };
        auto text = [&](GameObject& on, const char* s, float px) {
            GameObject& t = engine.create_object("Text", &on.transform());
            t.add_component<ui::UiRect>().fill_parent();
            auto& label = t.add_component<ui::Text>();
            label.text = s;
            label.font_px = px;
            label.color = {1, 1, 1, 1};
        };
        element("HealthBack", {0, 0}, {30, 30}, {420, 34}, {0, 0, 0, 0.5f});
        element("Health", {0, 0}, {34, 34}, {300, 26}, {0.9f, 0.2f, 0.2f, 1});
        element("StaminaBack", {0, 0}, {30, 72}, {320, 22}, {0, 0, 0, 0.5f});
        element("Stamina", {0, 0}, {34, 75}, {250, 16}, {0.3f, 0.8f, 0.3f, 1});
        text(element("Timer", {0.5f, 0}, {0, 24}, {220, 64}, {0, 0, 0, 0.35f}), "01:42", 48);
        text(element("Count", {1, 0}, {-30, 30}, {200, 60}, {0, 0, 0, 0.35f}), "7/10", 44);
        element("Stick", {0, 1}, {60, -60}, {240, 240}, {1, 1, 1, 0.25f});
        element("Knob", {0, 1}, {140, -140}, {80, 80}, {1, 1, 1, 0.6f});
        const char* buttons[] = {"Jump", "Roll", "Punch", "Aim", "Shoot", "Reload"};
        for (int i = 0; i < 6; ++i)
            text(element(buttons[i], {1, 1}, {-40.0f - static_cast<float>(i % 3) * 140, -40.0f - static_cast<float>(i / 3) * 140}, {120, 120},
                         {1, 1, 1, 0.35f}),
                 buttons[i], 28);
        GameObject& ring = element("Cooldown", {1, 1}, {-460, -40}, {110, 110}, {1, 0.8f, 0.2f, 0.8f});
        if (auto* image = ring.get_component<ui::Image>()) {
            image->fill_method = ui::FillMethod::Radial360;
            image->set_fill_amount(0.65f);
        }
        text(element("Pause", {1, 0}, {-250, 30}, {80, 80}, {1, 1, 1, 0.35f}), "II", 40);
    }

    void pose(float t) {
        for (std::size_t i = 0; i < spines.size(); ++i)
            spines[i]->transform().set_local_rotation(quat_from_euler({0, 0, 4.0f * std::sin(t * 3 + static_cast<float>(i))}));
    }
};

void BM_GameplayFrame(benchmark::State& state) {
    if (!bench::offscreen_window("render_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    Yard yard(true);
    RendererOptions options;
    options.shadows = state.range(0) ? RendererOptions::Shadows::On : RendererOptions::Shadows::Off;
    Renderer renderer(yard.engine.log(), options);
    if (state.range(2)) add_ui_overlay(renderer, load_ui_fonts(yard.engine.log()));
    yard.engine.step(1.0 / 60);
    float t = 0;
    for (int warm = 0; warm < 3; ++warm) renderer.render(yard.engine, 1280, 720);   // uploads and glyph atlases
    glFinish();
    if (const char* dir = std::getenv("BENCH_PICTURES")) {
        yard.pose(0.5f);
        renderer.render(yard.engine, 1280, 720);
        bench::write_picture(std::string(dir) + "/yard_shadows" + std::to_string(state.range(0)) + "_interface" +
                                 std::to_string(state.range(2)),
                             renderer.read_pixels(1280, 720));
    }
    std::vector<double> frames, mains, alls;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double main0 = bench::thread_cpu_ms();
        const double all0 = bench::process_cpu_ms();
        t += 1.0f / 60;
        if (state.range(1)) yard.pose(t);   // characters standing still: nothing in the sun's view moves
        renderer.render(yard.engine, 1280, 720);
        glFinish();   // the picture is done, not just queued
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        mains.push_back(bench::thread_cpu_ms() - main0);
        alls.push_back(bench::process_cpu_ms() - all0);
    }
    // The frame a player sees most often, and the slow ones.
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
        // The game's own thread: what more rasteriser threads cannot take off it.
        std::sort(mains.begin(), mains.end());
        state.counters["main_thread_cpu_ms"] = mains[mains.size() / 2];
        // Every thread's, the rasteriser's included.
        std::sort(alls.begin(), alls.end());
        state.counters["all_threads_cpu_ms"] = alls[alls.size() / 2];
    }
    const RenderStats& s = renderer.stats();
    state.counters["draw_calls"] = s.draw_calls;
    state.counters["meshes"] = s.instances;
    state.counters["culled"] = s.culled;
    state.counters["ui_quads"] = s.quads_2d;
}
BENCHMARK(BM_GameplayFrame)
    ->ArgNames({"shadows", "moving", "interface"})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 0})   // the 3D alone
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})   // the 3D alone, nothing in the sun's view moving
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreen_main(argc, argv); }
