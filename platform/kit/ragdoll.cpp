#include "platform/kit/ragdoll.h"

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {
// Marks a limp character, so a second blow does not topple it twice.
class LimpMark : public Component {};
}  // namespace

void go_limp(GameObject& character, Vec3 push) {
    if (is_limp(character)) return;
    character.add_component<LimpMark>();
    if (auto* a = character.get_component<Animator>()) a->set_enabled(false);
    auto* body = character.get_component<Rigidbody>();
    if (!body) return;
    body->constraints = FreezeNone;
    body->angular_drag = 2.0f;
    Vec3 flat{push.x, 0, push.z};
    if (glm::length(flat) < 1e-3f) flat = -character.transform().forward();
    flat = glm::normalize(flat);
    body->add_force(flat * std::max(1.0f, glm::length(push)), ForceMode::VelocityChange);
    // Topple about the axis across the push: the head goes the way the blow went.
    const Vec3 axis = glm::cross(vec3_up, flat);
    body->add_torque(axis * 6.0f, ForceMode::VelocityChange);
}

void stand_up(GameObject& character) {
    if (auto* mark = character.get_component<LimpMark>()) character.engine().destroy(*mark);
    Transform& t = character.transform();
    Vec3 f = t.forward();
    f.y = 0;
    t.set_rotation(glm::length(f) > 1e-3f ? quat_look_rotation(glm::normalize(f)) : quat_identity());
    if (auto* body = character.get_component<Rigidbody>()) {
        body->constraints = FreezeRotation;
        body->set_angular_velocity(Vec3(0.0f));
        body->set_velocity(Vec3(0.0f));
    }
    if (auto* a = character.get_component<Animator>()) {
        a->set_enabled(true);
        a->play("Free Locomotion");
    }
}

bool is_limp(const GameObject& character) { return character.get_component<LimpMark>() != nullptr; }

}  // namespace engine
