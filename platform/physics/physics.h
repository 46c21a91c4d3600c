#pragma once
// 3D physics on Bullet: bodies, colliders, contacts, casts, layers and joints.
//
//   auto& ball = obj.add_component<Rigidbody>();   ball.mass = 0.5f;
//   obj.add_component<SphereCollider>().radius = 0.1f;
//   ball.add_force(forward * 2500.0f);              // one step's push: 2500 × 0.02 ÷ 0.5 = 100 m/s
//
//   RaycastHit hit;
//   if (engine.system<PhysicsWorld>().raycast(eye, forward, 100, aim_layers, hit)) ...
//
// The world steps once per engine physics step (after every fixed_update of that
// step) and then delivers that step's contacts on the main thread: first the
// enters, then the stays, then the exits, each ordered by when the colliders
// involved joined the world (never by memory addresses), so a replay hears them
// alike. A collider that is switched off, deactivated or destroyed is heard
// leaving at once, while it still exists.
//
// A collider moves with the nearest Rigidbody on its object or above it; a
// collider without one is static and follows its transform when code moves it.
// Contacts reach the components of the collider's object and, when its body
// sits higher up, of the body's object too. A trigger reports what overlaps it
// when a body (kinematic or not) is on one side; a collision needs a body that
// contacts can move (not kinematic) on one side. Colliders of one body never
// report each other.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;

namespace detail {
struct ColliderState;
struct BodyState;
struct JointState;
}  // namespace detail

enum class ForceMode {
    Force,            // a push over one step: Δv = F × step ÷ mass
    Acceleration,     // the same, whatever the mass: Δv = a × step
    Impulse,          // at once: Δv = J ÷ mass
    VelocityChange,   // at once, whatever the mass: Δv = v
};

// Whether casts see trigger volumes.
enum class QueryTriggers { Ignore, Collide };

constexpr std::uint32_t all_layers = 0xffffffffu;
constexpr std::uint32_t layer_bit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};   // of the surface hit, pointing back toward the cast
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;   // the body the collider moves with, if any

    GameObject* game_object() const;   // the collider's own object
    Transform* transform() const;
};

struct ContactPoint {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};      // points from the other collider toward this one
    float separation = 0;   // negative while they interpenetrate
};

// What one side of a contact hears about the other side.
struct Collision {
    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // the other collider's body, if any
    // The other side's body object, or the collider's own object when it has
    // no body: the object whose tag counts (a hit on an enemy's arm collider
    // names the enemy's root, which carries the body and the tag).
    GameObject* game_object = nullptr;
    Collider* this_collider = nullptr;   // the collider on the hearing side
    Vec3 relative_velocity{0.0f};        // this side's velocity minus the other's, as they met
    std::vector<ContactPoint> contacts;

    GameObject& collider_object() const;   // the other collider's own object
    Transform& transform() const { return game_object->transform(); }
};

// --- Bodies -----------------------------------------------------------------------

enum RigidbodyConstraints : std::uint32_t {
    FreezeNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

class Rigidbody : public Component {
public:
    // Settings; changes take effect at the next physics step.
    float mass = 1;
    float drag = 0;   // linear damping per second
    float angular_drag = 0.05f;
    bool use_gravity = true;
    // Follows its transform (moved by code or animation) and pushes others, but
    // neither gravity nor contacts move it.
    bool is_kinematic = false;
    std::uint32_t constraints = FreezeNone;
    // Sweeps a sphere along fast moves so that small quick things (bullets,
    // balls) stop at thin walls instead of passing through.
    bool continuous = true;

    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    Vec3 angular_velocity() const;   // radians per second
    void set_angular_velocity(Vec3 w);
    void add_force(Vec3 force, ForceMode mode = ForceMode::Force);
    void add_torque(Vec3 torque, ForceMode mode = ForceMode::Force);
    bool is_sleeping() const;
    void wake_up();

    void on_enable() override;
    void on_disable() override;

private:
    friend class PhysicsWorld;
    detail::BodyState* state_ = nullptr;
    Vec3 velocity_{0.0f}, angular_velocity_{0.0f};   // kept while not in the world
    Vec3 force_{0.0f}, torque_{0.0f};                // to apply at the next step (as Δv)
};

// --- Colliders ----------------------------------------------------------------------

struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Mesh } kind = Kind::Box;
    Vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
    const std::vector<Vec3>* vertices = nullptr;
    const std::vector<std::uint32_t>* indices = nullptr;
};

