#pragma once
// The settings panel, the same on the main menu and in the pause popup: one
// row a setting with a step down, its value and a step up, and Done. Each step
// is stored and put into effect at once.
#include <array>

#include "flow/player_settings.h"
#include "platform/core/engine.h"

namespace engine::ui {
class Text;
}

class SettingsScreen : public engine::Component {
public:
    // The value label of each row, in the order of player_settings::Setting.
    std::array<engine::Ref<engine::ui::Text>, player_settings::kSettingCount> values;

    void on_enable() override;

    void btnLess(int setting);
    void btnMore(int setting);
    void btnDone();

    void refresh();

private:
    void change(int setting, int direction);
};
