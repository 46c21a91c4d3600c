#pragma once
// Ready characters for levels and tests: an enemy that fights with its fists
// and the companion of the escort levels.
//
//   GameObject* thug = build_enemy(engine, "Thug", {4, 0, 10});
//   thug->get_component<EnemyAI>()->set_chase(true);
//   GameObject* boy = build_companion(engine, "Boy", {0, 0, 2}, stop_point);
//
// Each object: the tag ("Enemy" / "CompanionAI"), the floating health bar as
// its first child (an enemy's clean-up after death removes that child), the
// rig and body from the model, an upright capsule with a Rigidbody, a
// navigation agent, and for enemies a melee manager with fists.
#include <string>

#include "platform/core/engine.h"
#include "platform/kit/enemy_ai.h"

namespace engine {

struct EnemyOptions {
    std::string model = "characters/enemy.glb";
    DeathMode death_mode = DeathMode::Animation;
    float max_health = 60;
    int fist_damage = 10;
    bool bat = false;   // a bat in hand instead of bare fists
};

GameObject* build_enemy(Engine& engine, std::string name, Vec3 position, const EnemyOptions& options = {});

GameObject* build_companion(Engine& engine, std::string name, Vec3 position, Ref<GameObject> destination = {},
                            const std::string& model = "characters/boy.glb");

}  // namespace engine
