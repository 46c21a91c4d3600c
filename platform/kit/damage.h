#pragma once
// The record of one hit, handed to whatever receives damage: the hero, an
// enemy, a breakable prop. Field names are the ones the level content and the
// game's own hit handling use.
#include <string>

#include "platform/core/engine.h"

namespace engine {

struct Damage {
    int value = 15;                     // health points the hit removes
    float staminaBlockCost = 5;         // stamina that blocking it costs
    float staminaRecoveryDelay = 1;     // seconds before stamina recovers after blocking it
    bool ignoreDefense = false;         // cannot be blocked
    bool activeRagdoll = false;         // the receiver goes limp
    Ref<GameObject> sender;             // the attacker
    Ref<GameObject> receiver;           // who or what is hit
    Vec3 hitPosition{0.0f};             // world space
    int recoil_id = 0;                  // which recoil the attacker plays when blocked
    int reaction_id = 0;                // which hit reaction the receiver plays
    std::string attackName;             // hit effects are chosen by it

    Damage() = default;
    explicit Damage(int value_) : value(value_) {}
    Damage(const Damage&) = default;
    Damage& operator=(const Damage&) = default;

    // Lowers value by a percentage, in single precision, truncated toward zero:
    // 50 turns 15 into 7, 100 turns anything into 0.
    void ReduceDamage(float damageReduction);
};

// The payload of the "TriggerHitParticle" message: where a hit effect shows.
struct HittEffectInfo {
    Ref<GameObject> receiver;   // the object the effect is attached to, if any
    Vec3 position{0.0f};
    Quat rotation = quat_identity();
    std::string hitName;        // the attack's name; the effect is chosen by it

    HittEffectInfo() = default;
    HittEffectInfo(Vec3 position_, Quat rotation_, std::string hit_name, Ref<GameObject> receiver_ = {})
        : receiver(receiver_), position(position_), rotation(rotation_), hitName(std::move(hit_name)) {}
};

// Anything that can be hit: characters, breakables. Attacks find it on the
// object they touch (or on the body's object above it) and call take_damage.
class DamageReceiver {
public:
    virtual ~DamageReceiver() = default;
    // `hit_reaction` false: the hit costs health but plays no reaction (a
    // blocked hit's chip damage, a projectile that should not stagger).
    virtual void take_damage(const Damage& damage, bool hit_reaction = true) = 0;
};

// The receiver on `object`, or on the object of the body it moves with.
DamageReceiver* find_damage_receiver(GameObject& object);

}  // namespace engine
