/*
 * Breaks a prop once on damage, on a roll through its trigger volume or on a crash. All three go
 * through start_break, which sets isBroken before it starts the BreakObjet routine, so further
 * hits are ignored while the routine waits for the end of the frame.
 */
#include "actors/vBreakableObject.h"

#include <glm/geometric.hpp>

#include "platform/core/checked.h"
#include "platform/kit/third_person_controller.h"
#include "platform/physics/physics.h"

using namespace engine;

void vBreakableObject::start() {
    _collider = get_component<Collider>();
    _rigidBody = get_component<Rigidbody>();
}

void vBreakableObject::take_damage(const Damage&, bool) {
    if (!isBroken) start_break();
}

void vBreakableObject::on_trigger_stay(Collider& other) {
    if (!breakOnPlayerRoll || isBroken) return;
    GameObject& who = other.body_object();
    if (!who.compare_tag("Player")) return;
    auto* cc = who.get_component<ThirdPersonController>();
    if (cc && cc->isRolling) start_break();
}

void vBreakableObject::on_collision_enter(const Collision&) {
    if (!breakOnCollision || isBroken) return;
    Rigidbody* body = _rigidBody.get();
    // This is the prop's own speed and must be above the limit: with the default of 5, exactly 5
    // does not break it. A prop without a Rigidbody does not break this way.
    if (body && glm::length(body->velocity()) > maxVelocityToBreak) start_break();
}

void vBreakableObject::start_break() {
    isBroken = true;
    start_routine(BreakObjet(), "BreakObjet");
}

Routine vBreakableObject::BreakObjet() {
    if (Rigidbody* b = _rigidBody.get()) engine().destroy(*b);
    // Every collider of the prop goes (the solid one and the roll-through volume).
    for (Collider* c : game_object().get_components<Collider>()) engine().destroy(*c);
    co_await end_of_frame();
    // A prop without its broken version just disappears (said once).
    if (GameObject* broken = checked(brokenObject, *this, "brokenObject")) {
        // Detached first, since the prop it sits under is destroyed below.
        broken->transform().set_parent(nullptr, true);
        broken->set_active(true);
    }
    // Listeners are called before the prop is destroyed, and also when there is no broken version.
    OnBroken.raise();
    engine().destroy(game_object());
}
