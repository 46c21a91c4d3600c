// The gameplay scene: the scene's controllers, the player, the ten level
// roots with what each level switches, the checkpoint trail of the race, and
// the in-play interface (controls, HUD, minimap, popups, story dialogues,
// loading screens and the fade).
#include <array>
#include "platform/core/text.h"
#include <string>

#include "actors/health_bars.h"
#include "actors/heroHitFlash.h"
#include "flow/GameController.h"
#include "flow/GamePlayScript.h"
#include "flow/TimeHandler.h"
#include "flow/checkPoints.h"
#include "flow/fade_script.h"
#include "flow/levelWiseObjectActive.h"
#include "flow/loading_bar.h"
#include "flow/popup_motion.h"
#include "flow/storyForLevels.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/touch_controls.h"
#include "scenes/art.h"
#include "scenes/screens.h"
#include "scenes/settings_panel.h"
#include "scenes/stories.h"
#include "scenes/play_controls.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {

// The canvases: the free screen that turns the view, the play's own (controls,
// bars, the hit flash), then the levels' own canvases (the training's guide,
// the slingshot's counters, the aim mark, at 1 to 5), and over all of them
// what stops or leaves the play: stories, popups, settings, loading, fade.
constexpr int kLookOrder = -1, kOverPlayOrder = 10;
// Drawing order inside the play's canvas,
constexpr int kControlsOrder = 0, kHitFlashOrder = 10;
// and inside the one over it: a pause taken in a story lies over the story.
constexpr int kStoryOrder = 10, kPopupOrder = 20, kSettingsOrder = 30, kLoadingOrder = 40, kFadeOrder = 100;

// Where the pause button rests: anchored right of the screen's middle; its
// transform slides it between y 1.85 (in view) and 4.0 (above the screen).
constexpr float kPauseRestY = -105;
constexpr float kPauseHiddenY = 4.0f;

// The on-screen controls (convas_buttons: the training reveals 0 to 5; the
// fights add kick and block) and the eight level-specific ones
// (otherButtons): name, label, the virtual button each presses, place.
const std::array<Control, 8> kControls{{
    {"Joystick", "", "", {0, 1}, {60, -50}, 250, false},
    {"JumpButton", "Jump", "Jump", {1, 1}, {-60, -60}, 130, false},
    {"CrouchButton", "Crouch", "Crouch", {1, 1}, {-210, -40}, 100, false},
    {"AttackButton", "Punch", "WeakAttack", {1, 1}, {-90, -215}, 120, false},
    {"SprintButton", "Run", "Sprint", {1, 1}, {-340, -50}, 100, false},
    {"RollButton", "Roll", "Roll", {1, 1}, {-250, -175}, 100, false},
    {"KickButton", "Kick", "StrongAttack", {1, 1}, {-60, -330}, 100, false},
    {"BlockButton", "Block", "Block", {1, 1}, {-200, -300}, 100, false},
}};
const std::array<Control, 8> kOtherControls{{
    {"RaceJump", "Hop", "Jump", {1, 1}, {-60, -330}, 100, false},
    {"RaceSlide", "Slide", "Crouch", {1, 1}, {-190, -310}, 90, false},
    // Shown by the shooter while a gun is held; the race and the slingshot hide it.
    {"AimButton", "Aim", "LT", {1, 0.5f}, {-60, 40}, 100, false},
    {"SlingAim", "Aim", "LT", {1, 0.5f}, {-60, 100}, 110, false},   // clear below Shoot
    {"ShootButton", "Fire", "RT", {1, 0.5f}, {-190, 60}, 100, false},
    {"SlingShoot", "Shoot", "Roll", {1, 1}, {-60, -330}, 120, false},
    {"CameraSide", "Swap", "RightStickClick", {1, 0.5f}, {-200, -60}, 80, false},
    {"BatSwing", "Swing", "StrongAttack", {1, 1}, {-60, -330}, 120, false},
}};

