#pragma once
// The player's input for the hero: the base component reads movement, sprint,
// crouch, strafe, jump, roll and the action button and turns the camera; the
// melee component adds attacks, blocking and lock-on. Every step is virtual so
// the game's own input (guns) can replace any of them.
//
// Each physics step: air control, camera input, movement toward a clicked
// point, the target direction from the camera, then RotateWithCamera(camera).
// Late in each frame: InputHandle, then UpdateCameraStates (only with a
// controller, the input lock off and time running); then the input-updated
// event, every frame.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/input_binding.h"
#include "platform/kit/melee.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"

namespace engine {

class ThirdPersonInput : public Component {
public:
    ThirdPersonInput();

    // --- Bindings (the scene may replace them) -------------------------------------------
    // Movement itself comes from Input::move() (WASD, arrows, the left stick, the touch stick).
    InputBinding sprintInput{"LeftShift", "LeftStickClick", "Sprint"};
    InputBinding crouchInput{"C", "DPadDown", "Crouch"};
    InputBinding strafeInput{"X", "DPadUp", "Strafe"};
    InputBinding jumpInput{"Space", "A", "Jump"};
    InputBinding rollInput{"Q", "B", "Roll"};
    InputBinding actionInput{"E", "DPadRight", "Action"};

    // Look input (pixels) to rotation units for the camera's rotation step.
    float lookScale = 0.1f;
    // While set, the late pass reads nothing (a dialogue, a cut scene).
    bool lockInput = false;
    // A custom camera state, used while the character does not strafe.
    bool changeCameraState = false;
    std::string customCameraState;
    std::string customlookAtPoint;
    bool smoothCameraState = true;

    // --- Found when the component starts -------------------------------------------------
    Ref<ThirdPersonController> cc;
    Ref<ThirdPersonCamera> tpCamera;   // may be missing; searched for again while it is

    // Heads the hero to a world point (a tap on the ground); cleared on arrival or by input.
    void move_to_point(Vec3 point) { click_point_ = point; }
    void clear_move_to_point() { click_point_.reset(); }

    // After each late pass, in every frame.
    void add_input_updated_listener(std::function<void()> fn, Component* owner = nullptr);

    // --- Steps -----------------------------------------------------------------------------------
    virtual void InputHandle();
    virtual void ExitGameInput();
    virtual void UpdateCameraStates();
    virtual void RotateWithCamera(Transform* cameraTransform);
    virtual void MoveInput();
    virtual void SprintInput();
    virtual void CrouchInput();
    virtual void StrafeInput();
    virtual void JumpInput();
    virtual void RollInput();
    virtual void ActionInput();
    virtual void EnterLadderInput();
    virtual void ExitLadderInput();
    virtual void CameraInput();
    // The base steps of one late pass (movement to ladders), for InputHandle.
    void base_locomotion_steps();

    void awake() override;
    void start() override;
    void fixed_update() override;
    void update() override;
    void late_update() override;

protected:
    ThirdPersonCamera* find_camera();
    Input& in() const { return input(); }

private:
    void move_toward_point();
    struct Listener {
        std::function<void()> fn;
        Ref<Component> owner;
        bool owned = false;
    };
    std::vector<Listener> on_updated_;
    Vec2 pending_look_{0.0f};
    bool sprint_latched_ = false;
    std::optional<Vec3> click_point_;
};

class MeleeCombatInput : public ThirdPersonInput {
public:
    MeleeCombatInput();

    // No clash with a held gun's buttons: fire and aim only take Mouse0 and
    // Mouse1 while a gun is out, and blocking only happens without one.
    InputBinding weakAttackInput{"Mouse0", "X", "WeakAttack"};
    InputBinding strongAttackInput{"F", "Y", "StrongAttack"};
    InputBinding blockInput{"Mouse1", "LB", "Block"};
    InputBinding lockOnInput{"T", "DPadLeft", "LockOn"};
    float lockOnRange = 12;   // metres

    bool isAttacking = false;
    bool isBlocking = false;
    bool isLockingOn = false;
    // Set by the inventory while it takes the input for itself.
    bool inventoryLocked = false;
    Ref<MeleeManager> meleeManager;

    // A melee manager, not in a custom action, not movement-locked, not crouching.
    bool MeleeAttackConditions() const;

    void InputHandle() override;
    virtual bool lockInventory();
    virtual void BlockingInput();
    virtual void UpdateMeleeAnimations();
    virtual void WeakAttackInput();
    virtual void StrongAttackInput();
    virtual void LockOnInput();

    void start() override;

private:
    GameObject* nearest_enemy() const;
};

}  // namespace engine
