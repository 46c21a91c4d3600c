// The level selection screen: main and side mission panels behind two tabs,
// the selected mission's story picture, Play and Back, and the two loading
// screens with their bars.
#include <array>
#include "platform/core/text.h"
#include <string>

#include "flow/LevelsScript.h"
#include "flow/mission_locks.h"
#include "scenes/art.h"
#include "scenes/promo_panel.h"
#include "scenes/screens.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {

// The number must be unique and run from 1 to 10, because number - 1 indexes the script's lists.
// The panel value indexes both the panel list and the slot counters, so only 0 and 1 are valid.
struct Mission {
    int number;
    const char* title;
    int panel;   // 0 main, 1 side
};
// The story runs through the main missions; the classroom games and the bat
// fight are side missions.
constexpr std::array<Mission, 10> kMissions{{
    {1, "Training", 0}, {2, "Homework", 0}, {3, "Letters", 1}, {4, "Escort", 0}, {5, "Bullies", 0},
    {6, "Race", 0}, {7, "Slingshot", 0}, {8, "Bat fight", 1}, {9, "Pairs", 1}, {10, "Rescue", 0},
}};
constexpr Vec2 kMissionSize{140, 124};
constexpr float kGap = 16;
// Used on all four sides: it is added twice to the panel's size and once to each mission's offset.
constexpr float kPanelPadding = 26;
constexpr int kTabOrderClosed = 2, kTabOrderOpen = 3;
constexpr int kLoadingOrder = 40;

}  // namespace

