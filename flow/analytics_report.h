#pragma once
// The game's analytics reports: one custom event named after the screen, with
// one parameter whose key names what happened and whose value is the label
// ("None" when there is none).
#include <string_view>

#include "platform/services/services.h"

enum class AnalyticsScene { MainMenu, LevelsSelection, GamePlay, MiniGame, Loading, CycleSelection, AreaSelection };

enum class AnalyticsEvent {
    PlayButtonClicked, LevelsSelected, CycleSelected, AreaSelected, LevelFailed, LevelCompleted,
    PauseClicked, ResumedFromPause, LevelRestarted, NextLevelClicked, MovedToMainMenuFromGameplay,
    QuitedGame, GamePlayStartWithLevel, LevelSelectionStart, Rateus, RemoveAds, UnlockCars,
    UnlockLevels, UnlockAll,
};

std::string_view to_string(AnalyticsScene scene);
std::string_view to_string(AnalyticsEvent event);

void report(const engine::Services& services, AnalyticsScene scene, AnalyticsEvent event,
            std::string_view label = "None");
