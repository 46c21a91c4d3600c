/*
 * Builds the animator controller that characters share and puts a rig, a skinned body and an
 * animator on a character object. The controller is assembled in a fixed sequence, parameters
 * first, then the base layer, then the upper layers, and is handed out read-only. Dressing a
 * character joins that controller to the clips and skeleton loaded from one common file.
 */
#include "platform/kit/humanoid_content.h"

#include "platform/anim/rig.h"
#include "platform/render/assets.h"
#include "platform/render/model.h"
#include "platform/services/log.h"

namespace engine {

void add_humanoid_parameters(AnimatorController& c) {
    for (const char* f : {"InputHorizontal", "InputVertical", "InputMagnitude", "VerticalVelocity", "MoveSet_ID",
                          "UpperBody_ID"})
        c.add_float(f);
    // These two defaults describe a character standing on the ground, which holds until something
    // writes other values.
    c.add_float("GroundDistance", 0);
    c.add_bool("IsGrounded", true);
    for (const char* b : {"IsStrafing", "IsCrouching", "IsSprinting", "IsBlocking", "IsAiming", "CanAim"})
        c.add_bool(b);
    c.add_int("AttackID");
    // Which hit reaction a hit asks for, and which recoil a blocked blow.
    c.add_int("ReactionID");
    c.add_int("RecoilID");
    c.add_int("ReloadID");
    for (const char* t : {"WeakAttack", "StrongAttack", "HitReaction", "ResetState", "Shoot", "Reload"}) c.add_trigger(t);
}

void add_upper_layers(AnimatorController& c) {
    LayerDef& upper = c.add_layer("UpperBody", 1.0f, mask_upper_body());
    upper.add_state("Empty");
    upper.add_state("Block", "block").tagged("Block");
    // The two transitions test opposite values of one bool, so the block lasts exactly as long as
    // IsBlocking stays set, apart from the blends.
    upper.add_transition("Empty", "Block").when("IsBlocking", Compare::If).blend(0.1f);
    upper.add_transition("Block", "Empty").when("IsBlocking", Compare::IfNot).blend(0.15f);

    LayerDef& arms = c.add_layer("OnlyArms", 0.0f, mask_arms());
    arms.add_state("Hold", "aim_idle");
    arms.add_state("Reload", "reload").tagged("Reload").no_loop();
    arms.add_transition("Hold", "Reload").when_trigger("Reload").blend(0.1f);
    // No parameter brings the arms back: the non-looping reload leaves on after(1.0f) alone.
    arms.add_transition("Reload", "Hold").after(1.0f).blend(0.1f);
}

std::shared_ptr<const AnimatorController> humanoid_controller() {
    // Built on the first call and kept for the life of the process; later callers get the same
    // pointer, so per-character state must not go in here.
    static const std::shared_ptr<const AnimatorController> shared = [] {
        auto c = std::make_shared<AnimatorController>();
        add_humanoid_parameters(*c);
        LayerDef& base = c->add_layer("Base Layer");
        add_locomotion_states(base);
        add_combat_states(base);
        add_upper_layers(*c);
        return c;
    }();
    return shared;
}

Animator* dress_humanoid(GameObject& character, const std::string& model) {
    Engine& e = character.engine();
    auto& anims = e.system<AnimationSystem>();
    auto clips = anims.clips(asset_path("characters/clips.glb"));
    // Leaves before anything is added, so the character has neither bones nor animator.
    if (!clips) return nullptr;   // the animation system has said why
    // The bones come from the clips' skeleton, not from the model. If the model fails to load, the
    // rig and animator are still made and returned without a skin.
    build_rig(character, clips->skeleton);
    if (auto body = load_model(asset_path(model), e.log())) attach_skins(character, *body, e.log());
    Animator& a = character.add_component<Animator>();
    a.controller = humanoid_controller();
    a.clips = clips;
    return &a;
}

}  // namespace engine
