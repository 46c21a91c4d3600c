#pragma once
// The hero's input with a gun: aim, fire, reload, shoulder swap and the scope
// view on top of the kit's melee input, which it keeps for bare hands. While
// a gun is in use the fists and the guard stand down; the crosshair follows
// the aim; after the head track has turned the spine, the aim pass turns the
// right arm and hand toward the aim point, puts the left hand on the grip,
// and fires.
//
// One frame: physics steps (animation, UpdateMeleeAnimations, updateIK set)
// → late: InputHandle, UpdateCameraStates → the head track's pass → the aim
// pass (UpdateAimBehaviour), only in a frame that had a physics step.
#include <optional>

#include "platform/anim/ik.h"
#include "platform/kit/input_binding.h"
#include "platform/kit/third_person_input.h"

namespace engine {
class AimCanvas;
class HeadTrack;
class ShooterManager;
}  // namespace engine

class vShooterWeapon;

class vShooterMeleeInput : public engine::MeleeCombatInput {
public:
    using Vec2 = engine::Vec2;
    using Vec3 = engine::Vec3;
    using Quat = engine::Quat;
    template <class T>
    using Ref = engine::Ref<T>;

    vShooterMeleeInput();

    // Aim and fire hold for as long as the finger stays on their touch button.
    engine::InputBinding aimInput{"Mouse1", "LT", "LT", true};
    engine::InputBinding shotInput{"Mouse0", "RT", "RT", true};
    engine::InputBinding reloadInput{"R", "LB", "LB"};
    engine::InputBinding switchCameraSideInput{"Tab", "RightStickClick", "RightStickClick"};
    engine::InputBinding switchScopeViewInput{"Z", "RB", "RB"};

    Ref<engine::ShooterManager> shooterManager;
    bool isAiming = false;
    bool canEquip = false;
    bool isReloading = false;
    Ref<engine::GameObject> leftHand, rightHand, rightUpperArm;

    // --- Replaced steps ------------------------------------------------------------------
    void start() override;
    void fixed_update() override;
    void InputHandle() override;
    void ExitGameInput() override;
    void UpdateCameraStates() override;
    void RotateWithCamera(engine::Transform* cameraTransform) override;
    bool lockInventory() override;
    void BlockingInput() override;
    void UpdateMeleeAnimations() override;

    // --- New steps -----------------------------------------------------------------------
    virtual void UpdateShooterAnimations();
    virtual void UpdateAimPosition();
    virtual Vec2 AimDirection();
    virtual void UpdateAimBehaviour();
    virtual void SetHeadTrackOffSet();
    virtual void UpdateLeftIK();
    virtual void CheckAimCondiction();
    virtual void RotateRightArm();
    virtual void RotateRightHand();
    virtual void UpdateAimHud();

    engine::AimCanvas* controlAimCanvas();
    engine::Animator* animator();

    // --- For tests and the HUD -----------------------------------------------------------
    vShooterWeapon* weapon() const;
    Vec3 aim_position() const { return aimPosition; }
    bool aim_conditions() const { return aimConditions; }
    bool using_scope_view() const { return isUsingScopeView; }
    bool camera_right_switched() const { return isCameraRightSwitched; }
    float aim_weight() const { return aimWeight; }
    float last_aim_distance() const { return lastAimDistance; }
    Quat hand_rotation() const { return handRotation; }

protected:
    int onlyArmsLayer = 0;
    bool allowAttack = false;
    bool aimConditions = false;
    bool isUsingScopeView = false;
    bool isCameraRightSwitched = false;
    bool updateIK = false;
    float onlyArmsLayerWeight = 0;
    float lIKWeight = 0;
    float rightRotationWeight = 0;
    float aimWeight = 0;
    float lastAimDistance = 0;
    // Seeded from the bones on the first pass that turns them (never a zero rotation).
    Quat handRotation{0, 0, 0, 0};
    Quat upperArmRotation{0, 0, 0, 0};
    std::optional<engine::TwoBoneIK> leftIK;
    Vec3 aimPosition{0.0f};
    Ref<engine::HeadTrack> headTrack;

private:
    void AimInput();
    void ShotInput();
    void ReloadInput();
    void SwitchCameraSide();
    void SwitchScopeViewInput();
    bool gun_in_hand() const;
    Vec3 arm_target() const;
    void update_right_rotation_weight(float dt);
    bool within_hand_angle(vShooterWeapon& gun);
    Ref<engine::AimCanvas> _controlAimCanvas;
    bool shot_pressed_ = false;   // since the last aim pass
};
