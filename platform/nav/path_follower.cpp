/*
 * Moves an object along its waypoints by metres walked rather than by curve parameter, which keeps
 * the pace even. prepare() copies the waypoints and flags and measures them into samples_ and
 * waypoint_at_; curve(), point_at() and the distances answer for that copy until the next
 * prepare(). Each frame update() turns speed into a step, advances distance_, reports the
 * waypoints it passes through reach() and has place() write the transform. stop() sets a flag that
 * update() also tests between two waypoints of one frame.
 */
#include "platform/nav/path_follower.h"

#include <algorithm>
#include <cmath>

#include "platform/core/checked.h"
#include "platform/core/engine.h"

namespace engine {

namespace {

// Enough for the walk to look steady on a curve; each segment is walked at
// almost constant speed between samples.
constexpr int kSamplesPerCurve = 24;
// Smallest gap between two knots in curve(). Two waypoints on the same spot would otherwise give a
// gap of 0 and a division by zero.
constexpr float kNoLength = 1e-4f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void PathFollower::start() {
    if (play_on_start) playing_ = true;
    if (prepare()) place();
}

void PathFollower::operations(OperationTable& t) {
    Component::operations(t);
    t.add("stop", &PathFollower::stop);
    t.add("resume", &PathFollower::resume);
}

void PathFollower::stop() { stopped_ = true; }

// Also sets playing_, so it starts a walker that play_on_start left standing.
void PathFollower::resume() {
    stopped_ = false;
    playing_ = true;
}

// --- The route ----------------------------------------------------------------------

int PathFollower::segment_count() const {
    const int n = static_cast<int>(built_from_.size());
    return built_closed_ ? n : n - 1;
}

Vec3 PathFollower::waypoint(int i) const {
    const int n = static_cast<int>(built_from_.size());
    // Wraps both ways, since curve() asks for a waypoint on either side of its segment: of four
    // waypoints, -1 gives 3 and 5 gives 1.
    if (built_closed_) return built_from_[static_cast<std::size_t>(((i % n) + n) % n)];
    // Past an open end the route goes on straight, so the curve leaves the end
    // waypoint heading for its neighbour.
    if (i < 0) return 2.0f * built_from_[0] - built_from_[1];
    if (i >= n) return 2.0f * built_from_[static_cast<std::size_t>(n - 1)] - built_from_[static_cast<std::size_t>(n - 2)];
    return built_from_[static_cast<std::size_t>(i)];
}

// Centripetal Catmull-Rom: through every waypoint, without the loops and cusps
// the uniform kind makes where waypoints are unevenly spaced.
Vec3 PathFollower::curve(int segment, float t) const {
    const Vec3 p1 = waypoint(segment), p2 = waypoint(segment + 1);
    if (t <= 0.0f) return p1;
    if (t >= 1.0f) return p2;
    if (!built_smooth_) return p1 + (p2 - p1) * t;
    const Vec3 p0 = waypoint(segment - 1), p3 = waypoint(segment + 2);
    const float t0 = 0.0f;
    // Knots are spaced by the square root of the distance: waypoints 4 m and 9 m apart get gaps of
    // 2 and 3.
    const float t1 = t0 + std::max(std::sqrt(glm::distance(p0, p1)), kNoLength);
    const float t2 = t1 + std::max(std::sqrt(glm::distance(p1, p2)), kNoLength);
    const float t3 = t2 + std::max(std::sqrt(glm::distance(p2, p3)), kNoLength);
    // Maps t onto the knots of the middle pair. The lines below blend the four points in three
    // rounds of weighted means.
    const float u = t1 + (t2 - t1) * t;
    const Vec3 a1 = ((t1 - u) * p0 + (u - t0) * p1) / (t1 - t0);
    const Vec3 a2 = ((t2 - u) * p1 + (u - t1) * p2) / (t2 - t1);
    const Vec3 a3 = ((t3 - u) * p2 + (u - t2) * p3) / (t3 - t2);
    const Vec3 b1 = ((t2 - u) * a1 + (u - t0) * a2) / (t2 - t0);
    const Vec3 b2 = ((t3 - u) * a2 + (u - t1) * a3) / (t3 - t1);
    return ((t2 - u) * b1 + (u - t1) * b2) / (t2 - t1);
}

bool PathFollower::prepare() {
    // Compared by value, so a waypoint edited in place is noticed at the next call. A failed build
    // leaves samples_ empty and is tried again.
    if (!samples_.empty() && waypoints == built_from_ && closed == built_closed_ && smooth == built_smooth_) return true;
    samples_.clear();
    waypoint_at_.clear();
    if (waypoints.size() < 2) {
        detail::report_authoring_fault(*this, "waypoints", -1, "needs at least two points; the object stands still");
        return false;
    }
    // One NaN would spread to every distance summed after it.
    for (std::size_t i = 0; i < waypoints.size(); ++i)
        if (!finite(waypoints[i])) {
            detail::report_authoring_fault(*this, "waypoints", static_cast<std::ptrdiff_t>(i),
                                           "is not a number; the object stands still");
            return false;
        }
    built_from_ = waypoints;
    built_closed_ = closed;
    built_smooth_ = smooth;

    const int segments = segment_count();
    // Along a straight line distance grows evenly with t, so one sample will do. Four waypoints on
    // an open route make 3 * 24 + 1 = 73 samples when smooth, 4 when straight.
    const int per = built_smooth_ ? kSamplesPerCurve : 1;
    float total = 0;
    for (int s = 0; s < segments; ++s) {
        waypoint_at_.push_back(total);
        Vec3 last = curve(s, 0.0f);
        for (int k = 0; k < per; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(per);
            if (k > 0) {
                const Vec3 p = curve(s, t);
                total += glm::distance(last, p);
                last = p;
            }
            samples_.push_back({total, s, t});
        }
        total += glm::distance(last, curve(s, 1.0f));
    }
    waypoint_at_.push_back(total);   // the last waypoint, or the first again on a closed route
    samples_.push_back({total, segments - 1, 1.0f});
    // A change of route keeps the walker at the same distance along it, as far as the new one goes.
    distance_ = built_closed_ && total > 0 ? std::fmod(std::max(distance_, 0.0f), total) : std::clamp(distance_, 0.0f, total);
    return true;
}

float PathFollower::length() const { return samples_.empty() ? 0.0f : samples_.back().distance; }

float PathFollower::waypoint_distance(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= waypoint_at_.size()) return 0.0f;
    return waypoint_at_[static_cast<std::size_t>(index)];
}

Vec3 PathFollower::point_at(float metres) const {
    if (samples_.empty()) return transform().position();
    const float total = length();
    float d = metres;
    if (built_closed_ && total > 0) d = std::fmod(d, total) + (d < 0 ? total : 0.0f);
    d = std::clamp(d, 0.0f, total);
    // Finds the first sample beyond d, so d lies between it and the one before. At the full length
    // there is none, and the route's end is returned.
    auto it = std::upper_bound(samples_.begin(), samples_.end(), d, [](float v, const Sample& s) { return v < s.distance; });
    if (it == samples_.begin()) return curve(0, 0.0f);
    if (it == samples_.end()) return curve(samples_.back().segment, 1.0f);
    const Sample& a = *(it - 1);
    const Sample& b = *it;
    // When b opens the next segment, its t of 0 is the same point as t = 1 here. With straight
    // segments of 10 m and 8 m, d = 4 gives f = 0.4 on segment 0.
    const float tb = b.segment == a.segment ? b.t : 1.0f;
    const float span = b.distance - a.distance;
    const float f = span > 0 ? (d - a.distance) / span : 0.0f;
    return curve(a.segment, a.t + (tb - a.t) * f);
}

Vec3 PathFollower::direction_at(float metres) const {
    const float total = length();
    // Looks 5 cm to either side. At an open end one side is clamped, and the other still gives a
    // direction.
    constexpr float h = 0.05f;
    float lo = metres - h, hi = metres + h;
    if (!built_closed_) {
        lo = std::clamp(lo, 0.0f, total);
        hi = std::clamp(hi, 0.0f, total);
    }
    const Vec3 d = point_at(hi) - point_at(lo);
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : Vec3(0.0f);
}

// --- Walking ------------------------------------------------------------------------

void PathFollower::set_distance(float metres) {
    if (!std::isfinite(metres) || !prepare()) return;
    const float total = length();
    distance_ = built_closed_ && total > 0 ? std::fmod(metres, total) + (metres < 0 ? total : 0.0f)
                                           : std::clamp(metres, 0.0f, total);
    place();
}

void PathFollower::reach(int index) {
    const int n = static_cast<int>(built_from_.size());
    // A closed route's closing entry is its first waypoint again: index 4 of four is told as 0.
    const int wp = ((index % n) + n) % n;
    if (!waypoint_message.empty()) send_message(waypoint_message, Arg(wp));
    if (on_waypoint) on_waypoint(wp);
}

void PathFollower::update() {
    if (!playing_ || stopped_ || finished_ || !prepare()) return;
    if (!(speed >= 0) || !std::isfinite(speed))
        detail::report_authoring_fault(*this, "speed", -1, "is negative or not a number; the object stands still");
    const float dt = time().delta;
    const float step = std::isfinite(speed) ? std::max(speed, 0.0f) * dt : 0.0f;
    if (!(step > 0)) return;
    const float total = length();
    // With all waypoints on one spot, a lap would use up none of the step.
    if (total <= 0) return;
    const int last = static_cast<int>(waypoint_at_.size()) - 1;

    // The part of the step still to walk. On a 36 m loop, from 35 m with a step of 3, the first
    // pass leaves 2 and the second ends at 2 m.
    float left = step;
    // A long frame may go round a short route more than once; each lap still
    // reports its waypoints, but never without end.
    for (int guard = 0; left > 0 && guard < 64 && !stopped_ && !finished_; ++guard) {
        if (heading_ > 0) {
            const float next = distance_ + left;
            const float reach_to = std::min(next, total);
            for (int k = 0; k <= last && !stopped_; ++k)
                if (waypoint_at_[static_cast<std::size_t>(k)] > distance_ && waypoint_at_[static_cast<std::size_t>(k)] <= reach_to) {
                    // Moved before the event, so a handler reads the waypoint's own distance and
                    // stop() halts exactly there. The strict comparison keeps it from being told
                    // again after resume().
                    distance_ = waypoint_at_[static_cast<std::size_t>(k)];
                    reach(k);
                }
            if (stopped_) break;   // an event halted it at the waypoint
            if (next < total) {
                distance_ = next;
                left = 0;
                break;
            }
            left = next - total;
            distance_ = total;
            switch (mode) {
                case Mode::Loop:
                    distance_ = 0;
                    // The scan above looks strictly beyond distance_, so it would never tell a
                    // waypoint at 0. A closed route has told it through its closing entry.
                    if (!built_closed_) reach(0);   // jumped back to the start
                    break;
                case Mode::PingPong: heading_ = -1; break;
                case Mode::Once:
                    finished_ = true;
                    left = 0;
                    break;
            }
        } else {
            const float next = distance_ - left;
            const float reach_to = std::max(next, 0.0f);
            for (int k = last; k >= 0 && !stopped_; --k)
                if (waypoint_at_[static_cast<std::size_t>(k)] < distance_ && waypoint_at_[static_cast<std::size_t>(k)] >= reach_to) {
                    distance_ = waypoint_at_[static_cast<std::size_t>(k)];
                    reach(k);
                }
            if (stopped_) break;
            if (next > 0) {
                distance_ = next;
                left = 0;
                break;
            }
            // From 1 m with a step of 3, next is -2, so 2 m remain to be walked forwards.
            left = -next;
            distance_ = 0;
            heading_ = 1;
        }
    }
    place();
}

void PathFollower::place() {
    if (samples_.empty()) return;
    Transform& tr = transform();
    tr.set_position(point_at(distance_));
    if (!face_path) return;
    const Vec3 dir = direction_at(distance_) * static_cast<float>(heading_);
    // On a vertical stretch the flattened direction is almost zero and gives no heading, so the
    // object keeps its rotation.
    if (dir.x * dir.x + dir.z * dir.z > 1e-8f) tr.set_rotation(quat_look_rotation(Vec3(dir.x, 0, dir.z)));
}

}  // namespace engine
