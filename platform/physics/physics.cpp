#include "platform/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/core/checked.h"

namespace engine {

namespace {

constexpr float step_seconds = static_cast<float>(Time::fixed_delta);
// Contact points closer than this count as touching. Bullet keeps points up to
// its breaking threshold (2 cm) ahead of time; a swept bullet stops a hair short.
constexpr float touch_slop = 0.01f;

btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat to_quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform pose(Vec3 p, Quat q) { return btTransform(to_bt(q), to_bt(p)); }

bool near(Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; }
bool near(Quat a, Quat b) { return std::fabs(glm::dot(a, b)) > 1.0f - 1e-6f; }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A body's mass as used: an authored mass that is not above zero counts as 1 kg.
float usable_mass(float m) { return std::isfinite(m) && m > 0 ? m : 1.0f; }

float positive(float v) { return std::isfinite(v) ? std::max(std::fabs(v), 1e-4f) : 1e-4f; }
float max_abs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

int depth_of(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

// Whether an object moved to another place in the hierarchy (a weapon picked up
// into a hand, say) since this was last asked: its root or its depth changed.
bool moved_in_hierarchy(const Transform& t, const Transform*& root, int& depth) {
    int d = 0;
    const Transform* top = &t;
    while (top->parent()) {
        top = top->parent();
        ++d;
    }
    if (top == root && d == depth) return false;
    root = top;
    depth = d;
    return true;
}

bool same_shape(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && a.size == b.size && a.radius == b.radius && a.height == b.height &&
           a.vertices == b.vertices && a.indices == b.indices &&
           (!a.vertices || !b.vertices || a.vertices->size() == b.vertices->size()) &&
           (!a.indices || !b.indices || a.indices->size() == b.indices->size());
}

}  // namespace

// --- What the world keeps for each component --------------------------------------

namespace detail {

struct Record;

struct ColliderState {
    Collider* collider = nullptr;
    std::uint64_t id = 0;   // registration order: the order contacts are told in
    ShapeDesc desc;
    Vec3 scale{1.0f};
    bool trigger = false;
    bool built = false;
    std::unique_ptr<btCollisionShape> shape;   // null when the authored shape is unusable
    std::vector<float> mesh_vertices;
    std::vector<int> mesh_indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;

    BodyState* body = nullptr;     // what it moves with (also for triggers, which sit apart)
    Record* record = nullptr;      // its place in the Bullet world
    std::unique_ptr<Record> own;   // static and trigger colliders sit in the world on their own
    Vec3 last_position{NAN}, last_offset{NAN};
    Quat last_rotation{1, 0, 0, 0};
    bool warned = false;
    const Transform* root = nullptr;   // where it sat in the hierarchy when last attached
    int depth = -1;
};

// One object in the Bullet world: a body's compound, or one static or trigger collider.
struct Record {
    BodyState* body = nullptr;         // body records
    ColliderState* single = nullptr;   // static and trigger records
    std::unique_ptr<btCollisionObject> object;
    std::uint32_t layer_bits = 0;
    std::uint32_t collides_with = 0;
    bool in_world = false;

    BodyState* moving_with() const;   // the body whose motion this record shares
    bool solid() const { return single == nullptr || !single->trigger; }
};

struct BodyState {
    Rigidbody* rigidbody = nullptr;
    std::uint64_t id = 0;
    int depth = 0;
    const Transform* root = nullptr;
    Record record;
    btRigidBody* rb = nullptr;   // owned by record.object
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btSphereShape> placeholder;   // a body without solid colliders still falls
    std::vector<ColliderState*> children;         // compound child i is children[i]
    bool shape_dirty = true;
    bool direct = false;   // the one child's shape stands in for the compound
    // the settings Bullet was last given
    float mass = -1, drag = -1, angular_drag = -1;
    bool kinematic = false, gravity = true, continuous = true, configured = false;
    std::uint32_t constraints = 0;
    Vec3 synced_position{NAN};
    Quat synced_rotation{1, 0, 0, 0};
    Vec3 pre_velocity{0.0f};
    btVector3 pre_position{0, 0, 0};
    float sweep_radius = 0;   // 0: not swept
    std::vector<JointState*> joints;
};

BodyState* Record::moving_with() const { return body ? body : single ? single->body : nullptr; }

struct JointState {
    CharacterJoint* joint = nullptr;
    std::unique_ptr<btConeTwistConstraint> constraint;
    BodyState* a = nullptr;
    BodyState* b = nullptr;
};

}  // namespace detail

using detail::BodyState;
using detail::ColliderState;
using detail::JointState;
using detail::Record;

// --- The world's insides ------------------------------------------------------------

struct PhysicsWorld::Impl {
    struct Filter : btOverlapFilterCallback {
        Impl* impl = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            const auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
            const auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
            const auto* ra = static_cast<const Record*>(a->getUserPointer());
            const auto* rb = static_cast<const Record*>(b->getUserPointer());
            if (!ra || !rb) return true;   // a cast's probe
            return impl->may_touch(*ra, *rb);
        }
    };

    Engine& engine;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;

    std::array<std::uint32_t, 32> matrix{};
    std::vector<std::unique_ptr<ColliderState>> colliders;
    std::vector<std::unique_ptr<BodyState>> bodies;   // parents before children when written back
    std::vector<std::unique_ptr<JointState>> joints;
    std::uint64_t next_id = 1;
    bool attach_dirty = false;
    bool order_dirty = false;
    std::uint64_t prepared_frame = ~0ull;
    std::vector<btTransform> locals;   // scratch: a body's child placements

    // Contacts that lasted into the last step, ordered by collider ids.
    struct Pair {
        std::uint64_t a = 0, b = 0;
        Ref<Collider> ca, cb;
        bool trigger = false;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    std::vector<Pair> current;

    // A contact that ended because a collider went away.
    struct Exit {
        Pair pair;
        Collision a_hears, b_hears;
        std::vector<Ref<Component>> a_side, b_side;
    };
    std::vector<Exit> pending_exits;   // switched off by a contact handler: told after that contact
    bool delivering = false;

