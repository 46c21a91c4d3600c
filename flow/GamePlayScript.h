#pragma once
// Runs one play of a level in the gameplay scene: opens it (straight into play
// or through its opening story), shows the controls the level needs, hides the
// in-play interface whenever a dialogue, a popup or the end of the play takes
// the screen, and carries out the win and the failure with their popups, saved
// progress, frozen time and the advert that follows. The play never runs on
// without the player: switching away, the back key or Start pause it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/routine.h"

namespace engine::ui {
class Text;
}

class GamePlayScript : public engine::Component {
public:
    using ObjectRef = engine::Ref<engine::GameObject>;

    bool onetime = false;                // the in-play interface is hidden
    std::vector<ObjectRef> popups;       // 0 pause, 1 failure, 2 win, 3 final win, 4 time over
    std::vector<ObjectRef> Player;
    std::vector<ObjectRef> story;        // the nine story dialogues
    std::vector<ObjectRef> convas_buttons;   // six on-screen controls
    std::vector<ObjectRef> otherButtons;     // eight level-specific controls
    ObjectRef convas;
    ObjectRef HUD;
    ObjectRef map;
    ObjectRef loading;     // leaving for the menu without network
    ObjectRef loadingAd;   // leaving for the menu with network
    ObjectRef settings;    // the settings panel, opened from the pause popup
    engine::Ref<engine::ui::Text> timer;
    static inline engine::Ref<GamePlayScript> Static;

    GamePlayScript() { set_execution_order(-50); }   // before the level's own components start

    void awake() override;
    void start() override;
    void update() override;
    void on_application_quit() override;
    void on_destroy() override;
    void operations(engine::OperationTable& t) override;

    void LevelWin();
    void LevelFail();
    // What the failure popup says went wrong, under its title: said by
    // whatever ends the play just before it calls LevelFail.
    void set_fail_reason(std::string reason) { fail_reason_ = std::move(reason); }
    static constexpr const char* kOutOfHealth = "Lily ran out of health.";
    void ColorChangeToZero();
    void ColorChangeToOne();

    void btnPause();
    void btnResume();
    void btnReplay();
    void btnNextLevel();
    void btnMenu();
    void btnSettings();
    void AdCall();
    void LoadLevel();

    // The level clock is off unless a level turns it on (it starts at Count).
    void set_level_clock(bool on, float seconds);
    float remaining_time() const { return Count; }

private:
    std::string fail_reason_;
    void start_story();
    void activeButtonsForLevels();
    void activeDefaultButtons();
    void activeRaceButton();
    void activeShootButtons();
    void activeBatFight();
    void openLock();
    engine::Routine TimeZero();
    engine::Routine showChart();
    void clock_step();
    void guard_step();
    bool ended() const;
    void listener_pause(bool paused);
    int current_level() const;

    float Count = 10;
    bool twotime = false;
    bool _time = false;
    // The interface was up when the game paused, so Resume brings it back; a
    // pause taken during a dialogue or a mini-game leaves that on screen.
    bool paused_from_play_ = true;
    std::uint32_t seen_departures_ = 0;
};
