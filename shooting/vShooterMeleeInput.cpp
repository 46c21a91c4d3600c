/*
 * Turns the player's input into aiming, reloading and firing, and bends the character's arms to
 * fit the aim. Physics steps refresh the animation values and set updateIK; the late InputHandle
 * decides isAiming and remembers a fire press; the head track's callback then runs the aim pass,
 * which poses the arms, finds the aim point and shoots. These stages talk through shared members,
 * chiefly isAiming, aimConditions, aimPosition and shot_pressed_. Several of them are read one
 * stage or one pass after they were written, so the order of calls matters.
 */
#include "shooting/vShooterMeleeInput.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/anim/head_track.h"
#include "platform/core/checked.h"
#include "platform/kit/aim_canvas.h"
#include "platform/kit/shooter_manager.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "shooting/vShooterWeapon.h"

using namespace engine;

namespace {

// Covers a fraction of the remaining gap, so the change slows as it nears the goal. From 0 to 1
// with factor 0.2 it gives 0.2, then 0.36. The clamp keeps a long frame from overshooting.
float step_toward(float from, float to, float factor) { return from + (to - from) * std::clamp(factor, 0.0f, 1.0f); }

// The shortest rotation that carries direction a onto b; lengths don't matter, and a near-zero
// vector gives no rotation. With c the cosine of the angle, s is twice the cosine of the half
// angle. For a right angle c is 0, s is 1.414, w is 0.707 and the axis part has length 0.707.
Quat from_to(Vec3 a, Vec3 b) {
    if (glm::length(a) < 1e-6f || glm::length(b) < 1e-6f) return quat_identity();
    a = glm::normalize(a);
    b = glm::normalize(b);
    const float c = glm::dot(a, b);
    // For opposite directions the cross product vanishes and s nears zero, so the division below
    // would break down. Any axis at right angles to a gives the half turn; the second try covers a
    // lying along X.
    if (c < -0.9999f) {
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        if (glm::length(axis) < 1e-4f) axis = glm::cross(Vec3(0, 1, 0), a);
        return glm::angleAxis(3.14159265f, glm::normalize(axis));
    }
    const Vec3 axis = glm::cross(a, b);
    const float s = std::sqrt((1 + c) * 2);
    return glm::normalize(Quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

Quat nlerp(Quat a, Quat b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation; flipping one makes the blend take the short way round.
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - t) + b * t);
}

// Rejects the all-zero start value and anything with a NaN or infinity, so neither is written to a
// bone.
bool usable(Quat q) {
    const float len = glm::length(q);
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) && len > 0.5f;
}

// Smooths `stored` toward `target`; a stored rotation that was never seeded
// (all zero) starts from the bone's own rotation instead of from nothing.
Quat smooth_rotation(Quat stored, Quat bone, Quat target, float t) {
    if (!usable(stored)) stored = bone;
    return glm::normalize(glm::slerp(glm::normalize(stored), target, std::clamp(t, 0.0f, 1.0f)));
}

}  // namespace

vShooterMeleeInput::vShooterMeleeInput() {
    aimInput.touchHold = true;
    shotInput.touchHold = true;
}

// --- Start and per step ---------------------------------------------------------------------

void vShooterMeleeInput::start() {
    shooterManager = get_component<ShooterManager>();
    MeleeCombatInput::start();
    // Bones are kept as references to their objects. A missing one leaves its reference empty, and
    // the aim pass either skips that limb or uses a point 1.4 above the character in place of the
    // shoulder.
    if (Animator* a = animator()) {
        if (Transform* b = a->bone(HumanBone::LeftHand)) leftHand = b->game_object().ref();
        if (Transform* b = a->bone(HumanBone::RightHand)) rightHand = b->game_object().ref();
        if (Transform* b = a->bone(HumanBone::RightUpperArm)) rightUpperArm = b->game_object().ref();
        onlyArmsLayer = a->layer_index("OnlyArms");
        // The animation advances with the physics steps, which is why the aim pass waits for
        // updateIK: it then adjusts a newly animated pose once.
        a->update_mode = AnimatorUpdateMode::Physics;
    }
    headTrack = get_component<HeadTrack>();
    // This hook is what starts the aim pass, after the head track has finished. Firing hangs on it
    // too, since ShotInput is the pass's last step.
    if (HeadTrack* h = headTrack.get()) h->add_update_finished([this] { UpdateAimBehaviour(); }, this);
    if (!controlAimCanvas()) log().warning("Don't exist a AimCanvas in current scene");
}

