#include "missions/player_collection.h"

#include "flow/levelWiseObjectActive.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"

using namespace engine;

void playerCollection::start() { Static = self<playerCollection>(); }

void playerCollection::on_destroy() {
    if (Static.get() == this) Static = nullptr;
}

void playerCollection::on_trigger_enter(Collider& other) {
    // A volume switched off earlier in this physics step still has its report
    // queued; it must not fire its step a second time.
    if (!other.enabled()) return;
    GameObject& o = other.game_object();
    if (o.destroy_pending()) return;
    levelWiseObjectActive* objectives = levelWiseObjectActive::Static.get();
    if (o.compare_tag("Item")) {
        engine().destroy(o);
        if (objectives) objectives->afterPickupHomework();
    } else if (o.compare_tag("Homework")) {
        if (auto* box = o.get_component<BoxCollider>()) box->set_enabled(false);
        if (objectives) objectives->homeworkDeliveryDialoges();
    } else if (o.compare_tag("class")) {
        if (auto* box = o.get_component<BoxCollider>()) box->set_enabled(false);
        if (!objectives) return;
        objectives->takeClass();
        class_game_ = nullptr;
        for (const auto& game : objectives->miniGames)
            if (GameObject* g = game.get(); g && g->active_in_hierarchy()) class_game_ = g->ref();
        hold_hero(true);
    }
}

void playerCollection::update() {
    // A door that opened no game (or a game that closed itself) holds her no longer.
    if (held_ && !(class_game_ && class_game_->active_in_hierarchy())) hold_hero(false);
}

void playerCollection::class_ended() {
    if (playerCollection* p = Static.get()) p->hold_hero(false);
}

void playerCollection::hold_hero(bool held) {
    held_ = held;
    if (!held) class_game_ = nullptr;
    if (auto* controller = get_component<ThirdPersonController>()) controller->lockMovement = held;
    if (auto* in = get_component<ThirdPersonInput>()) in->lockInput = held;
}
