// The player's comfort: the consent answer, the pause that protects the play,
// the settings and what each one changes, menus by keys, and the notice of a
// store that cannot save.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/GamePlayScript.h"
#include "flow/MainMenuScript.h"
#include "flow/player_settings.h"
#include "game_fixture.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/app_focus.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/hooks.h"
#include "platform/kit/third_person_camera.h"
#include "platform/render/components.h"
#include "platform/render/quality.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

bool last_init_personalised(const test::Game& g) {
    for (auto it = g.services.ads.requests().rbegin(); it != g.services.ads.requests().rend(); ++it)
        if (it->request == AdRequest::Initialize) return it->personalised;
    ADD_FAILURE() << "advertising was never initialised";
    return true;
}

void key(test::Game& g, const char* name) {
    g.engine.input().press_key(name);
    g.frames(1);
    g.engine.input().release_key(name);
    g.frames(1);
}

void pad(test::Game& g, const char* name) {
    g.engine.input().press_button(name);
    g.frames(1);
    g.engine.input().release_button(name);
    g.frames(1);
}

std::string focused(test::Game& g) {
    GameObject* f = g.engine.system<ui::UiSystem>().focused();
    return f ? f->name() : std::string("(none)");
}

// The names of what is drawn over the panel `name` that is not part of it.
std::string drawn_over(test::Game& g, const char* name) {
    const Transform& panel = g.object(name).transform();
    std::string over;
    bool reached = false;
    for (const ui::DrawItem& item : g.engine.system<ui::UiSystem>().draw_list()) {
        if (!item.source) continue;   // the focus ring
        const Transform& t = item.source->transform();
        const bool part = &t == &panel || t.is_child_of(panel);
        reached = reached || part;
        if (reached && !part && over.find(item.source->name()) == std::string::npos) over += item.source->name() + " ";
    }
    return reached ? over : std::string("(the panel is not drawn)");
}

}  // namespace

// The panel's "shown" mark is no answer: only Accept makes adverts personal,
// at the next start as well as now.
TEST(Consent, TheAnswerDecidesPersonalisedAdvertsOnTheNextStart) {
    struct Case {
        const char* what;
        const char* answer;   // the button pressed on the first start; null: an old install
        bool personalised;
    } cases[] = {
        {"Decline", "Decline", false},
        {"Accept", "Accept", true},
        {"an install from before the answer was kept", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::int32_t, std::less<>> kept;
        {
            test::Game first;
            first.services.settings = {};
            if (c.answer) {
                first.load("0_MainMenu");
                ASSERT_TRUE(first.tap(c.answer));
            } else {
                first.set("ConsentSet", 1);   // all an old install has
            }
            kept = first.services.settings.values();
        }
        test::Game next;
        next.services.settings = {};
        for (const auto& [k, v] : kept) next.services.settings.set_int(k, v);
        next.load("0_MainMenu");
        EXPECT_FALSE(next.active("Policy"));
        EXPECT_EQ(last_init_personalised(next), c.personalised);
        next.load("2_GamePlay");   // and every request after it
        ASSERT_FALSE(next.services.ads.requests().empty());
        EXPECT_EQ(next.services.ads.requests().back().personalised, c.personalised);
    }
}

TEST(Consent, TheSettingsChangeTheAnswerLater) {
    test::Game g;
    g.set("ConsentAnswer", kConsentDeclined);
    g.load("0_MainMenu");
    EXPECT_FALSE(last_init_personalised(g));
    ASSERT_TRUE(g.tap("Settings"));
    EXPECT_EQ(g.object("SettingConsentAnswerValue").get_component<ui::Text>()->text, "Off");
    ASSERT_TRUE(g.tap("SettingConsentAnswerMore"));
    EXPECT_EQ(g.get("ConsentAnswer"), kConsentAccepted);
    EXPECT_EQ(g.object("SettingConsentAnswerValue").get_component<ui::Text>()->text, "On");
    g.services.ads.show_banner();
    EXPECT_TRUE(g.services.ads.requests().back().personalised);
}

// Away from the game in play: the pause popup opens, the sound holds, and no
// game time passes, not when the player comes back either, until Resume.
TEST(Pause, GoingAwayInPlayPausesUntilResume) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    g.seconds(0.5);
    auto& focus = g.engine.system<AppFocus>();
    focus.lost();
    g.frames(1);
    EXPECT_TRUE(g.active("PausePopup"));
    EXPECT_TRUE(g.engine.system<AudioSystem>().listener_paused());
    const double frozen = g.engine.time().time;
    g.seconds(3);
    focus.regained();
    g.seconds(3);
    EXPECT_TRUE(g.active("PausePopup")) << "coming back leaves the popup up";
    EXPECT_EQ(g.engine.time().time, frozen);
    EXPECT_EQ(g.gm().gameover, false);
    ASSERT_TRUE(g.tap("Resume"));
    g.seconds(1);
    EXPECT_GT(g.engine.time().time, frozen + 0.9);
    EXPECT_FALSE(g.engine.system<AudioSystem>().listener_paused());

    // A short absence between two frames still counts.
    focus.lost();
    focus.regained();
    g.frames(1);
    EXPECT_TRUE(g.active("PausePopup"));
}

