#pragma once
// Two-bone IK: bends a limb (upper arm, forearm, hand; or thigh, shin, foot)
// so that its end reaches a point, after the animation has posed it. Each call
// acts on the bones at once and blends with the pose they have by the weight.
//
//   TwoBoneIK left = TwoBoneIK::for_goal(animator, LimbGoal::LeftHand);
//   left.set_weight(w);
//   left.set_target_position(grip.position());
//   left.set_target_rotation(grip.rotation());
#include <optional>

#include "platform/anim/humanoid.h"
#include "platform/core/game_object.h"

namespace engine {

class Animator;

class TwoBoneIK {
public:
    TwoBoneIK() = default;
    TwoBoneIK(Transform& upper, Transform& lower, Transform& end);
    // The limb of a character; an empty solver (which does nothing) when a bone is missing.
    static TwoBoneIK for_goal(const Animator& animator, LimbGoal goal);

    bool valid() const { return upper_ && lower_ && end_; }
    void set_weight(float weight);
    float weight() const { return weight_; }
    // A point the middle joint bends toward (the elbow or the knee); without one
    // the limb keeps the bend plane the animation gave it.
    void set_hint(Vec3 world_position) { hint_ = world_position; }
    void clear_hint() { hint_.reset(); }
    void set_target_position(Vec3 world_position);
    void set_target_rotation(Quat world_rotation);

private:
    Ref<GameObject> upper_, lower_, end_;
    float weight_ = 1;
    std::optional<Vec3> hint_;
};

// The solve itself: turns upper and lower so that end lies on `target` (or as
// close as the limb's length allows), blended from the current pose by weight.
void solve_two_bone_ik(Transform& upper, Transform& lower, Transform& end, Vec3 target, float weight,
                       const Vec3* hint = nullptr);

}  // namespace engine
