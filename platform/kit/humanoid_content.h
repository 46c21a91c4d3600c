#pragma once
// The animation content every kit character shares (the hero, enemies, the
// companion) and the builder that dresses a character object in a body.
//
// Parameters: InputHorizontal, InputVertical, InputMagnitude, VerticalVelocity,
// GroundDistance (floats); IsGrounded, IsStrafing, IsCrouching, IsSprinting,
// IsBlocking, IsAiming, CanAim (bools); AttackID, ReactionID, RecoilID, ReloadID (ints);
// MoveSet_ID, UpperBody_ID (floats); triggers WeakAttack, StrongAttack, HitReaction,
// ResetState, Shoot, Reload (the "Reload" trigger starts the arms' reload).
// Layers: "Base Layer" (the full body: locomotion, jumps, roll, attacks, hit
// reactions, "Dead"), "UpperBody" (blocking), "OnlyArms" (weight 0: the gun
// pose, states tagged "Reload").
// Tags the kit tests: "Action" (roll, landing), "Attack", "HitReaction",
// "Dead", "Airborne", "Reload".
#include <memory>
#include <string>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"

namespace engine {

// One shared controller per process.
std::shared_ptr<const AnimatorController> humanoid_controller();

// Its pieces: locomotion (locomotion_states.cpp) and combat (combat_states.cpp).
void add_humanoid_parameters(AnimatorController& c);
void add_locomotion_states(LayerDef& base);
void add_combat_states(LayerDef& base);
void add_upper_layers(AnimatorController& c);

// Bones, a skinned body from `model` (a path under assets/, e.g.
// "characters/girl.glb") and an animator with the shared controller and
// clips, on `character`. Logs and leaves the object bare when the files are
// missing; returns the animator (or null).
Animator* dress_humanoid(GameObject& character, const std::string& model);

}  // namespace engine