TEST(Pause, EscapeBackAndStartOpenAndCloseThePopup) {
    for (const bool gamepad : {false, true}) {
        SCOPED_TRACE(gamepad ? "Start" : "Escape");
        test::Game g(3, 3);
        g.load("2_GamePlay");
        g.seconds(0.2);
        auto press = [&] { gamepad ? pad(g, "Start") : key(g, "Escape"); };
        press();
        EXPECT_TRUE(g.active("PausePopup"));
        EXPECT_EQ(g.engine.time().time_scale, 0.0f);
        ASSERT_TRUE(g.tap("PauseSettings"));
        EXPECT_TRUE(g.active("SettingsPanel"));
        press();   // one step back: the settings close, the pause stays
        EXPECT_FALSE(g.active("SettingsPanel"));
        EXPECT_TRUE(g.active("PausePopup"));
        press();
        EXPECT_FALSE(g.active("PausePopup"));
        EXPECT_EQ(g.engine.time().time_scale, 1.0f);
        EXPECT_TRUE(g.active("convas"));
    }
}

// Whatever the play shows when it pauses (a story, the training's guide, a
// level's counters) lies under the pause popup and the settings opened from
// it: nothing of it is drawn over them, and their buttons take the finger.
TEST(Pause, ThePopupAndItsSettingsLieOverEverythingThePlayShows) {
    struct Case {
        int level;
        const char* showing;
    } cases[] = {{1, "Level1Guide"}, {2, "Story0"}, {7, "Level7Counters"}, {8, "Level8Board"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showing);
        test::Game g(c.level, c.level);
        g.load("2_GamePlay");
        g.seconds(1.5);
        ASSERT_TRUE(g.active(c.showing));
        key(g, "Escape");
        ASSERT_TRUE(g.active("PausePopup"));
        EXPECT_EQ(drawn_over(g, "PausePopup"), "");
        ASSERT_TRUE(g.tap("PauseSettings"));
        EXPECT_EQ(drawn_over(g, "SettingsPanel"), "");
        ASSERT_TRUE(g.tap("SettingsDone"));
        EXPECT_TRUE(g.tap("Resume"));
        EXPECT_FALSE(g.active("PausePopup"));
    }
}

