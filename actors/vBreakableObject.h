#pragma once
// A prop that breaks into its prepared broken version when it is hit, when
// the rolling hero passes through it, or when it crashes into something at
// speed. It breaks once: every later hit, roll or crash is ignored.
#include "platform/kit/damage.h"
#include "platform/kit/listeners.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

class vBreakableObject : public engine::Component, public engine::DamageReceiver {
public:
    engine::Ref<engine::GameObject> brokenObject;   // inactive under the prop until the break
    bool breakOnPlayerRoll = true;
    bool breakOnCollision = true;
    float maxVelocityToBreak = 5;
    engine::Listeners<> OnBroken;
    bool isBroken = false;

    void start() override;
    void take_damage(const engine::Damage& damage, bool hit_reaction = true) override;
    void TakeDamage(const engine::Damage& damage, bool hitReaction) { take_damage(damage, hitReaction); }
    void on_trigger_stay(engine::Collider& other) override;
    void on_collision_enter(const engine::Collision& collision) override;

private:
    void start_break();
    engine::Routine BreakObjet();
    engine::Ref<engine::Collider> _collider;
    engine::Ref<engine::Rigidbody> _rigidBody;
};
