// The bounds tree that rays walk, rebuilt from Bullet's own bounds when they change.
#include "platform/physics/physics_impl.h"

namespace engine {

namespace {

RayTree::Item item_of(const btCollisionObject* o) {
    RayTree::Item it;
    const btBroadphaseProxy* p = o->getBroadphaseHandle();
    it.lo = p->m_aabbMin;
    it.hi = p->m_aabbMax;
    it.object = o;
    const auto* r = static_cast<const Record*>(o->getUserPointer());
    it.layer_bits = r->layer_bits;
    it.has_shape = r->single || !r->body->children.empty();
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
            it.size = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            it.shape = RayTree::Shape::Capsule;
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
    if (objects.empty()) return;
    for (const btCollisionObject* o : objects) {
        source_.push_back(item_of(o));
        centres_.push_back((source_.back().lo + source_.back().hi) * 0.5f);
        order_.push_back(static_cast<int>(order_.size()));
    }
    nodes_.reserve(2 * source_.size());
    nodes_.emplace_back();
    build_node(0, 0, static_cast<int>(source_.size()), 0);
    items_.reserve(source_.size());
    for (int i : order_) items_.push_back(source_[static_cast<std::size_t>(i)]);
    source_.clear();
}

// Splits at the median of the widest spread of centres, down to two objects a leaf.
void RayTree::build_node(std::size_t at, int begin, int end, int depth) {
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    btVector3 clo = lo, chi = hi;
    for (int i = begin; i < end; ++i) {
        const auto k = static_cast<std::size_t>(order_[static_cast<std::size_t>(i)]);
        lo.setMin(source_[k].lo);
        hi.setMax(source_[k].hi);
        clo.setMin(centres_[k]);
        chi.setMax(centres_[k]);
    }
    nodes_[at].lo = lo;
    nodes_[at].hi = hi;
    const int count = end - begin;
    if (count <= 2 || depth >= 40) {
        nodes_[at].first = begin;
        nodes_[at].count = count;
        return;
    }
    const int axis = (chi - clo).maxAxis();
    const int mid = begin + count / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end, [&](int a, int b) {
        return centres_[static_cast<std::size_t>(a)][axis] < centres_[static_cast<std::size_t>(b)][axis];
    });
    const std::size_t first = nodes_.size();
    nodes_[at].first = static_cast<int>(first);
    nodes_[at].count = 0;
    nodes_.emplace_back();
    nodes_.emplace_back();
    build_node(first, begin, mid, depth + 1);
    build_node(first + 1, mid, end, depth + 1);
}

void PhysicsWorld::Impl::refresh_trees() {
    if (still_built == still_version && moving_built == moving_version) return;
    auto& still = tree_still_objects;
    auto& moving = tree_moving_objects;
    still.clear();
    moving.clear();
    const bool want_still = still_built != still_version;
    for (auto& c : colliders) {
        const Record* r = c->own.get();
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
