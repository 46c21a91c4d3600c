// The arena scene itself, as a player meets it: the hero under the player's
// stick, 20 enemies chasing her, the companion, the interface and the HUD.
// Everything a frame does but drawing; a phone frame is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/text.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/npc_prefab.h"
#include "platform/kit/third_person_controller.h"
#include "scenes/register.h"

namespace {

using namespace engine;

void BM_ArenaFrame(benchmark::State& state) {
    RecordingServices svc;
    Engine e{svc.view()};
    scenes::register_all(e);
    e.load_scene("Arena");
    e.step(1.0 / 60);
    e.step(1.0 / 60);
    const int enemies = static_cast<int>(state.range(0));
    for (int i = 3; i < enemies; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        build_enemy(e, cat("Extra", i), {std::sin(a) * 14, 0, std::cos(a) * 14});
    }
    for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>()) ai->set_chase(true);
    GameObject* player = e.find("Player");
    auto* hero = player ? player->get_component<ThirdPersonController>() : nullptr;
    if (!hero) {
        state.SkipWithError("the arena has no hero");
        return;
    }
    constexpr float kHealth = 1e6f;   // the fight goes on for as long as the benchmark runs
    hero->maxHealth = hero->currentHealth = kHealth;
    double t = 0;
    auto frame = [&] {
        t += 1.0 / 60;
        e.input().set_move({static_cast<float>(std::sin(t * 0.7)), static_cast<float>(std::cos(t * 0.7))});
        e.step(1.0 / 60);
    };
    for (int i = 0; i < 300; ++i) frame();   // the ring has closed and blows land
    for (auto _ : state) frame();
    int chasing = 0;
    for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>())
        chasing += ai->state() == EnemyAI::State::Chase || ai->state() == EnemyAI::State::Attack;
    state.counters["chasing"] = chasing;
    state.counters["hero_health_lost"] = static_cast<double>(kHealth - hero->currentHealth);
}
BENCHMARK(BM_ArenaFrame)->Arg(3)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
