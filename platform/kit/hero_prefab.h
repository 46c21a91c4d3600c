#pragma once
// A ready hero: "Player" (tag "Player", the hero layer) with a kinematic
// capsule, the controller, the melee input, fists, the girl's body and
// animator, and a "Main Camera" (tag "MainCamera") that follows her. An
// existing "Main Camera" is taken over instead of made twice.
#include "platform/core/engine.h"

namespace engine {

GameObject& build_hero(Engine& engine, Vec3 position);

}  // namespace engine
