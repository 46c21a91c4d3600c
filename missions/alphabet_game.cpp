/*
 * Runs a letter-catching game: miniGame1 spawns letters at intervals, alphabetsHandle slides each
 * one left and destroys it after its time, and checkAlphabets judges a button press against the
 * letter in its trigger zone. The score lives in GameManager, where checkAlphabets adds to it and
 * miniGame1 watches it each frame. Reaching the target calls gameWin once after a delay, which
 * wins the level and shuts the game down.
 */
#include "missions/alphabet_game.h"

#include <string>

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "missions/player_collection.h"
#include "platform/audio/audio_source.h"
#include "platform/core/checked.h"
#include "platform/physics/physics2d.h"

using namespace engine;

// --- alphabetsHandle ---------------------------------------------------------------------

void alphabetsHandle::start() { start_routine(lifetime(), "lifetime"); }

void alphabetsHandle::update() {
    transform().translate(Vec3{-kSpeed * Component::time().delta, 0, 0});
}

Routine alphabetsHandle::lifetime() {
    // Here time is the component's own field, which hides the engine clock; update has to write
    // Component::time() for that reason.
    co_await wait(time);
    engine().destroy(game_object());
}

// --- checkAlphabets ----------------------------------------------------------------------

void checkAlphabets::start() {
    // The score is held in GameManager, outside this component, so it must be cleared or a new
    // class could begin with old points.
    GameManager::Instance().englishClassScore = 0;
    if (auto* frame = get_component<ui::Image>()) frame_colour_ = frame->color;
}

void checkAlphabets::update() {
    if (miss_left_ <= 0) return;
    miss_left_ -= Component::time().delta;
    // The update that uses up the blink time also puts the original colour back; later updates
    // return early.
    if (auto* frame = get_component<ui::Image>()) frame->color = miss_left_ > 0 ? kMissColour : frame_colour_;
}

void checkAlphabets::on_trigger_stay_2d(Collider2D& other) { triggerObject = other.game_object().ref(); }

// Whichever letter leaves, the zone holds none until the next stay names one.
void checkAlphabets::on_trigger_exit_2d(Collider2D&) { triggerObject = nullptr; }

void checkAlphabets::checkAlphaA() { check("a", "A Press"); }
void checkAlphabets::checkAlphaB() { check("b", "B Press"); }
void checkAlphabets::checkAlphaC() { check("c", "C Press"); }
void checkAlphabets::checkAlphaD() { check("d", "D Press"); }

void checkAlphabets::check(std::string_view tag, std::string_view pressed_sprite) {
    GameObject* letter = triggerObject.get();
    // An empty zone and a wrong letter both count as a miss, which costs no points and only
    // restarts the blink.
    if (!letter || !letter->compare_tag(tag)) {
        miss_left_ = kMissBlink;
        if (auto* frame = get_component<ui::Image>()) frame->color = kMissColour;
        return;
    }
    auto* handle = letter->get_component<alphabetsHandle>();
    // A letter scores once; pressing again while it is still in the zone does nothing, not even a
    // miss.
    if (handle && handle->scored) return;
    if (handle) handle->scored = true;
    if (auto* sound = get_component<AudioSource>()) sound->play();
    GameManager::Instance().englishClassScore += 4;
    letter->transform().set_local_scale(Vec3{1.15f});
    if (auto* image = letter->get_component<ui::Image>()) image->set_sprite(pressed_sprite);
}

// --- miniGame1 ---------------------------------------------------------------------------

void miniGame1::operations(OperationTable& t) { t.add("gameWin", &miniGame1::gameWin); }

void miniGame1::start() {
    once = false;
    start_routine(spawnAlphabets(), "spawnAlphabets");
}

Routine miniGame1::spawnAlphabets() {
    for (;;) {
        co_await wait(kSpawnEvery);
        spawn_one();
    }
}

void miniGame1::spawn_one() {
    if (alphabets.empty()) {
        detail::report_authoring_fault(*this, "alphabets", 0, "is past the end (the list has 0)");
        return;
    }
    const int pick = random().range(0, static_cast<int>(alphabets.size()));
    GameObject* at = checked_find("AlphaPos", *this);
    if (!at) return;
    // Letters are drawn on the game's own board, so they are made beside the
    // spawn point rather than at the scene's root.
    Transform* board = at->transform().parent();
    GameObject& letter = engine().instantiate(alphabets[static_cast<std::size_t>(pick)], at->transform().position(),
                                              at->transform().rotation(), board);
    temp = letter.ref();
    letter.add_component<alphabetsHandle>();
}

void miniGame1::update() {
    const int score = GameManager::Instance().englishClassScore;
    if (ui::Text* label = currentPercentage.get()) label->text = std::to_string(score) + " %";
    if (score >= kWinScore && !once) {
        // The score stays at the target, so without this latch every frame would schedule another
        // win.
        once = true;
        invoke("gameWin", kWinDelay);
    }
}

void miniGame1::gameWin() {
    // Ends the spawning loop, which has no exit of its own.
    stop_all_routines();
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->LevelWin();
    game_object().set_active(false);
    playerCollection::class_ended();
}
