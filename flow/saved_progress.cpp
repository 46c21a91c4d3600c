#include "flow/saved_progress.h"

namespace progress {

void on_level_selection_start(engine::SettingsStore& store) {
    if (store.get_int(kUnlocked) == 0) store.set_int(kUnlocked, 1);
    if (store.get_int(kCurrentLevel) == 0) store.set_int(kCurrentLevel, 1);
}

bool unlock_after_win(engine::SettingsStore& store) {
    const std::int32_t unlocked = store.get_int(kUnlocked);
    if (unlocked > kLevelCount - 1) return false;
    if (store.get_int(kCurrentLevel) != unlocked) return false;
    store.set_int(kUnlocked, unlocked + 1);
    return true;
}

bool is_completed(const engine::SettingsStore& store, int mission) {
    const std::int32_t unlocked = store.get_int(kUnlocked);
    return mission < unlocked || (store.get_int(kFinalWon) == 1 && mission <= unlocked);
}

void set_consent_answer(engine::SettingsStore& store, int answer) {
    if (answer != engine::kConsentAccepted && answer != engine::kConsentDeclined) return;
    store.set_int(kConsentAnswer, answer);
}

}  // namespace progress
