#include "platform/kit/npc_prefab.h"

#include <cstdint>

#include "platform/kit/companion_ai.h"
#include "platform/kit/health_bar.h"
#include "platform/kit/humanoid_content.h"
#include "platform/kit/melee.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

// What both share: the bar first, then the rig and the body.
GameObject& build_body(Engine& e, std::string name, Vec3 position, const std::string& model, const char* tag) {
    GameObject& o = e.create_object(std::move(name));
    o.set_tag(tag);
    o.transform().set_position(position);
    // First child, before the rig: it is what the death clean-up removes.
    GameObject& bar = e.create_object("HealthBar", &o.transform());
    bar.transform().set_local_position({0, 2.15f, 0});
    bar.add_component<HealthBar>();
    dress_humanoid(o, model);
    auto& body = o.add_component<Rigidbody>();
    body.mass = 60;
    body.constraints = FreezeRotation;
    body.continuous = false;
    auto& capsule = o.add_component<CapsuleCollider>();
    capsule.radius = 0.3f;
    capsule.height = 1.8f;
    capsule.center = {0, 0.9f, 0};
    auto& agent = o.add_component<NavMeshAgent>();
    agent.radius = 0.35f;
    agent.height = 1.8f;
    agent.update_position = false;
    agent.update_rotation = false;
    return o;
}

// Bullies in the default look come in four, picked by name, so a gang of five
// or twelve is not a row of clones; the same name always gets the same look.
std::string bully_look(const std::string& name, const std::string& model) {
    if (model != EnemyOptions{}.model) return model;
    static const char* const looks[] = {"characters/enemy.glb", "characters/bully_b.glb", "characters/bully_c.glb",
                                        "characters/bully_d.glb"};
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return looks[h % 4];
}

}  // namespace

GameObject* build_enemy(Engine& e, std::string name, Vec3 position, const EnemyOptions& options) {
    Engine::BuildScope scope(e);
    const std::string model = bully_look(name, options.model);
    GameObject& o = build_body(e, std::move(name), position, model, "Enemy");
    auto& melee = o.add_component<MeleeManager>();
    melee.unarmed = &add_fists(o, options.fist_damage);
    if (options.bat) melee.held = &add_bat(o);
    auto& ai = o.add_component<EnemyAI>();
    ai.deathMode = options.death_mode;
    ai.maxHealth = options.max_health;
    return &o;
}

GameObject* build_companion(Engine& e, std::string name, Vec3 position, Ref<GameObject> destination,
                            const std::string& model) {
    Engine::BuildScope scope(e);
    GameObject& o = build_body(e, std::move(name), position, model, "CompanionAI");
    auto& ai = o.add_component<CompanionAI>();
    ai.destination = destination;
    return &o;
}

}  // namespace engine