void vShooterMeleeInput::fixed_update() {
    // Calls ThirdPersonInput's step directly, going past MeleeCombatInput, and then runs the
    // animation update as overridden here.
    ThirdPersonInput::fixed_update();
    UpdateMeleeAnimations();
    // A flag, not a count: several physics steps in one frame still lead to a single aim pass.
    updateIK = true;
}

AimCanvas* vShooterMeleeInput::controlAimCanvas() {
    // The found canvas is remembered, and the search is repeated whenever the reference is empty.
    // The result can be null, so callers check it.
    if (AimCanvas* c = _controlAimCanvas.get()) return c;
    _controlAimCanvas = engine().find_object_of_type<AimCanvas>();
    return _controlAimCanvas.get();
}

Animator* vShooterMeleeInput::animator() {
    // Fills cc on demand, then prefers the controller's animator over one on this object.
    if (!cc) cc = get_component<ThirdPersonController>();
    if (cc)
        if (Animator* a = cc->animator()) return a;
    return get_component<Animator>();
}

vShooterWeapon* vShooterMeleeInput::weapon() const {
    ShooterManager* sm = shooterManager.get();
    // Null without a manager, with empty hands, or when the current weapon is of another type. A
    // non-null result therefore also proves that shooterManager is set, which the arm code relies
    // on.
    return sm ? dynamic_cast<vShooterWeapon*>(sm->CurrentWeapon()) : nullptr;
}

bool vShooterMeleeInput::gun_in_hand() const { return weapon() != nullptr; }

// --- The late input pass ------------------------------------------------------------------------

void vShooterMeleeInput::InputHandle() {
    if (!cc) return;
    // Melee input is read only outside aiming, reloading and a locked inventory. Those states come
    // from earlier steps, since AimInput runs further down.
    if (MeleeAttackConditions() && !isAiming && !isReloading && !inventoryLocked) {
        WeakAttackInput();
        StrongAttackInput();
        BlockingInput();
    } else if (isBlocking) {
        // A guard already up when melee input shuts off is lowered here, in the manager as well,
        // because BlockingInput no longer runs to do it.
        isBlocking = false;
        if (meleeManager) meleeManager->set_blocking(false);
    }
    if (isAttacking) {
        // An attack stops steering by zeroing the movement input; the camera, lock-on and
        // locomotion steps are skipped too.
        cc->input = {0, 0};
    } else {
        ExitGameInput();
        if (!cc->lockMovement && !cc->ragdolled) {
            base_locomotion_steps();
            ShooterManager* sm = shooterManager.get();
            const bool gun = gun_in_hand();
            // With a gun, lock-on needs useLockOn; without one, it needs useLockOnMeleeOnly or no
            // shooter manager at all. Drawing a gun that may not lock on drops the current lock
            // below.
            if ((sm && sm->useLockOn && gun) || ((!sm || sm->useLockOnMeleeOnly) && !gun)) {
                LockOnInput();
            } else if (gun) {
                isLockingOn = false;
                if (tpCamera) tpCamera->stop_lock_on();
            }
        }
        UpdateMeleeAnimations();
    }
    // A press between two aim passes (a frame without a physics step) still fires.
    if (shotInput.pressed(in())) shot_pressed_ = true;
    // Putting the gun away or opening a locked state ends the aim at once, since the return skips
    // AimInput, which would otherwise clear it.
    if (!gun_in_hand() || inventoryLocked) {
        isAiming = false;
        if (AimCanvas* c = controlAimCanvas()) {
            c->HideCrosshair();
            c->DisableScopeCamera();
        }
        return;
    }
    // Aim comes first because the scope switch reads the isAiming it sets.
    AimInput();
    ReloadInput();
    SwitchCameraSide();
    SwitchScopeViewInput();
}

