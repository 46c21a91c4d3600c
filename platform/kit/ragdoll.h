#pragma once
// A character going limp: its animation lets go and it falls over the way the
// blow pushed it. A full jointed ragdoll (a body per bone) costs fifteen
// bodies and fourteen joints per character and would nest bodies under a
// moving body, which our physics layer does not promise to handle; a body
// that topples reads as a knock-down at phone size and costs next to nothing.
//
//   go_limp(enemy, hit_direction * 3.0f);   // falls over
//   stand_up(enemy);                        // upright again, animation back on
#include "platform/core/engine.h"

namespace engine {

// Stops the character's animator and tips it over along `push` (m/s of the
// blow, flat); its body follows the fall (kinematic meanwhile).
void go_limp(GameObject& character, Vec3 push);
// Back on its feet where it lies: upright, turning locked, animation running.
void stand_up(GameObject& character);
// Whether go_limp holds it now.
bool is_limp(const GameObject& character);

}  // namespace engine
