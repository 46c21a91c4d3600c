#include "platform/kit/third_person_input.h"

#include <cmath>

namespace engine {

ThirdPersonInput::ThirdPersonInput() {
    // Before the controller in each physics step: it moves by what this step decides.
    set_execution_order(-10);
}

void ThirdPersonInput::awake() {
    if (!cc) cc = get_component<ThirdPersonController>();
}

void ThirdPersonInput::start() {
    if (!cc) cc = get_component<ThirdPersonController>();
    if (!cc) {
        std::string text = "ThirdPersonInput on '";
        text.append(game_object().name()).append("' has no ThirdPersonController on its object");
        log().error(text);
    }
    find_camera();
}

ThirdPersonCamera* ThirdPersonInput::find_camera() {
    if (tpCamera) return tpCamera.get();
    ThirdPersonCamera* found = engine().find_object_of_type<ThirdPersonCamera>();
    if (!found) return nullptr;
    tpCamera = found;
    found->set_main_target(&transform());
    found->init();
    return found;
}

void ThirdPersonInput::add_input_updated_listener(std::function<void()> fn, Component* owner) {
    on_updated_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

// --- Each physics step ---------------------------------------------------------------------

void ThirdPersonInput::fixed_update() {
    if (!cc) return;
    cc->air_control();
    CameraInput();
    move_toward_point();
    Transform* cam = tpCamera ? &tpCamera->transform() : nullptr;
    cc->update_target_direction(cam);
    RotateWithCamera(cam);
}

void ThirdPersonInput::CameraInput() {
    ThirdPersonCamera* cam = tpCamera.get();
    const Vec2 look = pending_look_ * lookScale;
    pending_look_ = {0, 0};
    if (!cam) return;
    // Screen y grows downward; the camera's rotation input has up positive.
    cam->rotate_camera(look.x, -look.y);
}

void ThirdPersonInput::move_toward_point() {
    if (!click_point_) return;
    Vec3 to = *click_point_ - transform().position();
    to.y = 0;
    if (glm::length(to) < 0.3f || glm::length(in().move()) > 0.1f) {
        click_point_.reset();
        cc->input = {0, 0};
        return;
    }
    // The controller reads input relative to the camera: turn the world
    // direction into that frame.
    const Vec3 dir = glm::normalize(to);
    float yaw = 0;
    if (tpCamera) {
        const Vec3 f = tpCamera->transform().forward();
        yaw = std::atan2(f.x, f.z);
    }
    const float c = std::cos(yaw), s = std::sin(yaw);
    cc->input = {dir.x * c - dir.z * s, dir.x * s + dir.z * c};
}

void ThirdPersonInput::RotateWithCamera(Transform* cameraTransform) {
    if (!cc || !cc->isStrafing || cc->in_action() || cc->lockMovement) return;
    if (tpCamera && tpCamera->lock_target()) {
        cc->rotate_to_target(*tpCamera->lock_target());
    } else if (cameraTransform && glm::length(cc->input) > 0.0f) {
        cc->rotate_with_another_transform(*cameraTransform);
    }
}

// --- Each frame ------------------------------------------------------------------------------

void ThirdPersonInput::update() {
    // The look of every frame counts, whether or not a physics step follows it.
    pending_look_ += in().look();
}

void ThirdPersonInput::late_update() {
    if (cc && !lockInput && time().time_scale != 0) {
        InputHandle();
        UpdateCameraStates();
    } else if (cc && lockInput) {
        // Locked (a dialogue): she stands, instead of walking on with the last stick.
        cc->input = {0, 0};
        cc->set_sprint(false);
        sprint_latched_ = false;
    }
    auto listeners = on_updated_;
    for (auto& l : listeners)
        if (!l.owned || l.owner) l.fn();
}

void ThirdPersonInput::InputHandle() {
    if (!cc) return;
    ExitGameInput();
    if (!cc->lockMovement && !cc->ragdolled) base_locomotion_steps();
}

void ThirdPersonInput::base_locomotion_steps() {
    MoveInput();
    SprintInput();
    CrouchInput();
    StrafeInput();
    JumpInput();
    RollInput();
    ActionInput();
    EnterLadderInput();
    ExitLadderInput();
}

// Escape during play neither quits nor frees the pointer: the pause button owns that.
void ThirdPersonInput::ExitGameInput() {}

void ThirdPersonInput::UpdateCameraStates() {
    ThirdPersonCamera* cam = find_camera();
    if (!cam || !cc) return;
    if (changeCameraState && !cc->isStrafing) {
        cam->change_state(customCameraState, customlookAtPoint, smoothCameraState);
        return;
    }
    const char* state = cc->isCrouching ? "Crouch" : cc->isStrafing ? "Strafing" : "Default";
    cam->change_state(state, true);
}

void ThirdPersonInput::MoveInput() {
    const Vec2 m = in().move();
    if (click_point_ && glm::length(m) < 0.1f) return;   // heading for a point
    cc->input = m;
}

void ThirdPersonInput::SprintInput() {
    // A key is held for as long as she sprints; the stick click and the touch
    // button (which reads held only in its press frame) toggle instead.
    const bool toggled = in().gamepad_in_use() ? sprintInput.pressed(in()) : sprintInput.touched(in());
    if (toggled) sprint_latched_ = !sprint_latched_;
    const bool key_held = !in().gamepad_in_use() && !sprintInput.keyboard.empty() && sprintInput.use &&
                          in().key(sprintInput.keyboard);
    if (glm::length(cc->input) < 0.1f || cc->currentStamina <= 0 || cc->isCrouching) sprint_latched_ = false;
    cc->set_sprint(key_held || sprint_latched_);
}

void ThirdPersonInput::CrouchInput() {
    if (crouchInput.pressed(in())) cc->toggle_crouch();
}

void ThirdPersonInput::StrafeInput() {
    if (strafeInput.pressed(in())) cc->toggle_strafe();
}

void ThirdPersonInput::JumpInput() {
    if (jumpInput.pressed(in())) cc->jump();
}

void ThirdPersonInput::RollInput() {
    if (rollInput.pressed(in())) cc->roll();
}

void ThirdPersonInput::ActionInput() {
    if (!actionInput.pressed(in()) || cc->in_action() || cc->customAction) return;
    if (ActionTrigger* t = cc->action_trigger()) t->DoAction(*cc);
}

// Ladders are not built yet: nothing to enter or leave.
void ThirdPersonInput::EnterLadderInput() {}
void ThirdPersonInput::ExitLadderInput() {}

// --- Melee ------------------------------------------------------------------------------------

MeleeCombatInput::MeleeCombatInput() = default;

void MeleeCombatInput::start() {
    ThirdPersonInput::start();
    if (!meleeManager) meleeManager = get_component<MeleeManager>();
}

bool MeleeCombatInput::MeleeAttackConditions() const {
    return meleeManager && cc && !cc->customAction && !cc->lockMovement && !cc->isCrouching;
}

bool MeleeCombatInput::lockInventory() { return isAttacking || (cc && cc->isDead); }

void MeleeCombatInput::InputHandle() {
    if (!cc) return;
    if (MeleeAttackConditions() && !inventoryLocked) {
        WeakAttackInput();
        StrongAttackInput();
        BlockingInput();
    } else if (isBlocking) {
        isBlocking = false;
        if (meleeManager) meleeManager->set_blocking(false);
    }
    if (isAttacking) {
        cc->input = {0, 0};
        UpdateMeleeAnimations();
        return;
    }
    ExitGameInput();
    if (!cc->lockMovement && !cc->ragdolled) {
        base_locomotion_steps();
        LockOnInput();
    }
    UpdateMeleeAnimations();
}

void MeleeCombatInput::WeakAttackInput() {
    if (!meleeManager || !weakAttackInput.pressed(in()) || cc->in_action()) return;
    if (meleeManager->can_attack()) meleeManager->weak_attack();
}

void MeleeCombatInput::StrongAttackInput() {
    if (!meleeManager || !strongAttackInput.pressed(in()) || cc->in_action()) return;
    if (meleeManager->can_attack()) meleeManager->strong_attack();
}

void MeleeCombatInput::BlockingInput() {
    if (!meleeManager) return;
    MeleeWeapon* w = meleeManager->weapon();
    // A guard is held, on a touch screen too: the on-screen Block control
    // keeps its virtual button down for as long as the thumb stays on it.
    const bool touch_held = !in().gamepad_in_use() && !blockInput.touch.empty() && in().button(blockInput.touch);
    const bool want = (blockInput.held(in()) || touch_held) && !cc->in_action() && w && w->canBlock &&
                      cc->currentStamina > 0;
    if (want != isBlocking) meleeManager->set_blocking(want);
    isBlocking = want;
}

void MeleeCombatInput::UpdateMeleeAnimations() {
    isAttacking = meleeManager && meleeManager->attacking();
    Animator* a = cc ? cc->animator() : nullptr;
    if (!a) return;
    a->set_int("AttackID", meleeManager ? meleeManager->attack_id() : 0);
    a->set_bool("IsBlocking", isBlocking);
}

GameObject* MeleeCombatInput::nearest_enemy() const {
    const Vec3 me = transform().position();
    const Vec3 facing = tpCamera ? tpCamera->transform().forward() : transform().forward();
    GameObject* best = nullptr;
    float best_score = 0;
    for (GameObject* o : engine().find_all_with_tag("Enemy")) {
        Vec3 to = o->transform().position() - me;
        to.y = 0;
        const float d = glm::length(to);
        if (d > lockOnRange || d < 1e-3f) continue;
        // Ahead counts more than near: the one she looks at, not the one behind her.
        const float ahead = glm::dot(to / d, glm::normalize(Vec3(facing.x, 0, facing.z) + Vec3(0, 1e-6f, 0)));
        if (ahead < 0) continue;
        const float score = ahead / (1 + d);
        if (!best || score > best_score) best = o, best_score = score;
    }
    return best;
}

void MeleeCombatInput::LockOnInput() {
    ThirdPersonCamera* cam = tpCamera.get();
    if (isLockingOn && cam && !cam->lock_target()) isLockingOn = false;   // the target is gone
    if (!lockOnInput.pressed(in())) return;
    if (isLockingOn) {
        isLockingOn = false;
        if (cam) cam->stop_lock_on();
        return;
    }
    if (GameObject* enemy = nearest_enemy(); enemy && cam) {
        cam->set_lock_target(enemy);
        isLockingOn = true;
    }
}

}  // namespace engine
