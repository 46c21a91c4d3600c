/*
 * Holds one agent's destination and answers questions about its way from that agent's record in
 * the Detour crowd. Setting a destination only stores it and marks it unsent; until it is marked
 * sent, the path counts as pending and the remaining distance as infinite. Without a world, a
 * crowd or a place on the mesh, the queries return neutral values instead of touching the crowd.
 */
#include "platform/nav/nav_agent.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include <cmath>

#include "platform/core/engine.h"
#include "platform/nav/nav_world.h"

namespace engine {

namespace {

constexpr int kMeasureCorners = 64;

Vec3 vec(const float* p) { return Vec3(p[0], p[1], p[2]); }

bool pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

NavWorld* NavMeshAgent::world() const { return engine().find_system<NavWorld>(); }

void NavMeshAgent::on_enable() { engine().system<NavWorld>().join(*this); }

void NavMeshAgent::on_disable() {
    if (NavWorld* w = world()) w->leave(*this);
}

void NavMeshAgent::operations(OperationTable& t) {
    Component::operations(t);
    t.add("set_destination", &NavMeshAgent::set_destination_op);
    t.add("reset_path", &NavMeshAgent::reset_path);
}

void NavMeshAgent::set_destination_op(Vec3 target) { set_destination(target); }

bool NavMeshAgent::set_destination(Vec3 target) {
    // Refused before any field changes, so a NaN or infinite target leaves the current destination
    // standing.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) return false;
    NavWorld* w = world();
    Vec3 on_surface = target;
    if (w && w->mesh()) {
        const std::optional<Vec3> p = w->mesh()->nearest_point(target, w->destination_search);
        if (!p) return false;
        // A target that barely moved (a hero standing still, asked for every few
        // frames) keeps the path already found.
        if (wants_destination_ && destination_sent_ && on_mesh() && glm::distance(target, requested_) < 0.01f)
            return true;
        on_surface = *p;
    }
    // Kept as asked, since the repeat test compares raw targets: one held 0.5 above the surface
    // would never match its snapped point. Skipped repeats do not update it, so slow drift adds
    // up: at 0.004 a call, the third call reaches 0.012 and asks for a new path.
    requested_ = target;
    destination_ = on_surface;
    wants_destination_ = true;
    destination_sent_ = false;
    return true;
}

void NavMeshAgent::reset_path() {
    wants_destination_ = false;
    destination_sent_ = false;
    // Lifts the braking cap, which would otherwise carry over from the abandoned destination.
    braking_speed_ = std::numeric_limits<float>::infinity();
    closing_in_ = false;
    NavWorld* w = world();
    if (w && w->crowd_ && on_mesh()) w->crowd_->resetMoveTarget(crowd_index_);
}

void NavMeshAgent::set_stopped(bool stopped) {
    stopped_ = stopped;
    if (!stopped) return;
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh()) return;
    // At once: no gliding to a halt. The crowd is told the new top speed on its next step.
    dtCrowdAgent* ag = w->crowd_->getEditableAgent(crowd_index_);
    // All three are cleared because the crowd keeps actual, avoidance-adjusted and desired
    // velocity apart. The move target is untouched, so the path survives the stop.
    for (int i = 0; i < 3; ++i) ag->vel[i] = ag->nvel[i] = ag->dvel[i] = 0.0f;
}

float NavMeshAgent::remaining_distance() const {
    if (!wants_destination_) return 0.0f;
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh() || !destination_sent_) return std::numeric_limits<float>::infinity();
    dtCrowdAgent* ag = w->crowd_->getEditableAgent(crowd_index_);
    // In these states the corridor does not lead to the destination, so its length would mislead.
    if (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING || ag->targetState == DT_CROWDAGENT_TARGET_FAILED)
        return std::numeric_limits<float>::infinity();
    const Vec3 from = vec(ag->npos);
    if (ag->ncorners == 0) return glm::distance(from, vec(ag->corridor.getTarget()));

    // The crowd keeps the next few corners; when the end is not among them the
    // rest of the way is measured from the corridor.
    const float* corners = ag->cornerVerts;
    const unsigned char* flags = ag->cornerFlags;
    int n = ag->ncorners;
    // Declared outside the branch because corners and flags may point into these buffers until the
    // sum is done.
    float more[kMeasureCorners * 3];
    unsigned char more_flags[kMeasureCorners];
    dtPolyRef more_polys[kMeasureCorners];
    if (!(flags[n - 1] & DT_STRAIGHTPATH_END)) {
        n = ag->corridor.findCorners(more, more_flags, more_polys, kMeasureCorners, w->mesh()->detour_query(),
                                     w->crowd_->getFilter(0));
        corners = more;
        flags = more_flags;
        if (n == 0) return glm::distance(from, vec(ag->corridor.getTarget()));
    }
    // With 3 to the first corner, 4 to the second and 2 from there to a target not among the
    // corners, the total is 9.
    float total = glm::distance(from, vec(corners));
    for (int i = 1; i < n; ++i) total += glm::distance(vec(corners + 3 * (i - 1)), vec(corners + 3 * i));
    // Past the last corner measured, the rest counts as a straight line.
    if (!(flags[n - 1] & DT_STRAIGHTPATH_END))
        total += glm::distance(vec(corners + 3 * (n - 1)), vec(ag->corridor.getTarget()));
    return total;
}

bool NavMeshAgent::has_path() const {
    NavWorld* w = world();
    if (!wants_destination_ || !w || !w->crowd_ || !on_mesh()) return false;
    const unsigned char state = w->crowd_->getAgent(crowd_index_)->targetState;
    // The two waiting states count here and in path_pending(), so both can be true at once. The
    // sent flag is not tested: just after a new destination is set, this can still describe the
    // previous path.
    return state == DT_CROWDAGENT_TARGET_VALID || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavMeshAgent::path_pending() const {
    if (!wants_destination_) return false;
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh() || !destination_sent_) return true;
    return pending(w->crowd_->getAgent(crowd_index_)->targetState);
}

bool NavMeshAgent::path_partial() const {
    NavWorld* w = world();
    // has_path() has already checked the world, the crowd and the index used below.
    if (!has_path()) return false;
    return w->crowd_->getAgent(crowd_index_)->partial;
}

Vec3 NavMeshAgent::velocity() const {
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh()) return Vec3(0.0f);
    return vec(w->crowd_->getAgent(crowd_index_)->vel);
}

Vec3 NavMeshAgent::desired_velocity() const {
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh() || stopped_) return Vec3(0.0f);
    return vec(w->crowd_->getAgent(crowd_index_)->nvel);
}

Vec3 NavMeshAgent::next_position() const {
    NavWorld* w = world();
    if (!w || !w->crowd_ || !on_mesh()) return transform().position();
    return vec(w->crowd_->getAgent(crowd_index_)->npos) + Vec3(0, base_offset, 0);
}

bool NavMeshAgent::warp(Vec3 position) {
    NavWorld* w = world();
    if (!w || !w->mesh() || !is_active_and_enabled()) return false;
    // The offset is taken off to search at ground level: with a base_offset of 1, a position at
    // height 5 searches around 4. This comes before the object is moved, so finding no surface
    // leaves it where it stands.
    if (!w->mesh()->nearest_point(position - Vec3(0, base_offset, 0), w->placement_search)) return false;
    transform().set_position(position);
    if (!w->place(*this, position)) return false;
    // Read back after placing, so the object and last_written_ hold the snapped point with the
    // offset added, not the position asked for.
    transform().set_position(next_position());
    last_written_ = transform().position();
    return true;
}

}  // namespace engine
