/*
 * A hit restarts the health recovery delay, lowers health, tells the damage listeners and only
 * then checks for death. Death sets isDead before the on_death() hook and the death listeners run,
 * so it is announced once until awake() clears the flag. After that, hits, recoil and recovery are
 * ignored.
 */
#include "platform/kit/character.h"

#include "platform/anim/animator.h"

#include <algorithm>

namespace engine {

void Character::operations(OperationTable& t) { t.add("Recoil", &Character::recoil); }

void Character::recoil(int recoil_id) {
    if (isDead) return;
    Animator* a = game_object().get_component_in_children<Animator>(true);
    if (!a || !a->has_parameter("RecoilID")) return;   // a character without a recoil to play
    // The id is set before the trigger, so it is already in place when the reaction starts.
    a->set_int("RecoilID", recoil_id);
    a->set_trigger("HitReaction");
}

void Character::awake() {
    currentHealth = maxHealth;
    currentStamina = maxStamina;
    currentHealthRecoveryDelay = healthRecoveryDelay;
    isDead = false;
}

void Character::take_damage(const Damage& damage, bool /*hit_reaction*/) {
    if (isDead) return;
    currentHealthRecoveryDelay = healthRecoveryDelay;
    currentHealth = std::max(0.0f, currentHealth - static_cast<float>(damage.value));
    // Listeners run before the death check: on a killing blow they find health at 0 with isDead
    // still false, and one that raises currentHealth again averts the death.
    raise_damage(damage);
    check_death();
}

void Character::reduce_stamina(float amount, float recovery_delay) {
    currentStamina = std::max(0.0f, currentStamina - amount);
    // The longer delay wins: with 2 seconds left, a request for 0.5 leaves 2.
    currentStaminaRecoveryDelay = std::max(currentStaminaRecoveryDelay, recovery_delay);
}

void Character::recover(float dt) {
    if (isDead) return;
    // The call that uses up the delay restores nothing; recovery begins with the next one.
    if (currentStaminaRecoveryDelay > 0) {
        currentStaminaRecoveryDelay -= dt;
    } else if (currentStamina < maxStamina) {
        currentStamina = std::min(maxStamina, currentStamina + staminaRecovery * dt);
    }
    if (healthRecovery <= 0) return;
    if (currentHealthRecoveryDelay > 0) {
        currentHealthRecoveryDelay -= dt;
    } else if (currentHealth > 0 && currentHealth < maxHealth) {
        currentHealth = std::min(maxHealth, currentHealth + healthRecovery * dt);
    }
}

void Character::add_damage_listener(std::function<void(const Damage&)> fn, Component* owner) {
    // The flag tells a listener registered without an owner, which is always called, from one
    // whose owner has since been destroyed, as both have an empty reference.
    on_damage_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

void Character::add_death_listener(std::function<void()> fn, Component* owner) {
    on_dead_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

void Character::check_death() {
    if (isDead || currentHealth > 0) return;
    isDead = true;
    on_death();
    // Copies: a listener may add another, or destroy its owner.
    auto listeners = on_dead_;
    for (auto& l : listeners)
        if (!l.owned || l.owner) l.fn();
}

void Character::raise_damage(const Damage& damage) {
    // Ownership is tested just before each call, so a listener whose owner was destroyed earlier
    // in the same round is skipped. One added during the round first runs at the next event.
    auto listeners = on_damage_;
    for (auto& l : listeners)
        if (!l.owned || l.owner) l.fn(damage);
}

}  // namespace engine
