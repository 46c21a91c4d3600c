/*
 * Fills a dummy's health and stamina at the start, then answers each hit: particle, health and
 * bar, the sender's hit sound, rumble, and the damage event last. Nothing here sets isDead to
 * true, so hits go on counting below zero health.
 */
#include "actors/vCharacterStandalone.h"

#include <glm/geometric.hpp>

#include "platform/kit/health_bar.h"

using namespace engine;

void vCharacterStandalone::start() {
    isDead = false;
    currentHealthRecoveryDelay = healthRecoveryDelay;
    currentStamina = maxStamina;
    currentHealth = maxHealth;
    healthSlider = game_object().get_component_in_children<HealthBar>(true);
}

void vCharacterStandalone::take_damage(const Damage& damage, bool) {
    if (isDead) return;
    const Vec3 me = transform().position();
    // The point on the dummy's upright axis at the height of the hit. A dummy at (2, 0, 3) hit at
    // (2.5, 1.2, 3) gives (2, 1.2, 3), so along is (-0.5, 0, 0), from the hit inwards.
    const Vec3 axis_point{me.x, damage.hitPosition.y, me.z};
    const Vec3 along = axis_point - damage.hitPosition;
    // A hit on the axis itself has no direction: face the way the dummy faces.
    const Quat rotation = glm::length(along) > 1e-4f ? quat_look_rotation(glm::normalize(along)) : transform().rotation();
    send_message("TriggerHitParticle", HittEffectInfo(axis_point, rotation, damage.attackName));
    // Each hit starts the full recovery delay again.
    currentHealthRecoveryDelay = healthRecoveryDelay;
    currentHealth -= static_cast<float>(damage.value);
    if (HealthBar* bar = healthSlider.get()) bar->Damage(static_cast<float>(damage.value));
    if (GameObject* sender = damage.sender.get()) sender->send_message("PlayHitSound");
    send_message("GamepadVibration", 0.25f);
    raise_damage(damage);
}
