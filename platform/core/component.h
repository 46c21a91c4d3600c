#pragma once
// Component: a piece of behaviour attached to a scene object. The engine calls
// its steps at fixed moments (see Engine for the order inside a frame).
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/operations.h"
#include "platform/core/pool.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Input;
class Random;
class Log;
struct Services;
struct Time;

// Contact payloads; the physics layer defines them.
class Collider;
struct Collision;
class Collider2D;

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Components of one size share blocks of memory (see pool.h).
    static void* operator new(std::size_t bytes) { return pool::allocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { pool::release(p, bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t a) { return ::operator new(bytes, a); }
    static void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ::operator delete(p, a); }

    // The per-frame steps a component type has of its own; the engine walks past
    // the others without touching them. `Contacts`: it has a 3D contact handler
    // of its own, so the physics world tells contacts only to objects that listen.
    enum Step : std::uint8_t { FixedUpdate = 1, Update = 2, LateUpdate = 4, Contacts = 8, AllSteps = 15 };
    // (A step the type hides or overloads counts as its own.)
    template <class T>
    static constexpr std::uint8_t steps_of() {
        using Base = void (Component::*)();
        using BaseTrigger = void (Component::*)(Collider&);
        using BaseCollision = void (Component::*)(const Collision&);
        // Whether T still has Component's own (empty) member; a private or
        // overloaded one cannot be named and counts as T's own.
#define SH_INHERITED(member, type)                                                  \
    [] {                                                                          \
        if constexpr (requires { &T::member; })                                   \
            return std::is_same_v<decltype(&T::member), type>;                    \
        else                                                                      \
            return false;                                                         \
    }()
        std::uint8_t steps = AllSteps;
        if (SH_INHERITED(fixed_update, Base)) steps = static_cast<std::uint8_t>(steps & ~FixedUpdate);
        if (SH_INHERITED(update, Base)) steps = static_cast<std::uint8_t>(steps & ~Update);
        if (SH_INHERITED(late_update, Base)) steps = static_cast<std::uint8_t>(steps & ~LateUpdate);
        if (SH_INHERITED(on_trigger_enter, BaseTrigger) && SH_INHERITED(on_trigger_stay, BaseTrigger) &&
            SH_INHERITED(on_trigger_exit, BaseTrigger) && SH_INHERITED(on_collision_enter, BaseCollision) &&
            SH_INHERITED(on_collision_stay, BaseCollision) && SH_INHERITED(on_collision_exit, BaseCollision))
            steps = static_cast<std::uint8_t>(steps & ~Contacts);
#undef SH_INHERITED
        return steps;
    }

    // --- Steps the engine calls ---------------------------------------------
    // Once, when the object is first active (for a loading scene: before any start).
    virtual void awake() {}
    // Each time the component becomes active and enabled.
    virtual void on_enable() {}
    // Once, before the first frame or physics step this component takes part in.
    virtual void start() {}
    // Each physics step (0.02 s of game time).
    virtual void fixed_update() {}
    // Each frame.
    virtual void update() {}
    // Each frame, after routines, tweens and animation.
    virtual void late_update() {}
    virtual void on_disable() {}
    // When destroyed (only if awake ran).
    virtual void on_destroy() {}
    // When the app ends.
    virtual void on_application_quit() {}

    // Contacts, after each physics step.
    virtual void on_trigger_enter(Collider&) {}
    virtual void on_trigger_stay(Collider&) {}
    virtual void on_trigger_exit(Collider&) {}
    virtual void on_collision_enter(const Collision&) {}
    virtual void on_collision_stay(const Collision&) {}
    virtual void on_collision_exit(const Collision&) {}
    virtual void on_trigger_enter_2d(Collider2D&) {}
    virtual void on_trigger_stay_2d(Collider2D&) {}
    virtual void on_trigger_exit_2d(Collider2D&) {}

    // The operations reachable by name (messages, delayed calls, tween completions).
    // Listed once per concrete type; an override should call its base class's first.
    virtual void operations(OperationTable&) {}

    // --- Where it lives -------------------------------------------------------
    GameObject& game_object() const { return *owner_; }
    Transform& transform() const;
    Engine& engine() const;
    const std::string& name() const;   // the object's name
    template <class T>
    Ref<T> self() {
        return Ref<T>(dynamic_cast<T*>(this));
    }
    template <class T>
    T* get_component() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool is_active_and_enabled() const { return live_; }
    std::uint8_t steps() const { return steps_; }   // Step bits

    // Lower runs first (creation, start and every step); ties keep creation order.
    // Default 0; for the few components whose start must come before others'.
    int execution_order() const { return order_; }
    void set_execution_order(int order);

    // --- Timed routines this component owns -----------------------------------
    // They stop when this component is destroyed or its object is deactivated.
    RoutineId start_routine(Routine routine, std::string name = {});
    void stop_routine(std::string_view name);
    void stop_routine(RoutineId id);
    void stop_all_routines();
    std::size_t running_routines() const;

    // --- Delayed calls of a named operation, in game time -----------------------
    // They fire even while the object is inactive, and end with the component.
    void invoke(std::string_view operation, double seconds);
    void invoke_repeating(std::string_view operation, double delay, double interval);
    void cancel_invoke(std::string_view operation);
    void cancel_invoke();
    bool is_invoking(std::string_view operation) const;

    // Calls one of this component's named operations now. Unknown names log an error.
    bool call(std::string_view operation, const Arg& arg = {});
    // Every component of this object that has the operation gets it; none is fine.
    void send_message(std::string_view name, const Arg& arg = {}) const;

    // --- Engine services, for convenience --------------------------------------
    const Time& time() const;
    const Services& services() const;
    Log& log() const;
    Input& input() const;
    Random& random() const;

private:
    friend class Engine;
    friend class GameObject;

    GameObject* owner_ = nullptr;
    Engine* engine_ = nullptr;   // the owner's, kept here for the per-frame look-ups
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;              // on_enable has run and on_disable has not
    bool destroy_pending_ = false;
    bool destroyed_ = false;
    bool queued_start_ = false;
    std::uint8_t steps_ = AllSteps;   // set by add_component from the type
    int order_ = 0;
    std::uint64_t sequence_ = 0;     // creation order, the tie-break of execution order
    detail::SlotTable::Id id_;
    friend class Scheduler;
    friend detail::SlotTable::Id detail::slot_of(const Component*);
};

}  // namespace engine
