/*
 * Returns tagged objects to their last safe spot when they are outside the box or too far below
 * the ground. update renews the watched list about once a second and samples safe spots about four
 * times a second, but tests the bounds of active objects each frame. put_back then uses the
 * sampled spot, or fallback if there is none yet.
 */
#include "actors/world_bounds.h"

#include <cstdio>
#include <string>

#include "platform/core/text.h"
#include "platform/core/time.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/physics.h"

using namespace engine;

namespace {
constexpr float kRefreshEvery = 1.0f;   // new enemies join within a second
constexpr float kSafeEvery = 0.25f;

std::string where(Vec3 p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return text;
}
}  // namespace

bool world_bounds::inside(Vec3 p) const {
    if (p.x < box_min.x || p.x > box_max.x || p.z < box_min.z || p.z > box_max.z) return false;
    if (p.y < box_min.y || p.y > box_max.y) return false;
    // With ground at height 2 and the default sink of 1.5, a point at 0.4 is out and one at 0.5 is
    // still in. Without a ground function only the box counts.
    if (ground && p.y < ground(p.x, p.z) - sink) return false;
    return true;
}

void world_bounds::refresh() {
    std::vector<Watched> next;
    for (const char* tag : tags)
        for (GameObject* o : engine().find_all_with_tag(tag)) {
            Watched w{o->ref(), {}, false};
            // Carries the safe spot over for someone already watched; otherwise each refresh would
            // forget it.
            for (const Watched& old : watched_)
                if (old.who.get() == o) w = old;
            next.push_back(w);
        }
    watched_ = std::move(next);
}

// The ray starts 0.5 above the point and is 1 long, so it finds ground down to 0.5 below the feet.
// Hits on the character itself or its children do not count, or everyone would seem to stand on
// their own collider.
bool world_bounds::standing(const GameObject& who, Vec3 p) const {
    // Ground within a short step under the feet: a jump's top is not a safe place.
    for (const RaycastHit& hit : engine().system<PhysicsWorld>().raycast_all(p + Vec3(0, 0.5f, 0), Vec3(0, -1, 0), 1.0f)) {
        const GameObject* o = hit.game_object();
        if (o && o != &who && !o->transform().is_child_of(who.transform())) return true;
    }
    return false;
}

void world_bounds::put_back(Watched& w) {
    GameObject& who = *w.who.get();
    const Vec3 from = who.transform().position();
    const Vec3 to = w.known ? w.safe : fallback;
    who.transform().set_position(to);
    // The speed is cleared so that a fall does not carry on from the new place, and a nav agent is
    // moved along with the transform.
    if (auto* body = who.get_component<Rigidbody>()) body->set_velocity(Vec3(0.0f));
    if (auto* agent = who.get_component<NavMeshAgent>()) agent->warp(to);
    ++put_back_;
    log().warning(cat(who.name(), " left the world at ", where(from), "; put back at ", where(to)));
}

void world_bounds::update() {
    const float dt = time().delta;
    refresh_in_ -= dt;
    // An empty list is looked up again each frame, so the first arrivals need not wait for the
    // timer.
    if (refresh_in_ <= 0 || watched_.empty()) {
        refresh();
        refresh_in_ = kRefreshEvery;
    }
    safe_in_ -= dt;
    const bool sample = safe_in_ <= 0;
    if (sample) safe_in_ = kSafeEvery;
    for (Watched& w : watched_) {
        GameObject* who = w.who.get();
        if (!who || !who->active_in_hierarchy()) continue;
        const Vec3 p = who->transform().position();
        if (!inside(p)) {
            put_back(w);
        } else if (sample && standing(*who, p)) {
            // Only points that passed inside() get here, so with unchanged bounds a return to this
            // spot does not lead straight to another one.
            w.safe = p;
            w.known = true;
        }
    }
}
