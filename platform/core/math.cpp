/*
 * Converts between Euler angles in degrees, quaternions and look directions, and steps or blends
 * values without overshooting. Rotations apply z first, then x, then y, and euler_from_quat relies
 * on quat_from_euler keeping that order. Axes and directions too short to normalize give the
 * identity rotation.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kDeg = 57.29577951308232f;
// Result is at least 0 and below 360: -30 gives 330.
float wrap360(float d) {
    float r = std::fmod(d, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;   // fmod of a tiny negative can round up to 360
    return r;
}
}  // namespace

Quat quat_from_euler(Vec3 d) {
    const Quat qx = glm::angleAxis(glm::radians(d.x), vec3_right);
    const Quat qy = glm::angleAxis(glm::radians(d.y), vec3_up);
    const Quat qz = glm::angleAxis(glm::radians(d.z), vec3_forward);
    return glm::normalize(qy * qx * qz);
}

Vec3 euler_from_quat(Quat q) {
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Here r12 is -sin(x); the other four carry a common factor cos(x), which cancels inside
    // atan2.
    const float r12 = m[2][1], r02 = m[2][0], r22 = m[2][2], r10 = m[0][1], r11 = m[1][1];
    const float sx = std::clamp(-r12, -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    // Past about 89.7 degrees of pitch cos(x) nears zero, and both atan2 calls would work on
    // rounding noise.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(r02, r22);
        z = std::atan2(r10, r11);
    } else {   // looking straight up or down: roll folds into yaw
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kDeg), wrap360(y * kDeg), wrap360(z * kDeg)};
}

Quat quat_angle_axis(float degrees, Vec3 axis) {
    if (glm::dot(axis, axis) < 1e-12f) return quat_identity();
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat quat_look_rotation(Vec3 forward, Vec3 up) {
    if (glm::dot(forward, forward) < 1e-12f) return quat_identity();
    const Vec3 z = glm::normalize(forward);
    Vec3 x = glm::cross(up, z);
    // An `up` parallel to forward, or zero, gives no side axis, so a world axis not parallel to z
    // replaces it.
    if (glm::dot(x, x) < 1e-12f) x = glm::cross(std::abs(z.y) < 0.9f ? vec3_up : vec3_forward, z);
    x = glm::normalize(x);
    const Vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

float move_towards(float current, float target, float max_delta) {
    if (std::abs(target - current) <= max_delta) return target;
    return current + (target > current ? max_delta : -max_delta);
}

Vec3 move_towards(Vec3 current, Vec3 target, float max_delta) {
    const Vec3 d = target - current;
    const float len = glm::length(d);
    // The zero test matters only for a negative max_delta, where d / len would divide by zero.
    if (len <= max_delta || len == 0.0f) return target;
    return current + d / len * max_delta;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

// Shortest signed turn, above -180 and up to 180: from 350 to 10, -340 becomes 20.
float delta_angle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

}  // namespace engine
