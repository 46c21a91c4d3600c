// The arena under fire: 200 shots in flight at once and 50 bursts of hit
// sparks and dust alive, as a hard fight at the range would have them.
// Simulated (the whole frame but drawing) and drawn (the renderer's frame,
// offscreen at 1280×720 on the software rasteriser with two threads,
// LP_NUM_THREADS=2). The drawn frame's target is 8 ms.
//   build/release/bench/kit/shots_bench
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actors/hit_feedback.h"
#include "platform/core/engine.h"
#include "platform/kit/projectile.h"
#include "platform/kit/third_person_controller.h"
#include "platform/physics/physics.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_overlay.h"
#include "bench/offscreen_gl.h"
#include "platform/render/window.h"
#include "scenes/register.h"
#include "scenes/shooting_kit.h"

namespace {

using namespace engine;

constexpr int kShots = 200;
constexpr int kBursts = 50;

struct UnderFire {
    RecordingServices svc;
    Engine e{svc.view()};
    Prefab bullet = scenes::hero_bullet_prefab();
    hitFeedback* effects = nullptr;
    std::uint32_t seed = 11;
    int frame = 0;
    bool shots = true, bursts = true;

    UnderFire() {
        scenes::register_all(e);
        e.load_scene("Arena");
        e.step(1.0 / 60);
        e.step(1.0 / 60);
        if (GameObject* p = e.find("Player"))
            if (auto* c = p->get_component<ThirdPersonController>()) c->maxHealth = c->currentHealth = 1e9f;
        effects = &e.create_object("Effects").add_component<hitFeedback>();
    }
    float rnd() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    // Tops the shots up to 200 (slow ones criss-crossing the yard, so they
    // live about a second before a wall or a prop takes them) and the bursts to 50.
    void feed() {
        const int live = static_cast<int>(e.find_objects_of_type<Projectile>().size());
        for (int i = live; shots && i < kShots; ++i) {
            const Vec3 from{(rnd() - 0.5f) * 30, 0.5f + rnd() * 2, (rnd() - 0.5f) * 30};
            const float a = rnd() * 6.2831853f;
            const Vec3 dir{std::sin(a), (rnd() - 0.5f) * 0.2f, std::cos(a)};
            GameObject& b = e.instantiate(bullet, from, quat_look_rotation(glm::normalize(dir)));
            if (auto* p = b.get_component<Projectile>()) p->lifeTime = 4;
            if (auto* body = b.get_component<Rigidbody>()) body->add_force(glm::normalize(dir) * 12.0f, ForceMode::VelocityChange);
        }
        // Each burst lives up to 0.7 s: 50 new ones every 0.7 s keep 50 alive.
        if (bursts && frame++ % 42 == 0)
            for (int i = 0; i < kBursts; ++i) {
                const Vec3 at{(rnd() - 0.5f) * 24, 0.3f + rnd() * 1.5f, rnd() * 20 - 8};
                effects->TriggerHitParticle(HittEffectInfo(at, quat_look_rotation({0, 1, 0.01f}), "Shot"));
            }
    }
    void step() {
        feed();
        e.step(1.0 / 60);
    }
};

void BM_ShotsSimulated(benchmark::State& state) {
    UnderFire f;
    for (int i = 0; i < 120; ++i) f.step();
    std::size_t particles = 0, shots = 0, n = 0;
    for (auto _ : state) {
        f.step();
        particles += f.e.system<ParticleWorld>().live();
        shots += f.e.find_objects_of_type<Projectile>().size();
        ++n;
    }
    state.counters["live_shots"] = static_cast<double>(shots) / static_cast<double>(std::max<std::size_t>(n, 1));
    state.counters["live_particles"] = static_cast<double>(particles) / static_cast<double>(std::max<std::size_t>(n, 1));
}
BENCHMARK(BM_ShotsSimulated)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShotsDrawn(benchmark::State& state) {
    if (!bench::offscreen_window("shots_bench")) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    UnderFire f;
    // 0: the arena as it stands, 1: with the shots, 2: with the shots and the bursts.
    f.shots = state.range(0) >= 1;
    f.bursts = state.range(0) >= 2;
    Renderer renderer(f.e.log());
    add_ui_overlay(renderer, load_ui_fonts(f.e.log()));
    for (int i = 0; i < 120; ++i) f.step();
    for (int warm = 0; warm < 3; ++warm) renderer.render(f.e, 1280, 720);
    glFinish();
    std::vector<double> frames, mains;
    double particles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.step();
        particles += static_cast<double>(f.e.system<ParticleWorld>().live());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double main0 = bench::thread_cpu_ms();
        renderer.render(f.e, 1280, 720);
        glFinish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        mains.push_back(bench::thread_cpu_ms() - main0);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
        std::sort(mains.begin(), mains.end());
        state.counters["main_thread_cpu_ms"] = mains[mains.size() / 2];
    }
    state.counters["live_particles"] = frames.empty() ? 0.0 : particles / static_cast<double>(frames.size());
    state.counters["draw_calls"] = renderer.stats().draw_calls;
}
BENCHMARK(BM_ShotsDrawn)->ArgName("load")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::offscreen_main(argc, argv); }