class Collider : public Component {
public:
    Vec3 center{0.0f};   // in the object's own space
    bool is_trigger = false;

    // The body this collider moves with; null for a static one.
    Rigidbody* attached_rigidbody() const;
    // That body's object, or this collider's own.
    GameObject& body_object() const;

    void on_enable() override;
    void on_disable() override;

protected:
    virtual ShapeDesc describe() const = 0;

private:
    friend class PhysicsWorld;
    detail::ColliderState* state_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1.0f};

protected:
    ShapeDesc describe() const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

protected:
    ShapeDesc describe() const override;
};

// Upright along the object's y axis; `height` counts the end caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

protected:
    ShapeDesc describe() const override;
};

// Static level geometry. Under a moving body it stays put (and says so once).
class MeshCollider : public Collider {
public:
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;   // three per triangle

protected:
    ShapeDesc describe() const override;
};

// --- Joints -------------------------------------------------------------------------

// A ragdoll's shoulder or hip: a cone of swing about `axis`'s perpendiculars
// and a twist about `axis`, between this object's body and `connected_body`.
// Angles count this object's turn relative to the connected body.
class CharacterJoint : public Component {
public:
    Ref<Rigidbody> connected_body;
    Vec3 anchor{0.0f};                        // in this object's space
    Vec3 axis{1, 0, 0};                       // twist axis, in this object's space
    float swing_limit = 40;                   // degrees
    float twist_low = -20, twist_high = 70;   // degrees

    void on_enable() override;
    void on_disable() override;

private:
    friend class PhysicsWorld;
    detail::JointState* state_ = nullptr;
};

// --- The world --------------------------------------------------------------------

class PhysicsWorld : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vec3 gravity() const { return gravity_; }
    void set_gravity(Vec3 g);

    // The collision matrix: contacts between these layers are not made.
    void ignore_layer_collision(int a, int b, bool ignore = true);
    bool layers_collide(int a, int b) const;

    // Casts see colliders whose object's layer is in `layer_mask`.
    bool raycast(Vec3 origin, Vec3 direction, float max_distance, std::uint32_t layer_mask, RaycastHit& hit,
                 QueryTriggers triggers = QueryTriggers::Ignore);
    // Every collider along the ray, nearest first.
    std::vector<RaycastHit> raycast_all(Vec3 origin, Vec3 direction, float max_distance,
                                        std::uint32_t layer_mask = all_layers,
                                        QueryTriggers triggers = QueryTriggers::Ignore);
    // A sphere moved along the ray; a collider it already overlaps at the start is not reported.
    // With `pass_through`, the colliders it answers true for are no obstacle either:
    // the nearest collider beyond them is reported.
    bool sphere_cast(Vec3 origin, float radius, Vec3 direction, float max_distance, std::uint32_t layer_mask,
                     RaycastHit& hit, QueryTriggers triggers = QueryTriggers::Ignore,
                     const std::function<bool(const Collider&)>& pass_through = {});
    // The same with a capsule whose end caps are centred on point1 and point2
    // (a character's body, for where a step would take it).
    bool capsule_cast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, float max_distance,
                      std::uint32_t layer_mask, RaycastHit& hit, QueryTriggers triggers = QueryTriggers::Ignore);
    bool linecast(Vec3 from, Vec3 to, std::uint32_t layer_mask, RaycastHit& hit,
                  QueryTriggers triggers = QueryTriggers::Ignore);
    // Colliders touching the sphere, in creation order.
    std::vector<Collider*> overlap_sphere(Vec3 centre, float radius, std::uint32_t layer_mask = all_layers,
                                          QueryTriggers triggers = QueryTriggers::Ignore);

    // Numbers for tests and benchmarks.
    std::size_t body_count() const;
    std::size_t collider_count() const;

    // --- Used by the components ---
    void add(Collider& c);
    void remove(Collider& c);
    void add(Rigidbody& b);
    void remove(Rigidbody& b);
    void add(CharacterJoint& j);
    void remove(CharacterJoint& j);

    struct Impl;

private:
    void step();
    void prepare();   // the world catches up with what code changed since the last step or cast

    Engine& engine_;
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
