#pragma once
// Small steps shared by the kit's walkers (enemies, the companion, the hero).
#include "platform/core/engine.h"

namespace engine {

class Rigidbody;

// The horizontal part of a vector.
inline Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

// Turns an upright character toward a horizontal direction, at most
// `degrees_per_second` × dt. A zero direction leaves it as it is.
void turn_toward(Transform& t, Vec3 direction, float degrees_per_second, float dt);

// Moves a character by a horizontal velocity for one physics step: through
// its body when contacts move it (gravity keeps its fall), else by its transform.
void walk_body(Rigidbody* body, Transform& t, Vec3 velocity);

}  // namespace engine
