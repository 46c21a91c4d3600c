#pragma once
// The physics world's insides, shared by its parts and by nothing else:
//   physics.cpp          the components and how they join and leave the world
//   physics_sync.cpp     keeping Bullet in step with the scene before each step
//   physics_step.cpp     the step and the contacts it tells
//   physics_queries.cpp  ray, shape and overlap casts
//   physics_tree.h/.cpp  the bounds tree that rays walk
#include "platform/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/core/checked.h"
#include "platform/physics/physics_tree.h"

namespace engine {

namespace physics_detail {

inline constexpr float step_seconds = static_cast<float>(Time::fixed_delta);
// Contact points closer than this count as touching. Bullet keeps points up to
// its breaking threshold (2 cm) ahead of time; a swept bullet stops a hair short.
inline constexpr float touch_slop = 0.01f;

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat to_quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform pose(Vec3 p, Quat q) { return btTransform(to_bt(q), to_bt(p)); }

// A body falls asleep once it (and everything touching it) has moved slower
// than this for `sleep_after` seconds, and wakes when something touches or moves
// it. Slow enough that nothing stops while it is still seen to move (a ball
// rolling at 10 cm/s covers 2 mm a step), soon enough that a pile that has
// come to rest stops costing the step: with Bullet's own 0.8 m/s for 2 s a
// landing pile stayed awake for its whole first three seconds.
inline constexpr float sleep_speed = 0.1f;      // m/s
inline constexpr float sleep_turn = 0.3f;       // rad/s
inline constexpr float sleep_after = 0.4f;      // s

inline bool near(Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; }
inline bool near(Quat a, Quat b) { return std::fabs(glm::dot(a, b)) > 1.0f - 1e-6f; }

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A body's mass as used: an authored mass that is not above zero counts as 1 kg.
inline float usable_mass(float m) { return std::isfinite(m) && m > 0 ? m : 1.0f; }

inline float positive(float v) { return std::isfinite(v) ? std::max(std::fabs(v), 1e-4f) : 1e-4f; }
inline float max_abs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

inline int depth_of(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

// Whether an object moved to another place in the hierarchy (a weapon picked up
// into a hand, say) since this was last asked: its root or its depth changed.
inline bool moved_in_hierarchy(const Transform& t, const Transform*& root, int& depth) {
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

inline bool same_shape(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && a.size == b.size && a.radius == b.radius && a.height == b.height &&
           a.vertices == b.vertices && a.indices == b.indices &&
           (!a.vertices || !b.vertices || a.vertices->size() == b.vertices->size()) &&
           (!a.indices || !b.indices || a.indices->size() == b.indices->size());
}

}  // namespace physics_detail

using namespace physics_detail;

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

inline BodyState* Record::moving_with() const { return body ? body : single ? single->body : nullptr; }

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
    // Bullet moves every body ahead to where its speed would take it, asleep or
    // not; a sleeping body has no speed (Bullet zeroes it when the body falls
    // asleep, and whatever gives it one wakes it), so it is left where it is.
    struct World : btDiscreteDynamicsWorld {
        using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
        void predictUnconstraintMotion(btScalar step) override {
            for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
                btRigidBody* body = m_nonStaticRigidBodies[i];
                if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
                body->applyDamping(step);
                body->predictIntegratedTransform(step, body->getInterpolationWorldTransform());
            }
        }
    };
    World world{&dispatcher, &broadphase, &solver, &config};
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

    // The trees rays walk: still things, rebuilt when one is added, removed or
    // moved; and whatever moves with a body, rebuilt when something moved.
    RayTree still_tree, moving_tree;
    std::uint64_t still_version = 1, moving_version = 1;
    std::uint64_t still_built = 0, moving_built = 0;
    void world_changed() {
        ++still_version;
        ++moving_version;
    }
    void moved(const Record& r) { ++(r.moving_with() ? moving_version : still_version); }
    void refresh_trees() {   // before every ray: mostly nothing to do
        if (still_built != still_version || moving_built != moving_version) rebuild_trees();
    }
    void rebuild_trees();   // physics_tree.cpp
    std::vector<const btCollisionObject*> tree_still_objects, tree_moving_objects;   // scratch

    // Contacts that lasted into the last step, ordered by collider ids.
    struct Pair {
        std::uint64_t a = 0, b = 0;
        Ref<Collider> ca, cb;
        bool trigger = false;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    std::vector<Pair> current;
    // Scratch of the step's contact gathering, kept for its room.
    struct TouchEntry {
        ColliderState* a = nullptr;
        ColliderState* b = nullptr;   // a->id < b->id
        std::uint32_t order = 0;      // as Bullet listed it
        std::uint32_t first = 0, last = 0;   // its points in touch_points
        bool trigger = false, resting = false;
    };
    std::vector<TouchEntry> touch_entries;
    std::vector<ContactPoint> touch_points;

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

    // What PhysicsWorld::prepare() does, in its order (physics_sync.cpp).
    void rebuild_changed_shapes(Log& log);
    void note_hierarchy_moves();
    void attach_colliders(Log& log);
    void sync_bodies(Log& log, Vec3 gravity);
    void follow_static_colliders(Log& log);
    void connect_joints(Log& log);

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
        // Resting and static things keep their bounds; whatever we move by hand
        // has its bounds updated where it is moved.
        world.setForceUpdateAllAabbs(false);
        gDeactivationTime = sleep_after;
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

    // Whether the object stands for one collider, whichever child a contact names.
    static bool single_collider(const btCollisionObject* o) {
        const auto* r = static_cast<const Record*>(o->getUserPointer());
        return r && (r->single || (r->body && r->body->direct));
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
        world_changed();
        if (r.body) {
            world.addRigidBody(r.body->rb, -1, -1);
        } else {
            world.addCollisionObject(r.object.get(), -1, -1);
        }
    }
    void remove_from_world(Record& r) {
        if (!r.in_world) return;
        r.in_world = false;
        world_changed();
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

namespace physics_detail {
// Takes a collider out of its body's compound or out of the world.
void detach(PhysicsWorld::Impl& w, ColliderState& s);
}  // namespace physics_detail

}  // namespace engine
