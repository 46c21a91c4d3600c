#include "platform/anim/ik.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"

namespace engine {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Shortest rotation from direction a to direction b (both non-zero).
Quat from_to(Vec3 a, Vec3 b) {
    a = glm::normalize(a);
    b = glm::normalize(b);
    const float d = glm::dot(a, b);
    if (d > 0.999999f) return quat_identity();
    if (d < -0.999999f) {
        Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(Vec3(0, 1, 0), a);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const Vec3 c = glm::cross(a, b);
    return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

// A direction across `v`, for a limb held perfectly straight.
Vec3 any_normal(Vec3 v) {
    Vec3 n = glm::cross(v, Vec3(0, 1, 0));
    if (glm::dot(n, n) < 1e-8f) n = glm::cross(v, Vec3(1, 0, 0));
    return glm::normalize(n);
}

}  // namespace

TwoBoneIK::TwoBoneIK(Transform& upper, Transform& lower, Transform& end)
    : upper_(upper.game_object().ref()), lower_(lower.game_object().ref()), end_(end.game_object().ref()) {}

TwoBoneIK TwoBoneIK::for_goal(const Animator& animator, LimbGoal goal) {
    const LimbBones b = limb_bones(goal);
    Transform* u = animator.bone(b.upper);
    Transform* l = animator.bone(b.lower);
    Transform* e = animator.bone(b.end);
    if (!u || !l || !e) return {};
    return TwoBoneIK(*u, *l, *e);
}

void TwoBoneIK::set_weight(float weight) { weight_ = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f; }

void TwoBoneIK::set_target_position(Vec3 world_position) {
    if (!valid() || weight_ <= 0.0f) return;
    solve_two_bone_ik(upper_->transform(), lower_->transform(), end_->transform(), world_position, weight_,
                      hint_ ? &*hint_ : nullptr);
}

void TwoBoneIK::set_target_rotation(Quat world_rotation) {
    if (!valid() || weight_ <= 0.0f) return;
    const Quat q = glm::normalize(world_rotation);
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return;
    Transform& e = end_->transform();
    e.set_rotation(glm::slerp(e.rotation(), q, weight_));
}

void solve_two_bone_ik(Transform& upper, Transform& lower, Transform& end, Vec3 target, float weight, const Vec3* hint) {
    weight = std::clamp(weight, 0.0f, 1.0f);
    if (weight <= 0.0f || !finite(target)) return;
    // World placement of the three joints from one walk up the hierarchy each
    // for position and rotation; the solve then works on these alone.
    const Quat above = upper.parent() ? upper.parent()->rotation() : quat_identity();
    const Quat upper_before = glm::normalize(above * upper.local_rotation());
    const Quat lower_before = glm::normalize(upper_before * lower.local_rotation());
    const Mat4 upper_m = upper.local_to_world();
    const Mat4 lower_m = upper_m * lower.local_matrix();
    const Vec3 a(upper_m[3]), b(lower_m[3]), c(lower_m * Vec4(end.local_position(), 1.0f));
    const float upper_len = glm::length(b - a), lower_len = glm::length(c - b);
    if (upper_len < 1e-6f || lower_len < 1e-6f) return;

    const Vec3 to_target = target - a;
    float reach = glm::length(to_target);
    if (reach < 1e-6f) return;
    // a little short of straight, so the bend plane never collapses
    reach = std::clamp(reach, std::abs(upper_len - lower_len) * 1.0001f + 1e-5f, (upper_len + lower_len) * 0.9999f);

    // 1. the middle joint: the angle inside the elbow that gives the reach.
    // Turning the lower bone by +x about (upper x lower) bends the limb x more,
    // so the inside angle shrinks by x. A straight limb bends about any axis
    // across it; the hint, if any, picks the side afterwards.
    Vec3 axis = glm::cross(b - a, c - b);
    axis = glm::dot(axis, axis) > 1e-10f ? glm::normalize(axis) : any_normal(c - a);
    const float cos_now = glm::dot(glm::normalize(a - b), glm::normalize(c - b));
    const float now_inner = std::acos(std::clamp(cos_now, -1.0f, 1.0f));
    const float cos_want = (upper_len * upper_len + lower_len * lower_len - reach * reach) / (2.0f * upper_len * lower_len);
    const float want_inner = std::acos(std::clamp(cos_want, -1.0f, 1.0f));
    const Quat bend = glm::angleAxis(now_inner - want_inner, axis);
    Quat lower_rot = bend * lower_before;
    Vec3 elbow = b, hand = b + bend * (c - b);

    // 2. the whole limb: point the shoulder-to-hand line at the target
    const Quat aim = from_to(hand - a, to_target);
    Quat upper_rot = aim * upper_before;
    lower_rot = aim * lower_rot;
    elbow = a + aim * (elbow - a);

    // 3. a hint turns the limb about that line until the elbow faces it
    if (hint) {
        const Vec3 line = glm::normalize(to_target);
        auto across = [&](Vec3 p) {
            const Vec3 v = p - a;
            return v - line * glm::dot(v, line);
        };
        const Vec3 from = across(elbow), want = across(*hint);
        if (glm::dot(from, from) > 1e-10f && glm::dot(want, want) > 1e-10f) {
            const Quat swing = from_to(from, want);
            upper_rot = swing * upper_rot;
            lower_rot = swing * lower_rot;
        }
    }

    if (weight < 1.0f) {
        upper_rot = glm::slerp(upper_before, upper_rot, weight);
        lower_rot = glm::slerp(lower_before, lower_rot, weight);
    }
    upper.set_local_rotation(glm::inverse(above) * upper_rot);
    lower.set_local_rotation(glm::inverse(upper_rot) * lower_rot);
}

}  // namespace engine
