#pragma once
// NavMeshAgent: a walker that finds its way over the level's navigation mesh
// and steers around the other walkers (the crowd of NavWorld).
//
// The settings are plain fields, read every frame; a scene builder or the AI
// sets them. The agent moves its object itself unless `update_position` is
// off: characters whose feet are moved by animation or physics read
// `desired_velocity()` instead and move themselves, and the agent follows them.
#include <limits>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace engine {

class NavWorld;

class NavMeshAgent : public Component {
public:
    enum class Avoidance { None, Low, Medium, Good, High };

    float speed = 3.5f;              // m/s at full stride
    float angular_speed = 120.0f;    // degrees per second of turning towards the way it walks
    float acceleration = 8.0f;       // m/s², for speeding up and for braking
    float stopping_distance = 0.0f;  // it brakes so as to halt this far (along the path) from the destination
    float radius = 0.4f;             // as the mesh was baked for: a wider one keeps off its edges
    float height = 1.8f;
    float base_offset = 0.0f;        // the object's pivot above the ground
    Avoidance avoidance = Avoidance::Good;
    bool update_position = true;     // the agent moves the object
    bool update_rotation = true;     // and turns it

    // Heads for the surface point nearest `target`. False when the mesh has no
    // point near enough; the agent then keeps what it was doing. Before a mesh
    // is baked the destination is kept and taken up on joining.
    bool set_destination(Vec3 target);
    Vec3 destination() const { return destination_; }
    bool has_destination() const { return wants_destination_; }
    // Forgets the destination; the agent slows to a halt.
    void reset_path();

    // Stopped: it halts at once and stays, keeping its path; unstopped, it goes on.
    void set_stopped(bool stopped);
    bool is_stopped() const { return stopped_; }

    // Along the path; 0 without a destination, infinity while the way is unknown.
    float remaining_distance() const;
    bool has_path() const;
    bool path_pending() const;
    // The way found only gets near the destination (it cannot be reached).
    bool path_partial() const;

    Vec3 velocity() const;           // how it moves now
    Vec3 desired_velocity() const;   // how it wants to move (after avoiding others)
    Vec3 next_position() const;      // where the crowd has it, on the surface

    // Moves it to the surface nearest `position` without walking; a destination
    // it had still holds. False when no surface is near enough.
    bool warp(Vec3 position);

    bool on_mesh() const { return crowd_index_ >= 0; }

    void on_enable() override;
    void on_disable() override;
    void operations(OperationTable& t) override;

private:
    friend class NavWorld;
    NavWorld* world() const;
    void set_destination_op(Vec3 target);

    int crowd_index_ = -1;
    bool stopped_ = false;
    bool wants_destination_ = false;
    bool destination_sent_ = false;   // the crowd has been asked for the current one
    Vec3 destination_{0.0f};          // on the surface, once there is one
    Vec3 requested_{0.0f};            // as asked
    Vec3 last_written_{0.0f};         // where this agent last put its object
    float sent_speed_ = -1.0f;        // the crowd's copy of the settings, to resend on change
    float sent_acceleration_ = -1.0f, sent_radius_ = -1.0f, sent_height_ = -1.0f;
    int sent_avoidance_ = -1;
    bool closing_in_ = false;         // the last stretch before the destination
    float braking_speed_ = std::numeric_limits<float>::infinity();   // the cap that halts it at its stopping distance
};

}  // namespace engine
