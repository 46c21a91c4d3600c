// How much one frame costs with many components and routines.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"

using namespace engine;

namespace {

// A typical small behaviour: a little state, a little math each frame,
// and a routine that ticks along every frame.
class Spinner : public Component {
public:
    float angle = 0;
    int ticks = 0;
    void start() override { start_routine(tick()); }
    void update() override { angle += 90.0f * time().delta; }
    Routine tick() {
        for (;;) {
            ++ticks;
            co_await next_frame();
        }
    }
};

class Sleeper : public Component {
public:
    int woke = 0;
    Routine nap(double seconds) {
        co_await wait(seconds);
        ++woke;
    }
};

struct Fixture {
    RecordingServices services;
    Engine engine{services.view()};
};

// One frame with N active components, each with a frame step and a running routine.
void BM_FrameWithComponents(benchmark::State& state) {
    Fixture f;
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) f.engine.create_object("Spinner").add_component<Spinner>();
    f.engine.step(1.0 / 60);   // starts
    for (auto _ : state) f.engine.step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
    // seconds per component per frame (shown with an SI prefix: "25n" is 25 ns)
    state.counters["per_component"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithComponents)->ArgName("components")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same without the routines: what stepping the components alone costs.
class Turner : public Component {
public:
    float angle = 0;
    void update() override { angle += 90.0f * time().delta; }
};

void BM_FrameWithUpdates(benchmark::State& state) {
    Fixture f;
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) f.engine.create_object("Turner").add_component<Turner>();
    f.engine.step(1.0 / 60);
    for (auto _ : state) f.engine.step(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_component"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithUpdates)->ArgName("components")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// N routines all waking in the same frame.
void BM_RoutinesWakingInOneFrame(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Fixture f;
    auto& s = f.engine.create_object("Sleepers").add_component<Sleeper>();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) s.start_routine(s.nap(0.01));
        f.engine.step(0.005);   // not yet due
        state.ResumeTiming();
        f.engine.step(0.01);    // all wake here
    }
    if (s.woke != n * static_cast<int>(state.iterations())) state.SkipWithError("not every routine woke");
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_routine"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutinesWakingInOneFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

// An empty frame: the fixed cost of stepping the engine.
void BM_EmptyFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.engine.step(1.0 / 60);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace
