/*
 * Turns scene transforms into trigger reports, with Box2D as the overlap test. Enabling a collider
 * gives it a Box2D body; each step then copies changed shapes and poses into Box2D, advances it,
 * collects the touching pairs and compares them with the pairs kept from the step before to get
 * enters, stays and exits. Handlers run only after Box2D's step has returned, so they may add or
 * remove colliders. Such a removal edits the kept pairs at once but queues its exits until both
 * sides have heard the current report.
 */
#include "platform/physics/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace detail {

// Links one enabled collider to its Box2D body and remembers the shape and pose last handed over,
// so a step touches Box2D only where something changed.
struct Collider2DState {
    Collider2D* collider = nullptr;
    std::uint64_t id = 0;   // registration order: the order reports are told in
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    Collider2D::Shape shape;
    // NaN compares unequal to everything, itself included, so the first step always writes the
    // real values.
    Vec2 scale{NAN};
    Vec2 offset{NAN};
    Vec2 position{NAN};
    float angle = NAN;
    Ref<Rigidbody2D> rigidbody;   // a handle: the body may go before the next step looks again
};

}  // namespace detail

using detail::Collider2DState;

struct PhysicsWorld2D::Impl {
    b2World world{b2Vec2(0, 0)};
    std::vector<std::unique_ptr<Collider2DState>> colliders;
    std::uint64_t next_id = 1;

    // Ordered and compared by ids alone, with a the smaller one; the handles only serve to reach
    // the colliders when reporting.
    struct Pair {
        std::uint64_t a = 0, b = 0;
        Ref<Collider2D> ca, cb;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
    };
    // Must stay sorted by id: the set operations and the binary search in step() rely on it.
    std::vector<Pair> current;

    // A pair that ended because a collider went away, with who hears it.
    struct Exit {
        Pair pair;
        // Gathered before the collider loses its state, since body_object() would no longer find
        // the body afterwards.
        std::vector<Ref<Component>> a_side, b_side;
    };
    std::vector<Exit> pending_exits;   // switched off by a report handler: told after that report
    bool delivering = false;
};

namespace {

// The objects that hear a collider's reports: its own, and its body's when that sits higher.
std::vector<Ref<Component>> listeners(Collider2D& c) {
    // Handles, not plain pointers, because a handler told early may destroy a component further
    // down the list.
    std::vector<Ref<Component>> out;
    GameObject& own = c.game_object();
    GameObject& body = c.body_object();
    for (GameObject* o : {&own, &body == &own ? nullptr : &body}) {
        if (!o) continue;   // no body, or the body is on this object
        if (!o->active_in_hierarchy() || o->destroy_pending()) continue;
        for (Component* comp : o->components()) out.emplace_back(comp);
    }
    return out;
}

enum class Report { Enter, Stay, Exit };

void tell(const std::vector<Ref<Component>>& to, Report kind, Collider2D& other) {
    for (const Ref<Component>& r : to) {
        Component* comp = r.get();
        // an object being switched off may not have reached this component yet
        if (!comp || !comp->is_active_and_enabled() || !comp->game_object().active_in_hierarchy()) continue;
        switch (kind) {
            case Report::Enter: comp->on_trigger_enter_2d(other); break;
            case Report::Stay: comp->on_trigger_stay_2d(other); break;
            case Report::Exit: comp->on_trigger_exit_2d(other); break;
        }
    }
}

// Follows where the local x axis ends up in the x/y plane: a quarter turn about z takes it to (0,
// 1, 0), and atan2(1, 0) gives π/2.
float heading_about_z(Quat q) {
    const Vec3 x = q * Vec3(1, 0, 0);
    return std::atan2(x.y, x.x);
}

}  // namespace

// --- Components ------------------------------------------------------------------------

void Rigidbody2D::on_enable() { engine().system<PhysicsWorld2D>().bodies_changed(); }
void Rigidbody2D::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld2D>()) w->bodies_changed();
}

void Collider2D::on_enable() { engine().system<PhysicsWorld2D>().add(*this); }
void Collider2D::on_disable() {
    if (auto* w = engine().find_system<PhysicsWorld2D>()) w->remove(*this);
}
// Null until the first step after the collider joined, as only step() looks the body up. A body
// disabled since that lookup counts as none.
Rigidbody2D* Collider2D::attached_rigidbody() const {
    Rigidbody2D* b = state_ ? state_->rigidbody.get() : nullptr;
    return b && b->is_active_and_enabled() ? b : nullptr;
}
GameObject& Collider2D::body_object() const {
    Rigidbody2D* b = attached_rigidbody();
    return b ? b->game_object() : game_object();
}

