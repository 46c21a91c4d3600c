// The bounds tree that rays walk, rebuilt from Bullet's own bounds when they change.
#include "platform/physics/physics_impl.h"

namespace engine {

void RayTree::build(std::vector<const btCollisionObject*> objects) {
    nodes_.clear();
    centres_.clear();
    order_.clear();
    items_.clear();
    if (objects.empty()) return;
    for (const btCollisionObject* o : objects) {
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        centres_.push_back((p->m_aabbMin + p->m_aabbMax) * 0.5f);
        order_.push_back(static_cast<int>(order_.size()));
    }
    source_ = std::move(objects);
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
        const btBroadphaseProxy* p = source_[k]->getBroadphaseHandle();
        lo.setMin(p->m_aabbMin);
        hi.setMax(p->m_aabbMax);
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
    std::vector<const btCollisionObject*> still, moving;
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
        still_tree.build(std::move(still));
        still_built = still_version;
    }
    moving_tree.build(std::move(moving));
    moving_built = moving_version;
}

}  // namespace engine
