// The step and the contacts it tells.
#include "platform/physics/physics_impl.h"

namespace engine {

// --- The step -----------------------------------------------------------------------------

void PhysicsWorld::step() {
    Impl& w = *impl_;
    prepare();

    for (auto& bp : w.bodies) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rigidbody;
        if (!b.kinematic && (rb.force_ != Vec3(0.0f) || rb.torque_ != Vec3(0.0f))) {
            b.rb->setLinearVelocity(b.rb->getLinearVelocity() + to_bt(rb.force_) * b.rb->getLinearFactor());
            b.rb->setAngularVelocity(b.rb->getAngularVelocity() + to_bt(rb.torque_) * b.rb->getAngularFactor());
            b.rb->activate(true);
        }
        rb.force_ = rb.torque_ = Vec3(0.0f);
        // (a kinematic body's is what Bullet worked out from its last move)
        b.pre_velocity = to_vec(b.rb->getLinearVelocity());
        b.pre_position = b.rb->getWorldTransform().getOrigin();
    }

    w.world.stepSimulation(step_seconds, 0);
    w.sweep_fast_bodies();

    // Moving bodies carry their objects; parents first, so children land where Bullet put them.
    for (auto& bp : w.bodies) {
        BodyState& b = *bp;
        if (b.kinematic || !b.rb->isActive()) continue;
        ++w.moving_version;
        Transform& t = b.rigidbody->transform();
        const btTransform& x = b.rb->getWorldTransform();
        t.set_position(to_vec(x.getOrigin()));
        t.set_rotation(to_quat(x.getRotation()));
        b.synced_position = t.position();
        b.synced_rotation = t.rotation();
    }

    // This step's touching pairs: one entry for each run of a manifold's points
    // that name the same two colliders, its points kept apart in `touch_points`.
    auto& entries = w.touch_entries;
    auto& points = w.touch_points;
    entries.clear();
    points.clear();
    const int manifolds = w.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const bool resting = !o0->isActive() && !o1->isActive();
        // Between two single colliders every point names the same pair, and a
        // pair at rest needs no points: one close enough says they touch.
        const bool one_pair = Impl::single_collider(o0) && Impl::single_collider(o1);
        Impl::TouchEntry* run = nullptr;   // the entry this manifold's last point went to
        for (int k = 0; k < m->getNumContacts(); ++k) {
            if (run && resting && one_pair) break;
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > touch_slop) continue;
            ColliderState* c0 = Impl::collider_of(o0, pt.m_index0);
            ColliderState* c1 = Impl::collider_of(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool swap = c0->id > c1->id;
            ColliderState* a = swap ? c1 : c0;
            ColliderState* b = swap ? c0 : c1;
            if (!run || run->a != a || run->b != b) {
                const int l0 = c0->collider->game_object().layer();
                const int l1 = c1->collider->game_object().layer();
                if (!layers_collide(l0, l1)) {
                    run = nullptr;
                    continue;
                }
                Impl::TouchEntry e;
                e.a = a;
                e.b = b;
                e.order = static_cast<std::uint32_t>(entries.size());
                e.first = e.last = static_cast<std::uint32_t>(points.size());
                e.trigger = a->trigger || b->trigger;
                e.resting = resting;
                entries.push_back(e);
                run = &entries.back();
            }
            if (!run->trigger && !resting) {
                // normalWorldOnB points from body1 toward body0
                const Vec3 n = to_vec(pt.m_normalWorldOnB);
                const Vec3 at = to_vec(swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
                points.push_back(ContactPoint{at, swap ? -n : n, pt.getDistance()});
                run->last = static_cast<std::uint32_t>(points.size());
            }
        }
    }
    // By pair, and within a pair in the order Bullet listed them.
    std::sort(entries.begin(), entries.end(), [](const Impl::TouchEntry& x, const Impl::TouchEntry& y) {
        if (x.a->id != y.a->id) return x.a->id < y.a->id;
        if (x.b->id != y.b->id) return x.b->id < y.b->id;
        return x.order < y.order;
    });
    // One touch for each pair: entries [first, last) of the sorted list.
    struct Touch {
        Impl::Pair pair;
        std::uint32_t first = 0, last = 0;
        Vec3 velocity_a{0.0f}, velocity_b{0.0f};   // as they met
        bool resting = false;   // both sides asleep or still: it lasts, but is not told again
    };
    std::vector<Touch> merged;
    merged.reserve(entries.size());
    for (std::uint32_t k = 0; k < entries.size(); ++k) {
        const Impl::TouchEntry& e = entries[k];
        if (!merged.empty() && merged.back().pair.a == e.a->id && merged.back().pair.b == e.b->id) {
            merged.back().last = k + 1;
            merged.back().resting = merged.back().resting && e.resting;
            continue;
        }
        Touch t;
        t.pair.a = e.a->id;
        t.pair.b = e.b->id;
        t.pair.ca = e.a->collider;
        t.pair.cb = e.b->collider;
        t.pair.trigger = e.trigger;
        t.first = k;
        t.last = k + 1;
        t.resting = e.resting;
        if (!e.trigger && !e.resting) {
            t.velocity_a = e.a->body ? e.a->body->pre_velocity : Vec3(0.0f);
            t.velocity_b = e.b->body ? e.b->body->pre_velocity : Vec3(0.0f);
        }
        merged.push_back(t);
    }