GameObject& popup(Engine& e, GameObject& ui, const char* name, const char* title, const char* line, Vec4 tint) {
    GameObject& p = cover(e, ui, name);
    rect_of(p).order = kPopupOrder;
    p.add_component<ui::Image>().color = colour::shade;
    p.add_component<ui::FocusScope>();
    GameObject& card = panel(e, p, "Card", centre({0, 0}, {900, 440}), colour::cream);
    card.add_component<PopIn>();
    label(e, card, "Title", title, at({0.5f, 0}, {0, 36}, {660, 80}), 64, tint);
    label(e, card, "Line", line, at({0.5f, 0}, {0, 130}, {660, 60}), 32);
    p.set_active(false);
    return p;
}

void popup_button(Engine& e, GameObject& popup, const char* name, const char* text, int slot, int of, Vec4 tint,
                  GamePlayScript& play, void (GamePlayScript::*handler)()) {
    GameObject& card = *popup.find_child("Card");
    const float spacing = 220, x = (static_cast<float>(slot) - static_cast<float>(of - 1) * 0.5f) * spacing;
    button_of(button(e, card, name, text, at({0.5f, 1}, {x, -40}, {200, 96}), tint, 32)).bind(play, handler);
}

// The way back to the menu waits a set time, so its bar fills over that time.
GameObject& leaving_screen(Engine& e, GameObject& ui, const char* name, const char* hint) {
    GameObject& screen = loading_screen(e, ui, name, "Bar", hint, {0.2f, 0.3f, 0.55f, 1}, kLoadingOrder);
    screen.add_component<LoadingBarFill>().bar = screen.find_child("Bar")->ref();
    return screen;
}

void story_dialogue(Engine& e, GameObject& ui, const StoryDialogue& d, GamePlayScript& play) {
    GameObject& root = cover(e, ui, d.name);
    rect_of(root).order = kStoryOrder;
    root.add_component<ui::FocusScope>();
    storyForLevels& story = root.add_component<storyForLevels>();
    const int count = static_cast<int>(d.pages.size());
    for (int i = 0; i < count; ++i) {
        const StoryLine& line = d.pages[static_cast<std::size_t>(i)];
        const std::string page_name = cat("Page", i + 1);
        GameObject& page = cover(e, root, page_name.c_str());
        page.add_component<ui::Image>().color = {0, 0, 0, 0.25f};   // holds the world's taps while talking
        GameObject& card = panel(e, page, "Card", at({0.5f, 1}, {0, -30}, {1000, 250}), colour::cream);
        label(e, card, "Speaker", line.speaker, at({0, 0}, {36, 20}, {500, 50}), 40, colour::purple, ui::Align::Left);
        label(e, card, "Words", line.text, at({0, 0}, {36, 76}, {700, 150}), 34, colour::ink, ui::Align::TopLeft);
        const bool last = i == count - 1;
        GameObject& b = button(e, card, last ? (d.opening ? "Start" : "Done") : "Next",
                               last ? (d.opening ? "Let's go!" : "Hooray!") : "Next", at({1, 1}, {-30, -30}, {220, 90}),
                               last ? colour::play : colour::blue, 32);
        if (!last)
            button_of(b).bind(story, &storyForLevels::changeDialoges);
        else if (d.opening)
            button_of(b).bind(story, &storyForLevels::readyToStart);
        else
            button_of(b).bind(story, &storyForLevels::doneDialogesNowWin);
        page.set_active(i == 0);
    }
    root.set_active(false);
    play.story.push_back(root.ref());
}

