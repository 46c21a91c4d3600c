#pragma once
// The health and stamina every character of the kit shares: the hero, the
// enemies, the companion and the standalone characters that only take hits.
//
//   auto& c = obj.add_component<SomeCharacter>();
//   c.maxHealth = 100;
//   c.add_damage_listener([](const Damage& d) { ... }, this);
//   c.take_damage(Damage(15));
#include <functional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/damage.h"

namespace engine {

class Character : public Component, public DamageReceiver {
public:
    // --- Set by the scene ----------------------------------------------------------
    float maxHealth = 100;
    float maxStamina = 200;
    float staminaRecovery = 30;        // per second, once the delay has run out
    float healthRecovery = 0;          // per second, once the delay has run out; 0 never heals
    float healthRecoveryDelay = 0;     // seconds after a hit before health recovers

    // --- Working state (game code reads them, and may lower health directly) --------
    float currentHealth = 100;
    float currentStamina = 200;
    float currentHealthRecoveryDelay = 0;   // the running counter of healthRecoveryDelay
    float currentStaminaRecoveryDelay = 0;
    bool isDead = false;

    // Full health and stamina, alive.
    void awake() override;

    // The kit's hit handling: health down (never below 0), the damage event,
    // death when health runs out. Subclasses add reactions, blocking, ragdoll.
    void take_damage(const Damage& damage, bool hit_reaction = true) override;

    // Spends stamina and holds its recovery for `recovery_delay` seconds.
    void reduce_stamina(float amount, float recovery_delay);
    // Health and stamina back up after their delays; call once per frame.
    void recover(float dt);

    // Listeners of the damage event (after the health has gone down) and of the
    // death. A listener with an owner stops when the owner is destroyed.
    void add_damage_listener(std::function<void(const Damage&)> fn, Component* owner = nullptr);
    void add_death_listener(std::function<void()> fn, Component* owner = nullptr);

    // A blow this character dealt was blocked ("Recoil" message, sent by the
    // one who blocked): it staggers back with recoil `recoil_id`, unless dead.
    virtual void recoil(int recoil_id);
    void operations(OperationTable& t) override;

protected:
    // Once, the moment health reaches 0 through take_damage (or check_death).
    virtual void on_death() {}
    // Marks the character dead if health has run out by any road (game code may
    // lower currentHealth directly); raises the death event once.
    void check_death();
    void raise_damage(const Damage& damage);

private:
    template <class F>
    struct Listener {
        F fn;
        Ref<Component> owner;
        bool owned = false;
    };
    std::vector<Listener<std::function<void(const Damage&)>>> on_damage_;
    std::vector<Listener<std::function<void()>>> on_dead_;
};

}  // namespace engine
