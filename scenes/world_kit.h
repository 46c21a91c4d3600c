#pragma once
// Small builders for the 3D worlds: empty children, solid coloured blocks,
// trees. Stand-in scenery that still collides and casts shadows.
#include <string>

#include "platform/core/engine.h"

namespace scenes {

engine::GameObject& child(engine::Engine& e, engine::GameObject& parent, const std::string& name,
                          engine::Vec3 local = {0, 0, 0}, bool active = true);
// A shape in a colour, solid to walk on or bump into.
engine::GameObject& block(engine::Engine& e, engine::GameObject& parent, const std::string& name, engine::Vec3 centre,
                          engine::Vec3 size, engine::Vec4 colour, bool solid = true);
engine::GameObject& tree(engine::Engine& e, engine::GameObject& parent, const std::string& name, engine::Vec3 foot);

}  // namespace scenes
