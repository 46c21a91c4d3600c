#pragma once
// Where the game adds its own steps inside the kit. The kit knows nothing of
// levels or scores; the game fills these in once per engine (the gameplay
// scene's builder does) and the kit calls them at the moments named here.
// An empty hook is skipped.
#include <functional>

#include "platform/core/engine.h"

namespace engine {

class Collider;
class HitBox;
class EnemyAI;
class ThirdPersonController;

struct CameraRotationFactors {
    float yaw = 0.5f;     // × the state's horizontal sensitivity
    float pitch = -0.35f; // × the state's vertical sensitivity
};

class KitHooks : public EngineSystem {
public:
    explicit KitHooks(Engine&) {}

    // The camera's rotation step asks how to scale the look input.
    std::function<CameraRotationFactors()> camera_rotation_factors;
    // A melee hit box has accepted a contact, before the attack's hit handling.
    std::function<void(HitBox&, Collider&)> melee_hit_accepted;
    // An enemy whose death plays only an animation has reached its "Dead"
    // state: called once per enemy.
    std::function<void(EnemyAI&)> enemy_dead_state;
    // The hero asked to roll, before the roll itself starts.
    std::function<void(ThirdPersonController&)> roll_requested;

    CameraRotationFactors rotation_factors() const {
        return camera_rotation_factors ? camera_rotation_factors() : CameraRotationFactors{};
    }
};

}  // namespace engine
