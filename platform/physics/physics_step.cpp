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
        Transform& t = b.rigidbody->transform();
        const btTransform& x = b.rb->getWorldTransform();
        t.set_position(to_vec(x.getOrigin()));
        t.set_rotation(to_quat(x.getRotation()));
        b.synced_position = t.position();
        b.synced_rotation = t.rotation();
    }

    // This step's touching pairs.
    struct Touch {
        Impl::Pair pair;
        std::vector<ContactPoint> points;   // normals point from b toward a
        Vec3 velocity_a{0.0f}, velocity_b{0.0f};
    };
    std::vector<Touch> touches;
    const int manifolds = w.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > touch_slop) continue;
            ColliderState* c0 = Impl::collider_of(o0, pt.m_index0);
            ColliderState* c1 = Impl::collider_of(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const int l0 = c0->collider->game_object().layer();
            const int l1 = c1->collider->game_object().layer();
            if (!layers_collide(l0, l1)) continue;
            const bool swap = c0->id > c1->id;
            ColliderState* a = swap ? c1 : c0;
            ColliderState* b = swap ? c0 : c1;
            Touch t;
            t.pair.a = a->id;
            t.pair.b = b->id;
            t.pair.ca = a->collider;
            t.pair.cb = b->collider;
            t.pair.trigger = a->trigger || b->trigger;
            if (!t.pair.trigger) {
                // normalWorldOnB points from body1 toward body0
                const Vec3 n = to_vec(pt.m_normalWorldOnB);
                const Vec3 at = to_vec(swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
                t.points.push_back(ContactPoint{at, swap ? -n : n, pt.getDistance()});
                t.velocity_a = a->body ? a->body->pre_velocity : Vec3(0.0f);
                t.velocity_b = b->body ? b->body->pre_velocity : Vec3(0.0f);
            }
            touches.push_back(std::move(t));
        }
    }
    std::stable_sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.pair < y.pair; });
    std::vector<Touch> merged;
    for (Touch& t : touches) {
        if (!merged.empty() && !(merged.back().pair < t.pair) && !(t.pair < merged.back().pair)) {
            for (auto& p : t.points) merged.back().points.push_back(p);
            continue;
        }
        merged.push_back(std::move(t));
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
            stays.push_back({Kind::Stay, &merged[i], merged[i].pair});
            next.push_back(merged[i++].pair);
            ++j;
        }
    }
    w.current = std::move(next);

    auto still_touching = [&](const Impl::Pair& p) {
        return std::binary_search(w.current.begin(), w.current.end(), p);
    };
    auto tell_side = [&](Collider& self, Collider& other, const Event& e, bool self_is_a) {
        Collision what;
        if (!e.pair.trigger) {
            what.collider = &other;
            what.rigidbody = other.attached_rigidbody();
            what.game_object = &other.body_object();
            what.this_collider = &self;
            if (e.touch) {
                what.relative_velocity =
                    self_is_a ? e.touch->velocity_a - e.touch->velocity_b : e.touch->velocity_b - e.touch->velocity_a;
                what.contacts = e.touch->points;
                if (!self_is_a)
                    for (auto& p : what.contacts) p.normal = -p.normal;
            }
        }
        GameObject& own = self.game_object();
        GameObject& body = self.body_object();
        for (GameObject* o : {&own, &body == &own ? nullptr : &body}) {
            if (!o) continue;   // no body, or the body is on this object
            if (!o->active_in_hierarchy() || o->destroy_pending()) continue;
            for (Component* comp : o->components()) {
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
