#include "flow/levelWiseObjectActive.h"

#include "flow/GameManager.h"
#include "flow/GamePlayScript.h"
#include "flow/fade_script.h"
#include "flow/saved_progress.h"
#include "platform/core/checked.h"

using namespace engine;

int levelWiseObjectActive::current_level() const {
    return services().settings->get_int(progress::kCurrentLevel);
}

void levelWiseObjectActive::show(std::vector<ObjectRef>& list, std::size_t index, const char* field, bool on) {
    if (GameObject* o = checked(list, index, *this, field)) o->set_active(on);
}

void levelWiseObjectActive::show(ObjectRef& object, const char* field, bool on) {
    if (GameObject* o = checked(object, *this, field)) o->set_active(on);
}

void levelWiseObjectActive::show_story(std::size_t index) {
    if (GamePlayScript* play = GamePlayScript::Static.get())
        if (GameObject* s = checked(play->story, index, *play, "story")) s->set_active(true);
}

void levelWiseObjectActive::fade() {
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
    if (level == 7) show(schoolPublic, "schoolPublic", false);
    if (level != 8 && level != 10) show(bat, "bat", false);
    if (level == 7) {
        show(slingshots, 0, "slingshots", true);
        show(slingshots, 1, "slingshots", true);
    }
    startLevel8();
}

// --- Steps that others trigger -------------------------------------------------------

void levelWiseObjectActive::startLevel2() {
    show(fatBoys, 0, "fatBoys", false);
    show(GoArrow, 0, "GoArrow", true);
}

void levelWiseObjectActive::afterPickupHomework() {
    GameManager::Instance().isHomewrokCollect = true;
    show(GoArrow, 0, "GoArrow", false);
    show(BackArrow, 0, "BackArrow", true);
}

void levelWiseObjectActive::homeworkDeliveryDialoges() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    show(homeworkDeliveryAnim, "homeworkDeliveryAnim", true);
    show_story(1);
}

void levelWiseObjectActive::takeClass() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    show(classRoom, "classRoom", false);
    const int level = current_level();
    if (level == 3) show(miniGames, 0, "miniGames", true);
    if (level == 9) show(miniGames, 1, "miniGames", true);
}

void levelWiseObjectActive::startLevel4() {
    show(fatBoys, 1, "fatBoys", false);
    show(fatBoys, 2, "fatBoys", true);
}

void levelWiseObjectActive::startLevel5() {
    show(fatBoys, 3, "fatBoys", false);
    for (std::size_t i = 0; i < 5; ++i) show(Enemies, i, "Enemies", true);
}

void levelWiseObjectActive::startLevel6() {
    show(fatBoys, 4, "fatBoys", false);
    show(fatBoys, 5, "fatBoys", true);
}

void levelWiseObjectActive::startLevel7() { show(fatBoys, 7, "fatBoys", false); }

void levelWiseObjectActive::startLevel8() {
    if (current_level() != 8) return;
    show(fatBoys, 8, "fatBoys", false);
    show(fatBoys, 9, "fatBoys", true);
}

void levelWiseObjectActive::startLevel10() {
    show(fatBoys, 10, "fatBoys", false);
    show(fatBoys, 11, "fatBoys", true);
}

void levelWiseObjectActive::saveEscort() {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    show_story(3);
}

// --- Objectives, every frame -----------------------------------------------------------

void levelWiseObjectActive::closing_dialogue(std::size_t fat_boys, std::size_t story) {
    if (GamePlayScript* play = GamePlayScript::Static.get()) play->ColorChangeToZero();
    fade();
    show(fatBoys, fat_boys, "fatBoys", true);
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
        closing_dialogue(6, 7);
    } else if (level == 7) {
        // Both can fire in one frame: the win comes first, so the play stays won.
        if (gm.count_enemy > 9) {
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
                play->LevelFail();
            }
        }
    } else if (level == 8 && gm.count_enemy > 11) {
        gm.count_enemy = 0;
        if (play) {
            play->ColorChangeToZero();
            play->LevelWin();
        }
    }
}