    // The components that hear a collider's contacts: its object's, and its body's when that sits higher.
    static std::vector<Ref<Component>> listeners(Collider& col) {
        std::vector<Ref<Component>> out;
        GameObject& own = col.game_object();
        GameObject& body = col.body_object();
        for (GameObject* o : {&own, &body == &own ? nullptr : &body}) {
            if (!o) continue;   // no body, or the body is on this object
            for (Component* comp : o->components()) out.emplace_back(comp);
        }
        return out;
    }
    static void tell_exits(const std::vector<Exit>& exits) {
        auto tell = [](const std::vector<Ref<Component>>& to, bool trigger, Collider& other, const Collision& what) {
            for (const Ref<Component>& r : to) {
                Component* comp = r.get();
                // an object being switched off may not have reached this component yet
                if (!comp || !comp->is_active_and_enabled() || !comp->game_object().active_in_hierarchy() ||
                    comp->game_object().destroy_pending())
                    continue;
                if (trigger) {
                    comp->on_trigger_exit(other);
                } else {
                    comp->on_collision_exit(what);
                }
            }
        };
        for (const Exit& e : exits) {
            if (Collider* cb = e.pair.cb.get()) tell(e.a_side, e.pair.trigger, *cb, e.a_hears);
            if (Collider* ca = e.pair.ca.get()) tell(e.b_side, e.pair.trigger, *ca, e.b_hears);
        }
    }
    void flush_exits() {
        while (!pending_exits.empty()) {
            auto list = std::move(pending_exits);
            pending_exits.clear();
            tell_exits(list);
        }
    }

    explicit Impl(Engine& e) : engine(e) {
        matrix.fill(all_layers);
        filter.impl = this;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // Fast bodies are swept by us after each step (see sweep_fast_bodies): Bullet's
        // own sweep also solves the impact ahead of time, and the step that reports
        // the contact would then see a body that had already slowed down.
        world.getDispatchInfo().m_useContinuous = false;
        // Overlaps are pushed apart without leaving the bodies a speed: a bullet
        // stopped in a wall stays put instead of drifting back out for ever.
        world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
        // Triggers that ride on kinematic bodies meet static geometry on purpose.
        dispatcher.setDispatcherFlags(dispatcher.getDispatcherFlags() |
                                      btCollisionDispatcher::CD_STATIC_STATIC_REPORTED);
    }

    bool may_touch(const Record& a, const Record& b) const {
        if (!a.single && !b.single && a.body == b.body) return false;
        BodyState* ma = a.moving_with();
        BodyState* mb = b.moving_with();
        if (ma && ma == mb) return false;   // a body and its own trigger
        if ((a.collides_with & b.layer_bits) == 0) return false;
        if (!a.solid() || !b.solid()) return ma || mb;   // a trigger needs a body on one side
        // Solid contacts need something that the contact can move.
        const bool a_dynamic = ma && !ma->kinematic && !a.single;
        const bool b_dynamic = mb && !mb->kinematic && !b.single;
        return a_dynamic || b_dynamic;
    }

    std::uint32_t collides_with(std::uint32_t bits) const {
        std::uint32_t m = 0;
        for (int l = 0; l < 32; ++l)
            if (bits & (1u << l)) m |= matrix[static_cast<std::size_t>(l)];
        return m;
    }

    static ColliderState* collider_of(const btCollisionObject* o, int child) {
        const auto* r = static_cast<const Record*>(o->getUserPointer());
        if (!r) return nullptr;
        if (r->single) return r->single;
        if (r->body && r->body->direct) return r->body->children.front();
        if (!r->body || child < 0 || static_cast<std::size_t>(child) >= r->body->children.size()) return nullptr;
        return r->body->children[static_cast<std::size_t>(child)];
    }

    void add_to_world(Record& r) {
        if (r.in_world) return;
        r.in_world = true;
        if (r.body) {
            world.addRigidBody(r.body->rb, -1, -1);
        } else {
            world.addCollisionObject(r.object.get(), -1, -1);
        }
    }
    void remove_from_world(Record& r) {
        if (!r.in_world) return;
        r.in_world = false;
        if (r.body) {
            world.removeRigidBody(r.body->rb);
        } else {
            world.removeCollisionObject(r.object.get());
        }
    }

    void add_joint_constraint(JointState& j) {
        if (j.constraint) world.addConstraint(j.constraint.get(), true);
    }
    void drop_joint_constraint(JointState& j) {
        if (!j.constraint) return;
        world.removeConstraint(j.constraint.get());
        j.constraint.reset();
        std::erase(j.a->joints, &j);
        std::erase(j.b->joints, &j);
        j.a = j.b = nullptr;
    }
    // A body that moved further in one step than half its own size is swept as a
    // sphere along that move; where the sweep meets something solid it stops
    // there, keeping its velocity, and the next step meets the contact in full.
    struct SweepNotMe : btCollisionWorld::ClosestConvexResultCallback {
        const Impl* impl;
        const Record* me;
        btVector3 motion;
        SweepNotMe(const Impl* i, const Record* m, const btVector3& from, const btVector3& to)
            : ClosestConvexResultCallback(from, to), impl(i), me(m), motion(to - from) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            const auto* r =
                static_cast<const Record*>(static_cast<btCollisionObject*>(p->m_clientObject)->getUserPointer());
            return r && r != me && r->solid() && impl->may_touch(*me, *r);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world_normal) override {
            const btVector3 n = world_normal
                                    ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            // a surface it leaves or slides along (sinking in no more than a little): no obstacle
            if (n.dot(motion) >= -0.04f) return m_closestHitFraction;
            return ClosestConvexResultCallback::addSingleResult(r, world_normal);
        }
    };
    void sweep_fast_bodies() {
        for (auto& bp : bodies) {
            BodyState& b = *bp;
            if (b.kinematic || b.sweep_radius <= 0 || !b.record.in_world) continue;
            btTransform now = b.rb->getWorldTransform();
            const btVector3 motion = now.getOrigin() - b.pre_position;
            const float threshold = b.sweep_radius * (0.5f / 0.9f);
            if (motion.length2() <= threshold * threshold) continue;
            btSphereShape ball(b.sweep_radius);
            SweepNotMe cb(this, &b.record, b.pre_position, now.getOrigin());
            world.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), b.pre_position),
                                  btTransform(btQuaternion::getIdentity(), now.getOrigin()), cb);
            if (!cb.hasHit()) continue;
            now.setOrigin(b.pre_position + motion * cb.m_closestHitFraction);
            b.rb->setWorldTransform(now);
            b.rb->setInterpolationWorldTransform(now);
            world.updateSingleAabb(b.rb);
        }
    }

    // Bullet does not wake bodies resting against a static collider that code moves.
    void wake_bodies_near(const btCollisionObject& moved) {
        struct Wake : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* p) override {
                auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
                const auto* r = static_cast<const Record*>(o->getUserPointer());
                if (r && r->body && !r->body->kinematic && !o->isActive()) o->activate(true);
                return true;
            }
        } wake;
        btVector3 lo, hi;
        moved.getCollisionShape()->getAabb(moved.getWorldTransform(), lo, hi);
        const btVector3 pad(touch_slop, touch_slop, touch_slop);
        broadphase.aabbTest(lo - pad, hi + pad, wake);
    }

    // Bullet keeps bodies in lists by kind; a body that changes kind goes out and back in.
    void readd(BodyState& b) {
        for (JointState* j : b.joints) world.removeConstraint(j->constraint.get());
        remove_from_world(b.record);
        add_to_world(b.record);
        for (JointState* j : b.joints) add_joint_constraint(*j);
    }
};

