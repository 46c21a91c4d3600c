// The physics components and how they join and leave the world.
#include "platform/physics/physics_impl.h"

namespace engine {

// --- Components ------------------------------------------------------------------------

GameObject* RaycastHit::game_object() const { return collider ? &collider->game_object() : nullptr; }
// Null when the hit carries no collider.
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
GameObject& Collision::collider_object() const { return collider->game_object(); }

ShapeDesc BoxCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    d.size = size;
    return d;
}
ShapeDesc SphereCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    d.radius = radius;
    return d;
}
ShapeDesc CapsuleCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = radius;
    d.height = height;
    return d;
}
// Points at the collider's own arrays instead of copying them, so the description must not outlive
// the collider.
ShapeDesc MeshCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.vertices = &vertices;
    d.indices = &indices;
    return d;
}

void Collider::on_enable() { engine().system<PhysicsWorld>().add(*this); }
void Collider::on_disable() {
    // The world may be gone before its components are switched off; then there is nothing left to
    // leave.
    if (auto* w = engine().find_system<PhysicsWorld>()) w->remove(*this);
}
// Null for a collider that is switched off, stands on its own, or has been added but not yet
// attached to a body.
Rigidbody* Collider::attached_rigidbody() const { return state_ && state_->body ? state_->body->rigidbody : nullptr; }
GameObject& Collider::body_object() const {
    Rigidbody* b = attached_rigidbody();
    return b ? b->game_object() : game_object();
}

void Rigidbody::on_enable() { engine().system<PhysicsWorld>().add(*this); }
void Rigidbody::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld>()) w->remove(*this);
}

// Bullet holds the live value while the body is in the world. Outside it velocity_ answers, which
// remove() fills and add() hands back to Bullet.
Vec3 Rigidbody::velocity() const { return state_ ? to_vec(state_->rb->getLinearVelocity()) : velocity_; }
Vec3 Rigidbody::angular_velocity() const {
    return state_ ? to_vec(state_->rb->getAngularVelocity()) : angular_velocity_;
}
void Rigidbody::set_velocity(Vec3 v) {
    if (!finite(v)) return;
    velocity_ = v;
    if (state_ && !state_->kinematic) {
        // Bullet's linear factor scales each axis, so an axis with factor 0 gets no speed. The
        // body is then woken, since Bullet does not move a sleeping one.
        state_->rb->setLinearVelocity(to_bt(v) * state_->rb->getLinearFactor());
        state_->rb->activate(true);
    }
}
void Rigidbody::set_angular_velocity(Vec3 w) {
    if (!finite(w)) return;
    angular_velocity_ = w;
    if (state_ && !state_->kinematic) {
        state_->rb->setAngularVelocity(to_bt(w) * state_->rb->getAngularFactor());
        state_->rb->activate(true);
    }
}

void Rigidbody::add_force(Vec3 f, ForceMode mode) {
    // One infinite or NaN component makes the sum non-finite, so a single test covers all three.
    if (is_kinematic || !std::isfinite(f.x + f.y + f.z)) return;
    const float m = usable_mass(mass);
    switch (mode) {
        // force_ gathers a change of velocity, not a force: 10 N on 2 kg adds 5 * step_seconds. An
        // impulse of 10 on the same body changes its velocity by 5 at once.
        case ForceMode::Force: force_ += f * (step_seconds / m); break;
        case ForceMode::Acceleration: force_ += f * step_seconds; break;
        case ForceMode::Impulse: set_velocity(velocity() + f / m); break;
        case ForceMode::VelocityChange: set_velocity(velocity() + f); break;
    }
}

void Rigidbody::add_torque(Vec3 t, ForceMode mode) {
    if (is_kinematic || !std::isfinite(t.x + t.y + t.z)) return;
    Vec3 change = t;   // VelocityChange and Acceleration ignore the body's inertia
    if (mode == ForceMode::Force || mode == ForceMode::Impulse) {
        // Turning depends on how the mass is spread, so the world-space inverse inertia converts
        // the torque. A body outside the world has no tensor yet, and its mass stands in.
        change = state_ ? to_vec(state_->rb->getInvInertiaTensorWorld() * to_bt(t)) : t / usable_mass(mass);
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
        torque_ += change * step_seconds;
    } else {
        set_angular_velocity(angular_velocity() + change);
    }
}

bool Rigidbody::is_sleeping() const { return state_ && !state_->rb->isActive(); }
void Rigidbody::wake_up() {
    if (state_) state_->rb->activate(true);
}

void CharacterJoint::on_enable() { engine().system<PhysicsWorld>().add(*this); }
void CharacterJoint::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld>()) w->remove(*this);
}

// --- Registration ----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(engine)) {
    impl_->world.setGravity(to_bt(gravity_));
    engine_.add_hook(Phase::Physics, [this] { step(); }, hook_order::physics_world, "physics world");
}

PhysicsWorld::~PhysicsWorld() {
    Impl& w = *impl_;
    // Joints go first because their constraints refer to the bodies. Each component's state_ is
    // cleared, as it may outlive this world and would otherwise point at freed memory.
    for (auto& j : w.joints) {
        w.drop_joint_constraint(*j);
        j->joint->state_ = nullptr;
    }
    for (auto& c : w.colliders) {
        if (c->own) w.remove_from_world(*c->own);
        c->collider->state_ = nullptr;
    }
    for (auto& b : w.bodies) {
        w.remove_from_world(b->record);
        b->rigidbody->state_ = nullptr;
    }
}

void PhysicsWorld::set_gravity(Vec3 g) {
    gravity_ = g;
    impl_->world.setGravity(to_bt(g));
    for (auto& b : impl_->bodies) {
        // Bullet keeps gravity in each rigid body too, so bodies that use it are given the new
        // value themselves.
        if (b->gravity && !b->kinematic) b->rb->setGravity(to_bt(g));
        // A body at rest would otherwise sleep on, unmoved by the change.
        b->rb->activate(true);
    }
}

void PhysicsWorld::ignore_layer_collision(int a, int b, bool ignore) {
    if (layer_bit(a) == 0 || layer_bit(b) == 0) {
        engine_.log().error("ignore_layer_collision: layers " + std::to_string(a) + " and " + std::to_string(b) +
                            " must be within 0..31");
        return;
    }
    auto& m = impl_->matrix;
    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
    // Both rows are changed to keep the matrix symmetric: ignoring 3 and 5 clears bit 5 in row 3
    // and bit 3 in row 5. layers_collide() relies on this and reads one row.
    if (ignore) {
        m[ua] &= ~layer_bit(b);
        m[ub] &= ~layer_bit(a);
    } else {
        m[ua] |= layer_bit(b);
        m[ub] |= layer_bit(a);
    }
    // Pairs already made were filtered with the old matrix.
    for (auto& c : impl_->colliders)
        if (c->own) c->own->layer_bits = ~0u;   // forces a refresh in prepare
    for (auto& body : impl_->bodies) body->record.layer_bits = ~0u;
}

bool PhysicsWorld::layers_collide(int a, int b) const {
    if (layer_bit(a) == 0 || layer_bit(b) == 0) return false;
    return (impl_->matrix[static_cast<std::size_t>(a)] & layer_bit(b)) != 0;
}

std::size_t PhysicsWorld::body_count() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::collider_count() const { return impl_->colliders.size(); }

void PhysicsWorld::add(Collider& c) {
    // Adding twice does nothing; state_ marks a collider as registered.
    if (c.state_) return;
    auto s = std::make_unique<ColliderState>();
    s->collider = &c;
    s->id = impl_->next_id++;
    c.state_ = s.get();
    impl_->colliders.push_back(std::move(s));
    // No body is looked up here. The flag leaves that to a later step, when the colliders and
    // bodies added meanwhile can be matched together.
    impl_->attach_dirty = true;
}

void physics_detail::detach(PhysicsWorld::Impl& w, ColliderState& s) {
    // A collider either owns its collision object or is a child in a body's shape. In the second
    // case the body's shape is marked for rebuilding. One that was never attached just has its
    // pointers cleared.
    if (s.own) {
        w.remove_from_world(*s.own);
        s.own.reset();
    } else if (s.body && s.record) {
        std::erase(s.body->children, &s);
        s.body->shape_dirty = true;
    }
    s.record = nullptr;
    s.body = nullptr;
}

void PhysicsWorld::remove(Collider& c) {
    ColliderState* s = c.state_;
    if (!s) return;
    Impl& w = *impl_;
    // Whoever was touching it hears it leave, while it still exists: now, or
    // (when a contact handler switched it off) once that contact is fully told.
    std::vector<Impl::Exit> exits;
    // Collected before detach(), because attached_rigidbody() and body_object() read the body
    // pointer that detach() clears. Pairs whose other collider no longer exists are skipped.
    for (const Impl::Pair& p : w.current) {
        if (p.a != s->id && p.b != s->id) continue;
        Collider* ca = p.ca.get();
        Collider* cb = p.cb.get();
        if (!ca || !cb) continue;
        // named as they were, before this collider leaves its body
        Impl::Exit e;
        e.pair = p;
        e.a_hears = Collision{cb, cb->attached_rigidbody(), &cb->body_object(), ca, {}, {}};
        e.b_hears = Collision{ca, ca->attached_rigidbody(), &ca->body_object(), cb, {}, {}};
        e.a_side = Impl::listeners(*ca);
        e.b_side = Impl::listeners(*cb);
        exits.push_back(std::move(e));
    }
    std::erase_if(w.current, [&](const Impl::Pair& p) { return p.a == s->id || p.b == s->id; });

    detach(w, *s);
    c.state_ = nullptr;
    auto it = std::find_if(w.colliders.begin(), w.colliders.end(), [&](const auto& p) { return p.get() == s; });
    if (it != w.colliders.end()) {
        // Swapping with the last entry avoids shifting the rest, so the order of colliders is not
        // kept. The pop frees the state, which is why c.state_ is cleared first.
        std::swap(*it, w.colliders.back());
        w.colliders.pop_back();
    }
    w.attach_dirty = true;

    // Handlers run last, when the collider is fully out of the lists, so one that adds or removes
    // components finds them consistent. During delivery the exits are queued instead.
    if (w.delivering) {
        for (auto& e : exits) w.pending_exits.push_back(std::move(e));
    } else {
        Impl::tell_exits(exits);
    }
}

