#include "platform/nav/nav_world.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/checked.h"
#include "platform/nav/nav_agent.h"

namespace engine {

namespace {

// Detour steers well up to about a thirtieth of a second; a long frame (a stall,
// a high time scale) is walked in several steps rather than one leap.
constexpr float kMaxStep = 1.0f / 30.0f;
// An agent's object moved by more than this since the agent put it there was
// moved by someone else: the agent goes with it.
constexpr float kMovedElsewhere = 1e-3f;
// Moves up to this far are followed along the ground; farther is a jump.
constexpr float kFollowLimit = 2.0f;
constexpr float kHalted = 0.01f;   // m/s: slower than this counts as standing

float* data(Vec3& v) { return &v.x; }
const float* data(const Vec3& v) { return &v.x; }
Vec3 vec(const float* p) { return Vec3(p[0], p[1], p[2]); }

// Avoidance presets, cheapest first (index = NavMeshAgent::Avoidance - 1).
void set_avoidance_presets(dtCrowd& crowd) {
    struct Preset {
        unsigned char divs, rings, depth;
    };
    constexpr Preset presets[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams p{};
        p.velBias = 0.5f;
        p.weightDesVel = 2.0f;
        p.weightCurVel = 0.75f;
        p.weightSide = 0.75f;
        p.weightToi = 2.5f;
        p.horizTime = 2.5f;
        p.gridSize = 33;
        p.adaptiveDivs = presets[i].divs;
        p.adaptiveRings = presets[i].rings;
        p.adaptiveDepth = presets[i].depth;
        crowd.setObstacleAvoidanceParams(i, &p);
    }
}

float finite_or(float v, float fallback, float lo = 0.0f) { return std::isfinite(v) ? std::max(v, lo) : fallback; }

}  // namespace

NavWorld::NavWorld(Engine& engine) : engine_(engine) {
    engine_.add_hook(Phase::Navigation, [this] { step(); }, hook_order::navigation, "navigation");
    // The system lives as long as the engine, so the listener may hold it.
    engine_.on_scene_loaded([this](const Scene&) { end_with_scene(); });
}

void NavWorld::end_with_scene() {
    if (mesh_ && !owner_) clear();
}

NavWorld::~NavWorld() { dtFreeCrowd(crowd_); }

bool NavWorld::bake(const NavMeshBuilder& geometry, const NavBuildSettings& settings) {
    clear();
    mesh_ = NavMesh::bake(geometry, settings, engine_.log());
    if (!mesh_) return false;
    owner_ = &engine_.create_object("NavMesh");
    crowd_ = dtAllocCrowd();
    const float radius = std::max(max_agent_radius, settings.agent_radius);
    if (!crowd_ || !crowd_->init(std::max(max_agents, 1), radius, mesh_->detour_mesh())) {
        engine_.log().error("Navigation: out of memory for a crowd of " + std::to_string(max_agents) + " agents");
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        mesh_.reset();
        return false;
    }
    slots_.assign(static_cast<std::size_t>(std::max(max_agents, 1)), nullptr);
    set_avoidance_presets(*crowd_);
    *crowd_->getEditableFilter(0) = mesh_->filter();
    for (const Ref<NavMeshAgent>& a : members_)
        if (NavMeshAgent* agent = a.get(); agent && agent->is_active_and_enabled()) place(*agent, agent->transform().position());
    return true;
}

void NavWorld::clear() {
    if (GameObject* o = owner_.get()) engine_.destroy(*o);
    owner_ = nullptr;
    for (const Ref<NavMeshAgent>& a : members_)
        if (NavMeshAgent* agent = a.get()) agent->crowd_index_ = -1;
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    slots_.clear();
    mesh_.reset();
}

std::optional<Vec3> NavWorld::random_point() {
    return mesh_ ? mesh_->random_point(engine_.random()) : std::nullopt;
}

std::optional<Vec3> NavWorld::random_point_around(Vec3 center, float radius) {
    return mesh_ ? mesh_->random_point_around(center, radius, engine_.random()) : std::nullopt;
}

std::optional<Vec3> NavWorld::nearest_point(Vec3 p) const {
    return mesh_ ? mesh_->nearest_point(p, placement_search) : std::nullopt;
}

NavPath NavWorld::find_path(Vec3 from, Vec3 to) const {
    return mesh_ ? mesh_->find_path(from, to, placement_search) : NavPath{};
}

NavRaycastHit NavWorld::raycast(Vec3 from, Vec3 to) const {
    if (mesh_) return mesh_->raycast(from, to, placement_search);
    NavRaycastHit none;
    none.hit = true;
    none.position = from;
    return none;
}

std::size_t NavWorld::agent_count() const {
    return static_cast<std::size_t>(std::count_if(members_.begin(), members_.end(), [](const Ref<NavMeshAgent>& a) {
        return a && a->crowd_index_ >= 0;
    }));
}

// --- Members ---------------------------------------------------------------------

void NavWorld::join(NavMeshAgent& agent) {
    if (std::find(members_.begin(), members_.end(), &agent) == members_.end()) members_.push_back(&agent);
    if (crowd_) place(agent, agent.transform().position());
}

void NavWorld::leave(NavMeshAgent& agent) {
    remove_from_crowd(agent);
    std::erase_if(members_, [&](const Ref<NavMeshAgent>& a) { return !a || a.get() == &agent; });
}

void NavWorld::remove_from_crowd(NavMeshAgent& agent) {
    if (crowd_ && agent.crowd_index_ >= 0) {
        crowd_->removeAgent(agent.crowd_index_);
        slots_[static_cast<std::size_t>(agent.crowd_index_)] = nullptr;
    }
    agent.crowd_index_ = -1;
}

bool NavWorld::place(NavMeshAgent& agent, Vec3 at) {
    remove_from_crowd(agent);
    if (!crowd_) return false;
    const Vec3 feet = at - Vec3(0, agent.base_offset, 0);
    const std::optional<Vec3> p = mesh_->nearest_point(feet, placement_search);
    if (!p) {
        detail::report_authoring_fault(agent, "position", -1,
                                       "is off the navigation mesh; the agent waits there until moved onto it");
        return false;
    }
    dtCrowdAgentParams params{};
    params.radius = finite_or(agent.radius, 0.5f, 0.05f);
    params.height = finite_or(agent.height, 2.0f, 0.1f);
    params.maxAcceleration = finite_or(agent.acceleration, 8.0f);
    params.maxSpeed = 0;   // set from the fields before the first move
    params.collisionQueryRange = params.radius * 12.0f;
    params.pathOptimizationRange = params.radius * 30.0f;
    params.separationWeight = 2.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    const int index = crowd_->addAgent(data(*p), &params);
    if (index < 0) {
        detail::report_authoring_fault(agent, "crowd", -1,
                                       "is full (" + std::to_string(max_agents) + " agents); raise NavWorld::max_agents");
        return false;
    }
    agent.crowd_index_ = index;
    slots_[static_cast<std::size_t>(index)] = &agent;
    agent.sent_speed_ = -1.0f;   // resend everything
    agent.sent_avoidance_ = -1;
    agent.destination_sent_ = false;
    agent.braking_speed_ = std::numeric_limits<float>::infinity();
    agent.closing_in_ = false;
    agent.last_written_ = agent.transform().position();
    return true;
}

// --- The frame step ------------------------------------------------------------------

void NavWorld::step() {
    end_with_scene();
    std::erase_if(members_, [](const Ref<NavMeshAgent>& a) { return !a || !a->is_active_and_enabled(); });
    if (!crowd_) return;
    // Leaving is the agent's own duty (on_disable); a slot whose owner went
    // another way is freed here all the same.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const dtCrowdAgent* ag = crowd_->getAgent(static_cast<int>(i));
        if (!ag || !ag->active) continue;
        NavMeshAgent* owner = slots_[i].get();
        if (!owner || owner->crowd_index_ != static_cast<int>(i) || !owner->is_active_and_enabled()) {
            crowd_->removeAgent(static_cast<int>(i));
            if (owner && owner->crowd_index_ == static_cast<int>(i)) owner->crowd_index_ = -1;
            slots_[i] = nullptr;
        }
    }
    const float dt = engine_.time().delta;
    for (const Ref<NavMeshAgent>& a : members_) {
        NavMeshAgent& agent = *a;
        if (agent.crowd_index_ < 0 && !place(agent, agent.transform().position())) continue;
        before_move(agent);
    }
    if (!(dt > 0)) return;
    const int steps = std::max(1, static_cast<int>(std::ceil(dt / kMaxStep)));
    const float h = dt / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) crowd_->update(h, nullptr);
    for (const Ref<NavMeshAgent>& a : members_)
        if (a->crowd_index_ >= 0) after_move(*a, dt);
}

