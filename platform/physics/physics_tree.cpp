// The bounds tree that rays walk, rebuilt from Bullet's own bounds when they change.
#include "platform/physics/physics_impl.h"

namespace engine {

namespace {

// Placement and dimensions are copied by value, so an object that moves or is reshaped later keeps
// its old pose here until the next build. The user pointer must hold a Record with either single
// or body set, because body is dereferenced whenever single is null.
RayTree::Item item_of(const btCollisionObject* o) {
    RayTree::Item it;
    it.object = o;
    const auto* r = static_cast<const Record*>(o->getUserPointer());
    it.layer_bits = r->layer_bits;
    it.has_shape = r->single || !r->body->children.empty();
    // front() needs at least one child, so direct may only be set on a body that has one. With a
    // null collider the shape stays Other and origin, basis and size are not filled in.
    ColliderState* c = r->single ? r->single : r->body->direct ? r->body->children.front() : nullptr;
    if (!c) return it;   // a compound: each child is asked in turn
    it.collider = c;
    it.trigger = c->trigger;
    const btCollisionShape* shape = o->getCollisionShape();
    it.origin = o->getWorldTransform().getOrigin();
    it.basis = o->getWorldTransform().getBasis();
    switch (shape->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            it.shape = RayTree::Shape::Sphere;
            it.size = btVector3(static_cast<const btSphereShape*>(shape)->getRadius(), 0, 0);
            break;
        case BOX_SHAPE_PROXYTYPE:
            it.shape = RayTree::Shape::Box;
            // Bullet stores box extents with the collision margin taken off, so it is added back
            // to get the full box.
            it.size = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            it.shape = RayTree::Shape::Capsule;
            // The half height covers the straight part without the caps: radius 0.5 and half
            // height 0.5 make a capsule 2 tall.
            it.size = btVector3(cap->getRadius(), cap->getHalfHeight(), 0);
            break;
        }
        default: break;
    }
    return it;
}

}  // namespace

void RayTree::build(const std::vector<const btCollisionObject*>& objects) {
    nodes_.clear();
    centres_.clear();
    order_.clear();
    items_.clear();
    source_.clear();
    bounds_.clear();
    // An empty nodes_ is what tells cast there is nothing to hit; it then does not read the old
    // root bounds.
    if (objects.empty()) return;
    for (const btCollisionObject* o : objects) {
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        source_.push_back(item_of(o));
        bounds_.push_back({p->m_aabbMin, p->m_aabbMax});
        centres_.push_back((p->m_aabbMin + p->m_aabbMax) * 0.5f);
        order_.push_back(static_cast<int>(order_.size()));
    }
    nodes_.reserve(2 * source_.size());
    nodes_.emplace_back();
    const Bounds all = build_node(0, 0, static_cast<int>(source_.size()));
    root_lo_ = all.lo;
    root_hi_ = all.hi;
    items_.reserve(source_.size());
    for (int i : order_) items_.push_back(source_[static_cast<std::size_t>(i)]);
    source_.clear();
}

// Slot 0 or 1 of a node's pair of boxes.
void RayTree::keep(Node& n, int slot, const Bounds& b) {
    for (int i = 0; i < 3; ++i) {
        // Slot 1 on x fills box[0][1] and box[0][3]. Keeping lo and hi two lanes apart lets spans
        // swap them with one shuffle.
        n.box[i][slot] = b.lo[i];
        n.box[i][slot + 2] = b.hi[i];
    }
}

// Splits at the median of the widest spread of centres, down to one or two
// objects a leaf (so no deeper than the stack a ray walks it with); gives back
// the bounds of everything under the node.
RayTree::Bounds RayTree::build_node(std::size_t at, int begin, int end) {
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    btVector3 clo = lo, chi = hi;
    for (int i = begin; i < end; ++i) {
        const auto k = static_cast<std::size_t>(order_[static_cast<std::size_t>(i)]);
        lo.setMin(bounds_[k].lo);
        hi.setMax(bounds_[k].hi);
        clo.setMin(centres_[k]);
        chi.setMax(centres_[k]);
    }
    const int count = end - begin;
    if (count <= 2) {
        Node& leaf = nodes_[at];
        leaf.first = begin;
        leaf.count = count;
        const Bounds nothing{btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT),
                             btVector3(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT)};
        for (int slot = 0; slot < 2; ++slot) {
            const int i = begin + slot;
            keep(leaf, slot, i < end ? bounds_[static_cast<std::size_t>(order_[static_cast<std::size_t>(i)])] : nothing);
        }
        return {lo, hi};
    }
    const int axis = (chi - clo).maxAxis();
    // Splitting by count leaves both halves non-empty even when the centres coincide, so the
    // recursion ends: 5 objects become 2 and 3, then the 3 become 1 and 2.
    const int mid = begin + count / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end, [&](int a, int b) {
        return centres_[static_cast<std::size_t>(a)][axis] < centres_[static_cast<std::size_t>(b)][axis];
    });
    // Both children are appended before either is filled, so they stay adjacent and one index
    // finds the pair. nodes_ is indexed again after the recursion, as growth could move its
    // elements.
    const std::size_t first = nodes_.size();
    nodes_[at].first = static_cast<int>(first);
    nodes_[at].count = 0;
    nodes_.emplace_back();
    nodes_.emplace_back();
    const Bounds a = build_node(first, begin, mid);
    const Bounds b = build_node(first + 1, mid, end);
    keep(nodes_[at], 0, a);
    keep(nodes_[at], 1, b);
    return {lo, hi};
}

void PhysicsWorld::Impl::rebuild_trees() {
    auto& still = tree_still_objects;
    auto& moving = tree_moving_objects;
    still.clear();
    moving.clear();
    // Still objects are gathered and their tree rebuilt only when their version has moved on; the
    // moving tree is rebuilt on each call.
    const bool want_still = still_built != still_version;
    for (auto& c : colliders) {
        const Record* r = c->own.get();
        // build dereferences each object's broadphase proxy, so what is out of the world must not
        // reach it.
        if (!r || !r->in_world) continue;
        if (r->moving_with()) {
            moving.push_back(r->object.get());
        } else if (want_still) {
            still.push_back(r->object.get());
        }
    }
    for (auto& b : bodies)
        if (b->record.in_world) moving.push_back(b->record.object.get());
    if (want_still) {
        still_tree.build(still);
        still_built = still_version;
    }
    moving_tree.build(moving);
    moving_built = moving_version;
}

}  // namespace engine