// The training course's pause button is on screen, and a pause taken in a
// dialogue resumes into the dialogue, not into play over it.
TEST(Pause, LevelOneHasAPauseButtonAndADialogueStaysADialogue) {
    {
        test::Game g(1, 1);
        g.load("2_GamePlay");
        g.seconds(0.5);
        EXPECT_TRUE(g.tap("Pause"));
        EXPECT_TRUE(g.active("PausePopup"));
    }
    test::Game g(2, 2);
    g.load("2_GamePlay");
    ASSERT_TRUE(g.active("Story0"));
    key(g, "Escape");
    EXPECT_TRUE(g.active("PausePopup"));
    key(g, "Escape");
    EXPECT_FALSE(g.active("PausePopup"));
    EXPECT_TRUE(g.active("Story0"));
    EXPECT_FALSE(g.active("convas"));
}

// One start of the game on a store in `dir`, as the desktop game has it.
struct GameStart {
    RecordingServices recorded;
    std::unique_ptr<SqliteSettings> store;
    std::unique_ptr<RecordingAds> ads;
    std::unique_ptr<Engine> engine;

    explicit GameStart(const std::filesystem::path& dir) {
        store = std::make_unique<SqliteSettings>(dir / "settings.db", recorded.log);
        store->set_int("ConsentSet", 1);
        ads = std::make_unique<RecordingAds>(*store);
        Services s = recorded.view();
        s.settings = store.get();
        s.ads = ads.get();
        GameManager::forget_for_new_run();
        engine = std::make_unique<Engine>(s);
        scenes::register_all(*engine);
    }
    ~GameStart() {
        engine.reset();
        GameManager::forget_for_new_run();
    }
};

// Each setting is stepped on the settings screen, the store is closed and
// opened again as on the next start, and what the setting controls follows.
TEST(Settings, EachSurvivesARestartAndChangesWhatItControls) {
    namespace fs = std::filesystem;
    struct Case {
        const char* control;   // the button pressed on the settings screen
        std::function<bool(Engine&)> before, after;
    };
    auto hooks = [](Engine& e) { return e.system<KitHooks>().rotation_factors(); };
    auto buzzes = [](Engine& e) {
        RecordingDevice& d = *static_cast<RecordingDevice*>(e.services().device);
        const int was = d.vibrations;
        e.services().device->vibrate();
        return d.vibrations > was;
    };
    auto personalised = [](Engine& e) {
        e.services().ads->show_banner();
        return static_cast<RecordingAds*>(e.services().ads)->requests().back().personalised;
    };
    const std::vector<Case> cases = {
        {"SettingMusicVolumeLess",
         [](Engine& e) { return e.system<AudioSystem>().bus_volume(SoundBus::Music) == 1.0f; },
         [](Engine& e) { return std::abs(e.system<AudioSystem>().bus_volume(SoundBus::Music) - 0.9f) < 1e-6f; }},
        {"SettingEffectsVolumeLess",
         [](Engine& e) { return e.system<AudioSystem>().bus_volume(SoundBus::Effects) == 1.0f; },
         [](Engine& e) { return std::abs(e.system<AudioSystem>().bus_volume(SoundBus::Effects) - 0.9f) < 1e-6f; }},
        {"SettingLookSensitivityMore", [&](Engine& e) { return std::abs(hooks(e).yaw - 0.5f) < 1e-6f; },
         [&](Engine& e) { return std::abs(hooks(e).yaw - 0.625f) < 1e-6f && std::abs(hooks(e).pitch + 0.4375f) < 1e-6f; }},
        {"SettingInvertXMore", [&](Engine& e) { return hooks(e).yaw > 0; }, [&](Engine& e) { return hooks(e).yaw < 0 && hooks(e).pitch < 0; }},
        {"SettingInvertYMore", [&](Engine& e) { return hooks(e).pitch < 0; }, [&](Engine& e) { return hooks(e).pitch > 0 && hooks(e).yaw > 0; }},
        {"SettingVibrationMore", buzzes, [&](Engine& e) { return !buzzes(e); }},
        {"SettingShadowsMore",
         [](Engine& e) { return e.system<GraphicsQuality>().shadows == GraphicsQuality::Shadows::Auto; },
         [](Engine& e) { return e.system<GraphicsQuality>().shadows == GraphicsQuality::Shadows::On; }},
        {"SettingDrawDistanceMore", [](Engine& e) { return e.system<GraphicsQuality>().draw_distance == 1000; },
         [](Engine& e) { return e.system<GraphicsQuality>().draw_distance == 60; }},
        {"SettingConsentAnswerMore", [&](Engine& e) { return !personalised(e); }, personalised},
    };
    const fs::path dir = fs::temp_directory_path() / ("sh-settings-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            GameStart run(dir);
            Engine& e = *run.engine;
            EXPECT_TRUE(c.before(e)) << "before";
            e.load_scene("0_MainMenu");
            e.step(1.0 / 60);
            e.step(1.0 / 60);
            auto& ui = e.system<ui::UiSystem>();
            ASSERT_TRUE(ui.tap(*e.find("Settings")));
            ASSERT_TRUE(ui.tap(*e.find(c.control)));
            EXPECT_TRUE(c.after(e)) << "at once";
        }
        GameStart again(dir);
        EXPECT_TRUE(c.after(*again.engine)) << "after a restart";
        GameManager::forget_for_new_run();
    }
    fs::remove_all(dir);
}

