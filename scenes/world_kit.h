#pragma once
// Small builders for the 3D worlds: empty children, solid coloured blocks,
// trees. Stand-in scenery that still collides and casts shadows.
#include <string>

#include "platform/core/math.h"

#include "platform/core/engine.h"

namespace scenes {

// The ground of the gameplay scene: a grid of kGroundStep metres from
// kGroundOrigin (x, z) to kGroundFar. ground_height() is the height of the
// ground as built (the triangles walked on), so anything placed with it
// stands on the ground exactly; off the map it answers the nearest edge.
inline constexpr engine::Vec2 kGroundOrigin{-112, -142};
inline constexpr engine::Vec2 kGroundFar{46, 52};
inline constexpr float kGroundStep = 2;
float ground_height(float x, float z);

// Hands the doors of the school the group of level roots they hide and show.
void connect_doors(engine::Engine& e, engine::GameObject& levels);

engine::GameObject& child(engine::Engine& e, engine::GameObject& parent, const std::string& name,
                          engine::Vec3 local = {0, 0, 0}, bool active = true);
// A shape in a colour, solid to walk on or bump into.
engine::GameObject& block(engine::Engine& e, engine::GameObject& parent, const std::string& name, engine::Vec3 centre,
                          engine::Vec3 size, engine::Vec4 colour, bool solid = true);
engine::GameObject& tree(engine::Engine& e, engine::GameObject& parent, const std::string& name, engine::Vec3 foot);

}  // namespace scenes
