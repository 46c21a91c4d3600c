/*
 * Carries one play from the scene's creation to its end. start opens a story dialogue or goes
 * straight into play; ColorChangeToZero and ColorChangeToOne hide and show the in-play interface,
 * and onetime is set while it is hidden. Each frame update looks after pausing, then the level
 * clock, then keeps the interface hidden once the play has ended. LevelWin, LevelFail and the
 * clock each set their own flag in GameManager and then test the other two, so when two different
 * ends meet, only the first shows its popup.
 */
#include "flow/GamePlayScript.h"
#include "platform/core/text.h"

#include <cstdio>
#include <string>

#include "flow/GameManager.h"
#include "flow/analytics_report.h"
#include "flow/feedback.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/app_focus.h"
#include "platform/core/checked.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {
// Where the pause button rests in view and where it hides, in its parent's
// units (its interface moves 100 pixels a unit).
constexpr float kPauseShownY = 1.85f;
constexpr float kPauseHiddenY = 4.0f;
constexpr float kPauseSlide = 0.3f;
}  // namespace

int GamePlayScript::current_level() const { return progress::current_level(*services().settings); }

void GamePlayScript::listener_pause(bool paused) { engine().system<AudioSystem>().set_listener_pause(paused); }

// The invoke calls below pass ColorChangeToZero, AdCall and LoadLevel by these same names, so a
// renamed entry has to be changed there too.
void GamePlayScript::operations(OperationTable& t) {
    t.add("LevelWin", &GamePlayScript::LevelWin);
    t.add("LevelFail", &GamePlayScript::LevelFail);
    t.add("ColorChangeToZero", &GamePlayScript::ColorChangeToZero);
    t.add("ColorChangeToOne", &GamePlayScript::ColorChangeToOne);
    t.add("btnPause", &GamePlayScript::btnPause);
    t.add("btnResume", &GamePlayScript::btnResume);
    t.add("btnReplay", &GamePlayScript::btnReplay);
    t.add("btnNextLevel", &GamePlayScript::btnNextLevel);
    t.add("btnMenu", &GamePlayScript::btnMenu);
    t.add("btnSettings", &GamePlayScript::btnSettings);
    t.add("AdCall", &GamePlayScript::AdCall);
    t.add("LoadLevel", &GamePlayScript::LoadLevel);
}

// --- Creation and start -----------------------------------------------------------

void GamePlayScript::awake() {
    // A pause or the end of a play silences the listener and stops time in the engine, not in this
    // component, so a new play has to undo both before it begins.
    listener_pause(false);
    engine().set_time_scale(1);
    feedback::stop_menu_music(engine());   // the scene's own tune takes over
    if (GameObject* source = checked_find("AudioSource", *this))
        if (auto* s = source->get_component<AudioSource>()) s->volume = 0.1f;
}

void GamePlayScript::start() {
    Static = self<GamePlayScript>();
    // Taking the present count as the baseline keeps departures made before this play from opening
    // the pause popup on its first frame.
    seen_departures_ = engine().system<AppFocus>().departures();
    GameManager& gm = GameManager::Instance();
    // These flags survive the scene load. One left set from the last play would make ended() true
    // and have update hide the interface every frame.
    gm.gameover = false;
    gm.win = false;
    gm.timeover = false;
    gm.first_time = true;
    gm.count_enemy = 0;
    twotime = false;
    // True means the level clock is off. A level that wants the clock must call set_level_clock
    // after this line, or it would be switched off again here.
    _time = true;
    if (GameObject* t = checked_find("Timer", *this)) timer = t->get_component<ui::Text>();

    switch (current_level()) {
    case 2: case 4: case 5: case 7: case 10:
        ColorChangeToZero();
        start_story();
        break;
    case 6:
        // Here the dialogue opens first and the interface is hidden 0.05 s later, the reverse of
        // the other story levels.
        start_story();
        invoke("ColorChangeToZero", 0.05);
        break;
    default:   // 1, 3, 8, 9: straight into play
        // Hiding comes first because showing only switches things on: level 1 never asks for the
        // HUD and level 3 never asks for the map, so those have to be off beforehand.
        ColorChangeToZero();
        ColorChangeToOne();
        break;
    }
    services().ads->hide_banner();
    report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::GamePlayStartWithLevel,
           std::to_string(current_level()));
}

