// The passes after animation: the two-bone solver on a character's arm, and
// the head track turning spine and head toward a point.
#include <cmath>

#include "anim_fixture.h"
#include "platform/anim/head_track.h"
#include "platform/anim/ik.h"

using namespace engine;
using namespace animtest;

namespace {

// Tests for NaN and infinity separately from the distance checks, so a broken solve is reported as
// such and not as a large miss.
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Holds a character that has run one frame, so its arm is in an animated pose when each test
// begins. The accessors look the bones up on every call and therefore show the result of a solve
// right after it.
class ArmIK : public AnimTest {
protected:
    Animator& a = character();
    void SetUp() override { frames(1); }
    Transform& shoulder() { return *a.bone(HumanBone::LeftUpperArm); }
    Transform& elbow() { return *a.bone(HumanBone::LeftLowerArm); }
    Transform& hand() { return *a.bone(HumanBone::LeftHand); }
    // The sum of both segment lengths is the farthest the hand can get from the shoulder. It is
    // the same in every pose as long as the bones only turn.
    float reach() { return glm::length(elbow().position() - shoulder().position()) + glm::length(hand().position() - elbow().position()); }
    float upper_length() { return glm::length(elbow().position() - shoulder().position()); }
};

TEST_F(ArmIK, TheHandReachesAReachableTarget) {
    // Offsets are taken from the shoulder, so they stay reachable wherever the character stands.
    // They range from a tightly folded arm, about 0.09 away, to one raised straight up by 0.45.
    const Vec3 offsets[] = {{-0.3f, -0.1f, 0.2f}, {0.0f, -0.4f, 0.1f}, {-0.1f, 0.2f, 0.35f},
                            {0.15f, 0.0f, 0.3f},  {-0.05f, 0.0f, 0.08f}, {0.0f, 0.45f, 0.0f}};
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::LeftHand);
    ASSERT_TRUE(ik.valid());
    for (Vec3 off : offsets) {
        a.evaluate(0);   // back to the animated pose
        const float bone_length = upper_length();
        const Vec3 target = shoulder().position() + off;
        ik.set_weight(1);
        // The solve happens inside this call: the hand is read on the next line with no frame in
        // between. The weight has to be set beforehand to count.
        ik.set_target_position(target);
        EXPECT_LT(glm::length(hand().position() - target), 1e-3f) << off.x << "," << off.y << "," << off.z;
        EXPECT_NEAR(upper_length(), bone_length, 1e-4f) << "bones turn, they do not stretch";
    }
}

TEST_F(ArmIK, AnUnreachableTargetStretchesTheArmTowardItWithoutNaNs) {
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::LeftHand);
    // Measured before any solve, so that it can serve as the expected distance for all three
    // targets.
    const float length = reach();
    const Vec3 targets[] = {{-3, 1.4f, 2}, {0, -5, 0}, {0, 10, 0.01f}};
    for (Vec3 target : targets) {
        a.evaluate(0);
        ik.set_target_position(target);
        const Vec3 s = shoulder().position(), h = hand().position(), el = elbow().position();
        ASSERT_TRUE(finite(h) && finite(el));
        EXPECT_NEAR(glm::length(h - s), length, 2e-3f) << "fully stretched";
        // A dot product above 0.9999 allows the arm to be less than one degree off the line to the
        // target.
        EXPECT_GT(glm::dot(glm::normalize(h - s), glm::normalize(target - s)), 0.9999f) << "pointing at the target";
    }
    // degenerate targets change nothing and break nothing
    for (Vec3 target : {shoulder().position(), Vec3(NAN, 0, 0), Vec3(INFINITY, 1, 1)}) {
        a.evaluate(0);
        // A target in the shoulder itself gives no direction, and NaN or infinity cannot be
        // normalised. In each case the hand should stay about where the animation put it.
        const Vec3 before = hand().position();
        ik.set_target_position(target);
        EXPECT_TRUE(finite(hand().position()));
        EXPECT_LT(glm::length(hand().position() - before), 0.05f);
    }
}