// --- Shapes ---------------------------------------------------------------------------

namespace {

void build_shape(ColliderState& s, Log& log) {
    s.shape.reset();
    s.mesh.reset();
    const Vec3 sc = s.scale;
    const ShapeDesc& d = s.desc;
    switch (d.kind) {
        case ShapeDesc::Kind::Box: {
            const Vec3 half(positive(d.size.x * sc.x) * 0.5f, positive(d.size.y * sc.y) * 0.5f,
                            positive(d.size.z * sc.z) * 0.5f);
            auto box = std::make_unique<btBoxShape>(to_bt(half));
            box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            s.shape = std::move(box);
            break;
        }
        case ShapeDesc::Kind::Sphere:
            s.shape = std::make_unique<btSphereShape>(positive(d.radius * max_abs(sc)));
            break;
        case ShapeDesc::Kind::Capsule: {
            const float r = positive(d.radius * std::max(std::fabs(sc.x), std::fabs(sc.z)));
            const float h = positive(d.height * std::fabs(sc.y));
            s.shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
            break;
        }
        case ShapeDesc::Kind::Mesh: {
            const auto& v = *d.vertices;
            const auto& idx = *d.indices;
            bool ok = !v.empty() && !idx.empty() && idx.size() % 3 == 0;
            for (std::uint32_t i : idx) ok = ok && i < v.size();
            if (!ok) {
                log.error("MeshCollider on '" + s.collider->name() + "': needs triangles (three indices each, within " +
                          std::to_string(v.size()) + " vertices); it has " + std::to_string(idx.size()) +
                          " indices and collides with nothing");
                return;
            }
            s.mesh_vertices.clear();
            for (Vec3 p : v) {
                s.mesh_vertices.push_back(p.x * sc.x);
                s.mesh_vertices.push_back(p.y * sc.y);
                s.mesh_vertices.push_back(p.z * sc.z);
            }
            s.mesh_indices.assign(idx.begin(), idx.end());
            s.mesh = std::make_unique<btTriangleIndexVertexArray>(
                static_cast<int>(idx.size() / 3), s.mesh_indices.data(), static_cast<int>(3 * sizeof(int)),
                static_cast<int>(v.size()), s.mesh_vertices.data(), static_cast<int>(3 * sizeof(float)));
            s.shape = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
            break;
        }
    }
}

}  // namespace

// --- Components ------------------------------------------------------------------------

GameObject* RaycastHit::game_object() const { return collider ? &collider->game_object() : nullptr; }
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
ShapeDesc MeshCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.vertices = &vertices;
    d.indices = &indices;
    return d;
}

void Collider::on_enable() { engine().system<PhysicsWorld>().add(*this); }
void Collider::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld>()) w->remove(*this);
}
Rigidbody* Collider::attached_rigidbody() const { return state_ && state_->body ? state_->body->rigidbody : nullptr; }
GameObject& Collider::body_object() const {
    Rigidbody* b = attached_rigidbody();
    return b ? b->game_object() : game_object();
}

void Rigidbody::on_enable() { engine().system<PhysicsWorld>().add(*this); }
void Rigidbody::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld>()) w->remove(*this);
}

