/*
 * Switches the scene's objects from step to step of a level and watches for the level's goal. The
 * step methods are registered as operations for others to trigger, while start calls startLevel8
 * itself; update compares the counters and flags in GameManager with the current level's goal each
 * frame. A goal met in level 5 or 6 opens a closing dialogue, and in level 7 or 8 it calls
 * LevelWin on GamePlayScript. Counters and flags are cleared when acted on, so one event is not
 * handled again on the next frame.
 */
#include "flow/levelWiseObjectActive.h"

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "flow/fade_script.h"
#include "flow/saved_progress.h"
#include "platform/core/checked.h"
#include "platform/nav/path_follower.h"

using namespace engine;

int levelWiseObjectActive::current_level() const {
    return progress::current_level(*services().settings);
}

void levelWiseObjectActive::show_story(std::size_t index) {
    // The story list belongs to GamePlayScript, so nothing is shown while that has no instance.
    if (GamePlayScript* play = GamePlayScript::Static.get())
        if (GameObject* s = checked(play->story, index, *play, "story")) s->set_active(true);
}

void levelWiseObjectActive::fade() {
    // The routine runs on this object, and the callers carry on with their swaps without waiting
    // for the fade to end.
    if (fade_script* f = fade_script::Static.get()) start_routine(f->active(), "fade");
}

void levelWiseObjectActive::operations(OperationTable& t) {
    t.add("startLevel2", &levelWiseObjectActive::startLevel2);
    t.add("afterPickupHomework", &levelWiseObjectActive::afterPickupHomework);
    t.add("homeworkDeliveryDialoges", &levelWiseObjectActive::homeworkDeliveryDialoges);
    t.add("takeClass", &levelWiseObjectActive::takeClass);
    t.add("startLevel4", &levelWiseObjectActive::startLevel4);
    t.add("startLevel5", &levelWiseObjectActive::startLevel5);
    t.add("startLevel6", &levelWiseObjectActive::startLevel6);
    t.add("startLevel7", &levelWiseObjectActive::startLevel7);
    t.add("startLevel8", &levelWiseObjectActive::startLevel8);
    t.add("startLevel10", &levelWiseObjectActive::startLevel10);
    t.add("saveEscort", &levelWiseObjectActive::saveEscort);
}

void levelWiseObjectActive::on_destroy() {
    if (Static.get() == this) Static = nullptr;
}

void levelWiseObjectActive::start() {
    Static = self<levelWiseObjectActive>();
    const int level = current_level();
    if (level == 7) set_active(schoolPublic, false, *this, "schoolPublic");
    // The bat is left alone in levels 8 and 10 and hidden in the others.
    if (level != 8 && level != 10) set_active(bat, false, *this, "bat");
    if (level == 7) {
        set_active(slingshots, 0, true, *this, "slingshots");
        set_active(slingshots, 1, true, *this, "slingshots");
    }
    // Can be called whatever the level is, because startLevel8 returns at once unless it is 8.
    startLevel8();
}

// --- Steps that others trigger -------------------------------------------------------

void levelWiseObjectActive::startLevel2() {
    set_active(fatBoys, 0, false, *this, "fatBoys");
    set_active(GoArrow, 0, true, *this, "GoArrow");
}

void levelWiseObjectActive::afterPickupHomework() {
    GameManager::Instance().isHomewrokCollect = true;
    set_active(GoArrow, 0, false, *this, "GoArrow");
    set_active(BackArrow, 0, true, *this, "BackArrow");
}

void levelWiseObjectActive::homeworkDeliveryDialoges() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    set_active(homeworkDeliveryAnim, true, *this, "homeworkDeliveryAnim");
    show_story(1);
}

void levelWiseObjectActive::takeClass() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    set_active(classRoom, false, *this, "classRoom");
    const int level = current_level();
    // Level 3 opens entry 0 and level 9 entry 1; in other levels the classroom is hidden and no
    // mini-game opens.
    if (level == 3) set_active(miniGames, 0, true, *this, "miniGames");
    if (level == 9) set_active(miniGames, 1, true, *this, "miniGames");
}

