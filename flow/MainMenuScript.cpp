#include "flow/MainMenuScript.h"

#include "flow/GameManager.h"
#include "flow/analytics_report.h"
#include "flow/feedback.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio.h"
#include "platform/core/checked.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"

using namespace engine;

void MainMenuScript::operations(OperationTable& t) {
    t.add("btnPlay", &MainMenuScript::btnPlay);
    t.add("btnRate", &MainMenuScript::btnRate);
    t.add("btnExit", &MainMenuScript::btnExit);
    t.add("btnYes", &MainMenuScript::btnYes);
    t.add("btnNo", &MainMenuScript::btnNo);
    t.add("BtnPrivacyPolicy", &MainMenuScript::BtnPrivacyPolicy);
    t.add("BtnSiteLink", &MainMenuScript::BtnSiteLink);
    t.add("BtnAccept", &MainMenuScript::BtnAccept);
    t.add("BtnDecline", &MainMenuScript::BtnDecline);
    t.add("btnSettings", &MainMenuScript::btnSettings);
    t.add("btnNoticeOk", &MainMenuScript::btnNoticeOk);
}

void MainMenuScript::awake() { engine().set_time_scale(1); }

void MainMenuScript::start() {
    engine().system<AudioSystem>().set_listener_pause(false);
    isPress = false;
    back_released_ = false;
    GameManager::Instance();
    feedback::menu_music(engine());
    say_where_progress_lives();
    SettingsStore& store = *services().settings;
    if (progress::consent_shown(store)) {
        services().ads->initialize();
        return;
    }
    // Shown once, whatever the answer: the mark is written before the player answers.
    isPress = true;
    set_active(policy, true, *this, "policy");
    progress::record_consent(store);
}

void MainMenuScript::on_application_quit() { report(services(), AnalyticsScene::MainMenu, AnalyticsEvent::QuitedGame); }

// A store that cannot write keeps progress only until the game closes: the
// player is told so in words, once, and the exit dialog does not claim otherwise.
void MainMenuScript::say_where_progress_lives() {
    const bool durable = services().settings->durable();
    if (GameObject* dialog = engine().find_including_inactive("Hint"))
        if (auto* text = dialog->get_component<ui::Text>())
            text->text = durable ? "Your progress is saved." : "Your progress is lost when the game closes.";
    if (durable || memory_notice_said || !memoryNotice) return;
    memory_notice_said = true;
    notice_open_ = true;
    isPress = true;
    memoryNotice->set_active(true);
}

void MainMenuScript::btnNoticeOk() {
    if (GameObject* notice = memoryNotice.get()) notice->set_active(false);
    notice_open_ = false;
    isPress = false;
    // The consent panel waits behind the notice on a first start.
    if (GameObject* p = policy.get(); p && p->active_self()) isPress = true;
}

void MainMenuScript::btnSettings() {
    if (isPress) return;
    isPress = true;
    settings_open_ = true;
    set_active(settings, true, *this, "settings");
}

void MainMenuScript::update() {
    services().device->request_landscape_left();
    // The settings panel closes itself (Done); the menu wakes when it has gone.
    if (settings_open_ && !(settings && settings->active_self())) {
        settings_open_ = false;
        isPress = false;
        return;   // the key that closed it opens nothing else
    }
    const bool back = input().key_down("Escape") || input().button_down("Start") || input().button_down("B");
    const bool back_held = input().key("Escape") || input().button("Start") || input().button("B");
    if (settings_open_ && back) {
        settings->set_active(false);
        back_released_ = false;
        return;
    }
    if (notice_open_) {
        if (back) btnNoticeOk();
        back_released_ = false;
        return;
    }
    // The more-games panel over the menu closes first, as its Close button would.
    if (GameObject* close = engine().find("CloseMoreGames"); close && back) {
        if (auto* b = close->get_component<ui::Button>()) engine().system<ui::UiSystem>().press(*b);
        back_released_ = false;
        return;
    }
    if (!back_held) back_released_ = true;
    if (back_held && back_released_) btnExit();
}

void MainMenuScript::btnPlay() {
    if (isPress) return;
    report(services(), AnalyticsScene::MainMenu, AnalyticsEvent::PlayButtonClicked);
    engine().load_scene("1_Levels");
}

void MainMenuScript::btnRate() {
    if (isPress) return;
    report(services(), AnalyticsScene::MainMenu, AnalyticsEvent::Rateus);
    services().ads->rate();
}

void MainMenuScript::btnExit() {
    if (isPress) return;
    if (GameObject* dialog = checked_find("Dialog", *this))
        engine().system<Tweens>().scale_to(*dialog, {1.01f, 1, 1}).time(2).ease(Ease::OutElastic);
    isPress = true;
}

void MainMenuScript::btnYes() { services().device->quit(); }

void MainMenuScript::btnNo() {
    isPress = false;
    if (GameObject* dialog = checked_find("Dialog", *this)) {
        Tweens& tweens = engine().system<Tweens>();
        tweens.rotate_local_axis(*dialog, Axis::Z, -1080).time(1).ease(Ease::Linear);
        tweens.scale_to(*dialog, {0, 0, 0}).time(0.7f).ease(Ease::Linear);
    }
}

void MainMenuScript::BtnPrivacyPolicy() {
    if (isPress) return;
    isPress = true;
    set_active(policy, true, *this, "policy");
}

void MainMenuScript::BtnSiteLink() {
    std::string url = site_url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url.append("/privacy-policy.html");
    services().device->open_url(url);
}

// The answer is kept apart from the panel's "shown" mark; the ad package reads
// it for every request, and the settings can change it later.
void MainMenuScript::answer(int consent) { progress::set_consent_answer(*services().settings, consent); }

void MainMenuScript::BtnAccept() {
    isPress = false;
    progress::record_consent(*services().settings);
    answer(kConsentAccepted);
    set_active(policy, false, *this, "policy");
    services().ads->initialize();
}

void MainMenuScript::BtnDecline() {
    isPress = false;
    answer(kConsentDeclined);
    set_active(policy, false, *this, "policy");
}