TEST_F(ArmIK, TheWeightBlendsFromTheAnimatedPose) {
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::LeftHand);
    const Vec3 target = shoulder().position() + Vec3(0.05f, 0.1f, 0.4f);
    auto miss_at = [&](float w) {
        // A solve writes to the bones, so each measurement first restores the animated pose.
        // Otherwise the blend would start from the previous result.
        a.evaluate(0);
        ik.set_weight(w);
        ik.set_target_position(target);
        return glm::length(hand().position() - target);
    };
    const float none = miss_at(0), half = miss_at(0.5f), full = miss_at(1);
    // Shows that the animated hand starts well away from the target. Without that distance, the
    // half and full weights could not be told apart.
    EXPECT_GT(none, 0.3f);
    EXPECT_LT(full, 1e-3f);
    EXPECT_LT(half, none);
    EXPECT_GT(half, full + 0.05f);
}

TEST_F(ArmIK, TheHintPicksTheSideTheElbowBendsTo) {
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::LeftHand);
    const Vec3 s = shoulder().position();
    // The target is nearer than the arm is long, so the elbow could lie anywhere on a circle
    // around the line from shoulder to hand. The hint is what picks the point.
    const Vec3 target = s + Vec3(0, 0, 0.35f);   // straight ahead, the arm half bent
    for (float side : {-1.0f, 1.0f}) {
        a.evaluate(0);
        ik.set_hint(s + Vec3(0, side * 0.5f, 0.2f));
        ik.set_target_position(target);
        EXPECT_LT(glm::length(hand().position() - target), 1e-3f);
        // Multiplying by the side lets one check serve both directions: for side -1, an elbow 0.2
        // below the shoulder gives +0.2.
        EXPECT_GT(side * (elbow().position().y - s.y), 0.1f) << "elbow toward the hint at " << side;
    }
}

TEST_F(ArmIK, TheTargetRotationTurnsTheHandByTheWeight) {
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::LeftHand);
    const Quat grip = quat_from_euler({10, 80, -30});
    a.evaluate(0);
    const float start = angle_between(hand().rotation(), grip);
    ik.set_weight(0.5f);
    ik.set_target_rotation(grip);
    EXPECT_NEAR(angle_between(hand().rotation(), grip), start / 2, 0.5f);
    // The hand starts this second turn from the halfway rotation. No reset is needed, since a full
    // weight must arrive at the grip from any start.
    ik.set_weight(1);
    ik.set_target_rotation(grip);
    EXPECT_LT(angle_between(hand().rotation(), grip), 0.05f);
}

TEST_F(AnimTest, ASolverForALimbTheCharacterLacksDoesNothing) {
    GameObject& o = e.create_object("Crate");
    Animator& a = o.add_component<Animator>();
    TwoBoneIK ik = TwoBoneIK::for_goal(a, LimbGoal::RightFoot);
    EXPECT_FALSE(ik.valid());
    // Nothing is expected of these calls beyond returning: on a solver that is not valid they have
    // no bones to turn.
    ik.set_target_position({1, 1, 1});
    ik.set_target_rotation(quat_identity());
}

// An empty component that only lends its lifetime to a listener.
class Owner : public Component {};

// --- Head track -----------------------------------------------------------------------

class Looking : public AnimTest {
protected:
    Animator& a = character();
    // Members are initialised in the order they are declared, so the animator has to stand above
    // the head track that is added to its object.
    HeadTrack& track = a.game_object().add_component<HeadTrack>();
    GameObject& target = e.create_object("Target");

    void SetUp() override { track.look_target = target.ref(); }
    // Horizontal and vertical angle of a bone's forward direction, in the body's frame.
    Vec2 facing(HumanBone b) {
        // Undoing the body's rotation makes the angles independent of where the character faces. A
        // local direction of (0.5, 0, 0.87) reads as 30 degrees to the side and 0 up.
        const Vec3 f = glm::inverse(a.transform().rotation()) * (a.bone(b)->rotation() * vec3_forward);
        return {glm::degrees(std::atan2(f.x, f.z)), glm::degrees(std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)))};
    }
    // The inverse of facing(): puts the target 3 units from the head in the given direction. It
    // uses the body's rotation and head position at the time of the call, so the body must be
    // turned first.
    void place_target(float yaw, float pitch) {
        const Vec3 head = a.bone(HumanBone::Head)->position();
        const Vec3 dir = a.transform().rotation() * Vec3(std::sin(glm::radians(yaw)) * std::cos(glm::radians(pitch)),
                                                         std::sin(glm::radians(pitch)),
                                                         std::cos(glm::radians(yaw)) * std::cos(glm::radians(pitch)));
        target.transform().set_position(head + dir * 3.0f);
    }
};

