#include "flow/MainMenuScript.h"

#include "flow/GameManager.h"
#include "flow/analytics_report.h"
#include "flow/saved_progress.h"
#include "platform/audio/audio.h"
#include "platform/core/checked.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"
#include "platform/tween/tween.h"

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
}

void MainMenuScript::awake() { engine().set_time_scale(1); }

void MainMenuScript::start() {
    engine().system<AudioSystem>().set_listener_pause(false);
    isPress = false;
    GameManager::Instance();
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

void MainMenuScript::update() {
    services().device->request_landscape_left();
    if (input().key("Escape")) btnExit();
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

void MainMenuScript::BtnAccept() {
    isPress = false;
    progress::record_consent(*services().settings);
    set_active(policy, false, *this, "policy");
    services().ads->initialize();
}

void MainMenuScript::BtnDecline() {
    isPress = false;
    set_active(policy, false, *this, "policy");
}
