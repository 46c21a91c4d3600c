#include "platform/anim/head_track.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"

namespace engine {

void HeadTrack::add_update_finished(std::function<void()> fn, Component* owner) {
    listeners_.push_back({std::move(fn), Ref<Component>(owner), owner != nullptr});
}

void HeadTrack::start() {
    Animator* a = get_component<Animator>();
    if (!a) a = game_object().get_component_in_children<Animator>(true);
    if (!a) {
        if (engine().first_time("headtrack/" + name()))
            log().error("HeadTrack on '" + name() + "': no Animator on the object, so the head never turns");
        return;
    }
    animator_ = a;
    const Ref<HeadTrack> me = self<HeadTrack>();
    pass_id_ = a->add_post_pass(pass_order, [me] {
        if (me && me->is_active_and_enabled()) me->update_bones();
    }, this);
}

void HeadTrack::on_destroy() {
    if (Animator* a = animator_.get()) a->remove_post_pass(pass_id_);
}

void HeadTrack::update_bones() {
    Animator* a = animator_.get();
    if (!a) return;
    Transform* head = a->bone(HumanBone::Head);
    if (!head) return;
    const Transform& body = a->transform();
    const Quat body_rot = body.rotation();

    // the wanted turn, in the body's frame, within the limits
    Vec2 want(0.0f);
    std::optional<Vec3> point = look_point_;
    if (GameObject* t = look_target.get()) point = t->transform().position();
    if (point) {
        const Vec3 d = glm::inverse(body_rot) * (*point - head->position());
        if (glm::dot(d, d) > 1e-8f) {
            const float yaw = glm::degrees(std::atan2(d.x, d.z));
            const float pitch = glm::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
            want = Vec2(std::clamp(yaw, -horizontal_limit, horizontal_limit),
                        std::clamp(pitch, -vertical_limit, vertical_limit));
        }
    }
    const float f = std::clamp(smooth * time().delta, 0.0f, 1.0f);
    turn_ = glm::mix(turn_, want, f);

    // Turns about the body's axes, shared out along the chain: every bone
    // passes its turn on to the ones below it, so each takes only its part.
    const Vec3 up = body_rot * vec3_up, right = body_rot * vec3_right;
    auto turn_bones = [&](std::initializer_list<HumanBone> chain, Vec2 degrees) {
        std::vector<Transform*> bones;
        for (HumanBone b : chain)
            if (Transform* t = a->bone(b)) bones.push_back(t);
        if (bones.empty()) return;
        const float n = static_cast<float>(bones.size());
        const Quat part = glm::angleAxis(glm::radians(degrees.x / n), up) * glm::angleAxis(glm::radians(-degrees.y / n), right);
        for (Transform* t : bones) t->set_rotation(part * t->rotation());
    };
    const float share = std::clamp(spine_share, 0.0f, 1.0f);
    turn_bones({HumanBone::Spine, HumanBone::Chest, HumanBone::UpperChest}, turn_ * share + offset_spine);
    turn_bones({HumanBone::Neck, HumanBone::Head}, turn_ * (1.0f - share) + offset_head);

    const Ref<HeadTrack> me = self<HeadTrack>();
    for (std::size_t i = 0; i < listeners_.size() && me; ++i) {
        if (listeners_[i].owned && !listeners_[i].owner) continue;
        auto fn = listeners_[i].fn;
        fn();
    }
}

}  // namespace engine