TEST(Settings, StepsStopAtTheEndsAndAnEditedValueIsBroughtBack) {
    MemorySettings store;
    using player_settings::Setting;
    for (int i = 0; i < 20; ++i) player_settings::step(store, Setting::MusicVolume, -1);
    EXPECT_EQ(player_settings::get(store, Setting::MusicVolume), 0);
    store.set_int("LookSensitivity", 100000);
    EXPECT_EQ(player_settings::get(store, Setting::LookSensitivity), 300);
    EXPECT_EQ(player_settings::step(store, Setting::DrawDistance, +1), 1);   // Far goes round to Near
    EXPECT_EQ(player_settings::step(store, Setting::DrawDistance, -1), 3);
}

// The sound of the music bus and of the effects each follow their own volume.
TEST(Settings, VolumesReachTheVoices) {
    test::Game g(3, 3);
    g.set("MusicVolume", 50);
    g.set("EffectsVolume", 0);
    player_settings::apply(g.engine);
    g.load("2_GamePlay");
    auto& audio = g.engine.system<AudioSystem>();
    auto* tune = g.object("AudioSource").get_component<AudioSource>();
    ASSERT_FALSE(audio.voices_of(*tune).empty());
    EXPECT_NEAR(audio.voice_gain(audio.voices_of(*tune).front()), 0.1f * 0.5f, 1e-6f);
    auto* hit = g.object("Game_Controller").get_component<AudioSource>();
    hit->play();
    EXPECT_EQ(audio.voice_gain(audio.voices_of(*hit).front()), 0.0f);
}

