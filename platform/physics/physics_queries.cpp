// Casts against the world: rays, swept shapes and overlaps.
#include "platform/physics/physics_impl.h"

namespace engine {

// --- Casts ----------------------------------------------------------------------------------

namespace {

// Filters in two stages. The overload for collision objects is a coarse test on the whole object,
// and the overload for ColliderState judges each collider by its current layer, its trigger flag
// and the caller's exceptions. An object that passes the first can still have every child refused
// by the second.
struct CastFilter {
    std::uint32_t mask;
    bool triggers;
    // Held by address, so the function must outlive the query. A null pointer and an empty
    // std::function both mean no exceptions.
    const std::function<bool(const Collider&)>* pass_through = nullptr;   // the caller's own exceptions
    bool accepts(const btCollisionObject* o) const {
        const auto* r = static_cast<const Record*>(o->getUserPointer());
        if (!r || (r->layer_bits & mask) == 0) return false;
        // With a single collider its trigger flag settles the matter here; with a body, triggers
        // are left to the per-collider overload because children may differ.
        if (r->single) return triggers || !r->single->trigger;
        // Refusing a body without children is what lets ray_object call children.front()
        // unchecked.
        return !r->body->children.empty();
    }
    bool accepts(const ColliderState* c) const {
        return c && c->shape && (layer_bit(c->collider->game_object().layer()) & mask) != 0 &&
               (triggers || !c->trigger) && !(pass_through && *pass_through && (*pass_through)(*c->collider));
    }
};

// When sweeping a compound, Bullet reports the child's index in m_triangleIndex; -1 stands for no
// child information.
int child_of(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

// Bullet's base callback remembers only the collision object that was hit, so `hit` keeps the
// collider beside it. Both must change together, or the point and normal would belong to another
// collider.
struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    CastFilter f;
    ColliderState* hit = nullptr;
    ClosestSweep(const btVector3& a, const btVector3& b, CastFilter filter)
        : ClosestConvexResultCallback(a, b), f(filter) {}
    // Replaces Bullet's own group and mask test, so the filter alone decides which objects go on
    // to the exact sweep.
    bool needsCollision(btBroadphaseProxy* p) const override {
        return f.accepts(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world_normal) override {
        ColliderState* c = PhysicsWorld::Impl::collider_of(r.m_hitCollisionObject, child_of(r.m_localShapeInfo));
        // What the sphere already overlaps where it starts (the caster's own body) is no obstacle.
        if (!f.accepts(c) || r.m_hitFraction <= 0) return m_closestHitFraction;
        // Bullet reports only hits within m_closestHitFraction, and the base call below lowers
        // that value, so the last collider stored here is the nearest.
        hit = c;
        return ClosestConvexResultCallback::addSingleResult(r, world_normal);
    }
};

// Gathers the colliders touching a probe object. The callback runs once per contact point, so
// `found` may hold the same collider several times; overlap_sphere removes the repeats.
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
        // Bullet may hand over the pair in either order, so the probe is identified by address,
        // and the child index is taken from the other side.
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
    // Solves t² + 2bt + c = 0, which needs `d` to be of unit length. Example: o = (0,0,-5), d =
    // (0,0,1), r = 1 gives b = -5, c = 24, disc = 1, so t = 4 and n = (0,0,-1).
    const float b = glm::dot(o, d);
    const float c = glm::dot(o, o) - r * r;
    if (c <= 0) return false;
    const float disc = b * b - c;
    // A positive b means the ray is moving away from the centre. With b <= 0 and c > 0 the root
    // taken below cannot be negative, so t needs no lower check.
    if (b > 0 || disc < 0) return false;
    t = -b - std::sqrt(disc);
    if (t > len) return false;
    n = (o + d * t) / r;
    return true;
}

bool ray_box(Vec3 o, Vec3 d, Vec3 h, float len, float& t, Vec3& n) {
    // The ray is inside the box where its intervals between the three pairs of faces overlap:
    // near_t is the latest entry, far_t the earliest exit. Example: h = (1,1,1), o = (-3,0,0), d =
    // (1,0,0) gives 2 and 4 on x, while y and z set no bounds, so t = 2 with normal (-1,0,0).
    float near_t = -INFINITY, far_t = INFINITY;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            // a ray along a face's plane only grazes the box (and rounding must not decide)
            if (std::fabs(o[i]) >= h[i] * (1 - 1e-5f)) return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        // The entry face is the negative one unless the ray runs towards negative values, in which
        // case the swap makes it the positive one.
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
        // The ray has left one pair of faces before entering another, so it passes beside the box.
        if (near_t > far_t) return false;
    }
    // A negative near_t means the start is inside the box or the box lies behind. The axis stays
    // -1 if every component of `d` counted as zero.
    if (axis < 0 || near_t < 0 || near_t > len) return false;
    t = near_t;
    n = Vec3(0.0f);
    n[axis] = sign;
    return true;
}

bool ray_capsule(Vec3 o, Vec3 d, float r, float half, float len, float& t, Vec3& n) {
    // The closest point of the capsule's spine to the start; `half` is half the spine's length,
    // without the round ends.
    const float along = std::clamp(o.y, -half, half);
    if (glm::length(o - Vec3(0, along, 0)) <= r) return false;   // starts inside
    bool found = false;
    const float a = d.x * d.x + d.z * d.z;
    // A ray parallel to the y axis cannot enter through the side, and `a` would be a zero divisor
    // below, so only the end spheres are tried.
    if (a > 1e-12f) {
        const float b = o.x * d.x + o.z * d.z;
        const float c = o.x * o.x + o.z * o.z - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float tc = (-b - std::sqrt(disc)) / a;
            const float y = o.y + d.y * tc;
            // The quadratic describes an endless cylinder; beyond `half` its surface is not part
            // of the capsule and the end spheres take over.
            if (tc >= 0 && tc <= len && std::fabs(y) <= half) {
                t = tc;
                n = Vec3(o.x + d.x * tc, 0, o.z + d.z * tc) / r;
                found = true;
            }
        }
    }
    // Only the outer half of each end sphere counts, since the inner half lies within the
    // cylinder. Example: r = 0.5, half = 1, from (0,5,0) straight down: the lower sphere gives t =
    // 5.5 with an upward normal and is refused, the upper one gives t = 3.5 and is kept.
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

// One collider's answer to a ray, in world space.
struct RayAnswer {
    // Distance along the unit direction, so the hit point is origin + dir * t.
    float t;
    Vec3 normal;
    ColliderState* collider;
};

// The nearest point where the ray meets one shape placed at `at`; meshes go to Bullet.
bool ray_shape(const btCollisionObject* owner, const btCollisionShape* shape, const btTransform& at, Vec3 o, Vec3 d,
               float len, float& t, Vec3& n) {
    const btMatrix3x3& basis = at.getBasis();
    const Vec3 lo = to_vec(at.invXform(to_bt(o)));
    // For a pure rotation the transpose is the inverse. It keeps lengths, so `len` and the
    // resulting t mean the same in local and world space; a scaled basis would break this.
    const Vec3 ld = to_vec(basis.transpose() * to_bt(d));
    Vec3 ln;
    bool hit = false;
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            hit = ray_sphere(lo, ld, static_cast<const btSphereShape*>(shape)->getRadius(), len, t, ln);
            break;
        case BOX_SHAPE_PROXYTYPE:
            // Bullet stores a box's extents reduced by its collision margin; the call with the
            // margin returns the full size.
            hit =
                ray_box(lo, ld, to_vec(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()), len, t, ln);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            hit = ray_capsule(lo, ld, cap->getRadius(), cap->getHalfHeight(), len, t, ln);
            break;
        }
        default: {
            // Bullet casts between two points and answers with a fraction of that segment, hence
            // the factor `len` below. Its normal is already in world space, so this case returns
            // before the rotation at the end.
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
    // `ln` is set only on a hit, so a miss must not reach this rotation back to world space.
    if (hit) n = to_vec(basis * to_bt(ln));
    return hit;
}

// The accepted colliders of one object that the ray meets within `len`.
template <class Found>
void ray_object(const btCollisionObject* obj, Vec3 o, Vec3 d, float len, const CastFilter& f, Found&& found) {
    if (!f.accepts(obj)) return;
    const auto* r = static_cast<const Record*>(obj->getUserPointer());
    float t;
    Vec3 n;
    // Here the object's collision shape is the collider's own shape, with no compound around it to
    // walk.
    if (r->single || r->body->direct) {
        ColliderState* c = r->single ? r->single : r->body->children.front();
        if (f.accepts(c) && ray_shape(obj, obj->getCollisionShape(), obj->getWorldTransform(), o, d, len, t, n))
            found(RayAnswer{t, n, c});
        return;
    }
    const btCompoundShape& compound = *r->body->compound;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        // Child shape i belongs to children[i], so the two lists must keep the same order and
        // `children` must not be shorter.
        ColliderState* c = r->body->children[static_cast<std::size_t>(i)];
        if (!f.accepts(c)) continue;
        if (ray_shape(obj, compound.getChildShape(i), obj->getWorldTransform() * compound.getChildTransform(i), o, d,
                      len, t, n))
            found(RayAnswer{t, n, c});
    }
}

