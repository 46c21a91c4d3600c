#pragma once
// Releases enemies in waves: each wave makes its number of enemies, one every
// 1 / rate seconds, at spawn points chosen at random; once none is left a
// pause follows and the next wave begins. After the last wave it falls
// silent. It counts no kills: each enemy reports its own death.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"

// An enemy template: makes one enemy, unparented, at a place and heading.
using EnemyTemplate = std::function<engine::GameObject*(engine::Engine&, engine::Vec3, engine::Quat)>;

struct Wave {
    std::vector<EnemyTemplate> enemy;
    int count = 0;
    float rate = 1;   // enemies per second
};

class WaveSpawner : public engine::Component {
public:
    enum class SpawnState : std::int32_t { SPAWNING = 0, WAITING = 1, COUNTING = 2 };

    bool stopWave = false;
    int temp = 20;
    int rand = 0;
    std::vector<Wave> waves;
    int nextWave = 0;
    std::vector<engine::Ref<engine::GameObject>> spawnPoints;
    float timeBetweenWaves = 5;
    float waveCountdown = 0;
    float searchCountdown = 1;
    SpawnState state = SpawnState::COUNTING;

    int NextWave() const { return nextWave + 1; }
    float WaveCountdown() const { return waveCountdown; }
    SpawnState State() const { return state; }
    // How many enemies this spawner has made (for the level and its tests).
    int spawned() const { return spawned_; }

    void start() override;
    void update() override;

private:
    bool EnemyIsAlive();
    void WaveCompleted();
    engine::Routine SpawnWave(std::size_t index);
    void SpawnEnemy(const std::vector<EnemyTemplate>& _enemy);
    int genRandomPos();
    // A wave that cannot make anyone says so once and makes nobody.
    bool wave_is_sound(std::size_t index);

    int spawned_ = 0;
};
