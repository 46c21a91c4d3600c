/*
 * Each frame update() picks a velocity towards the destination, and fixed_update() hands it to
 * walk_body() to move the body. The navigation agent only advises on direction, since start()
 * stops it from moving or turning the object itself. Without an agent on the mesh, the companion
 * heads straight for its goal. A hit that staggers it suspends the walking until the stagger time
 * runs out.
 */
#include "platform/kit/companion_ai.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/nav/nav_agent.h"
#include "platform/kit/walking.h"
#include "platform/physics/physics.h"

namespace engine {

void CompanionAI::start() {
    body_ = get_component<Rigidbody>();
    agent_ = get_component<NavMeshAgent>();
    animator_ = get_component<Animator>();
    if (NavMeshAgent* a = agent_.get()) {
        a->update_position = false;
        a->update_rotation = false;
    }
}

void CompanionAI::update() {
    const float dt = time().delta;
    if (dt <= 0) return;
    recover(dt);
    // Catches health that game code lowered directly, without take_damage().
    check_death();
    // Cleared before the early exits, so that death, a stagger, arrival or a lost destination
    // leaves fixed_update() a zero velocity rather than the last one.
    move_velocity_ = Vec3(0.0f);
    if (isDead) return;
    if (stagger_left_ > 0) {
        stagger_left_ -= dt;
    } else if (GameObject* goal = destination.get()) {
        const Vec3 me = transform().position();
        const Vec3 at = goal->transform().position();
        const float d = glm::length(flat(at - me));
        // Two distances prevent stop-and-go at the edge: with stop_distance 2 and resume_distance
        // 3, it halts at 2 and stays put until the goal is more than 3 away.
        if (arrived_ && d > resume_distance) arrived_ = false;
        if (!arrived_ && d <= stop_distance) arrived_ = true;
        if (!arrived_) {
            const float speed = d > run_distance ? run_speed : walk_speed;
            Vec3 dir = flat(at - me);
            NavMeshAgent* a = agent_.get();
            if (a && a->on_mesh()) {
                a->speed = speed;
                a->stopping_distance = stop_distance;
                // A new path is requested only once the goal has strayed over 0.5 from the agent's
                // destination, not for every small movement.
                if (!a->has_destination() || glm::length(a->destination() - at) > 0.5f) a->set_destination(at);
                const Vec3 want = flat(a->desired_velocity());
                // While a path is pending, a near-zero wish is ignored and the straight line kept.
                // Once it is settled, a zero wish is obeyed and the companion stands still.
                if (glm::length(want) > 0.05f || !a->path_pending()) dir = want;
            }
            // Ease in to stop where it means to.
            const float ease = std::clamp((d - stop_distance) * 2.0f + 0.3f, 0.0f, 1.0f);
            // The ease factor is 0.5 at 0.1 beyond stop_distance and reaches 1 from 0.35 beyond.
            // The length check avoids normalizing a zero vector.
            if (glm::length(dir) > 1e-3f) move_velocity_ = glm::normalize(dir) * speed * ease;
        } else if (NavMeshAgent* a = agent_.get(); a && a->on_mesh() && a->has_destination()) {
            a->reset_path();
        }
    }
    if (glm::length(move_velocity_) > 0.05f) turn_toward(transform(), move_velocity_, turn_speed, dt);
    if (Animator* a = animator_.get(); a && a->is_active_and_enabled())
        a->set_float("InputMagnitude", run_speed > 0 ? glm::length(move_velocity_) / run_speed : 0, 0.12f, dt);
}

void CompanionAI::fixed_update() {
    if (isDead) return;
    walk_body(body_.get(), transform(), move_velocity_);
}

void CompanionAI::take_damage(const Damage& damage, bool hit_reaction) {
    if (isDead) return;
    // Hits from senders with the friendly tag are dropped entirely; an empty tag turns this off,
    // and a hit without a sender always counts.
    if (const GameObject* from = damage.sender.get(); from && !friendly_tag.empty() && from->compare_tag(friendly_tag))
        return;
    Character::take_damage(damage, hit_reaction);
    // Checked again because the base call may just have killed it.
    if (isDead || !hit_reaction) return;
    stagger_left_ = stagger_time;
    if (Animator* a = animator_.get(); a && a->is_active_and_enabled()) a->set_trigger("HitReaction");
}

void CompanionAI::on_death() {
    move_velocity_ = Vec3(0.0f);
    if (NavMeshAgent* a = agent_.get(); a && a->on_mesh()) a->set_stopped(true);
    // Vertical speed is kept, so a companion that dies in the air goes on falling.
    if (Rigidbody* b = body_.get(); b && !b->is_kinematic) b->set_velocity({0, b->velocity().y, 0});
    if (Animator* a = animator_.get()) {
        // A HitReaction trigger left pending could pull the animator out of Dead, as
        // add_combat_states() allows that transition from any state.
        a->reset_trigger("HitReaction");
        a->cross_fade("Dead", 0.1f);
    }
}

}  // namespace engine