void levelWiseObjectActive::startLevel4() {
    set_active(fatBoys, 1, false, *this, "fatBoys");
    set_active(fatBoys, 2, true, *this, "fatBoys");
}

void levelWiseObjectActive::startLevel5() {
    set_active(fatBoys, 3, false, *this, "fatBoys");
    // Five enemies are switched on here, which matches the count_enemy > 4 test in update: the
    // fifth one counted meets the goal.
    for (std::size_t i = 0; i < 5; ++i) set_active(Enemies, i, true, *this, "Enemies");
}

void levelWiseObjectActive::startLevel6() {
    set_active(fatBoys, 4, false, *this, "fatBoys");
    set_active(fatBoys, 5, true, *this, "fatBoys");
    // Marlowe has waited at the start through the story: the race begins now.
    if (GameObject* racer = checked_find("Marlowe", *this)) {
        // Kept for update, which follows the race through it; until this is set, the race cannot
        // be lost.
        racer_ = racer->ref();
        if (auto* run = racer->get_component<PathFollower>()) run->resume();
    }
}

void levelWiseObjectActive::startLevel7() { set_active(fatBoys, 7, false, *this, "fatBoys"); }

void levelWiseObjectActive::startLevel8() {
    if (current_level() != 8) return;
    set_active(fatBoys, 8, false, *this, "fatBoys");
    set_active(fatBoys, 9, true, *this, "fatBoys");
}

void levelWiseObjectActive::startLevel10() {
    set_active(fatBoys, 10, false, *this, "fatBoys");
    set_active(fatBoys, 11, true, *this, "fatBoys");
}

void levelWiseObjectActive::saveEscort() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    show_story(3);
}

// --- Objectives, every frame -----------------------------------------------------------

void levelWiseObjectActive::closing_dialogue(std::size_t fat_boys, std::size_t story) {
    // Ends in dialogue objects and not in a call to LevelWin. For level 5 the arguments 3 and 5
    // bring back fatBoys entry 3, which startLevel5 had hidden, and show story 5.
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    set_active(fatBoys, fat_boys, true, *this, "fatBoys");
    show_story(story);
}

void levelWiseObjectActive::update() {
    GameManager& gm = GameManager::Instance();
    GamePlayScript* play = GamePlayScript::Static.get();
    const int level = current_level();
    if (level == 5 && gm.count_enemy > 4) {
        gm.count_enemy = 0;
        closing_dialogue(3, 5);
    } else if (level == 6 && gm.hitAllCheckPoints) {
        gm.hitAllCheckPoints = false;
        // With hitAllCheckPoints cleared, the next frame would otherwise go on to the lost-race
        // branch below.
        race_decided_ = true;
        closing_dialogue(6, 7);
    } else if (level == 6 && !race_decided_) {
        // "Run through every ring before I reach the end of my path": Marlowe
        // at the end of her lane with a ring still to run is the race lost.
        const GameObject* racer = racer_.get();
        const auto* run = racer ? racer->get_component<PathFollower>() : nullptr;
        // The last checkpoint sets gm.win, so a player who got there first does not lose when
        // Marlowe arrives afterwards.
        if (run && run->finished() && !gm.win && !gm.gameover) {
            race_decided_ = true;
            if (play) {
                play->ColorChangeToZero();
                play->set_fail_reason("Marlowe reached the end of her path first.");
                play->LevelFail();
            }
        }
    } else if (level == 7) {
        // Both can fire in one frame: the win comes first, so the play stays won.
        if (gm.count_enemy > 9) {
            // Reached at a count of 10; zeroing it keeps LevelWin from being called again on the
            // next frame.
            gm.count_enemy = 0;
            if (play) {
                play->ColorChangeToZero();
                play->LevelWin();
            }
        }
        if (gm.innocentPeople > 3) {
            gm.innocentPeople = 0;
            if (play) {
                play->ColorChangeToZero();
                play->set_fail_reason("Four passers-by were hit by the ball.");
                play->LevelFail();
            }
        }
    } else if (level == 8 && gm.count_enemy > 11) {
        // Reached at a count of 12; 11 is not enough.
        gm.count_enemy = 0;
        if (play) {
            play->ColorChangeToZero();
            play->LevelWin();
        }
    }
}