void vShooterMeleeInput::AimInput() {
    if (cc->locomotionType == ThirdPersonController::OnlyFree) {
        log().warning("Shooter behaviour needs to be OnlyStrafe or Free with Strafe. \n Please change the Locomotion Type.");
        return;
    }
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    if (!sm || !gun) {
        if (AimCanvas* c = controlAimCanvas()) {
            c->HideCrosshair();
            c->DisableScopeCamera();
        }
        isAiming = false;
        return;
    }
    if (!isReloading && (aimInput.held(in()) || sm->alwaysAiming) && !cc->in_action() && !cc->customAction)
        isAiming = true;
    else
        isAiming = cc->in_action() ? cc->isJumping : false;
    // toggle_strafe() only flips, so the comparison turns it into a set: strafing is on exactly
    // while aiming in this locomotion type.
    if (cc->locomotionType == ThirdPersonController::FreeWithStrafe && cc->isStrafing != isAiming) cc->toggle_strafe();
    if (AimCanvas* c = controlAimCanvas()) {
        if (isAiming && !c->isCrosshairShown()) c->ShowCrosshair();
        if (!isAiming && c->isCrosshairShown()) c->HideCrosshair();
    }
    // The weapon's aim needs an unblocked view as well as isAiming; its scope follows isAiming and
    // the scope view.
    gun->SetActiveAim(isAiming && aimConditions);
    gun->SetActiveScope(isAiming && isUsingScopeView);
}

void vShooterMeleeInput::ReloadInput() {
    ShooterManager* sm = shooterManager.get();
    if (!sm || !gun_in_hand() || !reloadInput.pressed(in()) || cc->in_action() || cc->ragdolled) return;
    // isReloading isn't set here. UpdateShooterAnimations reads it from the animator once a state
    // tagged "Reload" is playing.
    sm->ReloadWeapon();
}

void vShooterMeleeInput::SwitchCameraSide() {
    if (!switchCameraSideInput.pressed(in())) return;
    // The flag starts false, so the first press sends -1 to the camera and the next sends 1. It
    // flips even while there is no camera.
    isCameraRightSwitched = !isCameraRightSwitched;
    if (tpCamera) tpCamera->switchRight = isCameraRightSwitched ? -1.0f : 1.0f;
}

void vShooterMeleeInput::SwitchScopeViewInput() {
    vShooterWeapon* gun = weapon();
    if (!shooterManager || !gun) return;
    AimCanvas* canvas = controlAimCanvas();
    // The press counts only during a clear aim, and changes the view only if there is a canvas and
    // the gun has a scopeTarget.
    if (isAiming && aimConditions && switchScopeViewInput.pressed(in())) {
        if (canvas && gun->scopeTarget) {
            isUsingScopeView = !isUsingScopeView;
            if (isUsingScopeView)
                canvas->EnableScopeCamera(gun->useUI);
            else
                canvas->DisableScopeCamera();
        }
    } else if ((canvas && !isAiming) || !aimConditions) {
        // Losing the aim or having it blocked closes the scope view, so the next aim starts from
        // the normal camera.
        isUsingScopeView = false;
        if (canvas) canvas->DisableScopeCamera();
    }
}

void vShooterMeleeInput::ShotInput() {
    // The remembered press is taken and cleared before any check, so a press made while not aiming
    // or while reloading is dropped rather than fired later.
    const bool pressed = shot_pressed_;
    shot_pressed_ = false;
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    if (!sm || !gun || !isAiming) return;
    if (sm->isShooting() || !aimConditions || isReloading || isAttacking) return;
    if (gun->automaticWeapon) {
        // A held trigger asks for a shot in each pass that gets here; the isShooting() test above
        // sets the pace.
        if (shotInput.held(in())) {
            sm->Shoot(aimPosition);
            return;
        }
    } else if (pressed) {
        sm->Shoot(aimPosition);
        return;
    }
    // With `pressed` set, only an automatic weapon gets here, when the trigger was let go before
    // this pass; the tap still fires once. allowAttack is then set, and a pass without a press
    // clears it again.
    if (pressed) {
        if (!allowAttack) {
            sm->Shoot(aimPosition);
            allowAttack = true;
        }
    } else {
        allowAttack = false;
    }
}

void vShooterMeleeInput::BlockingInput() {
    if (!shooterManager || !gun_in_hand()) MeleeCombatInput::BlockingInput();
}

// Escape during play does nothing here: the pause button owns it.
void vShooterMeleeInput::ExitGameInput() {}

void vShooterMeleeInput::RotateWithCamera(Transform* cameraTransform) {
    // A locked target wins over the camera. Otherwise the body turns with the camera only while
    // moving or aiming, so the view can circle a character who stands still.
    if (!cc || !cc->isStrafing || cc->in_action() || cc->lockMovement) return;
    if (tpCamera && tpCamera->lock_target()) {
        cc->rotate_to_target(*tpCamera->lock_target());
    } else if (cameraTransform && (glm::length(cc->input) > 0.0f || isAiming)) {
        cc->rotate_with_another_transform(*cameraTransform);
    }
}

