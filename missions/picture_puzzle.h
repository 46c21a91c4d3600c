#pragma once
// The picture puzzle: a board of tiles shows its pictures for 1.5 s, then
// turns face down. Tiles are turned two at a time: a pair stays face up, a
// wrong pair turns back after 0.4 s. Twelve pairs win; the 3-minute clock
// running out first loses. The turn in progress lives in the play state,
// shared by every tile.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace engine {
class AudioClip;
}

// On the board: the clock, the start of play and the win.
class miniGame2MainScript : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> boxes;   // the tiles
    engine::Ref<engine::ui::Text> timer;                  // the clock
    float Count = 180;                                    // seconds left
    bool onetime = false;                                 // the clock stands
    bool twotime = false;                                 // the time-out has been raised
    // Played by the board's sound source: a tile turned, a pair, a wrong pair.
    std::shared_ptr<const engine::AudioClip> turnSound, pairSound, missSound;

    static constexpr double kShowFor = 1.5;
    static constexpr int kPairsToWin = 12;

    void start() override;
    void update() override;
    void operations(engine::OperationTable& t) override;
    void startFinding();

    void play(const std::shared_ptr<const engine::AudioClip>& clip) const;
};

// On every tile; its button calls checkPuzzle with the tile's picture number.
class miniGame2 : public engine::Component {
public:
    static constexpr double kTurnBackAfter = 0.4;

    void start() override;
    void operations(engine::OperationTable& t) override;
    void checkPuzzle(int num);
    void setSprite();

private:
    void show(engine::GameObject& tile, int num) const;
    void leave_play(engine::GameObject& tile);
    miniGame2MainScript* board() const;
};

// "03:00" for 180 s: whole minutes and seconds, two digits each.
std::string clock_text(float seconds);
