#include "platform/kit/ragdoll.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

// The fall itself: the character tips over about its feet like a cut tree,
// faster as it goes, and slides a little with the blow. Driven here rather
// than by the solver: a character's body turns about its feet (its pivot),
// so a freed body rights itself like a roly-poly toy instead of falling.
class LimpFall : public Component {
public:
    Vec3 axis{1, 0, 0};   // world axis it tips about
    Vec3 slide{0.0f};     // m/s along the floor, dying away
    Quat upright = quat_identity();
    float angle = 0;      // degrees tipped so far
    float spin = 60;      // degrees per second, growing
    bool was_kinematic = false;
    std::uint32_t constraints = FreezeRotation;

    void update() override {
        const float dt = time().delta;
        if (dt <= 0) return;
        Transform& t = transform();
        if (angle < 88.0f) {
            spin += 720.0f * dt;
            const float before = angle;
            angle = std::min(88.0f, angle + spin * dt);
            t.set_rotation(quat_angle_axis(angle, axis) * upright);
            // A body lying flat rests on its side, not half inside the floor.
            const float lift = 0.15f * (std::sin(glm::radians(angle)) - std::sin(glm::radians(before)));
            t.translate({0, lift, 0}, true);
        }
        if (glm::length(slide) < 0.01f) return;
        // The slide is a push like any other: a wall in the way ends it.
        const Vec3 step = slide * dt;
        const float reach = glm::length(step) + 0.3f;
        RaycastHit hit;
        PhysicsWorld& physics = engine().system<PhysicsWorld>();
        const std::uint32_t others = all_layers & ~layer_bit(game_object().layer());
        for (float up : {0.3f, 1.0f})
            if (physics.raycast(t.position() + Vec3(0, up, 0), step / glm::length(step), reach, others, hit)) {
                slide = Vec3(0.0f);
                return;
            }
        t.translate(step, true);
        slide *= std::max(0.0f, 1.0f - 4.0f * dt);
    }
};

}  // namespace

void go_limp(GameObject& character, Vec3 push) {
    if (is_limp(character)) return;
    auto& fall = character.add_component<LimpFall>();
    Transform& t = character.transform();
    fall.upright = t.rotation();
    Vec3 flat{push.x, 0, push.z};
    if (glm::length(flat) < 1e-3f) flat = -t.forward();
    flat.y = 0;
    flat = glm::length(flat) > 1e-3f ? glm::normalize(flat) : Vec3(0, 0, -1);
    // Tipping about the axis across the push takes the head the way the blow went.
    fall.axis = glm::normalize(glm::cross(vec3_up, flat));
    fall.slide = flat * std::min(2.0f, glm::length(push) * 0.5f);
    if (auto* a = character.get_component<Animator>()) a->set_enabled(false);
    if (auto* body = character.get_component<Rigidbody>()) {
        fall.was_kinematic = body->is_kinematic;
        fall.constraints = body->constraints;
        body->is_kinematic = true;   // it follows the fall; nothing shoves it meanwhile
    }
}

void stand_up(GameObject& character) {
    auto* fall = character.get_component<LimpFall>();
    if (!fall) return;
    Transform& t = character.transform();
    Vec3 f = fall->upright * vec3_forward;
    f.y = 0;
    t.set_rotation(glm::length(f) > 1e-3f ? quat_look_rotation(glm::normalize(f)) : quat_identity());
    Vec3 p = t.position();
    p.y -= 0.15f * std::sin(glm::radians(fall->angle));
    t.set_position(p);
    if (auto* body = character.get_component<Rigidbody>()) {
        body->is_kinematic = fall->was_kinematic;
        body->constraints = fall->constraints;
        body->set_velocity(Vec3(0.0f));
    }
    if (auto* a = character.get_component<Animator>()) {
        a->set_enabled(true);
        a->play("Free Locomotion");
    }
    character.engine().destroy(*fall);
}

bool is_limp(const GameObject& character) { return character.get_component<LimpFall>() != nullptr; }

}  // namespace engine