TEST_F(Looking, TheHeadTurnsTowardTheTargetWithinItsLimits) {
    struct Case {
        float body_yaw, yaw, pitch;
        Vec2 expect;
    };
    // The expected values show the limits: 120 degrees to the side stops at 70, -170 at -70, and
    // 80 down at 40. The rows with a turned body expect the same kind of angles, as these are
    // relative to the body.
    const Case cases[] = {
        {0, 30, 0, {30, 0}},     {0, -45, 0, {-45, 0}}, {0, 0, 25, {0, 25}},   {0, 120, 0, {70, 0}},
        {0, -170, 0, {-70, 0}},  {0, 0, -80, {0, -40}}, {90, 30, 0, {30, 0}},  {-135, -20, 10, {-20, 10}},
    };
    for (const Case& c : cases) {
        a.transform().set_rotation(quat_angle_axis(c.body_yaw, vec3_up));
        frames(1);
        place_target(c.yaw, c.pitch);
        // The turn is smoothed, so 100 frames are given for it to settle before the angles are
        // read.
        frames(100);
        const Vec2 got = facing(HumanBone::Head);
        EXPECT_NEAR(got.x, c.expect.x, 3.0f) << c.body_yaw << " " << c.yaw << " " << c.pitch;
        EXPECT_NEAR(got.y, c.expect.y, 3.0f) << c.body_yaw << " " << c.yaw << " " << c.pitch;
    }
}

TEST_F(Looking, TheTurnIsSmoothedAndSharedWithTheSpine) {
    place_target(60, 0);
    frames(1);
    const float first = facing(HumanBone::Head).x;
    EXPECT_GT(first, 1.0f);
    EXPECT_LT(first, 30.0f) << "not there in one frame";
    frames(100);
    const float chest = facing(HumanBone::UpperChest).x;
    // The spine takes its share of the turn and the head makes up the rest. With a share of 0.5
    // the chest would stand at 30 degrees while the head still reaches the full 60.
    EXPECT_NEAR(chest, 60 * track.spine_share, 3.0f);
    EXPECT_NEAR(facing(HumanBone::Head).x, 60, 3.0f);
}

TEST_F(Looking, TheSpineOffsetLeansTheUpperBody) {
    // With no target to look at, the offset is the only thing turning the chest. Its two numbers
    // are read like those of facing(), sideways first and then up.
    track.look_target = {};
    track.offset_spine = {20, -10};
    frames(5);
    const Vec2 chest = facing(HumanBone::UpperChest);
    EXPECT_NEAR(chest.x, 20, 3.0f);
    EXPECT_NEAR(chest.y, -10, 3.0f);
}

TEST_F(Looking, UpdateFinishedComesAfterTheBonesTurnedOncePerFreshPose) {
    place_target(40, 0);
    std::vector<float> seen;
    Component& aim = e.create_object("Aim").add_component<Owner>();
    // The angle is read inside the callback, so it records what a listener finds at that moment
    // and not what the frame ends with.
    track.add_update_finished([&] { seen.push_back(facing(HumanBone::Head).x); }, &aim);
    a.update_mode = AnimatorUpdateMode::Physics;
    frames(60);
    ASSERT_EQ(seen.size(), 60u);
    EXPECT_NEAR(seen.back(), 40, 3.0f) << "the listener sees the head already turned";
    e.step(0.005);   // no physics step, no fresh pose, no event
    EXPECT_EQ(seen.size(), 60u);
    e.destroy(aim.game_object());
    // One more event arrives and not two: the listener is still heard in the first frame after the
    // destroy call and is gone in the second.
    frames(2);
    EXPECT_EQ(seen.size(), 61u) << "a listener ends with its owner";
}

}  // namespace
