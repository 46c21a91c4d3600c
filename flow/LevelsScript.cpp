/*
 * Runs the mission choice on number, the 1-based selected mission that start takes from the saved
 * progress, btnMissions replaces and btnPlay checks against the unlocked level. When the check
 * passes, btnPlay saves that mission, switches off its buttons, opens a loading panel and
 * schedules AdCall and then LoadLevel by name. LoadLevel keeps the load handle in bar and sets
 * isOk, and from then on update copies the load's progress to the bars. The object lists are
 * 0-based, so mission n sits at index n - 1.
 */
#include "flow/LevelsScript.h"

#include <string>

#include "flow/analytics_report.h"
#include "flow/feedback.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio.h"
#include "platform/core/checked.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {
std::string story_sprite(int mission) {
    std::string name = "S";
    name.append(std::to_string(mission));
    return name;
}
}  // namespace

// AdCall and LoadLevel are named again as strings in btnPlay's invoke calls, so renaming either
// means changing both places.
void LevelsScript::operations(OperationTable& t) {
    t.add("btnMainMission", &LevelsScript::btnMainMission);
    t.add("btnMissions", &LevelsScript::btnMissions);
    t.add("btnPlay", &LevelsScript::btnPlay);
    t.add("btnHome", &LevelsScript::btnHome);
    t.add("AdCall", &LevelsScript::AdCall);
    t.add("LoadLevel", &LevelsScript::LoadLevel);
}

void LevelsScript::awake() { engine().set_time_scale(1); }

void LevelsScript::start() {
    engine().system<AudioSystem>().set_listener_pause(false);
    feedback::menu_music(engine());
    btnPress = false;
    number = 1;
    SettingsStore& store = *services().settings;
    progress::on_level_selection_start(store);
    const int current = progress::current_level(store);
    highlight(current);
    number = current;
    show_story(number);
    if (progress::unlocked_level(store) > 1)
        set_active(MissionTick, 0, true, *this, "MissionTick");
}

void LevelsScript::on_application_quit() {
    report(services(), AnalyticsScene::LevelsSelection, AnalyticsEvent::QuitedGame);
}

// Mission numbers start at 1: mission 3 enables the frame at index 2 and disables the others. A
// number outside the list leaves the frames off and is reported after the loop.
void LevelsScript::highlight(int mission) {
    for (std::size_t i = 0; i < Missions.size(); ++i) {
        GameObject* entry = checked(Missions, i, *this, "Missions");
        GameObject* frame = entry ? entry->find_child("Highlight") : nullptr;
        if (auto* img = frame ? frame->get_component<ui::Image>() : nullptr)
            img->set_enabled(static_cast<int>(i) == mission - 1);
    }
    if (mission < 1 || mission > static_cast<int>(Missions.size()))
        detail::report_authoring_fault(*this, "Missions", mission - 1, "is not a mission of this screen");
}

void LevelsScript::show_story(int mission) {
    GameObject* story = checked_find("Story", *this);
    if (auto* img = story ? story->get_component<ui::Image>() : nullptr) img->set_sprite(story_sprite(mission));
}

void LevelsScript::set_bar(ObjectRef& bar_object, const char* field, float width) {
    GameObject* o = checked(bar_object, *this, field);
    if (auto* img = o ? o->get_component<ui::Image>() : nullptr) img->set_clip({0, 0, width, 1});
}

void LevelsScript::update() {
    services().device->request_landscape_left();
    // The back key is the Back button: it does nothing once Play has switched that off.
    if (input().key_down("Escape") || input().button_down("B") || input().button_down("Start"))
        if (GameObject* back = engine().find("Back"))
            if (auto* b = back->get_component<ui::Button>(); b && b->interactable)
                engine().system<ui::UiSystem>().press(*b);
    // Until LoadLevel has run, bar is null, and the width rule below would read that as a finished
    // load and draw full bars during the wait.
    if (!isOk) return;
    // Never less than a tenth, so the bar shows that something is happening.
    const float width = !bar || bar->is_done() ? 1.0f : bar->progress() + 0.1f;
    // btnPlay opened one of two panels, so both bars simply get the same width; at progress 0.35
    // that is 0.45.
    set_bar(filling, "filling", width);
    set_bar(fillingAd, "fillingAd", width);
}

ui::Image* LevelsScript::tab_image(std::size_t tab) {
    GameObject* o = checked(MainMissionsButton, tab, *this, "MainMissionsButton");
    return o ? o->get_component<ui::Image>() : nullptr;
}

void LevelsScript::btnMainMission(int num) {
    // Any other number leaves the panels as they are; 0 becomes the largest size_t after the
    // subtraction, which is past the end of any list.
    if (num != 1 && num != 2) {
        checked(MainMissions, static_cast<std::size_t>(num - 1), *this, "MainMissions");
        return;
    }
    for (std::size_t i = 0; i < 2; ++i)
        set_active(MainMissions, i, false, *this, "MainMissions");
    // Both tabs drop to order 2 before the chosen one is raised to 3, so the previously open tab
    // does not keep the higher order.
    for (std::size_t i = 0; i < 2; ++i)
        if (GameObject* tab = checked(MainMissionsButton, i, *this, "MainMissionsButton")) ui::rect_of(*tab).order = 2;
    if (ui::Image* t0 = tab_image(0)) t0->set_sprite(num == 1 ? "MainMissionPress" : "MainMission");
    if (ui::Image* t1 = tab_image(1)) t1->set_sprite(num == 1 ? "SideMission" : "SideMissionPress");
    const auto open = static_cast<std::size_t>(num - 1);
    set_active(MainMissions, open, true, *this, "MainMissions");
    if (GameObject* tab = checked(MainMissionsButton, open, *this, "MainMissionsButton")) ui::rect_of(*tab).order = 3;
}

void LevelsScript::btnMissions(int num) {
    highlight(num);
    show_story(num);
    // A locked mission can be selected and its story seen; the lock is tested in btnPlay.
    number = num;
    for (std::size_t i = 0; i < MissionTick.size(); ++i)
        set_active(MissionTick, i, false, *this, "MissionTick");
    if (progress::is_completed(*services().settings, num))
        set_active(MissionTick, static_cast<std::size_t>(num - 1), true, *this, "MissionTick");
}

void LevelsScript::btnPlay() {
    SettingsStore& store = *services().settings;
    if (btnPress || progress::unlocked_level(store) < number) return;   // a locked mission
    for (std::size_t i = 0; i < 2; ++i)
        set_active(MainMissions, i, false, *this, "MainMissions");
    // The load is scheduled four seconds ahead, so a second press of Play in that time would
    // schedule the ad and the load again.
    for (const char* name : {"Play", "Back"})
        if (GameObject* o = checked_find(name, *this))
            if (auto* b = o->get_component<ui::Button>()) b->interactable = false;
    // The gameplay scene reads its level from the store, so the choice has to be saved before
    // LoadLevel runs.
    progress::choose_mission(store, number);
    if (services().device->network_reachable()) {
        set_active(loadingAd, true, *this, "loadingAd");
    } else {
        set_active(loadingMenu, true, *this, "loadingMenu");
    }
    invoke("AdCall", 2);
    invoke("LoadLevel", 4);
}

void LevelsScript::btnHome() { engine().load_scene("0_MainMenu"); }

void LevelsScript::AdCall() { services().ads->show_interstitial(); }

void LevelsScript::LoadLevel() {
    report(services(), AnalyticsScene::LevelsSelection, AnalyticsEvent::LevelsSelected);
    bar = engine().load_scene_async("2_GamePlay");
    isOk = true;
}
