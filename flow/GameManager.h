#pragma once
// The play state: how the current play of a level stands (won, failed,
// enemies defeated, checkpoints passed, mini-game scores). One plain object for
// the whole run of the app; it belongs to no scene, so it survives scene loads.
// It is never reset as a whole: each field is cleared at the moments the
// components that own it choose (the gameplay scene's set-up, the start of a
// play, the start of a mini-game).
#include <cstdint>

#include "platform/core/game_object.h"
#include "platform/core/ref.h"

class GameManager {
public:
    static GameManager* instance;
    // Made on first use with every field cleared (onetime true); never replaced.
    static GameManager& Instance();
    // Ends this run's play state, as if the app had been started again. Tests
    // and the headless runner use it; the game never does.
    static void forget_for_new_run();

    bool tag = false;
    bool onetime = true;
    bool gameover = false;
    bool timeover = false;
    bool win = false;
    bool FadeProcess = false;
    bool b_ExitDialogEnable = false;
    bool first_time = false;
    bool hitAllCheckPoints = false;
    std::int32_t checkpointsCollected = 0;
    std::int32_t count_enemy = 0;
    std::int32_t trainingCounter = 0;
    std::int32_t englishClassScore = 0;
    std::int32_t firstMatch = 0;
    std::int32_t secondMatch = 0;
    std::int32_t innocentPeople = 0;
    std::int32_t fingBoxCount = 0;
    bool mobileControls = false;
    bool animForOnce = false;
    bool isHomewrokCollect = false;
    bool openSecond = false;
    bool isBoxOpen = false;
    engine::Ref<engine::GameObject> firstBox;
};
