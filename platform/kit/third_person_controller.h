#pragma once
// The hero's body: walking, running, sprinting, crouching, jumping, rolling,
// landing, turning, and how she takes a hit. The input component tells it
// what the player wants (movement input, jump, roll ...); it moves a
// kinematic capsule by its own sweeps, so what it does is exact and the same
// on every run.
//
//   auto& cc = hero.add_component<ThirdPersonController>();
//   cc.input = {0, 1};          // forward, relative to the reference (camera) yaw
//   cc.jump();
//   if (cc.in_action()) ...
//
// Needs a CapsuleCollider and a kinematic Rigidbody on its object (it sizes the
// capsule itself); an Animator (on it or below) is driven when present.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/kit/character.h"
#include "platform/physics/physics.h"

namespace engine {

class ActionTrigger;
class MeleeManager;

// The hero's own layer: her sweeps and the camera's wall test look past it.
inline constexpr int hero_layer = 9;

class ThirdPersonController : public Character {
public:
    enum LocomotionType { FreeWithStrafe = 0, OnlyStrafe = 1, OnlyFree = 2 };

    // --- Set by the scene --------------------------------------------------------
    int locomotionType = FreeWithStrafe;
    float walkSpeed = 1.9f;          // m/s at half stick
    float runningSpeed = 4.3f;       // m/s at full stick
    float sprintSpeed = 6.4f;
    float strafeWalkSpeed = 1.7f;
    float strafeRunningSpeed = 3.6f;
    float strafeSprintSpeed = 5.2f;
    float crouchSpeed = 1.7f;
    float acceleration = 16;         // m/s² toward the wanted speed on the ground
    float deceleration = 22;         // m/s² when the stick is let go
    float airControl = 0.45f;        // share of acceleration she keeps in the air
    float freeRotationSpeed = 720;   // degrees per second, turning toward where she goes
    float strafeRotationSpeed = 600; // degrees per second, turning with the camera
    float jumpHeight = 1.15f;        // metres at the top of a standing jump
    float gravityUp = 22;            // m/s² while rising: a quick, light jump
    float gravityDown = 32;          // m/s² while falling: a firm landing
    float maxFallSpeed = 30;
    float coyoteTime = 0.12f;        // seconds after leaving an edge in which a jump still counts
    float jumpBuffer = 0.12f;        // seconds a jump pressed just before landing waits
    float sprintStamina = 18;        // per second
    float sprintRecoveryDelay = 1.0f;
    float minSprintStamina = 8;      // to start sprinting again
    float rollSpeed = 8.0f;
    float rollDuration = 0.55f;
    float rollStamina = 25;
    float rollRecoveryDelay = 1.0f;
    float highLandingSpeed = 9;      // m/s falling or faster: a landing that stops her briefly
    float highLandingTime = 0.35f;
    float capsuleRadius = 0.3f;
    float standingHeight = 1.7f;
    float crouchHeight = 1.1f;
    float stepOffset = 0.35f;        // ledges up to this height are stepped onto
    float slopeLimit = 50;           // degrees
    std::uint32_t groundLayers;      // what she stands on and bumps into

    // --- State the game reads (and some of it sets) -----------------------------
    Vec2 input{0.0f};                // movement input, x right, y forward, length ≤ 1
    bool isStrafing = false;
    bool isCrouching = false;
    bool isGrounded = true;
    bool isJumping = false;
    bool isSprinting = false;
    bool isRolling = false;
    bool customAction = false;       // a scripted animation owns the body
    bool lockMovement = false;
    bool ragdolled = false;
    // Ladders and climbing are not built: these stay false.
    bool isUsingLadder = false;
    bool isClimbing = false;

    ThirdPersonController();

    // Jump-over, step-up, climb, ladder, roll, quick stop, high landing.
    bool in_action() const;
    bool is_landing() const { return landing_timer_ > 0; }