// Tab walks the menu in reading order; arrows go to the nearest button that
// way; Enter presses. The focused button carries a ring.
TEST(MenuFocus, KeysWalkTheMainMenuInOrder) {
    test::Game g;
    g.load("0_MainMenu");
    auto& ui = g.engine.system<ui::UiSystem>();
    EXPECT_EQ(focused(g), "(none)");
    std::vector<std::string> order;
    for (int i = 0; i < 7; ++i) {
        key(g, "Tab");
        order.push_back(focused(g));
    }
    const std::vector<std::string> want = {"Settings", "MoreGames", "Play", "Rate", "PrivacyPolicy", "Exit", "Settings"};
    EXPECT_EQ(order, want);
    g.engine.input().press_key("LeftShift");
    key(g, "Tab");
    g.engine.input().release_key("LeftShift");
    EXPECT_EQ(focused(g), "Exit");

    // The ring: four gold bars around the focused button, drawn last.
    const auto items = ui.draw_list();
    ASSERT_GE(items.size(), 4u);
    const ui::Rect exit_rect = *ui.screen_rect(g.object("Exit"));
    EXPECT_LT(items.back().rect.x, exit_rect.x + exit_rect.w + 20);
    EXPECT_GT(items[items.size() - 4].rect.w, exit_rect.w);

    struct Move {
        const char* key;
        const char* to;
    } moves[] = {{"LeftArrow", "PrivacyPolicy"}, {"UpArrow", "Play"}, {"DownArrow", "PrivacyPolicy"},
                 {"LeftArrow", "Rate"},          {"UpArrow", "Settings"}, {"RightArrow", "MoreGames"}};
    for (const Move& m : moves) {
        key(g, m.key);
        EXPECT_EQ(focused(g), m.to) << m.key;
    }
    // The pad does the same, and A presses: the settings open, with their own order.
    pad(g, "DPadLeft");
    EXPECT_EQ(focused(g), "Settings");
    pad(g, "A");
    EXPECT_TRUE(g.active("SettingsPanel"));
    pad(g, "DPadDown");
    EXPECT_EQ(focused(g), "SettingMusicVolumeLess");
    pad(g, "DPadRight");
    EXPECT_EQ(focused(g), "SettingMusicVolumeMore");
    key(g, "Return");
    EXPECT_EQ(g.get("MusicVolume"), 100);   // already at the top
    key(g, "Escape");
    EXPECT_FALSE(g.active("SettingsPanel"));
    // A finger puts the ring away.
    EXPECT_TRUE(g.tap("Rate"));
    EXPECT_EQ(focused(g), "(none)");
}

TEST(MenuFocus, KeysAreLeftToTheGameInPlay) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    g.seconds(0.3);
    key(g, "Tab");
    key(g, "DownArrow");
    EXPECT_EQ(focused(g), "(none)");
}

TEST(Feedback, ButtonsClickAndTheEndsOfAPlayHaveTheirJingles) {
    test::Game g(3, 3);
    g.load("0_MainMenu");
    auto& audio = g.engine.system<AudioSystem>();
    auto count = [&](const char* clip) {
        int n = 0;
        for (const AudioEvent& ev : audio.events()) n += ev.clip == clip && ev.kind == AudioEvent::Kind::Play;
        return n;
    };
    EXPECT_EQ(audio.music_path(), "sounds/music_loop.ogg");
    ASSERT_TRUE(g.tap("Play"));
    g.frames(2);
    EXPECT_EQ(count("sounds/button_click.ogg"), 1);
    EXPECT_TRUE(audio.music_playing()) << "the music runs on into the mission screen";
    g.load("2_GamePlay");
    EXPECT_FALSE(audio.music_playing());
    GamePlayScript::Static->LevelWin();
    EXPECT_EQ(count("sounds/win_jingle.ogg"), 1);
    g.load("2_GamePlay");
    GamePlayScript::Static->LevelFail();
    EXPECT_EQ(count("sounds/fail_jingle.ogg"), 1);
}

TEST(Feedback, AHitOnTheHeroFlashesTheEdgeAndShakesTheCamera) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    g.seconds(0.5);
    GameObject& hero = g.object("Player");
    Camera* cam = Camera::main(g.engine);
    ASSERT_TRUE(cam);
    g.frames(1);
    const Vec3 still = cam->transform().position();
    EXPECT_FALSE(g.active("HitFlash"));
    hero.get_component<Character>()->currentHealth -= 10;
    g.frames(2);
    EXPECT_TRUE(g.active("HitFlash"));
    EXPECT_GT(g.object("HitFlash").get_component<ui::Image>()->color.w, 0.3f);
    EXPECT_GT(glm::distance(cam->transform().position(), still), 0.005f);
    g.seconds(1);
    EXPECT_FALSE(g.active("HitFlash"));
    EXPECT_LT(glm::distance(cam->transform().position(), still), 0.05f);
}

