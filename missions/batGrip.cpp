/*
 * Each frame works out from the bat object whether she holds the bat, and passes only changes on
 * to the melee manager and hit boxes. PlayHitSound relies on the flag kept here.
 */
#include "missions/batGrip.h"

#include "platform/audio/audio_source.h"
#include "platform/kit/melee.h"

using namespace engine;

void batGrip::operations(OperationTable& t) { t.add("PlayHitSound", &batGrip::PlayHitSound); }

void batGrip::update() {
    GameObject* b = bat.get();
    const bool want = b && b->active_in_hierarchy() && weapon;
    if (GameObject* l = look.get(); l && l->active_self() != want) l->set_active(want);
    // settled_ lets the first frame through even when want equals holding_'s initial false, so the
    // boxes start switched off.
    if (want == holding_ && settled_) return;
    holding_ = want;
    settled_ = true;
    if (auto* melee = get_component<MeleeManager>()) melee->equip(want ? weapon.get() : nullptr);
    show_boxes(want);
}

void batGrip::show_boxes(bool on) {
    // Put away, the bat's boxes must not touch anything: a pick-up or a door
    // would take them for her.
    if (MeleeWeapon* w = weapon.get())
        for (auto& box : w->hitBoxes)
            if (HitBox* b = box.get()) b->game_object().set_active(on);
}

void batGrip::PlayHitSound() {
    if (!holding_) return;
    if (MeleeWeapon* w = weapon.get())
        if (auto* sound = w->game_object().get_component<AudioSource>()) sound->play();
}
