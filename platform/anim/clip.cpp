/*
 * Finds bones, channels and clips by name, and samples keyed tracks at a given time. The lookups
 * are linear and return the first match. Both samplers answer a keyless track with a neutral value
 * before calling span_at, which needs at least one key.
 */
#include "platform/anim/clip.h"

#include <algorithm>

namespace engine {

int Skeleton::find(std::string_view name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {
// The keys on either side of `t` and how far between them it lies.
struct Span {
    std::size_t a, b;
    float f;
};
// Times outside the keys hold the first or last one. Inside, upper_bound finds the first key after
// t, so b is at least 1: keys 0, 0.5 and 1 at t = 0.6 give a = 1, b = 2, f = 0.2.
Span span_at(const Track& track, float t) {
    const auto& times = track.times;
    if (t <= times.front() || times.size() == 1) return {0, 0, 0.0f};
    if (t >= times.back()) return {times.size() - 1, times.size() - 1, 0.0f};
    const auto it = std::upper_bound(times.begin(), times.end(), t);
    const auto b = static_cast<std::size_t>(it - times.begin());
    const std::size_t a = b - 1;
    const float gap = times[b] - times[a];
    float f = gap > 0.0f ? (t - times[a]) / gap : 0.0f;
    if (track.step) f = 0.0f;
    return {a, b, f};
}
// The quaternion constructor takes w first, while the track stores it last.
Quat as_quat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }
}  // namespace

Quat Track::rotation_at(float t) const {
    if (times.empty()) return quat_identity();
    const Span s = span_at(*this, t);
    if (s.f <= 0.0f) return as_quat(values[s.a]);
    return glm::slerp(as_quat(values[s.a]), as_quat(values[s.b]), s.f);
}

Vec3 Track::translation_at(float t) const {
    if (times.empty()) return Vec3(0.0f);
    const Span s = span_at(*this, t);
    return glm::mix(Vec3(values[s.a]), Vec3(values[s.b]), s.f);
}

const Channel* Clip::find(std::string_view bone) const {
    for (const Channel& c : channels)
        if (c.bone == bone) return &c;
    return nullptr;
}

const Clip* ClipSet::find(std::string_view name) const {
    for (const Clip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace engine
