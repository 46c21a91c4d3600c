#pragma once
// An enemy that fights hand to hand: it idles or patrols, notices the player
// (or the companion, when that is nearer), runs after them, attacks in reach,
// staggers when hit and dies in one of three ways.
//
//   EnemyAI& ai = *build_enemy(engine, "Thug", {0, 0, 8})->get_component<EnemyAI>();
//   ai.waypoints = {a, b};                  // patrol; empty: idle (or wander)
//   ai.set_chase(true);                     // level code sends it after the hero
//
// It moves its own body (a capsule with a Rigidbody). With a baked navigation
// mesh it walks the agent's path; without one it steers straight at its goal,
// which is all an open arena needs.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/character.h"

namespace engine {

class Animator;
class MeleeManager;
class NavMeshAgent;
class Rigidbody;

enum class DeathMode { Animation, AnimationThenRagdoll, Ragdoll };

class EnemyAI : public Character {
public:
    enum class State { Idle, Patrol, Chase, Attack, HitReaction, Dying, Dead };

    // --- Set by the scene ----------------------------------------------------------
    DeathMode deathMode = DeathMode::Animation;
    std::vector<Ref<GameObject>> waypoints;   // patrolled in order; empty: idle
    bool wander = false;                      // without waypoints: stroll about the start
    float wander_radius = 4;
    float waypoint_pause = 1.5f;              // seconds at each waypoint
    float walk_speed = 1.6f;
    float run_speed = 3.6f;
    float turn_speed = 540;                   // degrees per second
    float view_distance = 10;
    float view_angle = 140;                   // full cone in front
    float hear_distance = 2.5f;               // noticed behind its back this close
    float eye_height = 1.6f;
    std::uint32_t sight_blockers = 0xffffffffu;   // layers whose walls hide a target (characters never do)
    float lose_interest_time = 4;             // seconds out of sight before it gives up
    float attack_distance = 0.9f;             // from centre to centre, flat: a fist reaches about 0.95
    float attack_interval = 1.5f;             // seconds between attacks
    // A crowd takes turns: this many fight the same target at once, the rest
    // wait their turn in a ring around it.
    int max_attackers = 2;
    // Off: it fights from afar (a gunman) and takes no one's turn at the target.
    bool takes_a_turn = true;
    float wait_distance = 2.6f;               // from the target, while waiting a turn
    float strong_attack_chance = 0.25f;
    float block_chance = 0.3f;                // of raising its guard when the target swings at it
    float block_time = 0.6f;                  // seconds the guard stays up
    float stagger_time = 0.45f;               // a hit stops it this long
    float death_handling_time = 2.5f;         // from death until the body is cleaned up
    float ragdoll_delay = 0.8f;               // animation-then-ragdoll: the fall starts this late

    // --- Working state (read by the game and tests) --------------------------------
    State state() const { return state_; }
    GameObject* target() const { return target_.get(); }
    // Level code sends it running after the player however far away they are;
    // it does not give up while this is on.
    void set_chase(bool on);
    bool forced_chase() const { return forced_chase_; }
    // The death handling has ended: bodies, agent and stepping are gone.
    bool cleaned_up() const { return cleaned_up_; }
    bool once = false;   // the "Dead" state has been reported

    void awake() override;
    void start() override;
    void update() override;
    void fixed_update() override;
    void take_damage(const Damage& damage, bool hit_reaction = true) override;

protected:
    void on_death() override;

private:
    void think(float dt);
    void sense(float dt);
    bool in_sight(GameObject& target) const;
    void go_to(Vec3 goal, float speed, float stop_distance);
    void halt();
    void face(Vec3 point, float dt);
    void drive_animator(float dt);
    void start_ragdoll();
    void end_death_handling();
    Vec3 position() const;

    State state_ = State::Idle;
    Ref<GameObject> target_;
    Ref<Rigidbody> body_;
    Ref<NavMeshAgent> agent_;
    Ref<MeleeManager> melee_;
    Ref<Animator> animator_;
    bool forced_chase_ = false;
    bool cleaned_up_ = false;
    bool ragdolled_ = false;
    float unseen_time_ = 0;
    float attack_cooldown_ = 0;
    float block_left_ = 0;
    bool saw_target_swing_ = false;   // the target's current swing has been answered
    float stagger_left_ = 0;
    float dying_time_ = 0;
    float pause_left_ = 0;
    float look_timer_ = 0;
    std::size_t waypoint_ = 0;
    Vec3 home_{0.0f};
    Vec3 wander_goal_{0.0f};
    bool has_wander_goal_ = false;
    Vec3 move_velocity_{0.0f};   // what the body should do this physics step (flat)
    Vec3 last_hit_from_{0.0f};
};

}  // namespace engine