TEST(HonestMessages, AStoreThatCannotSaveIsSaidOnceInWords) {
    test::Game g;
    g.services.settings.set_durable(false);
    g.load("0_MainMenu");
    EXPECT_TRUE(g.active("MemoryNotice"));
    EXPECT_TRUE(g.object("MenuManager").get_component<MainMenuScript>()->blocked()) << "the notice is read first";
    ASSERT_TRUE(g.tap("MemoryNoticeOk"));
    EXPECT_FALSE(g.active("MemoryNotice"));
    EXPECT_EQ(g.object("Hint").get_component<ui::Text>()->text, "Your progress is lost when the game closes.");
    g.load("0_MainMenu");
    EXPECT_FALSE(g.active("MemoryNotice")) << "once a run";

    test::Game saved;
    saved.load("0_MainMenu");
    EXPECT_FALSE(saved.active("MemoryNotice"));
    EXPECT_EQ(saved.object("Hint").get_component<ui::Text>()->text, "Your progress is saved.");
}

// One press is one step back: a key still held on arrival at the main menu
// does not open its exit dialog as well.
TEST(Pause, TheBackKeyOnTheMissionScreenGoesHomeAndNoFurther) {
    test::Game g;
    g.load("1_Levels");
    g.engine.input().press_key("Escape");
    g.seconds(0.5);
    EXPECT_EQ(g.engine.active_scene().name(), "0_MainMenu");
    EXPECT_FALSE(g.object("MenuManager").get_component<MainMenuScript>()->blocked());
    g.engine.input().release_key("Escape");
    g.frames(2);
    key(g, "Escape");
    EXPECT_TRUE(g.object("MenuManager").get_component<MainMenuScript>()->blocked()) << "a new press opens the dialog";
}

TEST(Pause, TheBackKeyClosesTheMoreGamesPanelBeforeAnythingElse) {
    test::Game g;
    g.load("0_MainMenu");
    g.object("AdsPanel").set_active(true);   // as a fetched list opens it
    g.frames(1);
    key(g, "Escape");
    EXPECT_FALSE(g.active("AdsPanel"));
    EXPECT_FALSE(g.object("MenuManager").get_component<MainMenuScript>()->blocked()) << "no exit dialog as well";
}

// A finger dragged over the free screen turns the view by the look speed
// too: the same drag at 200 % turns it twice as far as at 100 %.
TEST(Settings, TouchLookFollowsTheLookSpeed) {
    auto turn = [](int speed) {
        test::Game g(3, 3);
        g.set("LookSensitivity", speed);
        g.load("2_GamePlay");
        g.seconds(0.5);
        auto* cam = g.engine.find_objects_of_type<ThirdPersonCamera>().front();
        const float before = cam->yaw();
        auto& ui = g.engine.system<ui::UiSystem>();
        const Vec2 start{640, 300};
        EXPECT_TRUE(ui.pointer_down(3, start));
        for (int i = 1; i <= 10; ++i) {
            ui.pointer_move(3, start + Vec2{4.0f * static_cast<float>(i), 0});
            g.frames(1);
        }
        ui.pointer_up(3, start + Vec2{40, 0});
        g.frames(2);
        return cam->yaw() - before;
    };
    const float normal = turn(100), fast = turn(200);
    EXPECT_GT(std::abs(normal), 1.0f) << "the drag turns the view";
    EXPECT_NEAR(fast, 2 * normal, std::abs(normal) * 0.05f);
}

// On the way back to the menu a switch-away neither pauses nor holds the load.
TEST(Pause, GoingAwayWhileLeavingForTheMenuLetsTheMenuLoad) {
    test::Game g(3, 3);
    g.load("2_GamePlay");
    g.seconds(0.3);
    key(g, "Escape");
    ASSERT_TRUE(g.tap("Menu"));
    g.frames(1);
    g.engine.system<AppFocus>().lost();
    key(g, "Escape");
    g.seconds(4.2);
    EXPECT_EQ(g.engine.active_scene().name(), "0_MainMenu");
}
