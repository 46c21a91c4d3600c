#pragma once
// A gameplay benchmark's game: the engine on recording services, every scene
// registered, the consent panel already answered and all ten missions open,
// with the mission to play stored as a player's choice would leave it.
#include "flow/GameManager.h"
#include "platform/core/engine.h"
#include "platform/services/services.h"
#include "scenes/register.h"

namespace bench {

struct LevelPlay {
    engine::RecordingServices services;
    engine::Engine engine{services.view()};
    explicit LevelPlay(int level) {
        GameManager::forget_for_new_run();
        scenes::register_all(engine);
        services.settings.set_int("ConsentSet", 1);   // no consent panel over the menu
        services.settings.set_int("Level", 10);
        services.settings.set_int("levelConditions", level);
    }
    ~LevelPlay() { GameManager::forget_for_new_run(); }
    LevelPlay(const LevelPlay&) = delete;
    LevelPlay& operator=(const LevelPlay&) = delete;
};

}  // namespace bench
