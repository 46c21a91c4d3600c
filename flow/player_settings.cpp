/*
 * Drives the player's settings from one table of rows, whose key, range, step and fallback serve
 * reading, writing and stepping alike. Values are read through get, which clamps them, and stored
 * through set, which hands them to the saved-progress writers. After a change, apply must run for
 * the sound, vibration and picture to follow, while look_factors reads the store afresh on each
 * call.
 */
#include "flow/player_settings.h"

#include <algorithm>

#include "flow/saved_progress.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/text.h"
#include "platform/render/quality.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/services/services.h"

namespace player_settings {

using engine::SettingsStore;

const std::array<Row, kSettingCount>& rows() {
    // Volumes start full and sensitivity at the camera's own speed, so a new
    // player hears and turns exactly as before there were settings; the far
    // draw distance is what the cameras always drew.
    static const std::array<Row, kSettingCount> table{{
        {Setting::MusicVolume, "MusicVolume", "Music", 0, 100, 10, 100, false},
        {Setting::EffectsVolume, "EffectsVolume", "Sound effects", 0, 100, 10, 100, false},
        {Setting::LookSensitivity, "LookSensitivity", "Look speed", 25, 300, 25, 100, false},
        {Setting::InvertX, "InvertX", "Invert look left/right", 0, 1, 1, 0, true},
        {Setting::InvertY, "InvertY", "Invert look up/down", 0, 1, 1, 0, true},
        {Setting::Vibration, "Vibration", "Vibration", 0, 1, 1, 1, true},
        {Setting::Shadows, "Shadows", "Shadows", 0, 2, 1, 0, true},
        {Setting::DrawDistance, "DrawDistance", "Draw distance", 1, 3, 1, 3, true},
        {Setting::PersonalisedAds, engine::kConsentAnswerKey, "Personalised adverts", 0, 2, 1, 0, true},
    }};
    return table;
}

// The enum value is the index, so the table must list its rows in the order of Setting; a swapped
// pair would read each other's keys.
const Row& row(Setting s) { return rows()[static_cast<std::size_t>(s)]; }

std::int32_t get(const SettingsStore& store, Setting s) {
    const Row& r = row(s);
    // An absent key reads as 0, which for a volume would mean silence, so absence has to be told
    // apart first.
    if (!store.has_key(r.key)) return r.fallback;
    return std::clamp(store.get_int(r.key), r.min, r.max);
}

void set(SettingsStore& store, Setting s, std::int32_t value) {
    const Row& r = row(s);
    // Not clamped like the rest: a stray 7 would become 2, a refusal the player never gave,
    // whereas the progress rule ignores it.
    if (s == Setting::PersonalisedAds) {
        progress::set_consent_answer(store, value);   // the answer of the privacy panel
        return;
    }
    progress::write_checkpointed(store, r.key, std::clamp(value, r.min, r.max));
}

std::int32_t step(SettingsStore& store, Setting s, int direction) {
    const Row& r = row(s);
    std::int32_t v = get(store, s);
    if (s == Setting::PersonalisedAds) {
        // A yes-or-no to the player: "no answer" reads as no, and a step gives an answer.
        v = v == engine::kConsentAccepted ? engine::kConsentDeclined : engine::kConsentAccepted;
    } else if (r.wraps) {
        const std::int32_t span = r.max - r.min + 1;
        // Adding span - 1 steps back without a negative left operand, whose % would be negative or
        // zero in C++. Shadows has span 3: from 0 down gives (0 + 2) % 3 = 2, and from 2 up gives
        // 3 % 3 = 0.
        v = r.min + ((v - r.min + (direction >= 0 ? 1 : span - 1)) % span);
    } else {
        // Look speed at 300 stays at 300 on a step up.
        v = std::clamp(v + (direction >= 0 ? r.step : -r.step), r.min, r.max);
    }
    set(store, s, v);
    return v;
}

std::string describe(Setting s, std::int32_t value) {
    switch (s) {
    case Setting::MusicVolume:
    case Setting::EffectsVolume:
    case Setting::LookSensitivity: return engine::cat(value, " %");
    case Setting::InvertX:
    case Setting::InvertY:
    case Setting::Vibration: return value != 0 ? "On" : "Off";
    case Setting::Shadows: return value == 1 ? "On" : value == 2 ? "Off" : "Auto";
    case Setting::DrawDistance: return value == 1 ? "Near" : value == 2 ? "Middle" : "Far";
    case Setting::PersonalisedAds: return value == engine::kConsentAccepted ? "On" : "Off";
    }
    return {};
}

float draw_distance_metres(std::int32_t choice) {
    switch (choice) {
    case 1: return 60;
    case 2: return 150;
    default: return 1000;
    }
}

LookFactors look_factors(const SettingsStore& store) {
    // A stored 150 gives 1.5; inversion only flips the sign, so both axes turn at the same speed.
    const float speed = static_cast<float>(get(store, Setting::LookSensitivity)) / 100.0f;
    return {get(store, Setting::InvertX) != 0 ? -speed : speed, get(store, Setting::InvertY) != 0 ? -speed : speed};
}

void apply(engine::Engine& e) {
    const SettingsStore& store = *e.services().settings;
    auto& audio = e.system<engine::AudioSystem>();
    audio.set_bus_volume(engine::SoundBus::Music, static_cast<float>(get(store, Setting::MusicVolume)) / 100.0f);
    audio.set_bus_volume(engine::SoundBus::Effects, static_cast<float>(get(store, Setting::EffectsVolume)) / 100.0f);
    // The device service may be absent; the vibration switch is then left alone.
    if (engine::Device* device = e.services().device) device->set_vibration(get(store, Setting::Vibration) != 0);
    auto& quality = e.system<engine::GraphicsQuality>();
    const std::int32_t shadows = get(store, Setting::Shadows);
    quality.shadows = shadows == 1   ? engine::GraphicsQuality::Shadows::On
                      : shadows == 2 ? engine::GraphicsQuality::Shadows::Off
                                     : engine::GraphicsQuality::Shadows::Auto;
    quality.draw_distance = draw_distance_metres(get(store, Setting::DrawDistance));
}

}  // namespace player_settings
