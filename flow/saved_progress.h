#pragma once
// Saved progress: four integer keys in the settings store, and the only rules
// by which they change. A key never written reads 0. Every write goes to the
// store at once (the store makes it durable), so a phone that kills the game
// between two frames loses nothing.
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

// The level selection screen starts: fresh installs get level 1 on both keys.
void on_level_selection_start(engine::SettingsStore& store);
// After a won play: the next level opens if the one just won was the highest
// unlocked. Returns whether it opened one.
bool unlock_after_win(engine::SettingsStore& store);
// A mission shows its tick: below the highest unlocked, or every unlocked one
// once the last level has been won.
bool is_completed(const engine::SettingsStore& store, int mission);
// Records Accept or Decline; anything else is not an answer and is ignored.
void set_consent_answer(engine::SettingsStore& store, int answer);

}  // namespace progress