bool vShooterMeleeInput::lockInventory() { return isAttacking || (cc && cc->isDead) || isReloading; }

void vShooterMeleeInput::UpdateCameraStates() {
    ThirdPersonCamera* cam = find_camera();
    if (!cam || !cc) return;
    // A custom camera state applies only outside strafing; while strafing, the states below take
    // over.
    if (changeCameraState && !cc->isStrafing) {
        cam->change_state(customCameraState, customlookAtPoint, smoothCameraState);
        return;
    }
    const bool gun = gun_in_hand();
    // The first match wins. Crouching beats aiming; strafing counts only without a gun, so
    // strafing with a gun gives "Aiming" while aiming and "Default" otherwise.
    const char* state = cc->isCrouching               ? "Crouch"
                        : cc->isStrafing && !gun      ? "Strafing"
                        : isAiming && gun             ? "Aiming"
                                                      : "Default";
    cam->change_state(state, true);
}

// --- Animation ------------------------------------------------------------------------------------

void vShooterMeleeInput::UpdateMeleeAnimations() {
    Animator* a = animator();
    if (!a) return;
    // The melee attack's flag follows the manager with or without a gun: a
    // punch thrown with a gun out still holds the aim and the fire.
    isAttacking = meleeManager && meleeManager->attacking();
    // With a gun out, the strafe button is switched off, because AimInput ties strafing to the aim
    // and the two would undo each other.
    strafeInput.use = !gun_in_hand();
    if (!shooterManager || !gun_in_hand()) MeleeCombatInput::UpdateMeleeAnimations();
    UpdateShooterAnimations();
}

void vShooterMeleeInput::UpdateShooterAnimations() {
    ShooterManager* sm = shooterManager.get();
    Animator* a = animator();
    if (!sm || !a) return;
    const float dt = time().delta;
    const bool gun = gun_in_hand();
    // The gun's manager names the attack while aiming or when there is no melee manager; otherwise
    // the melee manager does.
    a->set_int("AttackID", isAiming || !meleeManager ? sm->GetAttackID() : meleeManager->attack_id());
    // The arms-only layer carries the pose of a gun held without aiming, so its weight heads for 1
    // then, and for 0 while aiming or unarmed. At a step of 0.02 the factor is 0.12: the weight
    // goes 0, 0.12, 0.226.
    const float target = isAiming ? 0.0f : gun ? 1.0f : 0.0f;
    onlyArmsLayerWeight = step_toward(onlyArmsLayerWeight, target, 6 * dt);
    if (onlyArmsLayer > 0) a->set_layer_weight(onlyArmsLayer, onlyArmsLayerWeight);
    if (gun) a->set_float("MoveSet_ID", isAiming ? static_cast<float>(sm->GetMoveSetID()) : 0.0f, 0.2f, dt);
    a->set_float("UpperBody_ID", static_cast<float>(sm->GetUpperBodyID()), 0.2f, dt);
    a->set_bool("CanAim", aimConditions);
    a->set_bool("IsAiming", isAiming && !isAttacking);
    // Reloading lasts as long as either layer plays a state tagged "Reload". This one value holds
    // back aiming, firing, melee, the left hand and the inventory.
    isReloading = (onlyArmsLayer > 0 && a->current_state(onlyArmsLayer).is_tag("Reload")) ||
                  a->current_state(0).is_tag("Reload");
}

// --- The aim pass -----------------------------------------------------------------------------------

void vShooterMeleeInput::UpdateAimBehaviour() {
    // Lets through one pass per frame with physics. Turning the arms twice on the same pose would
    // add the correction to itself.
    if (!updateIK) return;
    if (cc && (cc->isDead || cc->currentHealth <= 0)) return;   // the head track stops with her health
    updateIK = false;
    // The upper arm turns before the hand, which moves with it, and the left hand reaches for the
    // grip only once both are set. The arms work with the aim point of the previous pass; the
    // crosshair and the shot use the one found in this pass.
    SetHeadTrackOffSet();
    RotateRightArm();
    RotateRightHand();
    CheckAimCondiction();
    UpdateLeftIK();
    UpdateAimPosition();
    UpdateAimHud();
    ShotInput();
}

