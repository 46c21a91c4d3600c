#include "actors/WaveSpawner.h"

#include "actors/hit_feedback.h"
#include "platform/core/random.h"
#include "platform/core/text.h"
#include "platform/services/log.h"

using namespace engine;

void WaveSpawner::start() {
    stopWave = false;
    if (spawnPoints.empty()) log().error("No spawn points referenced.");
    waveCountdown = timeBetweenWaves;
}

void WaveSpawner::update() {
    if (state == SpawnState::WAITING) {
        if (EnemyIsAlive()) return;
        WaveCompleted();
    }
    if (waveCountdown > 0) {
        waveCountdown -= time().delta;
        return;
    }
    if (state != SpawnState::SPAWNING && nextWave != static_cast<int>(waves.size()) && !stopWave)
        start_routine(SpawnWave(static_cast<std::size_t>(nextWave)), "SpawnWave");
}

bool WaveSpawner::EnemyIsAlive() {
    searchCountdown -= time().delta;
    if (searchCountdown > 0) return true;
    searchCountdown = 1;
    return engine().find_with_tag("Enemy") != nullptr;
}

void WaveSpawner::WaveCompleted() {
    state = SpawnState::COUNTING;
    waveCountdown = timeBetweenWaves;
    if (nextWave + 1 > static_cast<int>(waves.size()) - 1) {
        stopWave = true;
        nextWave = 0;
    } else {
        ++nextWave;
    }
}

bool WaveSpawner::wave_is_sound(std::size_t index) {
    const Wave& w = waves[index];
    std::string problem;
    if (w.count > 0 && w.enemy.empty()) problem = "has no enemy templates";
    else if (w.count > 0 && !(w.rate > 0)) problem = "has a rate of 0 or less";
    if (problem.empty()) return true;
    if (engine().first_time(cat("WaveSpawner.wave:", name(), "#", index)))
        log().error(cat("WaveSpawner on '", name(), "': wave ", index + 1, " ", problem, "; it makes nobody"));
    return false;
}

Routine WaveSpawner::SpawnWave(std::size_t index) {
    state = SpawnState::SPAWNING;
    // Without spawn points nobody can come: the wave stays open and idle, as
    // it always has (the error was said when the spawner started).
    if (spawnPoints.empty()) co_return;
    if (!wave_is_sound(index)) {
        state = SpawnState::WAITING;
        co_return;
    }
    const Wave wave = waves[index];   // the routine outlives no edit of the list
    for (int i = 0; i < wave.count; ++i) {
        SpawnEnemy(wave.enemy);
        co_await wait(1.0 / static_cast<double>(wave.rate));
    }
    state = SpawnState::WAITING;
}

void WaveSpawner::SpawnEnemy(const std::vector<EnemyTemplate>& _enemy) {
    const int at = genRandomPos();
    const int which = random().range(0, static_cast<int>(_enemy.size()));
    GameObject* point = spawnPoints[static_cast<std::size_t>(at)].get();
    const EnemyTemplate& make = _enemy[static_cast<std::size_t>(which)];
    if (!point || !make) {
        if (engine().first_time(cat("WaveSpawner.point:", name(), "#", at)))
            log().error(cat("WaveSpawner on '", name(), "': spawnPoints[", at, "] or its template is not set"));
        return;
    }
    GameObject* enemy = make(engine(), point->transform().position(), point->transform().rotation());
    if (!enemy) return;
    // Made after the scene loaded, so the load's pass never gave it the
    // receiver of the hit messages: without one its hits show no sparks.
    add_hit_feedback(*enemy, false);
    ++spawned_;
}

// Never the point used last: the draw is among the others. A single point
// cannot help repeating and is used every time.
int WaveSpawner::genRandomPos() {
    const int n = static_cast<int>(spawnPoints.size());
    if (n <= 1) {
        rand = temp = 0;
        return 0;
    }
    const bool last_valid = temp >= 0 && temp < n;
    int draw = random().range(0, last_valid ? n - 1 : n);
    if (last_valid && draw >= temp) ++draw;
    rand = draw;
    temp = draw;
    return draw;
}