void GamePlayScript::on_destroy() {
    if (Static.get() == this) Static = nullptr;
}

void GamePlayScript::on_application_quit() {
    report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::QuitedGame);
}

void GamePlayScript::start_story() {
    // The result is an entry of story: level 5 gives 4 and opens story[4]. Levels without an
    // opening return from the switch, so -1 never reaches the conversion to an unsigned index.
    int index = -1;
    switch (current_level()) {
    case 2: index = 0; break;
    case 4: case 10: index = 2; break;   // levels 4 and 10 share their opening
    case 5: index = 4; break;
    case 6: index = 6; break;
    case 7: index = 8; break;
    default: return;
    }
    set_active(story, static_cast<std::size_t>(index), true, *this, "story");
}

// --- The in-play interface -----------------------------------------------------------

void GamePlayScript::ColorChangeToZero() {
    // Also holds the level clock, which counts only while onetime is false, so dialogues and
    // popups cost the player no time.
    onetime = true;
    set_active(convas, false, *this, "convas");
    set_active(HUD, false, *this, "HUD");
    set_active(map, false, *this, "map");
    if (GameObject* pause = checked_find("Pause", *this))
        engine().system<Tweens>().move_local_axis(*pause, Axis::Y, kPauseHiddenY).time(kPauseSlide).ease(Ease::OutElastic);
}

void GamePlayScript::ColorChangeToOne() {
    // Lets the level clock count again, if the level has one.
    onetime = false;
    listener_pause(false);
    activeButtonsForLevels();
    // Level 1 shows the pause button too: a first-time player must be able to
    // stop the game, and the training course is where she learns the controls.
    if (GameObject* pause = checked_find("Pause", *this))
        engine().system<Tweens>().move_local_axis(*pause, Axis::Y, kPauseShownY).time(kPauseSlide).ease(Ease::Linear);
}

void GamePlayScript::activeButtonsForLevels() {
    switch (current_level()) {
    // The one level that shows the map, and the one without the HUD; of the controls it switches
    // on just the first.
    case 1:
        set_active(convas, true, *this, "convas");
        set_active(convas_buttons, 0, true, *this, "convas_buttons");
        set_active(map, true, *this, "map");
        break;
    case 2: case 3: case 4: case 5: case 9:
        set_active(HUD, true, *this, "HUD");
        set_active(convas, true, *this, "convas");
        activeDefaultButtons();
        break;
    case 6:
        set_active(HUD, true, *this, "HUD");
        set_active(convas, true, *this, "convas");
        activeRaceButton();
        break;
    case 7:
        set_active(HUD, true, *this, "HUD");
        set_active(convas, true, *this, "convas");
        activeShootButtons();
        break;
    case 8: case 10:
        set_active(HUD, true, *this, "HUD");
        set_active(convas, true, *this, "convas");
        activeBatFight();
        break;
    default: break;
    }
}

void GamePlayScript::activeDefaultButtons() {
    for (std::size_t i = 0; i < convas_buttons.size(); ++i) set_active(convas_buttons, i, true, *this, "convas_buttons");
}

void GamePlayScript::activeRaceButton() {
    for (std::size_t i : {0u, 4u, 5u}) set_active(convas_buttons, i, true, *this, "convas_buttons");
    set_active(otherButtons, 0, true, *this, "otherButtons");
    set_active(otherButtons, 1, true, *this, "otherButtons");
    // Hiding the interface switches off its parents, not the single controls, so a control this
    // level must not show is switched off by its own index.
    set_active(otherButtons, 2, false, *this, "otherButtons");
}

void GamePlayScript::activeShootButtons() {
    // These indices belong to convas_buttons and those in the last loop to otherButtons; 5 appears
    // in both and means a different list each time.
    for (std::size_t i : {0u, 4u, 5u}) set_active(convas_buttons, i, true, *this, "convas_buttons");
    set_active(otherButtons, 2, false, *this, "otherButtons");
    for (std::size_t i : {3u, 5u, 6u}) set_active(otherButtons, i, true, *this, "otherButtons");
}