// Brings the crowd's copy up to date: where the object is, its settings and its
// destination.
void NavWorld::before_move(NavMeshAgent& agent) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(agent.crowd_index_);
    const Vec3 at = agent.transform().position();
    const Vec3 feet = at - Vec3(0, agent.base_offset, 0);
    // Someone else moved the object: the character itself (when the agent only
    // advises), physics nudging it, or a spawner or a cut scene putting it
    // elsewhere. A short move is followed along the ground, keeping the path;
    // a jump starts again from where it landed.
    const bool moved = !agent.update_position || glm::distance(at, agent.last_written_) > kMovedElsewhere;
    if (moved && glm::distance(feet, vec(ag->npos)) > kFollowLimit) {
        if (!place(agent, at)) return;
        ag = crowd_->getEditableAgent(agent.crowd_index_);
    } else if (moved) {
        ag->corridor.movePosition(data(feet), mesh_->detour_query(), crowd_->getFilter(0));
        dtVcopy(ag->npos, ag->corridor.getPos());
    }

    if (agent.wants_destination_ && !agent.destination_sent_) {
        dtPolyRef ref = 0;
        Vec3 p{0.0f};
        if (dtStatusSucceed(mesh_->detour_query()->findNearestPoly(data(agent.destination_), data(destination_search),
                                                                     crowd_->getFilter(0), &ref, data(p))) &&
            ref && crowd_->requestMoveTarget(agent.crowd_index_, ref, data(p))) {
            agent.destination_ = p;
            agent.destination_sent_ = true;
            agent.braking_speed_ = std::numeric_limits<float>::infinity();
            agent.closing_in_ = false;
        } else {
            agent.wants_destination_ = false;
        }
    }

    const float full = finite_or(agent.speed, 0.0f);
    float cap = agent.stopped_ ? 0.0f : std::min(full, agent.braking_speed_);
    if (cap < kHalted) cap = 0.0f;
    // Avoidance keeps an agent a radius off the mesh's edges, and destinations
    // often lie on one (the hero against a wall): the last stretch is walked
    // straight in, with only the crowd's pushing apart.
    const int avoidance = cap > 0 && !agent.closing_in_ ? static_cast<int>(agent.avoidance) : 0;
    const float radius = finite_or(agent.radius, 0.5f, 0.05f);
    const float height = finite_or(agent.height, 2.0f, 0.1f);
    const float acceleration = finite_or(agent.acceleration, 8.0f);
    if (cap != agent.sent_speed_ || avoidance != agent.sent_avoidance_ || radius != agent.sent_radius_ ||
        height != agent.sent_height_ || acceleration != agent.sent_acceleration_) {
        // Taken as the nearest sane value; the author hears of it once.
        if (!(agent.speed >= 0) || !std::isfinite(agent.speed))
            detail::report_authoring_fault(agent, "speed", -1, "is negative or not a number; the agent stands");
        if (!(agent.acceleration >= 0) || !std::isfinite(agent.acceleration))
            detail::report_authoring_fault(agent, "acceleration", -1, "is negative or not a number");
        if (!(agent.radius > 0) || !std::isfinite(agent.radius) || !(agent.height > 0) || !std::isfinite(agent.height))
            detail::report_authoring_fault(agent, "radius", -1, "or height is not a positive number");
        dtCrowdAgentParams params = ag->params;
        params.maxSpeed = cap;
        params.maxAcceleration = acceleration;
        params.radius = radius;
        params.height = height;
        params.collisionQueryRange = radius * 12.0f;
        params.pathOptimizationRange = radius * 30.0f;
        // A halted agent samples no velocities: the sampler divides by the top speed.
        params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        if (avoidance > 0) {
            params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
            params.obstacleAvoidanceType = static_cast<unsigned char>(avoidance - 1);
        }
        crowd_->updateAgentParameters(agent.crowd_index_, &params);
        agent.sent_speed_ = cap;
        agent.sent_avoidance_ = avoidance;
        agent.sent_radius_ = radius;
        agent.sent_height_ = height;
        agent.sent_acceleration_ = acceleration;
    }
}

