/*
 * Turns scene and event values into the names sent to the analytics service, and sends nothing
 * when no service is present.
 */
#include "flow/analytics_report.h"

#include <array>

#include "platform/services/analytics.h"

std::string_view to_string(AnalyticsScene scene) {
    static constexpr std::array<std::string_view, 7> names{
        "MainMenu", "LevelsSelection", "GamePlay", "MiniGame", "Loading", "CycleSelection", "AreaSelection"};
    return names[static_cast<std::size_t>(scene)];
}

std::string_view to_string(AnalyticsEvent event) {
    // The order must match AnalyticsEvent, since the enum value is the index: Rateus is 14 and
    // picks the fifteenth name. A new event in the middle of the enum needs its name at the same
    // place here.
    static constexpr std::array<std::string_view, 19> names{
        "PlayButtonClicked", "LevelsSelected", "CycleSelected", "AreaSelected", "LevelFailed",
        "LevelCompleted", "PauseClicked", "ResumedFromPause", "LevelRestarted", "NextLevelClicked",
        "MovedToMainMenuFromGameplay", "QuitedGame", "GamePlayStartWithLevel", "LevelSelectionStart",
        "Rateus", "RemoveAds", "UnlockCars", "UnlockLevels", "UnlockAll"};
    return names[static_cast<std::size_t>(event)];
}

void report(const engine::Services& services, AnalyticsScene scene, AnalyticsEvent event, std::string_view label) {
    if (services.analytics) services.analytics->report(to_string(scene), to_string(event), label);
}