void GamePlayScript::activeBatFight() {
    // The bat swings on its own control; the guard is there as in every fight.
    for (std::size_t i : {0u, 3u, 4u, 5u, 7u}) set_active(convas_buttons, i, true, *this, "convas_buttons");
    set_active(otherButtons, 7, true, *this, "otherButtons");
}

// --- Every frame ------------------------------------------------------------------

void GamePlayScript::update() {
    services().device->request_landscape_left();
    // Runs before the clock: a pause opened here sets onetime, so clock_step no longer takes this
    // frame's time off the count.
    guard_step();
    clock_step();
    const GameManager& gm = GameManager::Instance();
    // Repeated each frame after the end, so a late ColorChangeToOne, such as one from a closing
    // dialogue, cannot leave the interface up.
    if (gm.timeover || gm.gameover || gm.win) ColorChangeToZero();
}

bool GamePlayScript::ended() const {
    const GameManager& gm = GameManager::Instance();
    return gm.gameover || gm.win || gm.timeover;
}

// The play never runs on without the player: going away opens the pause popup,
// and Escape, the back key or Start open and close it.
void GamePlayScript::guard_step() {
    // A count, unlike a focus state, also reveals an absence that began and ended between two
    // updates. Several departures at once, say from 3 to 5, still open one pause.
    const std::uint32_t departures = engine().system<AppFocus>().departures();
    const bool went_away = departures != seen_departures_;
    // Stored before any return, so a departure during an open pause, after the end or on the way
    // to the menu is used up and opens no popup later.
    seen_departures_ = departures;
    const bool pause_open = popups.size() > 0 && popups[0] && popups[0]->active_self();
    const bool settings_open = settings && settings->active_self();
    // On the way back to the menu nothing is at stake, and a pause would hold the load.
    const bool leaving = (loading && loading->active_self()) || (loadingAd && loadingAd->active_self());
    if (leaving) return;
    if (went_away && !pause_open && !ended()) btnPause();

    if (!(input().key_down("Escape") || input().button_down("Start"))) return;
    // One press closes one layer: with the settings panel over the pause popup, the first press
    // closes the panel and the next resumes the play. After an end, with neither open, the key
    // does nothing.
    if (settings_open) {
        settings->set_active(false);
    } else if (pause_open) {
        btnResume();
    } else if (!ended()) {
        btnPause();
    }
}

void GamePlayScript::set_level_clock(bool on, float seconds) {
    // The flag is inverted: true stops clock_step at its first line.
    _time = !on;
    Count = seconds;
    twotime = false;
}

void GamePlayScript::clock_step() {
    if (_time) return;
    GameManager& gm = GameManager::Instance();
    // The limit is 1, not 0, because the label drops fractions: once it shows 00:00 the next frame
    // ends the play. twotime lets this block run once for each setting of the clock.
    if (Count < 1 && !twotime) {
        gm.timeover = true;
        listener_pause(true);
        if (!gm.gameover && !gm.win) {
            ColorChangeToZero();
            set_active(popups, 4, true, *this, "popups");
            report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::LevelFailed,
                   cat(current_level(), " Timeover"));
            start_routine(showChart(), "showChart");
        }
        // Outside the inner test, so time is frozen even when a win or failure got there first.
        start_routine(TimeZero(), "TimeZero");
        onetime = true;
        twotime = true;
    }
    if (!onetime && !twotime) {
        Count -= time().delta;
        if (ui::Text* label = timer.get()) {
            // A long frame can take Count below zero, hence the clamp. A Count of 75.8 gives 75
            // and prints 01:15.
            const int whole = Count > 0 ? static_cast<int>(Count) : 0;
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
            label->text = text;
        }
    }
}

// --- The ends of a play --------------------------------------------------------------

void GamePlayScript::LevelWin() {
    GameManager& gm = GameManager::Instance();
    gm.win = true;
    if (!gm.gameover && !gm.timeover) {
        ColorChangeToZero();
        const int level = current_level();
        report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::LevelCompleted, std::to_string(level));
        feedback::play_ui_sound(engine(), feedback::kWinJingle);
        if (level == 10) {
            progress::record_final_win(*services().settings);
            set_active(popups, 3, true, *this, "popups");
        } else {
            set_active(popups, 2, true, *this, "popups");
        }
        // Runs for level 10 as well, after its final win has been recorded.
        openLock();
        start_routine(showChart(), "showChart");
    }
    start_routine(TimeZero(), "TimeZero");
}

