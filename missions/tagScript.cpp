/*
 * update() starts the growth and clears the shared onetime flag; the end of a growth tween calls
 * ScaleZero by name, which works because operations() registers that name.
 */
#include "missions/tagScript.h"

#include "flow/GameManager.h"
#include "flow/saved_progress.h"
#include "platform/tween/tween.h"

using namespace engine;

void tagScript::operations(OperationTable& t) { t.add("ScaleZero", &tagScript::ScaleZero); }

void tagScript::update() {
    GameManager& gm = GameManager::Instance();
    if (progress::current_level(*services().settings) != 1 || !gm.tag || !gm.onetime) return;
    Tweens& tweens = engine().system<Tweens>();
    // A tag whose object is gone is skipped; the others still grow.
    for (auto& tag : tags)
        if (GameObject* o = tag.get())
            tweens.scale_to(*o, Vec3(1.0f)).time(2).ease(Ease::Linear).on_complete("ScaleZero", game_object());
    gm.onetime = false;
}

void tagScript::ScaleZero() {
    Tweens& tweens = engine().system<Tweens>();
    for (auto& tag : tags)
        if (GameObject* o = tag.get()) tweens.scale_to(*o, Vec3(0.0f)).time(2).delay(4).ease(Ease::Linear);
}