Vec3 Rigidbody::velocity() const { return state_ ? to_vec(state_->rb->getLinearVelocity()) : velocity_; }
Vec3 Rigidbody::angular_velocity() const {
    return state_ ? to_vec(state_->rb->getAngularVelocity()) : angular_velocity_;
}
void Rigidbody::set_velocity(Vec3 v) {
    if (!finite(v)) return;
    velocity_ = v;
    if (state_ && !state_->kinematic) {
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
    if (is_kinematic || !std::isfinite(f.x + f.y + f.z)) return;
    const float m = usable_mass(mass);
    switch (mode) {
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
        if (b->gravity && !b->kinematic) b->rb->setGravity(to_bt(g));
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
    if (c.state_) return;
    auto s = std::make_unique<ColliderState>();
    s->collider = &c;
    s->id = impl_->next_id++;
    c.state_ = s.get();
    impl_->colliders.push_back(std::move(s));
    impl_->attach_dirty = true;
}

namespace {

// Takes a collider out of its body's compound or out of the world.
void detach(PhysicsWorld::Impl& w, ColliderState& s) {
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

}  // namespace

void PhysicsWorld::remove(Collider& c) {
    ColliderState* s = c.state_;
    if (!s) return;
    Impl& w = *impl_;
    // Whoever was touching it hears it leave, while it still exists: now, or
    // (when a contact handler switched it off) once that contact is fully told.
    std::vector<Impl::Exit> exits;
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
        std::swap(*it, w.colliders.back());
        w.colliders.pop_back();
    }
    w.attach_dirty = true;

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
    s->placeholder = std::make_unique<btSphereShape>(0.01f);
    btRigidBody::btRigidBodyConstructionInfo info(usable_mass(b.mass), nullptr, s->placeholder.get(), btVector3(1, 1, 1));
    auto rb = std::make_unique<btRigidBody>(info);
    s->rb = rb.get();
    s->record.body = s.get();
    s->record.object = std::move(rb);
    s->record.object->setUserPointer(&s->record);
    const Transform& t = b.transform();
    s->rb->setWorldTransform(pose(t.position(), t.rotation()));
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
    b.velocity_ = to_vec(s->rb->getLinearVelocity());
    b.angular_velocity_ = to_vec(s->rb->getAngularVelocity());
    const auto joints = s->joints;
    for (JointState* j : joints) w.drop_joint_constraint(*j);
    // Its colliders stay where they are until the next step finds them a new body (or none).
    for (auto& c : w.colliders) {
        if (c->body != s) continue;
        detach(w, *c);
    }
    w.remove_from_world(s->record);
    b.state_ = nullptr;
    auto it = std::find_if(w.bodies.begin(), w.bodies.end(), [&](const auto& p) { return p.get() == s; });
    if (it != w.bodies.end()) w.bodies.erase(it);
    w.attach_dirty = true;
}

void PhysicsWorld::add(CharacterJoint& j) {
    if (j.state_) return;
    auto s = std::make_unique<JointState>();
    s->joint = &j;
    j.state_ = s.get();
    impl_->joints.push_back(std::move(s));
}

void PhysicsWorld::remove(CharacterJoint& j) {
    JointState* s = j.state_;
    if (!s) return;
    impl_->drop_joint_constraint(*s);
    j.state_ = nullptr;
    std::erase_if(impl_->joints, [&](const auto& p) { return p.get() == s; });
}

// --- Catching up with the scene --------------------------------------------------------

void PhysicsWorld::prepare() {
    Impl& w = *impl_;
    Log& log = engine_.log();

    // Shapes whose authored size, scale or kind changed.
    for (auto& cp : w.colliders) {
        ColliderState& s = *cp;
        const ShapeDesc d = s.collider->describe();
        const Vec3 scale = s.collider->transform().lossy_scale();
        if (s.built && same_shape(d, s.desc) && near(scale, s.scale) && s.trigger == s.collider->is_trigger) continue;
        const bool kind_changed = s.built && s.trigger != s.collider->is_trigger;
        s.desc = d;
        s.scale = scale;
        s.trigger = s.collider->is_trigger;
        s.built = true;
        build_shape(s, log);
        s.last_position = Vec3(NAN);
        if (kind_changed || !s.record) {
            w.attach_dirty = true;
            detach(w, s);
        } else if (s.own) {
            s.own->object->setCollisionShape(s.shape.get());
            w.remove_from_world(*s.own);   // the broadphase keeps the old bounds otherwise
        } else if (s.body) {
            s.body->shape_dirty = true;
        }
    }

    for (auto& cp : w.colliders)
        if (moved_in_hierarchy(cp->collider->transform(), cp->root, cp->depth)) w.attach_dirty = true;
    for (auto& bp : w.bodies) {
        int depth = bp->depth;
        if (moved_in_hierarchy(bp->rigidbody->transform(), bp->root, depth)) {
            w.attach_dirty = true;
            w.order_dirty = true;
        }
    }

    if (w.order_dirty) {
        for (auto& b : w.bodies) b->depth = depth_of(b->rigidbody->transform());
        std::stable_sort(w.bodies.begin(), w.bodies.end(), [](const auto& a, const auto& b) {
            return a->depth != b->depth ? a->depth < b->depth : a->id < b->id;
        });
        w.order_dirty = false;
    }

    // Which body each collider moves with.
    if (w.attach_dirty) {
        w.attach_dirty = false;
        for (auto& cp : w.colliders) {
            ColliderState& s = *cp;
            Rigidbody* rb = s.collider->game_object().get_component_in_parent<Rigidbody>();
            while (rb && !rb->state_) {   // a body that is switched off does not count
                Transform* up = rb->transform().parent();
                rb = up ? up->game_object().get_component_in_parent<Rigidbody>() : nullptr;
            }
            BodyState* body = rb ? rb->state_ : nullptr;
            if (s.record && s.body == body) continue;
            detach(w, s);
            s.body = body;
            const bool on_body = body && !s.trigger && s.desc.kind != ShapeDesc::Kind::Mesh;
            if (body && s.desc.kind == ShapeDesc::Kind::Mesh && !s.trigger && !s.warned) {
                s.warned = true;
                log.warning("MeshCollider on '" + s.collider->name() +
                            "' is static level geometry; it does not move with the body on '" +
                            body->rigidbody->name() + "'");
                s.body = nullptr;
            }
            if (on_body) {
                s.record = &body->record;
                body->children.push_back(&s);
                body->shape_dirty = true;
            } else {
                s.own = std::make_unique<Record>();
                s.own->single = &s;
                s.own->object = std::make_unique<btCollisionObject>();
                s.own->object->setUserPointer(s.own.get());
                if (s.shape) s.own->object->setCollisionShape(s.shape.get());
                int flags = s.own->object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
                if (s.trigger) {
                    // awake for good, so that a body asleep inside it still stays inside
                    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                    s.own->object->setActivationState(DISABLE_DEACTIVATION);
                } else {
                    s.own->object->setActivationState(ISLAND_SLEEPING);   // only bodies wake contacts
                }
                s.own->object->setCollisionFlags(flags);
                s.record = s.own.get();
                s.last_position = Vec3(NAN);
            }
        }
        for (auto& b : w.bodies)   // compound order follows collider registration
            std::sort(b->children.begin(), b->children.end(),
                      [](const ColliderState* x, const ColliderState* y) { return x->id < y->id; });
    }

    // Bodies: settings, compound shapes, and moves made by code.
    for (auto& bp : w.bodies) {
        BodyState& b = *bp;
        Rigidbody& rb = *b.rigidbody;
        const Transform& t = rb.transform();
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        if (!finite(p) || !finite(q)) {
            if (engine_.first_time("physics-nan:" + rb.name()))
                log.error("Rigidbody on '" + rb.name() +
                          "': its object's position or rotation is not a number; "
                          "physics keeps the body where it was");
            continue;
        }
        bool readd = !b.record.in_world;

        // child colliders' places relative to the body
        bool children_moved = false;
        std::vector<btTransform>& locals = w.locals;
        locals.clear();
        const Quat inv = glm::inverse(q);
        for (ColliderState* c : b.children) {
            const Transform& ct = c->collider->transform();
            const Vec3 centre = ct.transform_point(c->collider->center);
            const Vec3 lp = inv * (centre - p);
            const Quat lq = glm::normalize(inv * ct.rotation());
            if (!finite(lp) || !finite(lq)) {   // a child turned to nonsense keeps its last place
                locals.push_back(pose(finite(c->last_offset) ? c->last_offset : Vec3(0.0f), c->last_rotation));
                continue;
            }
            if (!near(lp, c->last_offset) || !near(lq, c->last_rotation)) children_moved = true;
            c->last_offset = lp;
            c->last_rotation = lq;
            locals.push_back(pose(lp, lq));
        }

        // One collider at the body's origin is used as it is: Bullet sweeps only
        // convex shapes, and single-shape bullets and balls are what must not tunnel.
        const bool direct = b.children.size() == 1 && b.children[0]->shape &&
                            near(b.children[0]->last_offset, Vec3(0.0f)) &&
                            near(b.children[0]->last_rotation, quat_identity());
        if (b.shape_dirty || children_moved || direct != b.direct) {
            const bool rebuild = b.shape_dirty || direct != b.direct || direct;
            b.shape_dirty = false;
            b.direct = direct;
            if (rebuild && !direct) {
                b.compound = std::make_unique<btCompoundShape>();
                for (std::size_t i = 0; i < b.children.size(); ++i) {
                    ColliderState* c = b.children[i];
                    // An unusable shape keeps its place in the compound so the indices hold.
                    b.compound->addChildShape(locals[i], c->shape ? c->shape.get() : b.placeholder.get());
                }
            } else if (!direct) {
                for (std::size_t i = 0; i < b.children.size(); ++i)
                    b.compound->updateChildTransform(static_cast<int>(i), locals[i], false);
                b.compound->recalculateLocalAabb();
            }
            btCollisionShape* shape = b.children.empty() ? static_cast<btCollisionShape*>(b.placeholder.get())
                                      : direct           ? b.children[0]->shape.get()
                                                         : b.compound.get();
            if (rebuild) {
                b.rb->setCollisionShape(shape);
                b.configured = false;   // mass properties follow the shape
                readd = true;
            } else if (b.record.in_world) {
                w.world.updateSingleAabb(b.rb);
            }
        }

        // settings
        if (!b.configured || b.mass != rb.mass || b.kinematic != rb.is_kinematic || b.gravity != rb.use_gravity ||
            b.continuous != rb.continuous) {
            const bool kind_changed = b.configured && b.kinematic != rb.is_kinematic;
            b.configured = true;
            b.mass = rb.mass;
            b.kinematic = rb.is_kinematic;
            b.gravity = rb.use_gravity;
            b.continuous = rb.continuous;
            btCollisionShape* shape = b.rb->getCollisionShape();
            if (b.kinematic) {
                b.rb->setMassProps(0, btVector3(0, 0, 0));
                b.rb->updateInertiaTensor();   // or contacts far from its origin would turn it, as it were
                b.rb->setCollisionFlags((b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT));
                b.rb->setLinearVelocity(btVector3(0, 0, 0));
                b.rb->setAngularVelocity(btVector3(0, 0, 0));
                b.rb->forceActivationState(DISABLE_DEACTIVATION);
            } else {
                const float m = usable_mass(rb.mass);
                if (m != rb.mass && engine_.first_time("physics-mass:" + rb.name()))
                    log.error("Rigidbody on '" + rb.name() + "': mass " + std::to_string(rb.mass) +
                              " is not above 0; it moves as 1 kg");
                btVector3 inertia(0, 0, 0);
                shape->calculateLocalInertia(m, inertia);
                b.rb->setCollisionFlags(b.rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
                b.rb->setMassProps(m, inertia);
                b.rb->updateInertiaTensor();
                if (kind_changed) b.rb->forceActivationState(ACTIVE_TAG);
                b.rb->activate(true);
            }
            const int flags = b.rb->getFlags();
            b.rb->setFlags(b.gravity ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
            b.rb->setGravity(b.gravity && !b.kinematic ? to_bt(gravity_) : btVector3(0, 0, 0));
            if (b.continuous && !b.children.empty()) {
                btVector3 lo, hi;
                shape->getAabb(btTransform::getIdentity(), lo, hi);
                const btVector3 half = (hi - lo) * 0.5f;
                // a little inside the body, so that where the sweep stops it the shapes overlap
                b.sweep_radius = 0.9f * std::max(0.005f, std::min({half.x(), half.y(), half.z()}));
            } else {
                b.sweep_radius = 0;
            }
            b.constraints = ~rb.constraints;   // refresh below
            readd = true;
        }
        if (b.drag != rb.drag || b.angular_drag != rb.angular_drag) {
            b.drag = rb.drag;
            b.angular_drag = rb.angular_drag;
            // drag d slows by 1 / (1 + d·step) each step; Bullet scales by (1 − damping)^step
            auto damping = [](float d) {
                if (!(d > 0)) return 0.0f;
                return std::clamp(1.0f - std::pow(1.0f / (1.0f + d * step_seconds), 1.0f / step_seconds), 0.0f, 1.0f);
            };
            b.rb->setDamping(damping(rb.drag), damping(rb.angular_drag));
        }
        if (b.constraints != rb.constraints) {
            b.constraints = rb.constraints;
            const std::uint32_t k = rb.constraints;
            auto free = [&](std::uint32_t bit) { return (k & bit) ? 0.0f : 1.0f; };
            b.rb->setLinearFactor(btVector3(free(FreezePositionX), free(FreezePositionY), free(FreezePositionZ)));
            b.rb->setAngularFactor(btVector3(free(FreezeRotationX), free(FreezeRotationY), free(FreezeRotationZ)));
        }

        // layers of the colliders it carries
        std::uint32_t bits = 0;
        for (ColliderState* c : b.children) bits |= layer_bit(c->collider->game_object().layer());
        if (bits != b.record.layer_bits) {
            b.record.layer_bits = bits;
            b.record.collides_with = w.collides_with(bits);
            readd = true;
        }

        // moved by code (or by animation, for kinematic bodies)
        if (b.kinematic) {
            b.rb->setWorldTransform(pose(p, q));
        } else if (!near(p, b.synced_position) || !near(q, b.synced_rotation)) {
            b.rb->setWorldTransform(pose(p, q));
            b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
            b.rb->activate(true);
        }
        b.synced_position = p;
        b.synced_rotation = q;
        if (readd) {
            w.readd(b);
            b.record.in_world = true;
        }
    }

    // Static and trigger colliders follow their transforms.
    for (auto& cp : w.colliders) {
        ColliderState& s = *cp;
        if (!s.own) continue;
        Record& r = *s.own;
        const std::uint32_t bits = layer_bit(s.collider->game_object().layer());
        bool readd = !r.in_world;
        if (bits != r.layer_bits) {
            r.layer_bits = bits;
            r.collides_with = w.collides_with(bits);
            readd = true;
        }
        const Transform& t = s.collider->transform();
        const Vec3 p = t.position();
        const Quat q = t.rotation();
        const Vec3 offset = q * (s.scale * s.collider->center);
        if (!finite(p + offset) || !finite(q)) {
            if (engine_.first_time("physics-nan:" + s.collider->name()))
                log.error("Collider on '" + s.collider->name() +
                          "': its position or rotation is not a number; "
                          "physics keeps it where it was");
        } else if (!near(p, s.last_position) || !near(q, s.last_rotation) || !near(offset, s.last_offset)) {
            s.last_position = p;
            s.last_rotation = q;
            s.last_offset = offset;
            const bool moved = r.in_world && !readd;
            if (moved && !s.trigger) w.wake_bodies_near(*r.object);   // what rested on it where it was
            r.object->setWorldTransform(pose(p + offset, q));
            if (moved) {
                w.world.updateSingleAabb(r.object.get());
                if (!s.trigger) w.wake_bodies_near(*r.object);   // and what it arrives against
            }
        }
        if (!s.shape) {
            w.remove_from_world(r);
            continue;
        }
        if (readd) {
            w.remove_from_world(r);
            w.add_to_world(r);
        }
    }

    // Joints whose two bodies are both in the world.
    for (auto& jp : w.joints) {
        JointState& j = *jp;
        if (j.constraint) continue;
        Rigidbody* own = j.joint->get_component<Rigidbody>();
        Rigidbody* other = j.joint->connected_body.get();
        if (!own || !other || !own->state_ || !other->state_ || own == other) {
            if (!own || !j.joint->connected_body) {
                if (engine_.first_time("joint:" + std::to_string(reinterpret_cast<std::uintptr_t>(j.joint)))) {
                    log.error(std::string("CharacterJoint on '") + j.joint->name() +
                              "': " + (!own ? "its object has no Rigidbody" : "connected_body is not set"));
                }
            }
            continue;
        }
        BodyState& a = *own->state_;
        BodyState& b = *other->state_;
        const Transform& ta = own->transform();
        const Transform& tb = other->transform();
        // The joint frame: x along the twist axis, placed at the anchor. Bullet holds
        // the twist within ± one span, so this object's frame is turned to the middle
        // of the authored range.
        const float low = std::min(j.joint->twist_low, j.joint->twist_high);
        const float high = std::max(j.joint->twist_low, j.joint->twist_high);
        const float middle = glm::radians(0.5f * (low + high));
        const Vec3 axis = glm::length(j.joint->axis) > 1e-6f ? glm::normalize(j.joint->axis) : Vec3(1, 0, 0);
        const Quat frame_local = glm::rotation(Vec3(1, 0, 0), axis);
        const Vec3 world_anchor = ta.transform_point(j.joint->anchor);
        const Quat world_frame = ta.rotation() * frame_local;
        const btTransform in_a =
            pose(j.joint->anchor * ta.lossy_scale(), frame_local * glm::angleAxis(-middle, Vec3(1, 0, 0)));
        const btTransform in_b = pose(glm::inverse(tb.rotation()) * (world_anchor - tb.position()),
                                      glm::inverse(tb.rotation()) * world_frame);
        j.constraint = std::make_unique<btConeTwistConstraint>(*a.rb, *b.rb, in_a, in_b);
        const float swing = glm::radians(std::clamp(std::fabs(j.joint->swing_limit), 0.0f, 180.0f));
        j.constraint->setLimit(swing, swing, std::max(glm::radians(0.5f * (high - low)), 1e-3f));
        j.a = &a;
        j.b = &b;
        a.joints.push_back(&j);
        b.joints.push_back(&j);
        w.add_joint_constraint(j);
    }
    w.prepared_frame = engine_.time().frame;
}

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

// --- Casts ----------------------------------------------------------------------------------

namespace {

struct CastFilter {
    std::uint32_t mask;
    bool triggers;
    bool accepts(const btCollisionObject* o) const {
        const auto* r = static_cast<const Record*>(o->getUserPointer());
        if (!r || (r->layer_bits & mask) == 0) return false;
        if (r->single) return triggers || !r->single->trigger;
        return !r->body->children.empty();
    }
    bool accepts(const ColliderState* c) const {
        return c && c->shape && (layer_bit(c->collider->game_object().layer()) & mask) != 0 &&
               (triggers || !c->trigger);
    }
};

int child_of(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    CastFilter f;
    ColliderState* hit = nullptr;
    ClosestSweep(const btVector3& a, const btVector3& b, CastFilter filter)
        : ClosestConvexResultCallback(a, b), f(filter) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return f.accepts(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world_normal) override {
        ColliderState* c = PhysicsWorld::Impl::collider_of(r.m_hitCollisionObject, child_of(r.m_localShapeInfo));
        // What the sphere already overlaps where it starts (the caster's own body) is no obstacle.
        if (!f.accepts(c) || r.m_hitFraction <= 0) return m_closestHitFraction;
        hit = c;
        return ClosestConvexResultCallback::addSingleResult(r, world_normal);
    }
};

struct Overlaps : btCollisionWorld::ContactResultCallback {
    CastFilter f;
    const btCollisionObject* probe;
    std::vector<ColliderState*> found;
    Overlaps(CastFilter filter, const btCollisionObject* p) : f(filter), probe(p) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return f.accepts(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        const bool first_is_probe = w0->getCollisionObject() == probe;
        const btCollisionObject* other = first_is_probe ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderState* c = PhysicsWorld::Impl::collider_of(other, first_is_probe ? index1 : index0);
        if (f.accepts(c)) found.push_back(c);
        return 0;
    }
};

// Rays against the simple shapes, solved directly: Bullet's general convex ray
// test iterates for every shape along the ray, and aim rays cross busy rooms.
// All in the shape's own space; a ray that starts inside a shape does not hit it.
bool ray_sphere(Vec3 o, Vec3 d, float r, float len, float& t, Vec3& n) {
    const float b = glm::dot(o, d);
    const float c = glm::dot(o, o) - r * r;
    if (c <= 0) return false;
    const float disc = b * b - c;
    if (b > 0 || disc < 0) return false;
    t = -b - std::sqrt(disc);
    if (t > len) return false;
    n = (o + d * t) / r;
    return true;
}

bool ray_box(Vec3 o, Vec3 d, Vec3 h, float len, float& t, Vec3& n) {
    float near_t = -INFINITY, far_t = INFINITY;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (std::fabs(o[i]) > h[i]) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        float face = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            face = 1;
        }
        if (t1 > near_t) {
            near_t = t1;
            axis = i;
            sign = face;
        }
        far_t = std::min(far_t, t2);
        if (near_t > far_t) return false;
    }
    if (axis < 0 || near_t < 0 || near_t > len) return false;
    t = near_t;
    n = Vec3(0.0f);
    n[axis] = sign;
    return true;
}

bool ray_capsule(Vec3 o, Vec3 d, float r, float half, float len, float& t, Vec3& n) {
    const float along = std::clamp(o.y, -half, half);
    if (glm::length(o - Vec3(0, along, 0)) <= r) return false;   // starts inside
    bool found = false;
    const float a = d.x * d.x + d.z * d.z;
    if (a > 1e-12f) {
        const float b = o.x * d.x + o.z * d.z;
        const float c = o.x * o.x + o.z * o.z - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float tc = (-b - std::sqrt(disc)) / a;
            const float y = o.y + d.y * tc;
            if (tc >= 0 && tc <= len && std::fabs(y) <= half) {
                t = tc;
                n = Vec3(o.x + d.x * tc, 0, o.z + d.z * tc) / r;
                found = true;
            }
        }
    }
    for (float end : {-half, half}) {
        float tc;
        Vec3 nc;
        const Vec3 cap(0, end, 0);
        if (ray_sphere(o - cap, d, r, found ? t : len, tc, nc) && (end > 0 ? nc.y >= 0 : nc.y <= 0) &&
            (!found || tc < t)) {
            t = tc;
            n = nc;
            found = true;
        }
    }
    return found;
}

// Collects what the broadphase finds along a ray.
struct AlongRay : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*>& found;
    AlongRay(std::vector<const btCollisionObject*>& out, const btVector3& dir, float len) : found(out) {
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = len;
    }
    bool process(const btBroadphaseProxy* p) override {
        found.push_back(static_cast<const btCollisionObject*>(p->m_clientObject));
        return true;
    }
};

// One collider's answer to a ray, in world space.
struct RayAnswer {
    float t;
    Vec3 normal;
    ColliderState* collider;
};

// The nearest point where the ray meets one shape placed at `at`; meshes go to Bullet.
bool ray_shape(const btCollisionObject* owner, const btCollisionShape* shape, const btTransform& at, Vec3 o, Vec3 d,
               float len, float& t, Vec3& n) {
    const btMatrix3x3& basis = at.getBasis();
    const Vec3 lo = to_vec(at.invXform(to_bt(o)));
    const Vec3 ld = to_vec(basis.transpose() * to_bt(d));
    Vec3 ln;
    bool hit = false;
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            hit = ray_sphere(lo, ld, static_cast<const btSphereShape*>(shape)->getRadius(), len, t, ln);
            break;
        case BOX_SHAPE_PROXYTYPE:
            hit =
                ray_box(lo, ld, to_vec(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()), len, t, ln);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            hit = ray_capsule(lo, ld, cap->getRadius(), cap->getHalfHeight(), len, t, ln);
            break;
        }
        default: {
            const btVector3 from = to_bt(o), to = to_bt(o + d * len);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                            btTransform(btQuaternion::getIdentity(), to),
                                            const_cast<btCollisionObject*>(owner), shape, at, cb);
            if (!cb.hasHit()) return false;
            t = cb.m_closestHitFraction * len;
            n = to_vec(cb.m_hitNormalWorld);
            return true;
        }
    }
    if (hit) n = to_vec(basis * to_bt(ln));
    return hit;
}