    // --- What the input asks ----------------------------------------------------------
    void toggle_strafe();
    void set_sprint(bool wanted) { sprint_wanted_ = wanted; }
    // Crouch on / off; standing up waits while something is overhead.
    void set_crouch(bool on);
    void toggle_crouch() { set_crouch(!crouch_wanted_); }
    bool can_stand_up() const;
    // Remembered for a moment (jumpBuffer): a press just before landing counts.
    void jump();
    // A fast dodge along the input (or straight on). False when she cannot.
    bool roll();
    bool can_roll() const;

    // Movement input is read relative to this transform's yaw (the camera);
    // null: relative to the world.
    void update_target_direction(const Transform* reference);
    // Steering while airborne, once per physics step.
    void air_control();
    void rotate_to_target(const Transform& target);
    void rotate_with_another_transform(const Transform& other);
    // Turns toward a world direction at the turn speed of the current mode.
    void rotate_to_direction(Vec3 direction, float degrees_per_second);

    // --- Animation -----------------------------------------------------------------
    Animator* animator() const;
    bool is_animator_tag(std::string_view tag) const;

    // --- Hits ----------------------------------------------------------------------
    // Blocking (through the melee manager) and hit reactions on top of the
    // health and the damage event of every character.
    void take_damage(const Damage& damage, bool hit_reaction = true) override;
    // Her own blow was blocked: she staggers back ("Recoil" message too).
    void recoil(int recoil_id) override;
    // A blow that knocks her down (Damage::activeRagdoll) while she lives: the
    // game decides what that looks like; unset, she only takes the hit.
    std::function<void(const Damage&)> on_knocked_down;

    // --- Where she is --------------------------------------------------------------
    Vec3 velocity() const { return velocity_; }
    float ground_distance() const { return ground_distance_; }
    float speed() const { return std::sqrt(velocity_.x * velocity_.x + velocity_.z * velocity_.z); }
    // The action trigger she stands in, if any (the last one entered).
    ActionTrigger* action_trigger() const;

    void awake() override;
    void start() override;
    void fixed_update() override;
    void update() override;
    void operations(OperationTable& t) override;

private:
    friend class ActionTrigger;
    struct Probe {
        bool hit = false;
        float distance = 0;
        Vec3 normal{0, 1, 0};
        Vec3 point{0.0f};
    };
    float height() const { return isCrouching ? crouchHeight : standingHeight; }
    Vec3 move_direction() const;   // world direction of the input, length = input length
    float wanted_speed() const;
    void update_sprint(float dt);
    void update_crouch();
    void apply_capsule();
    void try_jump();
    void move(float dt);
    // Slides the capsule along `delta`; `flat` keeps wall normals horizontal.
    Vec3 slide(Vec3 pos, Vec3 delta, bool flat, bool* hit_floor, bool* hit_ceiling) const;
    Probe sweep(Vec3 pos, Vec3 dir, float distance, float radius_less = 0) const;
    Probe ground_probe(Vec3 pos, float distance) const;
    bool walkable_below(Vec3 pos) const;
    void update_animator(float dt);
    void land(float fall_speed);

    Vec3 velocity_{0.0f};
    float reference_yaw_ = 0;
    bool has_reference_ = false;
    bool sprint_wanted_ = false;
    bool crouch_wanted_ = false;
    float coyote_timer_ = 0;
    float jump_request_ = 0;
    float roll_timer_ = 0;
    Vec3 roll_direction_{0, 0, 1};
    float landing_timer_ = 0;
    float ground_distance_ = 0;
    float applied_height_ = -1;
    std::vector<Ref<ActionTrigger>> triggers_;
    Ref<Animator> animator_;
};

// A volume the hero can use with the action button while she stands in it
// (a pickup, a switch). Needs a trigger collider on its object.
class ActionTrigger : public Component {
public:
    std::string actionName = "Use";
    // The player used it.
    virtual void DoAction(ThirdPersonController& cc) { (void)cc; }

    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    void on_disable() override;

private:
    std::vector<Ref<ThirdPersonController>> inside_;
};

}  // namespace engine