void vShooterMeleeInput::UpdateAimPosition() {
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    if (!sm || !gun) return;
    Camera* main = Camera::main(engine());
    if (!main) {
        // Without a main camera aimPosition keeps its last value.
        detail::report_authoring_fault(*this, "main camera", -1, "is missing: nothing to aim along");
        return;
    }
    AimCanvas* canvas = controlAimCanvas();
    Transform* c = &main->transform();
    // In scope view the aim runs along the scope's camera: the gun's own if it has one, otherwise
    // the canvas's.
    if (isUsingScopeView && canvas && canvas->scopeCamera)
        c = gun->zoomScopeCamera ? &gun->zoomScopeCamera->transform() : &canvas->scopeCamera->transform();
    Vec3 origin = c->position();
    // With the scope camera active the ray starts one unit ahead of the viewing camera; the
    // distance below is still measured from the camera itself.
    if (canvas && canvas->scopeCamera && canvas->isScopeCameraActive()) origin += c->forward();
    // The fallback when nothing is hit or either raycast flag is off. The ray reaches to far_clip,
    // so a hit may lie beyond 100.
    aimPosition = c->position() + c->forward() * 100.0f;
    // Frozen in scope view, so arm_target() and the scope camera keep the distance found before
    // the scope was raised.
    if (!isUsingScopeView) lastAimDistance = 100;
    if (sm->raycastAimTarget && gun->raycastAimTarget) {
        RaycastHit hit;
        if (engine().system<PhysicsWorld>().raycast(origin, c->forward(), main->far_clip, sm->damageLayer, hit)) {
            aimPosition = hit.point;
            if (!isUsingScopeView) lastAimDistance = glm::length(hit.point - c->position());
        }
    }
}

void vShooterMeleeInput::CheckAimCondiction() {
    ShooterManager* sm = shooterManager.get();
    if (!sm || !gun_in_hand()) return;
    Camera* main = Camera::main(engine());
    if (!main) return;   // said by UpdateAimPosition
    const Vec3 from = rightUpperArm ? rightUpperArm->transform().position()
                                    : transform().position() + Vec3(0, 1.4f, 0);
    RaycastHit hit;
    // Sweeps a ball from the shoulder along the view; an obstacle within minDistanceToAim, such as
    // a wall right in front, blocks the aim.
    const bool blocked = engine().system<PhysicsWorld>().sphere_cast(from, sm->checkAimRadius, main->transform().forward(),
                                                                    sm->minDistanceToAim, sm->blockAimLayer, hit);
    // The flag flips at once and stops fire in the same pass, while the weight drifts: blocked at
    // a step of 0.02, it falls from 1 to 0.98.
    aimConditions = !blocked;
    aimWeight = step_toward(aimWeight, blocked ? 0.0f : 1.0f, time().delta);
}

void vShooterMeleeInput::UpdateAimHud() {
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    AimCanvas* canvas = controlAimCanvas();
    if (!sm || !gun || !canvas) return;
    canvas->SetAimCanvasID(gun->scopeID);
    if (canvas->scopeCamera && canvas->isScopeCameraActive()) {
        canvas->SetAimToCenter(aimConditions);
    } else if (isAiming && aimConditions) {
        Vec3 at = aimPosition;
        if (GameObject* m = gun->muzzle.get()) {
            RaycastHit hit;
            // If something stands between muzzle and aim point, the crosshair moves onto it,
            // showing what is in the gun's way. aimPosition itself is unchanged.
            if (engine().system<PhysicsWorld>().linecast(m->transform().position(), aimPosition, sm->blockAimLayer, hit))
                at = hit.point;
        }
        canvas->SetWordPosition(at, true);
    } else {
        canvas->SetAimToCenter(false);
    }
    if (GameObject* scope = gun->scopeTarget.get()) {
        Camera* main = Camera::main(engine());
        if (!main) return;
        const Transform& mt = main->transform();
        const Vec3 look = mt.position() + mt.forward() * (isUsingScopeView ? lastAimDistance : 100.0f);
        // A gun with its own zoom camera passes 0 in place of its scopeZoom.
        canvas->UpdateScopeCamera(scope->transform().position(), look, gun->zoomScopeCamera ? 0.0f : gun->scopeZoom);
    }
}

