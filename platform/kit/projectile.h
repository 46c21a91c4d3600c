#pragma once
// A shot in flight: a small body launched by a gun, which hurts the first
// thing it meets on its hit layers with a Damage record and then is gone.
// Its damage falls off with the distance it has flown: `maxDamage` up to
// `DropOffStart`, then down to `minDamage` at `DropOffEnd` in hundredths of
// the span, and `minDamage` beyond.
//
//   GameObject& b = engine.instantiate(bullet_prefab, muzzle.position(), aim);
//   auto* p = b.get_component<Projectile>();
//   p->damage.sender = shooter.ref();  p->startPosition = muzzle.position();
//
// The object needs a Rigidbody and a collider. A landed hit sends
// "TriggerHitParticle" to what it hurt and "PlayHitSound" and
// "GamepadVibration" (0.25) to the sender, as a landed blow does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/damage.h"
#include "platform/kit/listeners.h"
#include "platform/render/particles.h"

namespace engine {

class Collider;

// Layers of shots in flight: the hero's pass through her own body; others'
// (enemies' bullets) do not. Shots never meet each other.
inline constexpr int projectile_layer = 10;
inline constexpr int enemy_projectile_layer = 11;

class Projectile : public Component {
public:
    Damage damage{0};                  // sender, attack name; the value comes from the fall-off
    int maxDamage = 0;
    int minDamage = 0;
    float DropOffStart = 8;
    float DropOffEnd = 50;
    Vec3 startPosition{0.0f};
    std::vector<std::string> ignoreTags;
    std::uint32_t hitLayer = 0xffffffffu;
    Ref<GameObject> shooterTransform;  // the shooter's root: its own hierarchy is never hit
    float lifeTime = 3;                // seconds before a miss is cleaned up
    bool showImpact = true;            // sparks where it strikes
    ParticleBurst impact;

    Listeners<GameObject&, Vec3> onHit;   // what it struck (any solid thing), and where

    Projectile();
    // The damage a hit would do after flying `distance` metres.
    int damage_at(float distance) const;
    bool has_hit() const { return hit_; }

    void start() override;
    void fixed_update() override;
    void on_collision_enter(const Collision& collision) override;

private:
    bool ignores(GameObject& other) const;
    void strike(GameObject& other, Collider* collider, Vec3 point, Vec3 normal);
    bool hit_ = false;
    Vec3 last_position_{0.0f};
    bool has_last_ = false;
};

// Makes the shot layers: the hero's shots pass her by, no shot meets another.
void set_up_projectile_layers(Engine& engine);

}  // namespace engine
