#pragma once
// The alphabet class game: letters slide one after another past a check zone,
// and the player presses the button of the letter while it passes. Each
// letter caught scores 4; at 80 the lesson is won, 4 s later. A wrong press or
// a letter let go costs nothing.
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

// On each letter, added when it is made: slides it left and removes it when
// its time is up.
class alphabetsHandle : public engine::Component {
public:
    float time = 6;        // seconds on screen
    bool scored = false;   // caught already: a letter scores once however often it is pressed

    static constexpr float kSpeed = 1.7f;   // units a second, along the letter's own left

    void start() override;
    void update() override;

private:
    engine::Routine lifetime();
};

// On the check zone (a 2D trigger area with the catch sound); the four letter
// buttons call its checkAlpha operations.
class checkAlphabets : public engine::Component {
public:
    // A press that catches nothing turns the frame red this long, so a
    // player sees why nothing scored.
    static constexpr float kMissBlink = 0.35f;
    static constexpr engine::Vec4 kMissColour{0.95f, 0.25f, 0.25f, 1};

    void start() override;
    void update() override;
    void on_trigger_stay_2d(engine::Collider2D& other) override;
    void on_trigger_exit_2d(engine::Collider2D& other) override;

    void checkAlphaA();
    void checkAlphaB();
    void checkAlphaC();
    void checkAlphaD();

    engine::GameObject* letter_in_zone() const { return triggerObject.get(); }

private:
    void check(std::string_view tag, std::string_view pressed_sprite);

    engine::Ref<engine::GameObject> triggerObject;
    engine::Vec4 frame_colour_{1, 1, 1, 1};   // the frame's own colour, taken at the start
    float miss_left_ = 0;
};

// On the game's root: makes the letters, shows the score and ends the lesson.
class miniGame1 : public engine::Component {
public:
    std::vector<engine::Prefab> alphabets;              // the letter templates, tagged "a" to "d"
    engine::Ref<engine::ui::Text> currentPercentage;    // the score
    engine::Ref<engine::GameObject> temp;               // the letter made last
    bool once = false;                                  // the win is on its way

    static constexpr double kSpawnEvery = 1.3;   // seconds between letters
    static constexpr int kWinScore = 80;
    static constexpr double kWinDelay = 4;

    void start() override;
    void update() override;
    void operations(engine::OperationTable& t) override;
    void gameWin();

private:
    engine::Routine spawnAlphabets();
    void spawn_one();
};