Vec2 vShooterMeleeInput::AimDirection() {
    // Returns the pitch and yaw, in degrees, from the body's facing to the aim point, or zero
    // without a gun, an arm bone or a usable direction.
    if (!gun_in_hand() || !rightUpperArm) return {0, 0};
    const Vec3 to = aimPosition - rightUpperArm->transform().position();
    if (glm::length(to) < 1e-5f) return {0, 0};
    const Vec3 look = euler_from_quat(quat_look_rotation(glm::normalize(to), transform().up()));
    const Vec3 mine = transform().euler_angles();
    // Brings a difference back within half a turn: facing 10 and looking at 350 gives 340, which
    // becomes -20.
    auto wrap = [](float a) { return a > 180 ? a - 360 : a < -180 ? a + 360 : a; };
    return {wrap(look.x - mine.x), wrap(look.y - mine.y)};
}

// --- Arms and head ----------------------------------------------------------------------------------

Vec3 vShooterMeleeInput::arm_target() const {
    // The cast is needed because controlAimCanvas() stores the canvas it finds.
    AimCanvas* canvas = const_cast<vShooterMeleeInput*>(this)->controlAimCanvas();
    // UpdateAimHud places the scope camera from the gun's scopeTarget, so following that camera
    // would make the arm chase its own movement. The main camera gives a target that doesn't
    // depend on the arm.
    if (isUsingScopeView && canvas && canvas->scopeCamera)
        if (Camera* main = Camera::main(engine()))
            return main->transform().position() + main->transform().forward() * lastAimDistance;
    return aimPosition;
}

void vShooterMeleeInput::update_right_rotation_weight(float dt) {
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    // A weight of 0 selects the recoil direction and 1 the straight aim. It drops while a loaded
    // gun is shooting, then returns to aimWeight. At a step of 0.02 it goes 1, 0.8, 0.64.
    const float target = sm && gun && sm->isShooting() && gun->ammoCount() > 0 ? 0.0f : aimWeight;
    rightRotationWeight = step_toward(rightRotationWeight, target, 10 * dt);
}

// The arm follows the view while the view looks roughly where she can aim:
// not just after a fast turn of the camera past her shoulder. The angle is
// taken from the shoulder, not the muzzle: the animations hold the gun low
// between aims, and a muzzle-based angle would never let the arm come up.
bool vShooterMeleeInput::within_hand_angle(vShooterWeapon&) {
    AimCanvas* canvas = controlAimCanvas();
    if (canvas && canvas->isScopeCameraActive()) return true;
    Camera* k = Camera::main(engine());
    if (!k) return true;
    const Vec3 from = rightUpperArm ? rightUpperArm->transform().position() : transform().position() + Vec3(0, 1.4f, 0);
    const Vec3 a = aimPosition - from;
    const Vec3 b = k->transform().forward();
    if (glm::length(a) < 1e-5f) return true;
    // Rounding can push the dot product slightly past 1, where acos gives NaN.
    const float cosv = std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f);
    return glm::degrees(std::acos(cosv)) <= shooterManager->maxHandAngle;
}

void vShooterMeleeInput::RotateRightArm() {
    vShooterWeapon* gun = weapon();
    if (!gun || !isAiming || !aimConditions || !gun->alignRightUpperArmToAim) return;
    GameObject* arm = rightUpperArm.get();
    GameObject* ref = checked(gun->aimReference, *gun, "aimReference");
    if (!arm || !ref) return;
    const float dt = time().delta;
    const Vec3 d = arm_target() - arm->transform().position();
    // The aim direction tilted by recoilUp degrees about the gun's right axis: where the barrel
    // should point during the kick.
    const Vec3 r = quat_angle_axis(-gun->recoilUp, ref->transform().right()) * d;
    const Vec3 f = ref->transform().forward();
    update_right_rotation_weight(dt);
    const Quat current = arm->transform().rotation();
    // Each from_to() is the turn that brings the gun's forward axis, not the arm's own, onto the
    // wanted direction. Applied to the arm, it swings the barrel there.
    const Quat q = nlerp(from_to(f, r) * current, from_to(f, d) * current, rightRotationWeight);
    // Outside the hand angle the stored rotation isn't updated but is still applied below, so the
    // arm holds its last pose. Before the first update it is all zero, and usable() leaves the
    // bone to the animation.
    if (within_hand_angle(*gun))
        upperArmRotation = smooth_rotation(upperArmRotation, current, q, shooterManager->smoothHandRotation * dt);
    if (usable(upperArmRotation)) arm->transform().set_rotation(upperArmRotation);
}

