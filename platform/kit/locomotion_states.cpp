/*
 * Fills an animation layer with a humanoid's movement states and the transitions between them. The
 * ground states hand over to each other on the strafing and crouching flags, give way to Falling
 * when the ground is lost, and are reached again through Land or directly. No transition added
 * here leads into Jump or Roll, so something outside this function has to start them.
 */
#include "platform/kit/humanoid_content.h"

namespace engine {

// Free locomotion turns the body toward where it goes; strafing keeps it
// facing the camera and steps sideways.
void add_locomotion_states(LayerDef& base) {
    base.add_state("Free Locomotion")
        .tagged("Free")
        .blend_1d("InputMagnitude", {{"idle", 0}, {"walk", 0.5f}, {"run", 1}, {"sprint", 1.5f}});
    base.add_state("Strafe Locomotion")
        .tagged("Strafe")
        .blend_2d("InputHorizontal", "InputVertical",
                  {{"idle", 0, {0, 0}}, {"walk", 0, {0, 0.5f}}, {"run", 0, {0, 1}}, {"strafe_left", 0, {-1, 0}},
                   {"strafe_right", 0, {1, 0}}});
    base.add_state("Crouch").tagged("Crouch").blend_1d("InputMagnitude", {{"crouch_idle", 0}, {"crouch_walk", 0.5f}});
    base.add_state("Jump", "jump").tagged("Airborne").no_loop();
    base.add_state("Falling", "fall").tagged("Airborne");
    base.add_state("Land", "land").tagged("Action").no_loop().at_speed(1.5f);
    base.add_state("Roll", "roll").tagged("Action").no_loop().at_speed(1.1f);

    base.add_transition("Free Locomotion", "Strafe Locomotion").when("IsStrafing", Compare::If).blend(0.2f);
    base.add_transition("Strafe Locomotion", "Free Locomotion").when("IsStrafing", Compare::IfNot).blend(0.2f);
    base.add_transition("Free Locomotion", "Crouch").when("IsCrouching", Compare::If).blend(0.2f);
    base.add_transition("Strafe Locomotion", "Crouch").when("IsCrouching", Compare::If).blend(0.2f);
    // Crouch has no direct way to strafing: with IsStrafing still set, the body passes through
    // Free Locomotion first.
    base.add_transition("Crouch", "Free Locomotion").when("IsCrouching", Compare::IfNot).blend(0.2f);
    // Both conditions must hold, so a drop of 0.2 keeps the ground animation while 0.5 starts the
    // fall.
    for (const char* ground : {"Free Locomotion", "Strafe Locomotion", "Crouch"})
        base.add_transition(ground, "Falling").when("IsGrounded", Compare::IfNot).when("GroundDistance", Compare::Greater, 0.3f).blend(0.2f);
    base.add_transition("Jump", "Falling").after(0.85f).blend(0.15f);
    // A landing at -9 meets this condition and the next transition's too; one at -5 meets only the
    // next, and skips Land.
    base.add_transition("Falling", "Land").when("IsGrounded", Compare::If).when("VerticalVelocity", Compare::Less, -7.0f).blend(0.05f);
    base.add_transition("Falling", "Free Locomotion").when("IsGrounded", Compare::If).blend(0.15f);
    base.add_transition("Land", "Free Locomotion").after(0.8f).blend(0.15f);
    base.add_transition("Roll", "Free Locomotion").after(0.85f).blend(0.15f);
}

}  // namespace engine
