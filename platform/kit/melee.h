#pragma once
// Melee combat: weapons (fists, a bat), the hit boxes that land their blows,
// and the manager on a character that starts attacks and blocks.
//
// An attack is an animation (states tagged "Attack"); its events
// "OpenHitWindow" and "CloseHitWindow" open and close the weapon's hit boxes.
// A hit box is a trigger volume: what enters it while the window is open, and
// is not the attacker itself, is hit once per attack.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/damage.h"

namespace engine {

class Collider;
class MeleeManager;

class MeleeWeapon : public Component {
public:
    std::string attackName = "Punch";   // names the hit effect
    int attackID = 0;                   // the animator's AttackID while it is held
    Damage damage{10};
    float staminaCost = 10;             // per attack
    float staminaRecoveryDelay = 0.5f;
    float defenseRate = 60;             // percent of a blocked hit it takes away
    bool canBlock = true;
    std::vector<Ref<class HitBox>> hitBoxes;
};

class HitBox : public Component {
public:
    Ref<MeleeWeapon> weapon;   // the attack object this box belongs to

    void on_trigger_enter(Collider& other) override;
};

class MeleeManager : public Component {
public:
    // Fists when nothing else is held; a bat replaces them.
    Ref<MeleeWeapon> unarmed;
    Ref<MeleeWeapon> held;

    MeleeWeapon* weapon() const;
    int attack_id() const;           // the weapon's AttackID (0 without one)
    bool can_attack() const;         // not already attacking, stamina to spare
    bool attacking() const;          // an attack animation plays
    void weak_attack();
    void strong_attack();
    void set_blocking(bool on);
    bool blocking() const;
};

}  // namespace engine
