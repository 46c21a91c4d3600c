/*
 * Turns walkers by a capped step of yaw and moves them for one physics step, through the velocity
 * of a dynamic body or else straight through the transform.
 */
#include "platform/kit/walking.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"

namespace engine {

void turn_toward(Transform& t, Vec3 direction, float degrees_per_second, float dt) {
    const Vec3 to = flat(direction);
    if (glm::length(to) < 1e-3f) return;
    const float want = glm::degrees(std::atan2(to.x, to.z));
    const Vec3 f = t.forward();
    const float have = glm::degrees(std::atan2(f.x, f.z));
    // At 120 degrees per second and a dt of 0.02 the step is at most 2.4 degrees either way; a
    // smaller difference is turned in full.
    const float step = std::clamp(delta_angle(have, want), -degrees_per_second * dt, degrees_per_second * dt);
    t.set_rotation(quat_angle_axis(have + step, vec3_up));
}

void walk_body(Rigidbody* body, Transform& t, Vec3 velocity) {
    if (body && !body->is_kinematic) {
        body->set_velocity({velocity.x, body->velocity().y, velocity.z});
    } else {
        t.translate(velocity * static_cast<float>(Time::fixed_delta), true);
    }
}

}  // namespace engine
