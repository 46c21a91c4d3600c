#pragma once
// Vectors and rotations. Axes: x right, y up, z forward; a positive turn about
// y takes +z toward +x. Euler angles are degrees, applied z, then x, then y.
#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr Vec3 vec3_forward{0, 0, 1};
inline constexpr Vec3 vec3_up{0, 1, 0};
inline constexpr Vec3 vec3_right{1, 0, 0};

inline Quat quat_identity() { return Quat(1, 0, 0, 0); }

// Degrees (pitch about x, yaw about y, roll about z) to a rotation and back.
Quat quat_from_euler(Vec3 degrees);
Vec3 euler_from_quat(Quat q);   // each angle in [0, 360)
Quat quat_angle_axis(float degrees, Vec3 axis);
// Rotation that looks along `forward` with `up` as close to up as possible.
Quat quat_look_rotation(Vec3 forward, Vec3 up = vec3_up);

// Moves `current` toward `target` by at most `max_delta`.
float move_towards(float current, float target, float max_delta);
Vec3 move_towards(Vec3 current, Vec3 target, float max_delta);
float clamp01(float v);
float lerp(float a, float b, float t);   // t clamped to 0..1
// Shortest signed difference of two angles in degrees, in (-180, 180].
float delta_angle(float from_degrees, float to_degrees);

}  // namespace engine
