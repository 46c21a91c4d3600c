#pragma once
// The player's own settings: volumes, look, vibration, picture and adverts.
// Each lives in one integer key of the settings store beside the saved
// progress, so it is kept across runs; apply() puts them all into effect and
// the settings screen calls it after every change, so a change counts at once.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/settings.h"

namespace engine {
class Engine;
}

namespace player_settings {

enum class Setting {
    MusicVolume,      // percent
    EffectsVolume,    // percent
    LookSensitivity,  // percent of the usual speed of the view
    InvertX,          // 0 or 1
    InvertY,          // 0 or 1
    Vibration,        // 0 off, 1 on
    Shadows,          // 0 chosen by the machine, 1 on, 2 off
    DrawDistance,     // 1 near, 2 middle, 3 far
    PersonalisedAds,  // 0 no answer yet, 1 accepted, 2 declined
};
inline constexpr std::size_t kSettingCount = 9;

struct Row {
    Setting setting;
    std::string_view key;     // the stored key
    std::string_view title;   // as the settings screen names it
    std::int32_t min, max, step, fallback;   // fallback: what an absent key means
    bool wraps;               // a choice that goes round (Auto, On, Off, Auto ...)
};
const std::array<Row, kSettingCount>& rows();
const Row& row(Setting s);

// The stored value, or the fallback when the key was never written; a value
// outside the range (an edited file) is brought back inside it.
std::int32_t get(const engine::SettingsStore& store, Setting s);
// Stores the value, brought inside the range.
void set(engine::SettingsStore& store, Setting s, std::int32_t value);
// One step up (+1) or down (-1); choices go round, numbers stop at the ends.
std::int32_t step(engine::SettingsStore& store, Setting s, int direction);
// How the screen shows the value: "80 %", "On", "Far" ...
std::string describe(Setting s, std::int32_t value);

// The reach of the view for each draw-distance choice, in metres.
float draw_distance_metres(std::int32_t choice);

// Puts every setting into effect on this engine: the sound's volumes, the
// device's vibration switch and the picture. Look settings need no call: the
// camera asks for them at each turn (look_factors).
void apply(engine::Engine& e);

struct LookFactors {
    float x = 1, y = 1;   // × the camera's own factors; negative turns the other way
};
LookFactors look_factors(const engine::SettingsStore& store);

}  // namespace player_settings