// Reads back the move: brakes for the stopping distance and puts the object
// where the crowd has it.
void NavWorld::after_move(NavMeshAgent& agent, float dt) {
    const dtCrowdAgent* ag = crowd_->getAgent(agent.crowd_index_);
    if (!ag || !ag->active) return;

    // The speed from which it can still halt at the stopping distance:
    // v² = 2·a·d. Known only once the path's end is among the corners ahead.
    agent.braking_speed_ = std::numeric_limits<float>::infinity();
    agent.closing_in_ = false;
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        const bool end_ahead = ag->ncorners == 0 || (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
        if (end_ahead) {
            const float left = agent.remaining_distance() - std::max(agent.stopping_distance, 0.0f);
            agent.closing_in_ = left < 2.0f * ag->params.radius;
            if (agent.stopping_distance > 0)
                agent.braking_speed_ = left > 0 ? std::sqrt(2.0f * finite_or(agent.acceleration, 8.0f) * left) : 0.0f;
        }
    }

    if (!agent.update_position) return;
    Transform& tr = agent.transform();
    const Vec3 p = vec(ag->npos) + Vec3(0, agent.base_offset, 0);
    tr.set_position(p);
    agent.last_written_ = tr.position();
    if (agent.update_rotation) {
        const Vec2 v(ag->vel[0], ag->vel[2]);
        if (glm::length(v) > 0.1f) {
            const float current = tr.euler_angles().y;
            const float wanted = glm::degrees(std::atan2(v.x, v.y));
            const float turn = finite_or(agent.angular_speed, 120.0f) * dt;
            const float next = current + std::clamp(delta_angle(current, wanted), -turn, turn);
            tr.set_rotation(quat_angle_axis(next, vec3_up));
        }
    }
}

}  // namespace engine