void build_interface(Engine& e, GamePlayScript& play, GameController& controller, fade_script& fade) {
    // Dragging on the free part of the screen turns the view: a canvas under
    // everything else, so every control and popup gets its fingers first.
    GameObject& look = canvas(e, "LookCanvas", kLookOrder);
    cover(e, look, "LookArea").add_component<ui::TouchLookArea>();

    GameObject& ui = canvas(e, "GameCanvas");

    // Pause (it also plays the checkpoint sound) and the level clock.
    GameObject& pause = button(e, ui, "Pause", "II", at({1, 0.5f}, {-30, kPauseRestY}, {96, 96}), colour::purple, 40);
    pause.transform().set_local_position({0, kPauseHiddenY, 0});
    pause.add_component<AudioSource>().clip = e.system<AudioSystem>().clip("sounds/pickup.ogg");
    button_of(pause).bind(play, &GamePlayScript::btnPause);
    GameObject& timer = label(e, ui, "Timer", "", at({0.5f, 0}, {0, 24}, {240, 60}), 48, colour::white);
    timer.add_component<TimeHandler>();

    // The on-screen controls.
    GameObject& controls = cover(e, ui, "convas");
    rect_of(controls).order = kControlsOrder;
    for (const Control& c : kControls) play.convas_buttons.push_back(round_control(e, controls, c).ref());
    for (const Control& c : kOtherControls) play.otherButtons.push_back(round_control(e, controls, c).ref());
    controls.set_active(false);

    // Health and stamina, and the minimap of the training course.
    GameObject& hud = group(e, ui, "HUD", at({0, 0}, {24, 24}, {380, 90}));
    hud_bar(e, hud, "HealthBar", {0, 0}, colour::red);
    hud_bar(e, hud, "StaminaBar", {0, 42}, colour::gold);
    hud.set_active(false);
    // Under the bars: the training shows both at once from its fourth ring.
    GameObject& map = panel(e, ui, "map", at({0, 0}, {24, 112}, {200, 200}), {0.2f, 0.35f, 0.25f, 0.7f});
    label(e, map, "MapTitle", "Map", at({0.5f, 0}, {0, 8}, {180, 40}), 28, colour::white);
    picture(e, map, "You", centre({0, 10}, {26, 26}), art::circle(), colour::gold);
    map.set_active(false);

    GameObject& over = canvas(e, "OverPlayCanvas", kOverPlayOrder);

    // The five popups: pause, failure, win, final win, time over.
    GameObject& paused = popup(e, over, "PausePopup", "Paused", "Take a breath!", colour::blue);
    popup_button(e, paused, "Resume", "Resume", 0, 4, colour::play, play, &GamePlayScript::btnResume);
    popup_button(e, paused, "Replay", "Replay", 1, 4, colour::orange, play, &GamePlayScript::btnReplay);
    popup_button(e, paused, "PauseSettings", "Settings", 2, 4, colour::blue, play, &GamePlayScript::btnSettings);
    popup_button(e, paused, "Menu", "Menu", 3, 4, colour::grey, play, &GamePlayScript::btnMenu);
    GameObject& failed = popup(e, over, "FailPopup", "Oh no!", "Don't give up. Try again?", colour::red);
    // What went wrong, filled in as the play fails, then the word to try again.
    label(e, *failed.find_child("Card"), "Why", "", at({0.5f, 0}, {0, 126}, {800, 56}), 32, colour::ink);
    rect_of(*failed.find_child("Card/Line")).position.y = 196;
    popup_button(e, failed, "Replay", "Replay", 0, 2, colour::orange, play, &GamePlayScript::btnReplay);
    popup_button(e, failed, "Menu", "Menu", 1, 2, colour::grey, play, &GamePlayScript::btnMenu);
    GameObject& won = popup(e, over, "WinPopup", "Well done!", "Mission complete. On to the next one!", colour::play);
    popup_button(e, won, "NextLevel", "Next", 0, 3, colour::play, play, &GamePlayScript::btnNextLevel);
    popup_button(e, won, "Replay", "Replay", 1, 3, colour::orange, play, &GamePlayScript::btnReplay);
    popup_button(e, won, "Menu", "Menu", 2, 3, colour::grey, play, &GamePlayScript::btnMenu);
    GameObject& final_win = popup(e, over, "FinalWinPopup", "You did it!", "Every mission is complete. School hero!", colour::gold);
    popup_button(e, final_win, "NextLevel", "Missions", 0, 3, colour::play, play, &GamePlayScript::btnNextLevel);
    popup_button(e, final_win, "Replay", "Replay", 1, 3, colour::orange, play, &GamePlayScript::btnReplay);
    popup_button(e, final_win, "Menu", "Menu", 2, 3, colour::grey, play, &GamePlayScript::btnMenu);
    GameObject& time_over = popup(e, over, "TimeOverPopup", "Time's up!", "So close. One more go?", colour::orange);
    popup_button(e, time_over, "Replay", "Replay", 0, 2, colour::orange, play, &GamePlayScript::btnReplay);
    popup_button(e, time_over, "Menu", "Menu", 1, 2, colour::grey, play, &GamePlayScript::btnMenu);
    for (GameObject* p : {&paused, &failed, &won, &final_win, &time_over}) play.popups.push_back(p->ref());

    for (const StoryDialogue& d : story_dialogues()) story_dialogue(e, over, d, play);

    play.loading = leaving_screen(e, over, "Loading", "Back to the main menu").ref();
    play.loadingAd = leaving_screen(e, over, "LoadingAd", "A short advert may play first").ref();

    play.settings = build_settings_panel(e, over, kSettingsOrder).ref();

    // A hit on the hero reddens the screen's edge for a moment.
    GameObject& flash = cover(e, ui, "HitFlash");
    rect_of(flash).order = kHitFlashOrder;
    ui::Image& glow = flash.add_component<ui::Image>();
    glow.set_sprite(art::sprite(art::edge_glow(), "HitFlash"));
    glow.color = {0.9f, 0.05f, 0.05f, 0};
    glow.raycast_target = false;
    flash.set_active(false);

    GameObject& fade_img = cover(e, over, "FadeImage");
    rect_of(fade_img).order = kFadeOrder;
    fade_img.add_component<ui::Image>().raycast_target = false;
    fade_img.set_active(false);
    fade.fadeImg = fade_img.ref();

    play.convas = controls.ref();
    play.HUD = hud.ref();
    play.map = map.ref();
    (void)controller;
}

}  // namespace

