#include "platform/kit/humanoid_content.h"

namespace engine {

// Attacks open their hit window with the event "OpenHitWindow" and close it
// with "CloseHitWindow"; the melee manager listens for both.
void add_combat_states(LayerDef& base) {
    base.add_state("Punch", "punch").tagged("Attack").no_loop().event(0.3f, "OpenHitWindow").event(0.6f, "CloseHitWindow");
    base.add_state("Kick", "kick").tagged("Attack").no_loop().event(0.35f, "OpenHitWindow").event(0.65f, "CloseHitWindow");
    base.add_state("Bat Swing", "bat_swing").tagged("Attack").no_loop().event(0.3f, "OpenHitWindow").event(0.62f, "CloseHitWindow");
    base.add_state("Hit Reaction", "hit_reaction").tagged("HitReaction").no_loop();
    base.add_state("Dead", "dead").tagged("Dead").no_loop();

    for (const char* attack : {"Punch", "Kick", "Bat Swing"})
        base.add_transition(attack, "Free Locomotion").after(0.95f).blend(0.12f);
    base.add_transition("Hit Reaction", "Free Locomotion").after(0.9f).blend(0.15f);
    base.add_any_state_transition("Hit Reaction").when_trigger("HitReaction").blend(0.05f);
}

}  // namespace engine
