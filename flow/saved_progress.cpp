/*
 * Reads and writes the progress keys through a few small rules. Levels pass one range check on
 * reading, so the rules compare only 1..10 or 0, and the writes all end in write_checkpointed. On
 * a fresh store on_level_selection_start has to come first: while the unlocked level reads 0, no
 * mission can be chosen.
 */
#include "flow/saved_progress.h"

namespace progress {

namespace {

bool is_level(std::int32_t v) { return v >= 1 && v <= kLevelCount; }

int level_or_absent(const engine::SettingsStore& store, std::string_view key) {
    const std::int32_t v = store.get_int(key);
    return is_level(v) ? v : 0;
}

}  // namespace

// These writes are few (a win, an answer, a step on the settings screen): each
// is folded into the store's main file at once.
void write_checkpointed(engine::SettingsStore& store, std::string_view key, std::int32_t value) {
    store.set_int(key, value);
    // The checkpoint comes second so that it takes in the value just set.
    store.checkpoint();
}

int current_level(const engine::SettingsStore& store) { return level_or_absent(store, kCurrentLevel); }

int unlocked_level(const engine::SettingsStore& store) { return level_or_absent(store, kUnlocked); }

bool final_won(const engine::SettingsStore& store) { return store.get_int(kFinalWon) == 1; }

bool consent_shown(const engine::SettingsStore& store) { return store.get_int(kConsent) == 1; }

void on_level_selection_start(engine::SettingsStore& store) {
    if (!is_level(store.get_int(kUnlocked))) write_checkpointed(store, kUnlocked, 1);
    if (!is_level(store.get_int(kCurrentLevel))) write_checkpointed(store, kCurrentLevel, 1);
}

bool choose_mission(engine::SettingsStore& store, int mission) {
    if (!is_level(mission) || mission > unlocked_level(store)) return false;
    write_checkpointed(store, kCurrentLevel, mission);
    return true;
}

void record_final_win(engine::SettingsStore& store) { write_checkpointed(store, kFinalWon, 1); }

bool unlock_after_win(engine::SettingsStore& store) {
    const int unlocked = unlocked_level(store);
    if (unlocked > kLevelCount - 1) return false;
    // Replaying an earlier level opens nothing: with 5 unlocked, a win on 3 changes no key, and a
    // win on 5 opens 6.
    if (current_level(store) != unlocked) return false;
    write_checkpointed(store, kUnlocked, unlocked + 1);
    return true;
}

void record_consent(engine::SettingsStore& store) { write_checkpointed(store, kConsent, 1); }

bool is_completed(const engine::SettingsStore& store, int mission) {
    const int unlocked = unlocked_level(store);
    // With 4 unlocked, missions 1 to 3 are ticked. Mission 10 needs the final mark, because no
    // level 11 opens to move the bound past it.
    return mission < unlocked || (final_won(store) && mission <= unlocked);
}

void set_consent_answer(engine::SettingsStore& store, int answer) {
    if (answer != engine::kConsentAccepted && answer != engine::kConsentDeclined) return;
    write_checkpointed(store, kConsentAnswer, answer);
}

}  // namespace progress
