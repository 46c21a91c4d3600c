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

    // Turns about the body's axes, shared out along the chain: each bone
    // passes its turn on to the ones below it, so each takes only its part.
    // The bones run parent to child, so one world rotation from above the
    // spine is enough to write them all in local terms.
    const Vec3 up = body_rot * vec3_up, right = body_rot * vec3_right;
    const float share = std::clamp(spine_share, 0.0f, 1.0f);
    const Vec2 spine_turn = turn_ * share + offset_spine, head_turn = turn_ * (1.0f - share) + offset_head;
    auto part_of = [&](Vec2 degrees, float n) {
        return glm::angleAxis(glm::radians(degrees.x / n), up) * glm::angleAxis(glm::radians(-degrees.y / n), right);
    };
    const Quat spine_part = part_of(spine_turn, 3), head_part = part_of(head_turn, 2);
    const HumanBone chain[] = {HumanBone::Spine, HumanBone::Chest, HumanBone::UpperChest, HumanBone::Neck, HumanBone::Head};
    Transform* above = nullptr;
    Quat above_world = quat_identity();
    for (std::size_t i = 0; i < 5; ++i) {
        Transform* t = a->bone(chain[i]);
        if (!t) continue;
        const Quat part = i < 3 ? spine_part : head_part;
        if (!above || t->parent() != above) {
            // the first bone, or a chain with a gap: the general way
            t->set_rotation(part * t->rotation());
            above_world = t->rotation();
        } else {
            const Quat world = part * (above_world * t->local_rotation());
            t->set_local_rotation(glm::inverse(above_world) * world);
            above_world = world;
        }
        above = t;
    }

    const Ref<HeadTrack> me = self<HeadTrack>();
    for (std::size_t i = 0; i < listeners_.size() && me; ++i) {
        if (listeners_[i].owned && !listeners_[i].owner) continue;
        auto fn = listeners_[i].fn;
        fn();
    }
}

}  // namespace engine