// Every accepted collider the ray meets within `len`, one answer each, in no order.
void ray_answers(btBroadphaseInterface& broadphase, Vec3 o, Vec3 d, float len, const CastFilter& f,
                 std::vector<RayAnswer>& out) {
    std::vector<const btCollisionObject*> found;
    AlongRay along(found, to_bt(d), len);
    broadphase.rayTest(to_bt(o), to_bt(o + d * len), along);
    for (const btCollisionObject* obj : found) {
        if (!f.accepts(obj)) continue;
        const auto* r = static_cast<const Record*>(obj->getUserPointer());
        float t;
        Vec3 n;
        if (r->single || r->body->direct) {
            ColliderState* c = r->single ? r->single : r->body->children.front();
            if (f.accepts(c) && ray_shape(obj, obj->getCollisionShape(), obj->getWorldTransform(), o, d, len, t, n))
                out.push_back({t, n, c});
            continue;
        }
        const btCompoundShape& compound = *r->body->compound;
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            ColliderState* c = r->body->children[static_cast<std::size_t>(i)];
            if (!f.accepts(c)) continue;
            if (ray_shape(obj, compound.getChildShape(i), obj->getWorldTransform() * compound.getChildTransform(i), o,
                          d, len, t, n))
                out.push_back({t, n, c});
        }
    }
}

