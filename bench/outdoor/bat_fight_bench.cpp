// Level 8 at its busiest moment: the whole gameplay scene (the world, the
// interface, the spawner) with the third wave's five bullies out at once,
// all on the hero, who swings her bat and walks about under the stick. The
// frame as played, without drawing; a phone frame is 16.7 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "actors/WaveSpawner.h"
#include "flow/GameManager.h"
#include "platform/core/engine.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/third_person_controller.h"
#include "scenes/register.h"

namespace {

using namespace engine;

void BM_BatFightBusiest(benchmark::State& state) {
    GameManager::forget_for_new_run();
    RecordingServices svc;
    svc.settings.set_int("levelConditions", 8);
    svc.settings.set_int("Level", 8);
    Engine e{svc.view()};
    scenes::register_all(e);
    e.load_scene("2_GamePlay");
    e.step(1.0 / 60);
    e.step(1.0 / 60);
    GameObject* player = e.find("Player");
    auto* hero = player ? player->get_component<ThirdPersonController>() : nullptr;
    WaveSpawner* spawner = e.find_object_of_type<WaveSpawner>();
    if (!hero || !spawner) {
        state.SkipWithError("level 8 has no hero or no spawner");
        return;
    }
    constexpr float kHealth = 1e6f;   // she stands the whole benchmark through
    hero->maxHealth = hero->currentHealth = kHealth;
    // Straight to the last (largest) wave: the first two count as cleared.
    spawner->nextWave = static_cast<int>(spawner->waves.size()) - 1;
    double t = 0;
    int frame_no = 0;
    auto frame = [&] {
        t += 1.0 / 60;
        e.input().set_move({static_cast<float>(std::sin(t * 0.7)) * 0.3f, static_cast<float>(std::cos(t * 0.7)) * 0.3f});
        if (++frame_no % 30 == 0) e.input().press_button("StrongAttack");
        e.step(1.0 / 60);
        e.input().release_button("StrongAttack");
        for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>())
            if (ai->state() != EnemyAI::State::Dying && ai->state() != EnemyAI::State::Dead) ai->currentHealth = ai->maxHealth;
    };
    // The pause, then the wave trickles in and closes round her: the timing
    // starts once its last bully is out and has had a few seconds to reach
    // her, however the waves are tuned. Bullies she fells are stood back up
    // so that the crowd stays at its largest.
    const int wave_size = spawner->waves.back().count;
    int frames_waited = 0;
    for (; spawner->spawned() < wave_size && frames_waited < 60 * 120; ++frames_waited) frame();
    for (int i = 0; i < 60 * 4; ++i) frame();
    if (spawner->spawned() < wave_size) {
        state.SkipWithError("the last wave never came out whole");
        return;
    }
    auto alive = [&] {
        int n = 0;
        for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>()) n += !ai->isDead && ai->game_object().compare_tag("Enemy");
        return n;
    };
    state.counters["enemies_alive_at_start"] = alive();
    for (auto _ : state) frame();
    state.counters["enemies_alive"] = alive();
    state.counters["spawned"] = spawner->spawned();
    state.counters["game_seconds_before_timing"] = (frames_waited + 60 * 4) / 60.0;
    GameManager::forget_for_new_run();
}
BENCHMARK(BM_BatFightBusiest)->Unit(benchmark::kMillisecond);

}  // namespace
