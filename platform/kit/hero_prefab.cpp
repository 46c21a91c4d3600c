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

constexpr float fist_box = 0.14f;   // metres, each side of a fist's hit box

// A fist's hit box rides the hand bone (or the body when the rig is missing).
void add_fist(GameObject& player, Animator* anim, HumanBone hand, const char* name, MeleeWeapon& fists) {
    Transform* bone = anim ? anim->bone(hand) : nullptr;
    GameObject& box = player.engine().create_object(name, bone ? bone : &player.transform());
    box.set_layer(hero_layer);
    if (!bone) box.transform().set_local_position({0, 1.0f, 0.3f});
    auto& c = box.add_component<BoxCollider>();
    c.size = Vec3(fist_box);
    c.is_trigger = true;
    auto& hb = box.add_component<HitBox>();
    hb.weapon = &fists;
    fists.hitBoxes.push_back(&hb);
}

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

    Animator* anim = dress_humanoid(player, "characters/girl.glb");
    auto& cc = player.add_component<ThirdPersonController>();
    cc.maxHealth = cc.currentHealth = 100;
    cc.maxStamina = cc.currentStamina = 100;
    cc.staminaRecovery = 25;

    GameObject& fists_object = e.create_object("Fists", &player.transform());
    auto& fists = fists_object.add_component<MeleeWeapon>();
    fists.attackName = "Punch";
    add_fist(player, anim, HumanBone::LeftHand, "LeftFistHitBox", fists);
    add_fist(player, anim, HumanBone::RightHand, "RightFistHitBox", fists);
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
