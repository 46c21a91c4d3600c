/*
 * The button handlers pass a row number and a direction to change, which stores the step, applies
 * the settings to the engine and then rereads the labels from the store.
 */
#include "flow/SettingsScreen.h"

#include "platform/ui/ui.h"

using namespace engine;

void SettingsScreen::on_enable() { refresh(); }

void SettingsScreen::refresh() {
    const SettingsStore& store = *services().settings;
    for (const player_settings::Row& r : player_settings::rows()) {
        if (ui::Text* label = values[static_cast<std::size_t>(r.setting)].get())
            label->text = player_settings::describe(r.setting, player_settings::get(store, r.setting));
    }
}

void SettingsScreen::change(int setting, int direction) {
    // The row number comes in as a plain int, so it is checked before the cast; -1 or
    // kSettingCount changes nothing.
    if (setting < 0 || setting >= static_cast<int>(player_settings::kSettingCount)) return;
    player_settings::step(*services().settings, static_cast<player_settings::Setting>(setting), direction);
    player_settings::apply(engine());
    refresh();
}

void SettingsScreen::btnLess(int setting) { change(setting, -1); }
void SettingsScreen::btnMore(int setting) { change(setting, +1); }
void SettingsScreen::btnDone() { game_object().set_active(false); }
