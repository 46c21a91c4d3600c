#pragma once
// Saved progress: four integer keys in the settings store, and the only rules
// by which they change. A key never written reads 0. Every write goes to the
// store at once and is folded into the store's main file (checkpoint), so a
// phone that kills the game between two frames, or a damaged write-ahead log,
// loses nothing but the write in flight.
//
// Every read is range-checked: the file may have been damaged or edited, and a
// level outside 1..10 would index past the screens' lists. A level outside
// 1..10 reads as 0, as if never written (the level selection screen then
// writes 1, as on a fresh install); a flag anything but 1 reads as 0.
#include <cstdint>
#include <string_view>

#include "platform/services/ads.h"
#include "platform/services/settings.h"

namespace progress {

inline constexpr std::string_view kCurrentLevel = "levelConditions";   // the level being played, 1..10
inline constexpr std::string_view kUnlocked = "Level";                 // the highest unlocked level, 1..10
inline constexpr std::string_view kFinalWon = "SetTick";               // 1 once level 10 has been won
inline constexpr std::string_view kConsent = "ConsentSet";             // 1 once the consent panel was shown
// The player's answer on that panel (engine::kConsentAccepted or
// kConsentDeclined), kept apart from the mark above: the mark is written before
// any answer, and an install from before the answer was kept has only the mark.
inline constexpr std::string_view kConsentAnswer = engine::kConsentAnswerKey;
inline constexpr int kLevelCount = 10;

// The checked reads: a level 1..10 or 0; a flag.
int current_level(const engine::SettingsStore& store);
int unlocked_level(const engine::SettingsStore& store);
bool final_won(const engine::SettingsStore& store);
bool consent_shown(const engine::SettingsStore& store);

// The level selection screen starts: fresh installs get level 1 on both keys,
// and so does a key holding something that is not a level.
void on_level_selection_start(engine::SettingsStore& store);
// Play on mission n: written as the current level if it is unlocked. Returns
// whether it was.
bool choose_mission(engine::SettingsStore& store, int mission);
// Level 10 was won: the final mark.
void record_final_win(engine::SettingsStore& store);
// After a won play: the next level opens if the one just won was the highest
// unlocked. Returns whether it opened one.
bool unlock_after_win(engine::SettingsStore& store);
// The consent panel was shown, or accepted.
void record_consent(engine::SettingsStore& store);
// A mission shows its tick: below the highest unlocked, or every unlocked one
// once the last level has been won.
bool is_completed(const engine::SettingsStore& store, int mission);
// Records Accept or Decline; anything else is not an answer and is ignored.
void set_consent_answer(engine::SettingsStore& store, int answer);
// The one way a key the player chooses is written (progress, the consent
// answer, the settings screen): at once, and folded into the main file.
void write_checkpointed(engine::SettingsStore& store, std::string_view key, std::int32_t value);

}  // namespace progress
