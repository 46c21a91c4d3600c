#pragma once
// The main menu: Play, Rate, the privacy-consent panel (shown once, on the
// first start) and the exit dialog that springs open on Exit or the back key.
#include <string>

#include "platform/core/engine.h"

class MainMenuScript : public engine::Component {
public:
    engine::Ref<engine::GameObject> policy;   // the consent panel
    engine::Ref<engine::GameObject> settings; // the settings panel
    // Said once a run when the store cannot keep anything on disk.
    engine::Ref<engine::GameObject> memoryNotice;
    // The publisher's web site; the privacy policy lives at /privacy-policy.html.
    std::string site_url = "https://studio.example";

    void awake() override;
    void start() override;
    void update() override;
    void on_application_quit() override;
    void operations(engine::OperationTable& t) override;

    void btnPlay();
    void btnRate();
    void btnExit();
    void btnYes();
    void btnNo();
    void BtnPrivacyPolicy();
    void BtnSiteLink();
    void BtnAccept();
    void BtnDecline();
    void btnSettings();
    void btnNoticeOk();

    bool blocked() const { return isPress; }
    // The in-memory notice has been shown in this run (a new run forgets it).
    static inline bool memory_notice_said = false;

private:
    void say_where_progress_lives();
    void answer(int consent);
    bool isPress = false;
    bool settings_open_ = false;
    bool notice_open_ = false;
    // A back key still held from the screen before (or from closing a panel)
    // must be let go before it can open the exit dialog.
    bool back_released_ = false;
};