void build_level_select(Engine& e) {
    main_camera(e);

    GameObject& manager = e.create_object("LevelsManager");
    LevelsScript& levels = manager.add_component<LevelsScript>();
    MissionLockMarks& locks = manager.add_component<MissionLockMarks>();

    GameObject& ui = canvas(e, "LevelsCanvas");
    ui.add_component<ui::FocusScope>();
    GameObject& bg = cover(e, ui, "Background");
    bg.add_component<ui::Image>().set_sprite(art::backdrop(6));
    cover(e, ui, "Tint").add_component<ui::Image>().color = {1, 1, 1, 0.35f};
    label(e, ui, "Title", "Choose a mission", at({0, 0}, {48, 24}, {600, 70}), 56, colour::ink, ui::Align::Left);

    // The two tabs and their panels.
    const char* tab_names[2] = {"MainMissionTab", "SideMissionTab"};
    const char* tab_texts[2] = {"Main missions", "Side missions"};
    const char* tab_sprites[2] = {"MainMissionPress", "SideMission"};
    const char* panel_names[2] = {"MainMissionsPanel", "SideMissionsPanel"};
    for (int k = 0; k < 2; ++k) {
        // The second tab starts at 48 + 270 = 318, leaving 14 between it and the end of the first
        // at 48 + 256 = 304. Both reach down to 104 + 84 = 188, which is 8 past the panels' top
        // edge at 180.
        GameObject& tab = group(e, ui, tab_names[k], at({0, 0}, {48.0f + 270.0f * static_cast<float>(k), 104}, {256, 84}));
        ui::Image& img = tab.add_component<ui::Image>();
        img.collection = art::tabs();
        img.set_sprite(tab_sprites[k]);
        // The handler is given 1 for the main tab and 2 for the side tab, one more than the index
        // of that tab and its panel in the lists.
        tab.add_component<ui::Button>().bind(levels, &LevelsScript::btnMainMission, k + 1);
        rect_of(tab).order = k == 0 ? kTabOrderOpen : kTabOrderClosed;
        rect_of(label(e, tab, "Text", tab_texts[k], {}, 32, colour::white)).fill_parent();
        levels.MainMissionsButton.push_back(tab.ref());

        // Room for four columns and two rows: 4 * 140 + 3 * 16 + 2 * 26 = 660 wide and 2 * 124 +
        // 16 + 2 * 26 = 316 high. A ninth mission on one panel would land in a third row, below
        // its edge.
        const Vec2 panel_size{4 * kMissionSize.x + 3 * kGap + 2 * kPanelPadding,
                              2 * kMissionSize.y + kGap + 2 * kPanelPadding};
        GameObject& p = panel(e, ui, panel_names[k], at({0, 0}, {36, 180}, panel_size), {1, 1, 1, 0.85f});
        levels.MainMissions.push_back(p.ref());
        // Both panels sit at the same place, so just one may show. The main one starts open, in
        // step with the tab order chosen above.
        if (k == 1) p.set_active(false);
    }

    // The missions, in reading order on their panels.
    levels.Missions.resize(10);
    // The lists get their full length first because the loop below writes by mission number, while
    // the panels are filled in their own order.
    levels.MissionTick.resize(10);
    levels.MissionLocks.resize(10);
    locks.locks.resize(10);
    locks.faces.resize(10);
    int slot[2] = {0, 0};
    for (const Mission& m : kMissions) {
        GameObject& p = *levels.MainMissions[static_cast<std::size_t>(m.panel)];
        // Each panel counts its own places, so missions of the other panel leave no holes. Mission
        // 6 is the fifth main one: s = 4 gives column 0, row 1, and an offset of 26 across and 26
        // + 140 = 166 down.
        const int s = slot[m.panel]++;
        const Vec2 offset{kPanelPadding + static_cast<float>(s % 4) * (kMissionSize.x + kGap),
                          kPanelPadding + static_cast<float>(s / 4) * (kMissionSize.y + kGap)};
        const std::string name = cat("Mission", m.number);
        GameObject& b = button(e, p, name.c_str(), "", at({0, 0}, offset, kMissionSize),
                               m.panel == 0 ? colour::blue : colour::orange);
        button_of(b).bind(levels, &LevelsScript::btnMissions, m.number);
        label(e, b, "Number", std::to_string(m.number), at({0.5f, 0}, {0, 10}, {140, 70}), 62, colour::white);
        label(e, b, "Name", m.title, at({0.5f, 1}, {0, -10}, {146, 40}), 26, colour::white);
        // The ring stands out 8 on every side, half the gap, so the rings of two neighbours meet
        // but do not overlap.
        GameObject& glow = group(e, b, "Highlight", centre({0, 0}, kMissionSize + Vec2{16, 16}));
        ui::Image& ring = glow.add_component<ui::Image>();
        ring.set_sprite(art::ring_sprite("Highlight"));
        ring.sliced = true;
        ring.color = colour::gold;
        ring.raycast_target = false;
        // The image is disabled rather than the object, so the object stays active; showing the
        // ring means enabling its image.
        ring.set_enabled(false);
        GameObject& tick = picture(e, b, "Tick", at({1, 0}, {10, -10}, {58, 58}), art::tick(), colour::play);
        tick.set_active(false);
        GameObject& lock = picture(e, b, "Lock", at({0, 0}, {-8, -8}, {46, 46}), art::padlock(), colour::ink);
        image_of(lock).raycast_target = false;
        const auto i = static_cast<std::size_t>(m.number - 1);
        levels.Missions[i] = b.ref();
        levels.MissionTick[i] = tick.ref();
        levels.MissionLocks[i] = lock.ref();
        // The lock marks get the same padlock and button under the same index as the script, so
        // entry i means mission i + 1 in both.
        locks.locks[i] = lock.ref();
        locks.faces[i] = b.ref();
    }

    // The story picture of the selected mission.
    GameObject& frame = panel(e, ui, "StoryFrame", at({1, 0}, {-36, 104}, {540, 316}), colour::white);
    GameObject& story = group(e, frame, "Story", centre({0, 0}, {520, 292}));
    ui::Image& story_img = story.add_component<ui::Image>();
    story_img.collection = art::stories();
    story_img.set_sprite("S1");

    button_of(button(e, ui, "Play", "Play", at({1, 1}, {-40, -40}, {300, 110}), colour::play, 56))
        .bind(levels, &LevelsScript::btnPlay);
    button_of(button(e, ui, "Back", "Back", at({0, 1}, {40, -40}, {220, 90}), colour::grey))
        .bind(levels, &LevelsScript::btnHome);

    // Both loading screens take an order well above the tabs' 2 and 3.
    GameObject& plain = loading_screen(e, ui, "LoadingMenu", "Filling", "Getting the school ready", {0.2f, 0.3f, 0.55f, 1}, kLoadingOrder);
    GameObject& with_ad = loading_screen(e, ui, "LoadingAd", "FillingAd", "A short advert may play first", {0.35f, 0.2f, 0.5f, 1}, kLoadingOrder);
    levels.loadingMenu = plain.ref();
    // The name must match the bar name passed to loading_screen above, as the result is used
    // without a check for null.
    levels.filling = plain.find_child("Filling")->ref();
    levels.loadingAd = with_ad.ref();
    levels.fillingAd = with_ad.find_child("FillingAd")->ref();

    // Comes last because it needs references to both loading screens.
    build_promo_panel(e, {plain.ref(), with_ad.ref()});
}

}  // namespace scenes