void vShooterMeleeInput::RotateRightHand() {
    vShooterWeapon* gun = weapon();
    if (!gun || !gun->alignRightHandToAim || !isAiming || !aimConditions) return;
    GameObject* hand = rightHand.get();
    GameObject* ref = checked(gun->aimReference, *gun, "aimReference");
    if (!hand || !ref) return;
    const float dt = time().delta;
    const Vec3 target = arm_target();
    // Measured from the gun's reference after the arm has turned, so the hand corrects only what
    // the arm left over.
    const Vec3 d = target - ref->transform().position();
    const Vec3 r = quat_angle_axis(-gun->recoilUp, ref->transform().right()) * d;
    const Vec3 f = ref->transform().forward();
    // RotateRightArm has already advanced the shared weight if the gun aligns the arm; doing it
    // again would double its speed.
    if (!gun->alignRightUpperArmToAim) update_right_rotation_weight(dt);
    const Quat current = hand->transform().rotation();
    const Quat q = nlerp(from_to(f, r) * current, from_to(f, d) * current, rightRotationWeight);
    if (within_hand_angle(*gun))
        handRotation = smooth_rotation(handRotation, current, q, shooterManager->smoothHandRotation * dt);
    if (usable(handRotation)) hand->transform().set_rotation(handRotation);
    gun->SetScopeLookTarget(target);
}

void vShooterMeleeInput::SetHeadTrackOffSet() {
    HeadTrack* h = headTrack.get();
    if (!h) return;
    // Zero unless a gun is being aimed, so the spine eases back when the aim ends.
    Vec2 target{0.0f};
    if (vShooterWeapon* gun = weapon(); gun && shooterManager && isAiming)
        target = cc && cc->isCrouching ? gun->headTrackOffsetCrouch : gun->headTrackOffset;
    const float t = std::clamp(h->smooth * time().delta, 0.0f, 1.0f);
    h->offset_spine += (target - h->offset_spine) * t;
}

void vShooterMeleeInput::UpdateLeftIK() {
    ShooterManager* sm = shooterManager.get();
    vShooterWeapon* gun = weapon();
    Animator* a = animator();
    if (!sm || !gun || !sm->useLeftIK || !a || !cc) return;
    const float dt = time().delta;
    // The gates here are open by default. Each one matters only in its own situation (standing,
    // strafing, moving freely, attacking), where the gun's flag decides.
    const bool idle_gate = glm::length(cc->input) < 0.1f ? gun->useIkOnIdle : true;
    const float v = a->has_parameter("InputVertical") ? a->get_float("InputVertical") : 0.0f;
    const float hz = a->has_parameter("InputHorizontal") ? a->get_float("InputHorizontal") : 0.0f;
    const bool strafe_block = glm::length(Vec2(v, hz)) > 0.1f && cc->isStrafing && !gun->useIkOnStrafe;
    const bool free_gate = v > 0.1f && !cc->isStrafing ? gun->useIkOnFree : true;
    const bool attack_gate = isAttacking ? gun->useIkAttacking : true;
    // Built on first use and kept for later passes.
    if (!leftIK) leftIK = TwoBoneIK::for_goal(*a, LimbGoal::LeftHand);
    const bool state_ok = gun->handIKTarget && time().time_scale > 0 && !isReloading && !cc->in_action() &&
                          !cc->customAction && (cc->isGrounded || isAiming) && !cc->lockMovement;
    const bool on = idle_gate && free_gate && attack_gate && !strafe_block && state_ok;
    // Easing alone never reaches 0. At a step of 0.02 the weight shrinks by a fifth per pass, so
    // from 1 it takes 24 passes to fall under the cut-off below.
    lIKWeight = step_toward(lIKWeight, on ? 1.0f : 0.0f, 10 * dt);
    if (!on && lIKWeight < 0.005f) lIKWeight = 0;   // faded out: the arm is the animation's again
    if (lIKWeight <= 0) return;
    leftIK->set_weight(lIKWeight);
    if (GameObject* grip = gun->handIKTarget.get()) {
        const Transform& g = grip->transform();
        const Vec3 off = sm->ikPositionOffset;
        // The offset is taken along the grip's own axes, so it stays right however the gun is
        // turned; the rotation offset is likewise local to the grip.
        leftIK->set_target_position(g.position() + g.forward() * off.z + g.right() * off.x + g.up() * off.y);
        leftIK->set_target_rotation(g.rotation() * quat_from_euler(sm->ikRotationOffset));
    }
}
