#include "platform/kit/hero_prefab.h"

#include "platform/kit/humanoid_content.h"
#include "platform/kit/melee.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace engine {

namespace {

// Her blows: a punch takes a quarter of a street thug's health.
constexpr int kFistDamage = 15;

}  // namespace

GameObject& build_hero(Engine& e, Vec3 position) {
    Engine::BuildScope scope(e);
    GameObject& player = e.create_object("Player");
    player.set_tag("Player");
    player.set_layer(hero_layer);
    player.transform().set_position(position);

    auto& body = player.add_component<Rigidbody>();
    body.is_kinematic = true;
    body.use_gravity = false;
    body.constraints = FreezeRotation;
    auto& capsule = player.add_component<CapsuleCollider>();
    capsule.radius = 0.3f;
    capsule.height = 1.7f;
    capsule.center = {0, 0.85f, 0};

    dress_humanoid(player, "characters/girl.glb");
    auto& cc = player.add_component<ThirdPersonController>();
    cc.maxHealth = cc.currentHealth = 100;
    cc.maxStamina = cc.currentStamina = 100;
    cc.staminaRecovery = 25;

    // Punches with either hand, kicks with the right foot; a hit box rides
    // its bone, on her own layer so that her sweeps and the camera look past it.
    MeleeWeapon& fists = add_fists(player, kFistDamage);
    for (Ref<HitBox>& box : fists.hitBoxes)
        if (box) box->game_object().set_layer(hero_layer);
    auto& melee = player.add_component<MeleeManager>();
    melee.unarmed = &fists;

    auto& input = player.add_component<MeleeCombatInput>();
    input.meleeManager = &melee;
    input.cc = &cc;

    GameObject* camera = e.find("Main Camera");
    if (!camera) {
        camera = &e.create_object("Main Camera");
        camera->set_tag("MainCamera");
    }
    // A camera that rode along as the hero's child follows her on its own now.
    if (camera->transform().parent()) camera->transform().set_parent(nullptr, true);
    Camera* view = camera->get_component<Camera>();
    if (!view) view = &camera->add_component<Camera>();
    // The wall test keeps the camera's centre 0.2 m out of walls: a near plane
    // closer than that keeps its corners out too.
    view->near_clip = 0.1f;
    auto* tp = camera->get_component<ThirdPersonCamera>();
    if (!tp) tp = &camera->add_component<ThirdPersonCamera>();
    tp->set_main_target(&player.transform());
    input.tpCamera = tp;
    return player;
}

}  // namespace engine
