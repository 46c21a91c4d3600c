#pragma once
// The bounds tree that rays walk; part of the physics world's insides (see physics_impl.h).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace detail {
struct ColliderState;
}

// A tree over the bounds Bullet keeps for its objects, built by us so that a
// ray visits what it passes nearest first and stops looking once nothing
// nearer than its best hit is left (Bullet's own broadphase hands a ray every
// object along its whole length). Each object is kept with what a ray needs
// to meet it, side by side in leaf order, so a ray into a pile reads the tree
// and nothing else. The tree is rebuilt whenever what it copied may have changed.
class RayTree {
public:
    enum class Shape : std::uint8_t { Other, Sphere, Box, Capsule };
    // What a ray reads of one object (its bounds sit in the node above it).
    struct Item {
        btVector3 origin;   // where the shape sits
        btMatrix3x3 basis;  // and how it is turned
        btVector3 size;     // sphere: radius; box: half extents; capsule: radius, half height
        const btCollisionObject* object = nullptr;
        detail::ColliderState* collider = nullptr;   // the one collider it stands for; null for compounds
        std::uint32_t layer_bits = 0;
        Shape shape = Shape::Other;   // Other: asked of the object itself
        bool trigger = false;
        bool has_shape = false;   // a body with colliders of its own
    };
    void build(const std::vector<const btCollisionObject*>& objects);
    // Calls visit(item, max_t) for every object whose bounds the ray enters
    // before max_t, nearest bounds first; visit may shorten max_t.
    template <class Visit>
    void cast(const btVector3& from, const btVector3& inverse_dir, float& max_t, Visit&& visit) const {
        if (nodes_.empty()) return;
        float t0;
        if (!enters(root_lo_, root_hi_, from, inverse_dir, max_t, t0)) return;
        const Ray ray(from, inverse_dir);
        int stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[static_cast<std::size_t>(stack[--top])];
            if (n.count == 1) {   // the leaf's bounds are its one item's
                visit(items_[static_cast<std::size_t>(n.first)], max_t);
                continue;
            }
            // Both boxes at once; whether each is entered before max_t is asked
            // only when it is needed, as the first item's hit may shorten max_t.
            Span a, b;
            ray.spans(n, a, b);
            if (n.count == 2) {
                if (a.within(max_t)) visit(items_[static_cast<std::size_t>(n.first)], max_t);
                if (b.within(max_t)) visit(items_[static_cast<std::size_t>(n.first + 1)], max_t);
                continue;
            }
            const bool in_a = a.within(max_t);
            const bool in_b = b.within(max_t);
            // the nearer child is popped first
            if (in_a && in_b) {
                const bool a_first = a.in <= b.in;
                stack[top++] = a_first ? n.first + 1 : n.first;
                stack[top++] = a_first ? n.first : n.first + 1;
            } else if (in_a || in_b) {
                stack[top++] = in_a ? n.first : n.first + 1;
            }
        }
    }
    bool empty() const { return nodes_.empty(); }

private:
    // An inner node keeps the bounds of its two children, a leaf of two those of
    // its two items, axis by axis: {lo of a, lo of b, hi of a, hi of b}.
    struct Node {
        alignas(16) float box[3][4];
        int first = 0;   // a leaf's first item, or an inner node's first child (the second follows it)
        int count = 0;   // items in a leaf (one or two); 0 for an inner node
    };
    // Where a ray enters and leaves one box, before any limit on its length.
    struct Span {
        float in, out;
        bool within(float max_t) const { return in <= out && in <= max_t; }
    };
    // The ray's origin and inverse direction, spread for testing two boxes at once.
    // Each box gets exactly the arithmetic of `enters`, so both agree to the bit.
    struct Ray {
#if defined(__SSE2__)
        __m128 o[3], inv[3];
        Ray(const btVector3& from, const btVector3& inverse_dir) {
            for (int i = 0; i < 3; ++i) {
                o[i] = _mm_set1_ps(from[i]);
                inv[i] = _mm_set1_ps(inverse_dir[i]);
            }
        }
        void spans(const Node& n, Span& a, Span& b) const {
            __m128 in = _mm_setzero_ps(), out = _mm_setzero_ps();
            for (int i = 0; i < 3; ++i) {
                const __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.box[i]), o[i]), inv[i]);
                const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 3, 2));
                // lanes 0 and 1: std::min(t_lo, t_hi) and std::max(t_lo, t_hi), operands as they take them
                const __m128 near = _mm_min_ps(swapped, t), far = _mm_max_ps(swapped, t);
                in = _mm_max_ps(near, in);
                out = i == 0 ? far : _mm_min_ps(far, out);
            }
            alignas(16) float ins[4], outs[4];
            _mm_store_ps(ins, in);
            _mm_store_ps(outs, out);
            a = {ins[0], outs[0]};
            b = {ins[1], outs[1]};
        }
#else
        btVector3 o, inv;
        Ray(const btVector3& from, const btVector3& inverse_dir) : o(from), inv(inverse_dir) {}
        void spans(const Node& n, Span& a, Span& b) const {
            Span* s[2] = {&a, &b};
            for (int k = 0; k < 2; ++k) {
                float in = 0, out = 0;
                for (int i = 0; i < 3; ++i) {
                    const float t1 = (n.box[i][k] - o[i]) * inv[i];
                    const float t2 = (n.box[i][k + 2] - o[i]) * inv[i];
                    in = std::max(in, std::min(t1, t2));
                    out = i == 0 ? std::max(t1, t2) : std::min(out, std::max(t1, t2));
                }
                *s[k] = {in, out};
            }
        }
#endif
    };
    static bool enters(const btVector3& lo, const btVector3& hi, const btVector3& o, const btVector3& inv, float max_t,
                       float& t_in) {
        float t_min = 0, t_max = max_t;
        for (int i = 0; i < 3; ++i) {
            const float t1 = (lo[i] - o[i]) * inv[i];
            const float t2 = (hi[i] - o[i]) * inv[i];
            t_min = std::max(t_min, std::min(t1, t2));
            t_max = std::min(t_max, std::max(t1, t2));
        }
        t_in = t_min;
        return t_min <= t_max;
    }
    struct Bounds {
        btVector3 lo, hi;
    };
    Bounds build_node(std::size_t at, int begin, int end);
    static void keep(Node& n, int slot, const Bounds& b);
    std::vector<Node> nodes_;
    std::vector<Item> items_;   // in leaf order
    btVector3 root_lo_, root_hi_;
    // while building
    std::vector<Item> source_;
    std::vector<Bounds> bounds_;
    std::vector<btVector3> centres_;
    std::vector<int> order_;
};

}  // namespace engine
