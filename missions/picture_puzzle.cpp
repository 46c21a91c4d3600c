/*
 * Runs a pair-finding game whose turn in progress lives in GameManager, so separate tile scripts
 * can act on one pair. The board script opens play after a delay, runs the clock and turns the
 * count of found pairs into a win. Each tile's checkPuzzle either records the first picture or
 * compares the second with it; isBoxOpen shuts out presses before play and while a wrong pair is
 * showing.
 */
#include "missions/picture_puzzle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "missions/player_collection.h"
#include "platform/audio/audio_source.h"
#include "platform/core/text.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {

void set_tile_sprite(GameObject* tile, const std::string& name) {
    if (!tile) return;
    if (auto* image = tile->get_component<ui::Image>()) image->set_sprite(name);
}

}  // namespace

std::string clock_text(float seconds) {
    // Time below zero shows as 00:00. Fractions are dropped, so 125.7 gives 2 whole minutes and
    // 5.7 seconds left over, shown as 02:05.
    const float s = std::max(seconds, 0.0f);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(std::floor(s / 60)),
                  static_cast<int>(std::floor(std::fmod(s, 60.0f))));
    return text;
}

// --- miniGame2MainScript ------------------------------------------------------------------

void miniGame2MainScript::operations(OperationTable& t) { t.add("startFinding", &miniGame2MainScript::startFinding); }

void miniGame2MainScript::start() {
    // Holds the clock while the pictures are shown; startFinding lets it go.
    onetime = true;
    twotime = false;
    invoke("startFinding", kShowFor);
}

void miniGame2MainScript::startFinding() {
    for (const auto& box : boxes) {
        GameObject* tile = box.get();
        if (!tile) continue;
        set_tile_sprite(tile, "Unknown");
        if (auto* button = tile->get_component<ui::Button>()) button->interactable = true;
    }
    GameManager::Instance().isBoxOpen = true;
    onetime = false;
}

void miniGame2MainScript::update() {
    GameManager& gm = GameManager::Instance();
    GamePlayScript* game = GamePlayScript::Static.get();
    // The limit is 1, not 0, because the label drops fractions: at 0.9 s it already reads 00:00.
    // twotime keeps the failure from being raised again on later frames.
    if (Count < 1 && !twotime) {
        if (game) {
            game->ColorChangeToZero();
            game->set_fail_reason("The clock ran out before every pair was found.");
            game->LevelFail();
        }
        onetime = true;
        twotime = true;
        playerCollection::class_ended();
    }
    if (!onetime) {
        Count -= time().delta;
        if (ui::Text* label = timer.get()) label->text = clock_text(Count);
    }
    // On the same frame as the time-out the failure has come first, so this
    // win finds the play lost and shows nothing.
    if (gm.fingBoxCount >= kPairsToWin) {
        // Clearing the count makes this a single event; otherwise the win would be raised again on
        // the next frame.
        gm.fingBoxCount = 0;
        if (game) game->LevelWin();
        playerCollection::class_ended();
    }
}

void miniGame2MainScript::play(const std::shared_ptr<const AudioClip>& clip) const {
    if (!clip) return;
    if (auto* sound = get_component<AudioSource>()) sound->play_one_shot(clip);
}

// --- miniGame2 ----------------------------------------------------------------------------

void miniGame2::operations(OperationTable& t) {
    t.add("checkPuzzle", &miniGame2::checkPuzzle);
    t.add("setSprite", &miniGame2::setSprite);
}

// Every tile clears the same shared turn. This has to happen before startFinding runs, as a tile
// starting later would shut the board again.
void miniGame2::start() {
    GameManager& gm = GameManager::Instance();
    gm.firstMatch = 0;
    gm.secondMatch = 0;
    gm.openSecond = false;
    gm.isBoxOpen = false;
}

miniGame2MainScript* miniGame2::board() const { return game_object().get_component_in_parent<miniGame2MainScript>(); }

void miniGame2::show(GameObject& tile, int num) const {
    set_tile_sprite(&tile, cat("P", num));
    if (miniGame2MainScript* b = board()) b->play(b->turnSound);
}

// num must not be 0, since a firstMatch of 0 means that no tile is face up.
void miniGame2::checkPuzzle(int num) {
    GameManager& gm = GameManager::Instance();
    if (!gm.isBoxOpen) return;
    GameObject& tile = game_object();
    // The tile already face up, touched again, is not its own pair.
    if (gm.firstMatch != 0 && gm.firstBox.get() == &tile) return;
    if (gm.firstMatch != 0) {
        gm.openSecond = true;
        show(tile, num);
        gm.secondMatch = num;
    } else {
        show(tile, num);
        gm.firstBox = tile.ref();
        gm.firstMatch = num;
    }
    if (!gm.openSecond) return;
    if (gm.firstMatch == gm.secondMatch) {
        gm.fingBoxCount += 1;
        if (miniGame2MainScript* b = board()) b->play(b->pairSound);
        // The first tile has to be retired before firstBox is cleared below, as that is the only
        // link to it.
        if (GameObject* first = gm.firstBox.get()) leave_play(*first);
        gm.openSecond = false;
        gm.firstMatch = 0;
        gm.secondMatch = 0;
        gm.firstBox = nullptr;
        leave_play(tile);   // last: this component goes with it
    } else {
        // Shuts the board until setSprite has run, so no third tile can be turned meanwhile.
        // firstBox is kept on purpose: setSprite needs it to turn the first tile back.
        gm.isBoxOpen = false;
        gm.openSecond = false;
        gm.firstMatch = 0;
        gm.secondMatch = 0;
        if (miniGame2MainScript* b = board()) b->play(b->missSound);
        invoke("setSprite", kTurnBackAfter);
    }
}

// A found pair stays face up for good and takes no more touches.
void miniGame2::leave_play(GameObject& tile) {
    if (auto* box = tile.get_component<BoxCollider>()) engine().destroy(*box);
    if (auto* button = tile.get_component<ui::Button>()) engine().destroy(*button);
    if (auto* script = tile.get_component<miniGame2>()) engine().destroy(*script);
}

// Runs on the second tile of a wrong pair, so its own object and firstBox are the two to turn
// down. Only then does the board take presses again.
void miniGame2::setSprite() {
    GameManager& gm = GameManager::Instance();
    set_tile_sprite(gm.firstBox.get(), "Unknown");
    set_tile_sprite(&game_object(), "Unknown");
    gm.firstBox = nullptr;
    gm.isBoxOpen = true;
}