// The nearest point where the ray meets the one shape an item of the ray tree
// stands for, from the tree's own copy of it.
bool ray_item_shape(const RayTree::Item& it, Vec3 o, Vec3 d, float len, float& t, Vec3& n) {
    // This case reads the object's present shape and transform, while the others use only the
    // origin, basis and size held in the item.
    if (it.shape == RayTree::Shape::Other)
        return ray_shape(it.object, it.object->getCollisionShape(), it.object->getWorldTransform(), o, d, len, t, n);
    if (it.shape == RayTree::Shape::Sphere) return ray_sphere(o - to_vec(it.origin), d, it.size.x(), len, t, n);
    // In Bullet a vector times a matrix multiplies by the transpose, which here undoes the item's
    // rotation.
    const Vec3 lo = to_vec((to_bt(o) - it.origin) * it.basis);   // into the shape's space
    const Vec3 ld = to_vec(to_bt(d) * it.basis);
    Vec3 ln;
    // `size` depends on the shape: half extents for a box, radius and half spine length in x and y
    // for a capsule. Whatever is not Other, Sphere or Box is solved as a capsule, so a new kind
    // needs its own branch.
    const bool hit = it.shape == RayTree::Shape::Box ? ray_box(lo, ld, to_vec(it.size), len, t, ln)
                                                     : ray_capsule(lo, ld, it.size.x(), it.size.y(), len, t, ln);
    if (hit) n = to_vec(it.basis * to_bt(ln));
    return hit;
}

