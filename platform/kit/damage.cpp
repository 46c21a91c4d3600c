#include "platform/kit/damage.h"

#include <cmath>

namespace engine {

void Damage::ReduceDamage(float damageReduction) {
    const float v = static_cast<float>(value);
    value = static_cast<int>(std::trunc(v - v * damageReduction / 100.0f));
}

DamageReceiver* find_damage_receiver(GameObject& object) {
    // A hit on an arm's collider is a hit on the character that owns the arm.
    return object.get_component_in_parent<DamageReceiver>();
}

}  // namespace engine
