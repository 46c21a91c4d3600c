#pragma once
// What the outdoor levels build alike: shapes that move or glow (unlike the
// world's static blocks), walking people with a hit animation, bars on the
// HUD that only some levels show, and the bullies they fight.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/npc_prefab.h"
#include "platform/render/mesh.h"

namespace scenes {

// A shape in a colour under `parent`, drawn but not solid. Glowing ones are
// unlit (markers that must read from afar).
engine::GameObject& shape(engine::Engine& e, engine::GameObject& parent, const std::string& name, engine::Vec3 local,
                          std::shared_ptr<engine::Mesh> mesh, engine::Vec4 colour, bool glowing = false);

// A person of the slingshot street: the walker's body, a kinematic capsule a
// ball can hit, and an animator whose trigger "hit_trigger" plays a stagger.
// Enemies carry a red marker as their first child.
engine::GameObject& street_walker(engine::Engine& e, engine::GameObject& parent, const std::string& name,
                                  engine::Vec3 local, bool enemy);

// A HUD bar shown only in the listed levels (the HUD is shared by all ten).
engine::GameObject& level_hud_bar(engine::Engine& e, const char* name, engine::Vec2 offset, engine::Vec4 tint,
                                  std::vector<int> levels);

// A bully of the fight levels, tuned so that an ordinary player can take a
// crowd of them one at a time: see the table in outdoor_props.cpp.
engine::GameObject* bully(engine::Engine& e, engine::GameObject* parent, const std::string& name, engine::Vec3 at,
                          bool bat = false);

// Shows only in the listed levels; hides itself when it starts elsewhere.
class LevelOnly : public engine::Component {
public:
    std::vector<int> levels;
    void awake() override;
};

}  // namespace scenes