// The accepted colliders of one item of the ray tree that the ray meets within `len`.
template <class Found>
void ray_item(const RayTree::Item& it, Vec3 o, Vec3 d, float len, const CastFilter& f, Found&& found) {
    if ((it.layer_bits & f.mask) == 0 || !it.has_shape) return;
    // An item without a collider stands for an object whose colliders must be tested one by one.
    if (!it.collider) {
        ray_object(it.object, o, d, len, f, found);
        return;
    }
    if (it.trigger && !f.triggers) return;
    float t;
    Vec3 n;
    // The filter comes after the geometry, so the collider's current state and layer are looked up
    // only for shapes the ray really meets.
    if (ray_item_shape(it, o, d, len, t, n) && f.accepts(it.collider)) found(RayAnswer{t, n, it.collider});
}

// Equal distances are decided by the lower id, so the result does not depend on the order in which
// the trees are walked.
bool nearer(const RayAnswer& a, const RayAnswer& b) { return a.t != b.t ? a.t < b.t : a.collider->id < b.collider->id; }

btVector3 inverse_of(Vec3 d) {
    btVector3 inv(0, 0, 0);
    // A zero component gets a large finite value in place of infinity, since infinity times zero
    // would put NaN into later products.
    for (int i = 0; i < 3; ++i) inv[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
    return inv;
}

// The nearest accepted collider along the ray: each tree is walked nearest first,
// and what lies beyond the best hit so far is not looked at.
bool ray_nearest(PhysicsWorld::Impl& w, Vec3 o, Vec3 d, float len, const CastFilter& f, RayAnswer& best) {
    w.refresh_trees();
    bool found = false;
    float max_t = len;
    const btVector3 from = to_bt(o), inv = inverse_of(d);
    auto visit = [&](const RayTree::Item& item, float& limit) {
        ray_item(item, o, d, limit, f, [&](const RayAnswer& a) {
            // Still needed although `limit` shrinks: ray_object works with the length it was given
            // at the start, so a later child of the same object may be farther than `best`. Shapes
            // at exactly `limit` are also reported, which lets a lower id win a tie.
            if (found && !nearer(a, best)) return;
            best = a;
            found = true;
            limit = a.t;
        });
    };
    // Both casts share `found` and `best`, so answers from the second tree compete with those from
    // the first.
    w.still_tree.cast(from, inv, max_t, visit);
    w.moving_tree.cast(from, inv, max_t, visit);
    return found;
}

// Every accepted collider the ray meets within `len`, one answer each, in no order.
void ray_answers(PhysicsWorld::Impl& w, Vec3 o, Vec3 d, float len, const CastFilter& f, std::vector<RayAnswer>& out) {
    w.refresh_trees();
    float max_t = len;
    const btVector3 from = to_bt(o), inv = inverse_of(d);
    auto visit = [&](const RayTree::Item& item, float& limit) {
        // `limit` is left alone here, unlike in ray_nearest, so a hit does not hide what lies
        // behind it.
        ray_item(item, o, d, limit, f, [&](const RayAnswer& a) { out.push_back(a); });
    };
    w.still_tree.cast(from, inv, max_t, visit);
    w.moving_tree.cast(from, inv, max_t, visit);
}

bool usable_ray(Vec3 origin, Vec3 direction, float max_distance) {
    // Adding the components tests them together: a NaN or infinity in one of them makes the sum
    // non-finite.
    return std::isfinite(origin.x + origin.y + origin.z) && std::isfinite(max_distance) && max_distance > 0 &&
           glm::length(direction) > 1e-6f && std::isfinite(direction.x + direction.y + direction.z);
}

// A ray's direction made unit length (glm::normalize to the bit, its square root
// shared with the check); false for a ray that cannot be cast.
bool unit_ray(Vec3 origin, Vec3 direction, float max_distance, Vec3& dir) {
    const float length = std::sqrt(glm::dot(direction, direction));
    // The negated comparisons are deliberate in form: NaN fails `> 0` and `> 1e-6f`, so it is
    // refused too.
    if (!std::isfinite(origin.x + origin.y + origin.z) || !std::isfinite(max_distance) || !(max_distance > 0) ||
        !(length > 1e-6f) || !std::isfinite(direction.x + direction.y + direction.z))
        return false;
    dir = direction * (1.0f / length);
    return true;
}

RaycastHit make_hit(ColliderState* c, Vec3 point, Vec3 normal, float distance) {
    RaycastHit h;
    h.point = point;
    const float length = std::sqrt(glm::dot(normal, normal));
    // A normal too short to normalise is passed on as it is, which avoids a division by zero.
    h.normal = length > 1e-6f ? normal * (1.0f / length) : normal;   // glm::normalize to the bit
    h.distance = distance;
    h.collider = c->collider;
    // A collider without a body gives a hit with a null rigidbody.
    h.rigidbody = c->body ? c->body->rigidbody : nullptr;
    return h;
}

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, std::uint32_t mask, RaycastHit& hit,
                           QueryTriggers triggers) {
    Vec3 dir;
    // `hit` is written only on success; on each false return the caller's value is untouched.
    if (!unit_ray(origin, direction, max_distance, dir)) return false;
    // Must come before the trees are refreshed and cast, so that the query sees the state
    // prepare() sets up for this frame and for pending attachments.
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    RayAnswer best{};
    if (!ray_nearest(*impl_, origin, dir, max_distance, {mask, triggers == QueryTriggers::Collide}, best)) return false;
    hit = make_hit(best.collider, origin + dir * best.t, best.normal, best.t);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::raycast_all(Vec3 origin, Vec3 direction, float max_distance, std::uint32_t mask,
                                                  QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    Vec3 dir;
    if (!unit_ray(origin, direction, max_distance, dir)) return out;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    std::vector<RayAnswer> answers;
    ray_answers(*impl_, origin, dir, max_distance, {mask, triggers == QueryTriggers::Collide}, answers);
    // The answers arrive unordered; sorting puts the nearest first, with ties by id.
    std::sort(answers.begin(), answers.end(), nearer);
    for (const RayAnswer& a : answers) out.push_back(make_hit(a.collider, origin + dir * a.t, a.normal, a.t));
    return out;
}

namespace {

// Moves `shape` (placed at `from`) along a straight line: the nearest accepted hit.
bool sweep(btCollisionWorld& world, const btConvexShape& shape, const btTransform& from, Vec3 dir, float distance,
           CastFilter filter, RaycastHit& hit) {
    btTransform to = from;
    // Only the origin moves, so the shape keeps its orientation for the whole sweep.
    to.setOrigin(from.getOrigin() + to_bt(dir * distance));
    ClosestSweep cb(from.getOrigin(), to.getOrigin(), filter);
    world.convexSweepTest(&shape, from, to, cb);
    if (!cb.hasHit() || !cb.hit) return false;
    // The distance is how far the shape travels before contact, not how far the contact point is
    // from the start: a fraction of 0.25 over 8 units gives 2.
    hit = make_hit(cb.hit, to_vec(cb.m_hitPointWorld), to_vec(cb.m_hitNormalWorld), cb.m_closestHitFraction * distance);
    return true;
}

}  // namespace

bool PhysicsWorld::sphere_cast(Vec3 origin, float radius, Vec3 direction, float max_distance, std::uint32_t mask,
                               RaycastHit& hit, QueryTriggers triggers,
                               const std::function<bool(const Collider&)>& pass_through) {
    if (!usable_ray(origin, direction, max_distance) || !(radius > 0)) return false;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const btSphereShape sphere(radius);
    // The filter keeps the address of `pass_through`, which is valid because the sweep ends before
    // this call returns.
    return sweep(impl_->world, sphere, btTransform(btQuaternion::getIdentity(), to_bt(origin)),
                 glm::normalize(direction), max_distance, {mask, triggers == QueryTriggers::Collide, &pass_through},
                 hit);
}

bool PhysicsWorld::capsule_cast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, float max_distance,
                                std::uint32_t mask, RaycastHit& hit, QueryTriggers triggers) {
    if (!usable_ray(point1, direction, max_distance) || !finite(point2) || !(radius > 0)) return false;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    const Vec3 spine = point2 - point1;
    const float length = glm::length(spine);
    // Bullet's height is the distance between the centres of the round ends. Points (0,0,0) and
    // (0,0,2) with radius 0.5 give a height of 2, an overall length of 3 and a centre at (0,0,1).
    const btCapsuleShape capsule(radius, length);   // upright along y, turned onto the spine below
    // If the points coincide the spine has no direction to divide out; the capsule is then
    // practically a sphere, so the identity will do.
    const Quat turn = length > 1e-6f ? glm::rotation(Vec3(0, 1, 0), spine / length) : quat_identity();
    return sweep(impl_->world, capsule, pose(point1 + spine * 0.5f, turn), glm::normalize(direction), max_distance,
                 {mask, triggers == QueryTriggers::Collide}, hit);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, std::uint32_t mask, RaycastHit& hit, QueryTriggers triggers) {
    const Vec3 d = to - from;
    const float len = glm::length(d);
    // Guards the division below. A NaN length passes this test but is refused by unit_ray within
    // raycast.
    if (len < 1e-6f) return false;
    return raycast(from, d / len, len, mask, hit, triggers);
}

std::vector<Collider*> PhysicsWorld::overlap_sphere(Vec3 centre, float radius, std::uint32_t mask,
                                                    QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!std::isfinite(centre.x + centre.y + centre.z) || !(radius > 0)) return out;
    if (impl_->prepared_frame != engine_.time().frame || impl_->attach_dirty) prepare();
    btSphereShape sphere(radius);
    // A temporary object that is never added to the world; it only gives contactTest a shape and a
    // place.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
    Overlaps cb({mask, triggers == QueryTriggers::Collide}, &probe);
    impl_->world.contactTest(&probe, cb);
    // std::unique removes only neighbours, so repeats of a collider must first be brought
    // together. Sorting by id, not by address, also gives the returned list a repeatable order.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColliderState* a, const ColliderState* b) { return a->id < b->id; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    for (ColliderState* c : cb.found) out.push_back(c->collider);
    return out;
}

}  // namespace engine