void build_gameplay(Engine& e) {
    main_camera(e);

    GameObject& play_object = e.create_object("GamePlay");
    GamePlayScript& play = play_object.add_component<GamePlayScript>();
    GameObject& game_controller = e.create_object("Game_Controller");
    GameController& controller = game_controller.add_component<GameController>();
    game_controller.add_component<AudioSource>().clip = e.system<AudioSystem>().clip("sounds/punch_hit.ogg");
    GameObject& objectives_object = e.create_object("LevelObjects");
    levelWiseObjectActive& objectives = objectives_object.add_component<levelWiseObjectActive>();
    GameObject& fade_object = e.create_object("Fade");
    fade_script& fade = fade_object.add_component<fade_script>();
    GameObject& music = e.create_object("AudioSource");
    AudioSource& tune = music.add_component<AudioSource>();
    tune.clip = e.system<AudioSystem>().clip("sounds/music_loop.ogg");
    tune.loop = true;
    tune.play_on_awake = true;
    tune.bus = SoundBus::Music;

    build_interface(e, play, controller, fade);
    build_world(e, controller, objectives);

    // The HUD's bars watch the hero, and so does the flash of a hit.
    if (GameObject* hero = controller.player.get()) {
        hero->add_component<heroHitFlash>().flash = e.find_including_inactive("HitFlash")->ref();
        if (GameObject* health = e.find_including_inactive("HealthBar"))
            health->find_child("Fill")->add_component<healthController>().Player = hero->ref();
        if (GameObject* stamina = e.find_including_inactive("StaminaBar"))
            stamina->find_child("Fill")->add_component<staminaController>().Player = hero->ref();
    }
}

}  // namespace scenes