void GamePlayScript::LevelFail() {
    GameManager& gm = GameManager::Instance();
    gm.gameover = true;
    // Outside the test below, so the device vibrates even if the play had already been won or
    // timed out.
    services().device->vibrate();
    if (!gm.win && !gm.timeover) {
        // Every failure is labelled as a time-over: the reports have always read so.
        report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::LevelFailed,
               cat(current_level(), " Timeover"));
        ColorChangeToZero();
        feedback::play_ui_sound(engine(), feedback::kFailJingle);
        set_active(popups, 1, true, *this, "popups");
        // The reason is copied into the label once, here, so set_fail_reason must be called before
        // LevelFail. A missing popup, child or text only leaves the label unwritten.
        if (GameObject* popup = popups.size() > 1 ? popups[1].get() : nullptr)
            if (GameObject* why = popup->find_child("Card/Why"))
                if (auto* text = why->get_component<ui::Text>()) text->text = fail_reason_;
        start_routine(showChart(), "showChart");
    }
    start_routine(TimeZero(), "TimeZero");
}

void GamePlayScript::openLock() { progress::unlock_after_win(*services().settings); }

Routine GamePlayScript::TimeZero() {
    // This wait is in game time, so the play runs on for 0.1 s after its end and then stops.
    co_await wait(0.1);
    engine().set_time_scale(0);
}

Routine GamePlayScript::showChart() {
    ColorChangeToZero();
    listener_pause(true);
    // TimeZero, started alongside, stops game time after 0.1 s; an ordinary wait of 0.5 s would
    // never finish and the advert would not come.
    co_await wait_realtime(0.5);   // game time is frozen by now
    services().ads->show_interstitial();
}

// --- Popup buttons ----------------------------------------------------------------

void GamePlayScript::btnPause() {
    listener_pause(true);
    const GameManager& gm = GameManager::Instance();
    if (!gm.gameover && !gm.timeover && !gm.win) {
        report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::PauseClicked);
        // Must be read before ColorChangeToZero, which sets onetime and would make this false
        // every time.
        paused_from_play_ = !onetime;
        ColorChangeToZero();
        set_active(popups, 0, true, *this, "popups");
    }
    // Reached after an end too: no pause popup opens then, but sound and time are still stopped.
    engine().set_time_scale(0);
}

void GamePlayScript::btnResume() {
    engine().set_time_scale(1);
    listener_pause(false);
    report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::ResumedFromPause);
    if (paused_from_play_) ColorChangeToOne();
    paused_from_play_ = true;
    set_active(popups, 0, false, *this, "popups");
    // The panel is opened from the pause popup, so it must not stay up once the play goes on.
    if (settings) settings->set_active(false);
}

void GamePlayScript::btnSettings() { set_active(settings, true, *this, "settings"); }

void GamePlayScript::btnReplay() {
    engine().set_time_scale(1);
    // Loads the active scene again by its index. The listener may still be paused at this point;
    // the new scene's awake lifts that.
    engine().load_scene(engine().active_scene().build_index());
}

void GamePlayScript::btnNextLevel() {
    services().ads->show_banner();
    // Leads to the 1_Levels scene and does not start a level itself.
    engine().load_scene("1_Levels");
}

void GamePlayScript::btnMenu() {
    engine().set_time_scale(1);
    for (std::size_t i = 0; i < 5; ++i) set_active(popups, i, false, *this, "popups");
    // Either screen, once active, makes guard_step return early, so no pause can stop time before
    // the delayed calls below have run.
    if (services().device->network_reachable())
        set_active(loadingAd, true, *this, "loadingAd");
    else
        set_active(loading, true, *this, "loading");
    // The adverts are asked for after 2 s and the menu loads after 4 s, which leaves 2 s between
    // them. Both calls are made with or without a network.
    invoke("AdCall", 2);
    invoke("LoadLevel", 4);
}

void GamePlayScript::AdCall() {
    services().ads->show_banner();
    services().ads->show_interstitial();
}

void GamePlayScript::LoadLevel() {
    report(services(), AnalyticsScene::GamePlay, AnalyticsEvent::MovedToMainMenuFromGameplay);
    engine().load_scene("0_MainMenu");
}
