#pragma once
// The companion the hero escorts: it walks to a destination object (the
// escort's stop point, which level code moves on), stops near it, and takes
// the enemies' blows like any character. Its object is tagged "CompanionAI".
//
//   GameObject* boy = build_companion(engine, "Boy", start);
//   boy->get_component<CompanionAI>()->destination = stop_point;
#include <string>

#include "platform/kit/character.h"

namespace engine {

class Animator;
class NavMeshAgent;
class Rigidbody;

class CompanionAI : public Character {
public:
    // --- Set by the scene ----------------------------------------------------------
    Ref<GameObject> destination;   // where it heads; none: it stands
    float stop_distance = 1.0f;    // it stops this close (flat)
    float resume_distance = 1.8f;  // and sets off again once the goal is this far
    float walk_speed = 1.8f;
    float run_speed = 3.4f;        // when the goal is far behind
    float run_distance = 7;
    float turn_speed = 480;        // degrees per second
    float stagger_time = 0.5f;
    // Blows from those tagged so do not hurt him: the hero he walks with
    // swings past him in a crowd, and her bat must not beat him down.
    std::string friendly_tag = "Player";

    // --- Working state --------------------------------------------------------------
    bool arrived() const { return arrived_; }
    bool staggered() const { return stagger_left_ > 0; }

    void start() override;
    void update() override;
    void fixed_update() override;
    void take_damage(const Damage& damage, bool hit_reaction = true) override;

protected:
    void on_death() override;

private:
    Ref<Rigidbody> body_;
    Ref<NavMeshAgent> agent_;
    Ref<Animator> animator_;
    Vec3 move_velocity_{0.0f};
    float stagger_left_ = 0;
    bool arrived_ = false;
};

}  // namespace engine