void PhysicsWorld::add(Rigidbody& b) {
    if (b.state_) return;
    Impl& w = *impl_;
    auto s = std::make_unique<BodyState>();
    s->rigidbody = &b;
    s->id = w.next_id++;
    s->depth = depth_of(b.transform());
    s->compound = std::make_unique<btCompoundShape>();
    // No collider is attached yet, but the Bullet body is built with a shape, so it starts with
    // this small sphere.
    s->placeholder = std::make_unique<btSphereShape>(0.01f);
    btRigidBody::btRigidBodyConstructionInfo info(usable_mass(b.mass), nullptr, s->placeholder.get(), btVector3(1, 1, 1));
    auto rb = std::make_unique<btRigidBody>(info);
    // Taken before ownership moves into the record below; s->rb stays a plain pointer to the same
    // object.
    s->rb = rb.get();
    s->rb->setSleepingThresholds(sleep_speed, sleep_turn);
    s->record.body = s.get();
    s->record.object = std::move(rb);
    // Leads from Bullet's object back to our record. The record lives inside the heap-allocated
    // state, so its address holds when w.bodies grows.
    s->record.object->setUserPointer(&s->record);
    const Transform& t = b.transform();
    s->rb->setWorldTransform(pose(t.position(), t.rotation()));
    // A new Bullet body has its interpolation pose at the origin; this brings it to where the
    // object stands.
    s->rb->setInterpolationWorldTransform(s->rb->getWorldTransform());
    s->rb->setLinearVelocity(to_bt(b.velocity_));
    s->rb->setAngularVelocity(to_bt(b.angular_velocity_));
    s->synced_position = t.position();
    s->synced_rotation = t.rotation();
    b.state_ = s.get();
    w.bodies.push_back(std::move(s));
    w.attach_dirty = true;
    w.order_dirty = true;
}

void PhysicsWorld::remove(Rigidbody& b) {
    BodyState* s = b.state_;
    if (!s) return;
    Impl& w = *impl_;
    // Saved so that a body switched off and on again carries on at the same speed.
    b.velocity_ = to_vec(s->rb->getLinearVelocity());
    b.angular_velocity_ = to_vec(s->rb->getAngularVelocity());
    // Iterates over a copy, so the loop holds even if dropping a constraint changes the body's own
    // list. The joints themselves stay registered.
    const auto joints = s->joints;
    for (JointState* j : joints) w.drop_joint_constraint(*j);
    // Its colliders stay where they are until the next step finds them a new body (or none).
    for (auto& c : w.colliders) {
        if (c->body != s) continue;
        detach(w, *c);
    }
    // Must leave the Bullet world before the erase below frees the body.
    w.remove_from_world(s->record);
    b.state_ = nullptr;
    auto it = std::find_if(w.bodies.begin(), w.bodies.end(), [&](const auto& p) { return p.get() == s; });
    // Erased in place rather than swapped with the last, so the remaining bodies keep their order
    // and order_dirty need not be set.
    if (it != w.bodies.end()) w.bodies.erase(it);
    w.attach_dirty = true;
}

void PhysicsWorld::add(CharacterJoint& j) {
    if (j.state_) return;
    auto s = std::make_unique<JointState>();
    s->joint = &j;
    j.state_ = s.get();
    // Only registers the joint; no constraint is made here.
    impl_->joints.push_back(std::move(s));
}

void PhysicsWorld::remove(CharacterJoint& j) {
    JointState* s = j.state_;
    if (!s) return;
    // The constraint is dropped while its state still exists; the erase below frees that state.
    impl_->drop_joint_constraint(*s);
    j.state_ = nullptr;
    std::erase_if(impl_->joints, [&](const auto& p) { return p.get() == s; });
}

}  // namespace engine