// --- The world ------------------------------------------------------------------------------

PhysicsWorld2D::PhysicsWorld2D(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    engine_.add_hook(Phase::Physics, [this] { step(); }, hook_order::physics_world_2d, "physics world 2d");
}

// Colliders can outlive the world; with the pointer cleared they answer as if they had no body
// instead of reading freed state.
PhysicsWorld2D::~PhysicsWorld2D() {
    for (auto& c : impl_->colliders) c->collider->state_ = nullptr;
}

std::size_t PhysicsWorld2D::collider_count() const { return impl_->colliders.size(); }

// Makes the body only. The fixture and the pose follow in the next step, so no overlap is known
// before then.
void PhysicsWorld2D::add(Collider2D& c) {
    if (c.state_) return;
    auto s = std::make_unique<Collider2DState>();
    s->collider = &c;
    s->id = impl_->next_id++;
    b2BodyDef def;
    // Box2D only looks for contacts where one side is dynamic; without gravity
    // and with every fixture a sensor, a dynamic body goes only where it is put.
    def.type = b2_dynamicBody;
    def.gravityScale = 0;
    def.fixedRotation = true;
    // Box2D skips contacts between two sleeping bodies, and SetTransform does not wake one, so a
    // sleeping pair could be moved without its overlap being updated.
    def.allowSleep = false;
    // The state lives on the heap behind a unique_ptr, so this address holds when the vector
    // grows.
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(s.get());
    s->body = impl_->world.CreateBody(&def);
    c.state_ = s.get();
    impl_->colliders.push_back(std::move(s));
    attach_dirty_ = true;
}

static void tell_exits(const std::vector<PhysicsWorld2D::Impl::Exit>& exits) {
    for (const auto& e : exits) {
        if (Collider2D* cb = e.pair.cb.get()) tell(e.a_side, Report::Exit, *cb);
        if (Collider2D* ca = e.pair.ca.get()) tell(e.b_side, Report::Exit, *ca);
    }
}

void PhysicsWorld2D::remove(Collider2D& c) {
    Collider2DState* s = c.state_;
    if (!s) return;
    Impl& w = *impl_;
    // Whoever overlapped it hears it leave, while it still exists: now, or (when
    // a report handler switched it off) once that report is fully told.
    std::vector<Impl::Exit> exits;
    for (const Impl::Pair& p : w.current) {
        if (p.a != s->id && p.b != s->id) continue;
        Impl::Exit e;
        e.pair = p;
        if (p.ca) e.a_side = listeners(*p.ca);
        if (p.cb) e.b_side = listeners(*p.cb);
        exits.push_back(std::move(e));
    }
    // Erasing keeps the rest in order, and takes the pairs out before any handler hears of them,
    // so none can be ended twice.
    std::erase_if(w.current, [&](const Impl::Pair& p) { return p.a == s->id || p.b == s->id; });
    w.world.DestroyBody(s->body);
    c.state_ = nullptr;
    // Frees the state s points to; nothing below may use s.
    std::erase_if(w.colliders, [&](const auto& p) { return p.get() == s; });
    if (w.delivering) {
        for (auto& e : exits) w.pending_exits.push_back(std::move(e));
    } else {
        tell_exits(exits);
    }
}