    // Compare with the last step: enters, stays, exits.
    enum class Kind { Enter, Stay, Exit };
    struct Event {
        Kind kind;
        const Touch* touch;   // enter and stay
        Impl::Pair pair;      // exit
    };
    std::vector<Event> enters, stays, exits;
    std::vector<Impl::Pair> next;
    next.reserve(merged.size());
    std::size_t i = 0, j = 0;
    while (i < merged.size() || j < w.current.size()) {
        if (j == w.current.size() || (i < merged.size() && merged[i].pair < w.current[j])) {
            enters.push_back({Kind::Enter, &merged[i], merged[i].pair});
            next.push_back(merged[i++].pair);
        } else if (i == merged.size() || w.current[j] < merged[i].pair) {
            exits.push_back({Kind::Exit, nullptr, w.current[j++]});
        } else {
            // Things at rest against each other are not told so every step.
            if (!merged[i].resting) stays.push_back({Kind::Stay, &merged[i], merged[i].pair});
            next.push_back(merged[i++].pair);
            ++j;
        }
    }
    w.current = std::move(next);

    auto still_touching = [&](const Impl::Pair& p) {
        return std::binary_search(w.current.begin(), w.current.end(), p);
    };
    auto tell_side = [&](Collider& self, Collider& other, const Event& e, bool self_is_a) {
        GameObject& own = self.game_object();
        GameObject& body = self.body_object();
        // Most things in a pile have nobody listening: nothing to gather for them.
        auto listening = [&](GameObject* o) {
            return o && o->active_in_hierarchy() && !o->destroy_pending() && o->has_step(Component::Contacts);
        };
        GameObject* hearers[2] = {&own, &body == &own ? nullptr : &body};   // no body, or the body is on this object
        if (!listening(hearers[0]) && !listening(hearers[1])) return;
        Collision what;
        if (!e.pair.trigger) {
            what.collider = &other;
            what.rigidbody = other.attached_rigidbody();
            what.game_object = &other.body_object();
            what.this_collider = &self;
            if (e.touch) {
                what.relative_velocity =
                    self_is_a ? e.touch->velocity_a - e.touch->velocity_b : e.touch->velocity_b - e.touch->velocity_a;
                for (std::uint32_t k = e.touch->first; k < e.touch->last; ++k)
                    for (std::uint32_t p = entries[k].first; p < entries[k].last; ++p) {
                        ContactPoint c = points[p];
                        if (!self_is_a) c.normal = -c.normal;
                        what.contacts.push_back(c);
                    }
            }
        }
        for (GameObject* o : hearers) {
            if (!listening(o)) continue;
            for (Component* comp : o->components()) {
                if (!(comp->steps() & Component::Contacts)) continue;
                if (!comp->is_active_and_enabled() || !o->active_in_hierarchy()) continue;
                switch (e.kind) {
                    case Kind::Enter:
                        e.pair.trigger ? comp->on_trigger_enter(other) : comp->on_collision_enter(what);
                        break;
                    case Kind::Stay:
                        e.pair.trigger ? comp->on_trigger_stay(other) : comp->on_collision_stay(what);
                        break;
                    case Kind::Exit:
                        e.pair.trigger ? comp->on_trigger_exit(other) : comp->on_collision_exit(what);
                        break;
                }
            }
        }
    };
    // Both sides hear a contact before anything a handler ended because of it.
    w.delivering = true;
    for (const auto* list : {&enters, &stays, &exits}) {
        for (const Event& e : *list) {
            Collider* a = e.pair.ca.get();
            Collider* b = e.pair.cb.get();
            if (!a || !b) continue;
            if (e.kind != Kind::Exit && !still_touching(e.pair)) continue;   // ended by an earlier handler
            tell_side(*a, *b, e, true);
            a = e.pair.ca.get();
            b = e.pair.cb.get();
            if (a && b) tell_side(*b, *a, e, false);
            w.flush_exits();
        }
    }
    w.delivering = false;
}

}  // namespace engine
