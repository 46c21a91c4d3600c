/*
 * Builds an engine around recording services and gathers what its listeners hear in one list of
 * strings. Tests create objects with the builders, attach a ContactLog through listen(), advance
 * with steps() and read the result with take(). All logs of a scene write to the same list, so it
 * shows the order of events across objects.
 */
#pragma once
// A small physics scene for tests: an engine with recording services that
// takes exactly one physics step per frame, and builders for plain shapes.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace test {

// Writes every contact its object hears as "<object> <what> <other>".
class ContactLog : public engine::Component {
public:
    // Keeps a reference, so the list must outlive this component.
    explicit ContactLog(std::vector<std::string>& out) : out_(out) {}
    void on_trigger_enter(engine::Collider& c) override { add("trigger-enter", c.name()); }
    void on_trigger_stay(engine::Collider& c) override { add("trigger-stay", c.name()); }
    void on_trigger_exit(engine::Collider& c) override { add("trigger-exit", c.name()); }
    void on_collision_enter(const engine::Collision& c) override {
        add("hit", c.collider_object().name());
        // A copy, so a test can read it after the callback has returned. Stay and exit do not
        // touch it, which leaves the values of the latest enter.
        last = c;
    }
    void on_collision_stay(const engine::Collision& c) override { add("touch", c.collider_object().name()); }
    void on_collision_exit(const engine::Collision& c) override { add("part", c.collider_object().name()); }
    engine::Collision last;

private:
    void add(const char* what, const std::string& other) { out_.push_back(name() + " " + what + " " + other); }
    std::vector<std::string>& out_;
};

struct PhysicsScene {
    std::vector<std::string> heard;   // outlives the engine: its teardown still tells of contacts ending
    engine::RecordingServices services;
    // The engine is built from the services, so they must be declared before it, and world after
    // it.
    engine::Engine engine{services.view()};
    engine::PhysicsWorld& world = engine.system<engine::PhysicsWorld>();

    void steps(int n) {
        // Passing exactly one fixed delta is what makes a frame hold one physics step.
        for (int i = 0; i < n; ++i) engine.step(engine::Time::fixed_delta);
    }
    engine::GameObject& object(std::string name, engine::Vec3 at, engine::Transform* parent = nullptr) {
        engine::GameObject& o = engine.create_object(std::move(name), parent);
        // Set after parenting and in world space: a child given the same coordinates as its parent
        // sits right on it.
        o.transform().set_position(at);
        return o;
    }
    engine::BoxCollider& box(engine::GameObject& o, engine::Vec3 size, bool trigger = false) {
        auto& c = o.add_component<engine::BoxCollider>();
        c.size = size;
        c.is_trigger = trigger;
        return c;
    }
    engine::SphereCollider& sphere(engine::GameObject& o, float radius, bool trigger = false) {
        auto& c = o.add_component<engine::SphereCollider>();
        c.radius = radius;
        c.is_trigger = trigger;
        return c;
    }
    engine::Rigidbody& body(engine::GameObject& o, float mass = 1, bool kinematic = false) {
        auto& b = o.add_component<engine::Rigidbody>();
        b.mass = mass;
        b.is_kinematic = kinematic;
        return b;
    }
    ContactLog& listen(engine::GameObject& o) { return o.add_component<ContactLog>(heard); }
    // What was heard, then forgotten.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::size_t errors() const { return services.log.count(engine::LogLevel::Error); }
};

}  // namespace test
