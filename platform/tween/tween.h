#pragma once
// Tweens: move, scale or turn an object to a value over a time or at a speed,
// in game time (a paused game holds every tween where it is).
//
//   auto& tw = engine.system<Tweens>();
//   tw.move_local_axis(pause, Axis::Y, 4.0f).time(0.3f).ease(Ease::OutElastic);
//   tw.move_local_axis(person, Axis::Z, z + 20).speed(1).on_complete("move_back");
//   tw.rotate_local_axis(wheel, Axis::Y, 1080).speed(175).loop();
//
// A tween reads its start value when it begins (after its delay), not when it
// is asked for. One property of an object (position, scale, rotation) follows
// one tween at a time, the newest: when a tween begins, the one running on that
// property and any older one still waiting for its delay are dropped, uncompleted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/tween/ease.h"

namespace engine {

enum class Axis { X, Y, Z };

class Tweens;

// The handle a request returns, for setting it up in the same statement.
// It may be kept: once its tween is gone, setting anything does nothing.
class Tween {
public:
    // Seconds of game time from start to target (the default is 1).
    Tween& time(float seconds);
    // Units (or degrees) per second instead of a time; the time follows from
    // the distance when the tween begins.
    Tween& speed(float units_per_second);
    Tween& ease(Ease curve);
    // Seconds of game time before it begins.
    Tween& delay(float seconds);
    // On arrival, back to the start value and again, for ever; never completes.
    Tween& loop(bool on = true);
    // Sends `operation` to `target` (by default the tweened object) on arrival.
    Tween& on_complete(std::string operation);
    Tween& on_complete(std::string operation, GameObject& target);

    // Still waiting or moving.
    bool running() const;

private:
    friend class Tweens;
    Tween(Tweens& owner, std::uint64_t id) : owner_(&owner), id_(id) {}
    Tweens* owner_;
    std::uint64_t id_;
};

class Tweens : public EngineSystem {
public:
    explicit Tweens(Engine& engine);

    // Position, in world space or in the parent's space.
    Tween move_to(GameObject& object, Vec3 world_position);
    Tween move_local_to(GameObject& object, Vec3 local_position);
    // One coordinate only; the other two stay whatever they are each frame.
    Tween move_axis(GameObject& object, Axis axis, float world_value);
    Tween move_local_axis(GameObject& object, Axis axis, float local_value);
    Tween scale_to(GameObject& object, Vec3 local_scale);
    // One local Euler angle, in degrees, counted as an angle: 1080 from 0 is
    // three whole turns. The other two angles keep their start values.
    Tween rotate_local_axis(GameObject& object, Axis axis, float degrees);
    // Heading about the world's up axis, in degrees, counted the same way.
    Tween rotate_world_y(GameObject& object, float degrees);

    // Drops every tween of the object; none of them completes.
    void stop(GameObject& object);
    bool is_tweening(const GameObject& object) const;
    std::size_t count() const;

private:
    friend class Tween;

    enum class Kind { MoveWorld, MoveLocal, MoveWorldAxis, MoveLocalAxis, Scale, RotateLocalAxis, RotateWorldY };
    enum class Property { Position, Scale, Rotation };

    struct Motion {
        std::uint64_t id = 0;
        Ref<GameObject> object;
        Kind kind = Kind::MoveWorld;
        Axis axis = Axis::X;
        // Single-value kinds (one axis, one angle) keep their value in x.
        Vec3 from{0.0f}, to{0.0f};
        Vec3 start_euler{0.0f};            // rotate_local_axis: the angles it leaves alone
        Quat start_rotation{1, 0, 0, 0};   // rotate_world_y: the heading is turned from here
        Ease curve = Ease::Linear;
        float duration = 1.0f;
        float speed = 0.0f;
        bool by_speed = false;
        float wait = 0.0f;
        bool looping = false;
        std::string complete_operation;
        Ref<GameObject> complete_target;
        double asked_at = 0;
        double began_at = 0;
        bool begun = false;
        bool done = false;
    };

    Tween add(GameObject& object, Kind kind, Axis axis, Vec3 to);
    Motion* find(std::uint64_t id);
    const Motion* find(std::uint64_t id) const;
    static Property property_of(Kind kind);
    bool live(const Motion& m) const { return !m.done && m.object; }

    void step();
    void begin(Motion& m, GameObject& object);
    static void apply(const Motion& m, GameObject& object, Vec3 value);
    void finish(std::size_t index, GameObject& object);

    Engine& engine_;
    std::vector<Motion> motions_;   // in the order asked; ids only grow
    std::uint64_t next_id_ = 1;
};

}  // namespace engine