bool usable_ray(Vec3 origin, Vec3 direction, float max_distance) {
    return std::isfinite(origin.x + origin.y + origin.z) && std::isfinite(max_distance) && max_distance > 0 &&
           glm::length(direction) > 1e-6f && std::isfinite(direction.x + direction.y + direction.z);
}

RaycastHit make_hit(ColliderState* c, Vec3 point, Vec3 normal, float distance) {
    RaycastHit h;
    h.point = point;
    h.normal = glm::length(normal) > 1e-6f ? glm::normalize(normal) : normal;
    h.distance = distance;
    h.collider = c->collider;
    h.rigidbody = c->body ? c->body->rigidbody : nullptr;
    return h;
}

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, std::uint32_t mask, RaycastHit& hit,
                           QueryTriggers triggers) {
    if (!usable_ray(origin, direction, max_distance)) return false;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const Vec3 dir = glm::normalize(direction);
    std::vector<RayAnswer> answers;
    ray_answers(impl_->broadphase, origin, dir, max_distance, {mask, triggers == QueryTriggers::Collide}, answers);
    if (answers.empty()) return false;
    const RayAnswer& best =
        *std::min_element(answers.begin(), answers.end(), [](const RayAnswer& a, const RayAnswer& b) {
            return a.t != b.t ? a.t < b.t : a.collider->id < b.collider->id;
        });
    hit = make_hit(best.collider, origin + dir * best.t, best.normal, best.t);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycast_all(Vec3 origin, Vec3 direction, float max_distance, std::uint32_t mask,
                                                  QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    if (!usable_ray(origin, direction, max_distance)) return out;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const Vec3 dir = glm::normalize(direction);
    std::vector<RayAnswer> answers;
    ray_answers(impl_->broadphase, origin, dir, max_distance, {mask, triggers == QueryTriggers::Collide}, answers);
    std::sort(answers.begin(), answers.end(), [](const RayAnswer& a, const RayAnswer& b) {
        return a.t != b.t ? a.t < b.t : a.collider->id < b.collider->id;
    });
    for (const RayAnswer& a : answers) out.push_back(make_hit(a.collider, origin + dir * a.t, a.normal, a.t));
    return out;
}

namespace {

// Moves `shape` (placed at `from`) along a straight line: the nearest accepted hit.
bool sweep(btCollisionWorld& world, const btConvexShape& shape, const btTransform& from, Vec3 dir, float distance,
           CastFilter filter, RaycastHit& hit) {
    btTransform to = from;
    to.setOrigin(from.getOrigin() + to_bt(dir * distance));
    ClosestSweep cb(from.getOrigin(), to.getOrigin(), filter);
    world.convexSweepTest(&shape, from, to, cb);
    if (!cb.hasHit() || !cb.hit) return false;
    hit = make_hit(cb.hit, to_vec(cb.m_hitPointWorld), to_vec(cb.m_hitNormalWorld), cb.m_closestHitFraction * distance);
    return true;
}

}  // namespace

bool PhysicsWorld::sphere_cast(Vec3 origin, float radius, Vec3 direction, float max_distance, std::uint32_t mask,
                               RaycastHit& hit, QueryTriggers triggers) {
    if (!usable_ray(origin, direction, max_distance) || !(radius > 0)) return false;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const btSphereShape sphere(radius);
    return sweep(impl_->world, sphere, btTransform(btQuaternion::getIdentity(), to_bt(origin)),
                 glm::normalize(direction), max_distance, {mask, triggers == QueryTriggers::Collide}, hit);
}

bool PhysicsWorld::capsule_cast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, float max_distance,
                                std::uint32_t mask, RaycastHit& hit, QueryTriggers triggers) {
    if (!usable_ray(point1, direction, max_distance) || !finite(point2) || !(radius > 0)) return false;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const Vec3 spine = point2 - point1;
    const float length = glm::length(spine);
    const btCapsuleShape capsule(radius, length);   // upright along y, turned onto the spine below
    const Quat turn = length > 1e-6f ? glm::rotation(Vec3(0, 1, 0), spine / length) : quat_identity();
    return sweep(impl_->world, capsule, pose(point1 + spine * 0.5f, turn), glm::normalize(direction), max_distance,
                 {mask, triggers == QueryTriggers::Collide}, hit);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, std::uint32_t mask, RaycastHit& hit, QueryTriggers triggers) {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    if (len < 1e-6f) return false;
    return raycast(from, d / len, len, mask, hit, triggers);
}

std::vector<Collider*> PhysicsWorld::overlap_sphere(Vec3 centre, float radius, std::uint32_t mask,
                                                    QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!std::isfinite(centre.x + centre.y + centre.z) || !(radius > 0)) return out;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
    Overlaps cb({mask, triggers == QueryTriggers::Collide}, &probe);
    impl_->world.contactTest(&probe, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColliderState* a, const ColliderState* b) { return a->id < b->id; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    for (ColliderState* c : cb.found) out.push_back(c->collider);
    return out;
}

}  // namespace engine
