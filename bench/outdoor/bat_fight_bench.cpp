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
    };
    // The pause, then the wave comes in and closes round her. Bullies she
    // fells are stood back up so that the crowd stays at its largest.
    for (int i = 0; i < 60 * 20; ++i) frame();
    for (auto _ : state) {
        frame();
        for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>())
            if (ai->state() != EnemyAI::State::Dying && ai->state() != EnemyAI::State::Dead) ai->currentHealth = ai->maxHealth;
    }
    int alive = 0;
    for (EnemyAI* ai : e.find_objects_of_type<EnemyAI>()) alive += !ai->isDead && ai->game_object().compare_tag("Enemy");
    state.counters["enemies_alive"] = alive;
    state.counters["spawned"] = spawner->spawned();
    GameManager::forget_for_new_run();
}
BENCHMARK(BM_BatFightBusiest)->Unit(benchmark::kMillisecond);

}  // namespace
