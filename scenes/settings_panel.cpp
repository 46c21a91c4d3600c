// One row a setting: its name, a step down, its value, a step up; Done below.
#include "scenes/settings_panel.h"

#include <string>

#include "flow/SettingsScreen.h"
#include "flow/popup_motion.h"
#include "platform/core/text.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {
constexpr Vec2 kCard{980, 680};
constexpr float kTitleTop = 12;
// 12 px between rows: the focus ring stands 9 px out from a button, and
// should not lie over the button of the next row or of Done.
constexpr float kFirstRow = 94, kRowStep = 56, kRowHeight = 44;
constexpr Vec2 kDoneSize{240, 68};
constexpr float kDoneFromBottom = 14;
constexpr float kNameX = 60, kNameWidth = 440;
constexpr float kLessX = 560, kValueX = 700, kMoreX = 840;   // centres, from the card's left
constexpr float kStepSize = 64, kValueWidth = 200;
}  // namespace

GameObject& build_settings_panel(Engine& e, GameObject& parent, int order) {
    GameObject& root = cover(e, parent, "SettingsPanel");
    rect_of(root).order = order;
    root.add_component<ui::Image>().color = colour::shade;   // the screen under it takes no taps
    root.add_component<ui::FocusScope>();
    SettingsScreen& screen = root.add_component<SettingsScreen>();

    GameObject& card = panel(e, root, "SettingsCard", centre({0, 0}, kCard), colour::cream);
    card.add_component<PopIn>();
    label(e, card, "SettingsTitle", "Settings", at({0.5f, 0}, {0, kTitleTop}, {600, 70}), 54);

    for (const player_settings::Row& r : player_settings::rows()) {
        const auto i = static_cast<std::size_t>(r.setting);
        const float y = kFirstRow + kRowStep * static_cast<float>(i);
        const std::string row = cat("Setting", r.key);
        label(e, card, cat(row, "Name").c_str(), std::string(r.title), at({0, 0}, {kNameX, y}, {kNameWidth, kRowHeight}),
              32, colour::ink, ui::Align::Left);
        GameObject& less = button(e, card, cat(row, "Less").c_str(), "<",
                                  {{0, 0}, {kLessX, y + kRowHeight * 0.5f}, {kStepSize, kRowHeight}, {0.5f, 0.5f}},
                                  colour::blue, 34);
        button_of(less).bind(screen, &SettingsScreen::btnLess, static_cast<int>(i));
        GameObject& value = label(e, card, cat(row, "Value").c_str(), "",
                                  {{0, 0}, {kValueX, y + kRowHeight * 0.5f}, {kValueWidth, kRowHeight}, {0.5f, 0.5f}}, 32,
                                  colour::purple);
        screen.values[i] = value.get_component<ui::Text>()->self<ui::Text>();
        GameObject& more = button(e, card, cat(row, "More").c_str(), ">",
                                  {{0, 0}, {kMoreX, y + kRowHeight * 0.5f}, {kStepSize, kRowHeight}, {0.5f, 0.5f}},
                                  colour::blue, 34);
        button_of(more).bind(screen, &SettingsScreen::btnMore, static_cast<int>(i));
    }
    button_of(button(e, card, "SettingsDone", "Done", at({0.5f, 1}, {0, -kDoneFromBottom}, kDoneSize), colour::play, 34))
        .bind(screen, &SettingsScreen::btnDone);
    root.set_active(false);
    return root;
}

}  // namespace scenes
