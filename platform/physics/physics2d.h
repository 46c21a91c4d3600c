#pragma once
// 2D trigger areas on Box2D, for the classroom games drawn on a flat canvas:
// a check zone that hears letters slide in, stay and leave.
//
// Everything here moves by its transform (tweens, code); Box2D only tells who
// overlaps whom. Colliders lie in the x/y plane of their object; the turn about
// z counts, the others are ignored. Reports come after each physics step, in
// the creation order of the colliders: enters, then stays, then exits.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class Rigidbody2D;
class PhysicsWorld2D;

namespace detail {
struct Collider2DState;
}

// Optional: groups the colliders on its object and below into one moving thing,
// whose object also hears their reports.
class Rigidbody2D : public Component {
public:
    bool is_kinematic = true;   // moved by its transform; the only kind these games need

    void on_enable() override;
    void on_disable() override;
};

class Collider2D : public Component {
public:
    Vec2 offset{0.0f};   // in the object's own x/y
    bool is_trigger = false;

    Rigidbody2D* attached_rigidbody() const;
    GameObject& body_object() const;

    void on_enable() override;
    void on_disable() override;

    struct Shape {
        bool circle = false;
        Vec2 size{1.0f};
        float radius = 0.5f;
    };

protected:
    virtual Shape describe() const = 0;

private:
    friend class PhysicsWorld2D;
    detail::Collider2DState* state_ = nullptr;
};

class BoxCollider2D : public Collider2D {
public:
    Vec2 size{1.0f};

protected:
    Shape describe() const override { return {false, size, 0}; }
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;

protected:
    Shape describe() const override { return {true, {}, radius}; }
};

class PhysicsWorld2D : public EngineSystem {
public:
    explicit PhysicsWorld2D(Engine& engine);
    ~PhysicsWorld2D() override;
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    std::size_t collider_count() const;

    // --- Used by the components ---
    void add(Collider2D& c);
    void remove(Collider2D& c);
    void bodies_changed() { attach_dirty_ = true; }

    struct Impl;

private:
    void step();

    Engine& engine_;
    bool attach_dirty_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