void PhysicsWorld2D::step() {
    Impl& w = *impl_;
    if (w.colliders.empty() && w.current.empty()) return;

    if (attach_dirty_) {
        attach_dirty_ = false;
        for (auto& s : w.colliders) {
            Rigidbody2D* rb = s->collider->game_object().get_component_in_parent<Rigidbody2D>();
            s->rigidbody = rb && rb->is_active_and_enabled() ? rb : nullptr;
        }
    }

    // Box2D catches up with the transforms.
    for (auto& sp : w.colliders) {
        Collider2DState& s = *sp;
        const Transform& t = s.collider->transform();
        const Vec3 ls = t.lossy_scale();
        const Vec2 scale(std::fabs(ls.x), std::fabs(ls.y));
        const Collider2D::Shape shape = s.collider->describe();
        // Pairs are known by collider id, not by fixture, so an overlap that survives this rebuild
        // is told as a stay, not as an exit and a new enter.
        if (!s.fixture || scale != s.scale || shape.circle != s.shape.circle || shape.size != s.shape.size ||
            shape.radius != s.shape.radius || s.collider->offset != s.offset) {
            if (s.fixture) s.body->DestroyFixture(s.fixture);
            s.scale = scale;
            s.shape = shape;
            s.offset = s.collider->offset;
            const b2Vec2 centre(s.offset.x * scale.x, s.offset.y * scale.y);
            b2FixtureDef def;
            def.isSensor = true;
            def.density = 0;
            // Both shapes are declared out here because def.shape points at one of them until
            // CreateFixture has copied it.
            b2CircleShape circle;
            b2PolygonShape box;
            if (shape.circle) {
                circle.m_p = centre;
                // A circle cannot become an ellipse, so the larger scale wins: radius 0.5 under
                // scale (2, 3) becomes 1.5.
                circle.m_radius = std::max(1e-4f, std::fabs(shape.radius) * std::max(scale.x, scale.y));
                def.shape = &circle;
            } else {
                // Box2D pads polygons with a skin; take it off so the box is the size authored.
                auto half = [](float v) { return std::max(0.25f * b2_polygonRadius, v * 0.5f - b2_polygonRadius); };
                box.SetAsBox(half(std::fabs(shape.size.x) * scale.x), half(std::fabs(shape.size.y) * scale.y), centre,
                             0);
                def.shape = &box;
            }
            s.fixture = s.body->CreateFixture(&def);
        }
        const Vec3 p = t.position();
        const float angle = heading_about_z(t.rotation());
        if (Vec2(p.x, p.y) != s.position || angle != s.angle) {
            s.position = Vec2(p.x, p.y);
            s.angle = angle;
            s.body->SetTransform(b2Vec2(p.x, p.y), angle);
        }
        s.body->SetLinearVelocity(b2Vec2(0, 0));
    }

    // One iteration of each kind is enough, as sensors give the solver nothing to push apart.
    w.world.Step(static_cast<float>(Time::fixed_delta), 1, 1);

    std::vector<Impl::Pair> touching;
    for (b2Contact* c = w.world.GetContactList(); c; c = c->GetNext()) {
        if (!c->IsTouching()) continue;
        auto* s0 = reinterpret_cast<Collider2DState*>(c->GetFixtureA()->GetBody()->GetUserData().pointer);
        auto* s1 = reinterpret_cast<Collider2DState*>(c->GetFixtureB()->GetBody()->GetUserData().pointer);
        if (!s0 || !s1 || s0 == s1) continue;
        if (!s0->collider->is_trigger && !s1->collider->is_trigger) continue;
        if (s0->rigidbody && s0->rigidbody == s1->rigidbody) continue;   // parts of one thing
        // Box2D may name the two in either order; smaller id first makes (7, 3) and (3, 7) the
        // same pair.
        if (s0->id > s1->id) std::swap(s0, s1);
        touching.push_back({s0->id, s1->id, s0->collider, s1->collider});
    }
    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());

    // If the last step had (1,2) and (1,3) and this one has (1,3) and (2,3), then (2,3) enters,
    // (1,3) stays and (1,2) exits.
    std::vector<Impl::Pair> enters, stays, exits;
    std::set_difference(touching.begin(), touching.end(), w.current.begin(), w.current.end(),
                        std::back_inserter(enters));
    std::set_intersection(touching.begin(), touching.end(), w.current.begin(), w.current.end(),
                          std::back_inserter(stays));
    std::set_difference(w.current.begin(), w.current.end(), touching.begin(), touching.end(),
                        std::back_inserter(exits));
    // Replaced before any report, so a remove() from a handler finds this step's pairs and can
    // tell their exits.
    w.current = touching;

    auto still = [&](const Impl::Pair& p) { return std::binary_search(w.current.begin(), w.current.end(), p); };
    // Both sides hear a report before anything a handler ended because of it.
    auto report = [&](const std::vector<Impl::Pair>& list, Report kind) {
        for (const Impl::Pair& p : list) {
            if (kind != Report::Exit && !still(p)) continue;   // ended by an earlier handler
            Collider2D* a = p.ca.get();
            Collider2D* b = p.cb.get();
            if (!a || !b) continue;
            tell(listeners(*a), kind, *b);
            // The first side's handlers may have destroyed either collider, so both are looked up
            // again.
            a = p.ca.get();
            b = p.cb.get();
            if (a && b) tell(listeners(*b), kind, *a);
            while (!w.pending_exits.empty()) {
                // Taken out of the queue first, because exit handlers may switch off more
                // colliders and append to it; the loop runs until none are left.
                auto ended = std::move(w.pending_exits);
                w.pending_exits.clear();
                tell_exits(ended);
            }
        }
    };
    w.delivering = true;
    report(enters, Report::Enter);
    report(stays, Report::Stay);
    report(exits, Report::Exit);
    w.delivering = false;
}

}  // namespace engine
