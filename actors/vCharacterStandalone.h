#pragma once
// A character without a movement controller that takes hits: a target dummy
// on the range. It loses health (below 0 too: it never dies by itself), shows
// the hit, has the attacker play its hit sound and asks for a short rumble.
#include "platform/kit/character.h"

namespace engine {
class HealthBar;
}

class vCharacterStandalone : public engine::Character {
public:
    engine::Ref<engine::HealthBar> healthSlider;

    void start() override;
    void take_damage(const engine::Damage& damage, bool hit_reaction = true) override;
    void TakeDamage(const engine::Damage& damage, bool hitReaction) { take_damage(damage, hitReaction); }
};
