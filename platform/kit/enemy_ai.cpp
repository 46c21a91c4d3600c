/*
 * Runs a melee enemy as a state machine. Each frame update() heals it, checks for death and then
 * calls think(), which looks for targets through sense() and acts on state_. Movement is split in
 * two: go_to() and halt() only set move_velocity_, and fixed_update() hands that to the body on
 * the physics step. take_damage() and on_death() change state_ from outside this loop, so think()
 * tests for a limp or staggered body before anything else. Enemies share two per-engine systems:
 * one remembers the player and companion, the other counts who is attacking whom.
 */
#include "platform/kit/enemy_ai.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/core/checked.h"
#include "platform/kit/hooks.h"
#include "platform/kit/melee.h"
#include "platform/kit/ragdoll.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/nav_world.h"
#include "platform/kit/walking.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {


// An object without a Character counts as alive as long as it is active, so a plain prop can be a
// target; null and inactive objects never do.
bool alive(GameObject* o) {
    if (!o || !o->active_in_hierarchy()) return false;
    const Character* c = o->get_component<Character>();
    return !c || !c->isDead;
}

// The player and the companion, looked up by tag at most once a second per
// engine rather than by every enemy every frame: a scene-wide search is the
// costly part of sensing.
class SenseTargets : public EngineSystem {
public:
    explicit SenseTargets(Engine& e) : e_(e) {}
    GameObject* player() { return refresh(), player_.get(); }
    GameObject* companion() { return refresh(), companion_.get(); }

private:
    // looked_at_ starts at -1, so the first call always searches. After that a search runs only
    // while one of the two is missing, and at least a second after the last one. Once both are
    // held, no search is made.
    void refresh() {
        const double now = e_.time().time;
        const bool stale = (!player_ || !companion_) && now - looked_at_ >= 1.0;
        if (!stale && looked_at_ >= 0) return;
        looked_at_ = now;
        if (!player_) player_ = e_.find_with_tag("Player");
        if (!companion_) companion_ = e_.find_with_tag("CompanionAI");
    }
    Engine& e_;
    Ref<GameObject> player_, companion_;
    double looked_at_ = -1;
};

// Who is fighting whom right now: those in their attack state. Entries
// drop out as soon as they are no longer attacking (or gone).
class AttackRoster : public EngineSystem {
public:
    explicit AttackRoster(Engine&) {}
    // Prunes first, then counts, so an enemy that left Attack frees its turn without having to
    // sign off. `besides` is the one asking, which must not count itself, and enemies with
    // takes_a_turn off stay listed but uncounted.
    int attacking(const GameObject* target, const EnemyAI* besides) {
        std::erase_if(fighters_, [](const Ref<EnemyAI>& r) { return !r || r->state() != EnemyAI::State::Attack; });
        int n = 0;
        for (const Ref<EnemyAI>& r : fighters_)
            if (r.get() != besides && r->target() == target && r->takes_a_turn) ++n;
        return n;
    }
    // Adds without looking for duplicates. The Chase case calls attacking() just before joining,
    // while the caller's state is not Attack, and that erases any entry left from its last fight.
    void join(EnemyAI& e) { fighters_.push_back(Ref<EnemyAI>(&e)); }

private:
    std::vector<Ref<EnemyAI>> fighters_;
};

}  // namespace

// Wandering is measured from here, so the spawn point is kept before anything moves the enemy.
void EnemyAI::awake() {
    Character::awake();
    home_ = transform().position();
}

void EnemyAI::start() {
    body_ = get_component<Rigidbody>();
    agent_ = get_component<NavMeshAgent>();
    melee_ = get_component<MeleeManager>();
    animator_ = get_component<Animator>();
    // The body moves the enemy; the agent only plans its way.
    if (NavMeshAgent* a = agent_.get()) {
        a->update_position = false;
        a->update_rotation = false;
    }
    state_ = waypoints.empty() && !wander ? State::Idle : State::Patrol;
    // set_chase() may have been called before start(); the line above would otherwise lose that
    // order.
    if (forced_chase_) state_ = State::Chase;
    // Spread the enemies' looks over frames.
    look_timer_ = random().range(0.0f, 0.2f);
}

Vec3 EnemyAI::position() const { return transform().position(); }

// Turning it off only clears the flag: a running chase goes on until lose_interest_time ends it in
// the usual way. Turning it on keeps a target it already has and leaves a fight or a stagger
// undisturbed.
void EnemyAI::set_chase(bool on) {
    forced_chase_ = on;
    if (!on || isDead) return;
    if (!target_) target_ = engine().system<SenseTargets>().player();
    if (state_ == State::Idle || state_ == State::Patrol) state_ = State::Chase;
    unseen_time_ = 0;
}

void EnemyAI::update() {
    const float dt = time().delta;
    if (dt <= 0 || cleaned_up_) return;
    recover(dt);
    check_death();   // game code may have lowered health directly

    if (state_ == State::Dying) {
        // A dying enemy never reaches think(): this branch waits out the fall, reports it, and
        // ends in end_death_handling().
        dying_time_ += dt;
        Animator* a = animator_.get();
        if (deathMode == DeathMode::Animation && !once && a && a->is_active_and_enabled() &&
            a->current_state().is_name("Dead")) {
            // Set before the hook runs, so the death is reported a single time. The hook is game
            // code and may clean up or disable this enemy, hence the test after it.
            once = true;
            if (auto& hook = engine().system<KitHooks>().enemy_dead_state) hook(*this);
            if (cleaned_up_ || !is_active_and_enabled()) return;
        }
        if (deathMode == DeathMode::AnimationThenRagdoll && !ragdolled_ && dying_time_ >= ragdoll_delay)
            start_ragdoll();
        // In Animation mode the cleanup waits until the "Dead" state has been reported, but not
        // forever: with death_handling_time at 2.5 it comes at 2.5 seconds if reported, and at 5
        // seconds regardless. The other modes, or an enemy without an animator, need no report.
        const bool reported = deathMode != DeathMode::Animation || once || !a;
        if (dying_time_ >= death_handling_time && (reported || dying_time_ >= 2 * death_handling_time))
            end_death_handling();
        return;
    }
    think(dt);
    drive_animator(dt);
}

// Picks the nearest noticed candidate, at most one look per 0.2 seconds. When nobody is noticed
// target_ is kept, so a chase still follows the target's real position while unseen_time_ grows by
// 0.2 per look; a lose_interest_time of 4 takes about twenty failed looks.
void EnemyAI::sense(float dt) {
    look_timer_ -= dt;
    if (look_timer_ > 0) return;
    look_timer_ = 0.2f;
    auto& targets = engine().system<SenseTargets>();
    GameObject* candidates[] = {targets.player(), targets.companion()};
    const Vec3 me = position();
    const Vec3 facing = flat(transform().forward());
    // The cone is tested by half its angle to either side: 140 degrees gives cos 70, about 0.34,
    // and a dot product at or above that is inside.
    const float cos_half = std::cos(glm::radians(view_angle * 0.5f));
    GameObject* best = nullptr;
    float best_distance = 0;
    for (GameObject* c : candidates) {
        if (!alive(c)) continue;
        const Vec3 to = flat(c->transform().position() - me);
        const float d = glm::length(to);
        bool seen = d <= hear_distance;
        if (!seen && d <= view_distance)
            seen = d < 1e-3f || glm::length(facing) < 1e-3f || glm::dot(to / d, glm::normalize(facing)) >= cos_half;
        // The one it already fights stays seen a little farther off.
        if (!seen && c == target_.get() && d <= view_distance * 1.25f) seen = true;
        // Within hear_distance no ray is cast, so walls do not help there. Farther off a clear
        // line is needed, even for the target it is already fighting.
        if (seen && d > hear_distance) seen = in_sight(*c);
        if (seen && (!best || d < best_distance)) {
            best = c;
            best_distance = d;
        }
    }
    if (best) {
        target_ = best;
        unseen_time_ = 0;
        if (state_ == State::Idle || state_ == State::Patrol) state_ = State::Chase;
    } else {
        unseen_time_ += 0.2f;
    }
}

// Casts from eye to eye, using this enemy's eye_height for both ends. Hits are taken in the order
// given, and the first that is either the target or something other than a character decides; with
// no such hit the target is visible.
bool EnemyAI::in_sight(GameObject& target) const {
    const Vec3 eye = position() + Vec3(0, eye_height, 0);
    const Vec3 aim = target.transform().position() + Vec3(0, eye_height, 0);
    const Vec3 ray = aim - eye;
    const float length = glm::length(ray);
    // Both eyes at one point: the division below would have no direction to work with.
    if (length < 1e-3f) return true;
    auto hits = engine().system<PhysicsWorld>().raycast_all(eye, ray / length, length, sight_blockers);
    for (const RaycastHit& h : hits) {
        if (!h.collider) continue;
        GameObject& o = h.collider->body_object();
        if (&o == &target || o.transform().is_child_of(target.transform())) return true;
        // Bodies of characters (itself, other enemies) do not hide anyone.
        if (o.get_component_in_parent<Character>()) continue;
        return false;
    }
    return true;
}

// Limp and staggered enemies return before sense(), so they neither pick targets nor lose interest
// meanwhile. Only the attack cooldown keeps running for them.
void EnemyAI::think(float dt) {
    attack_cooldown_ = std::max(0.0f, attack_cooldown_ - dt);
    if (is_limp(game_object())) {
        halt();
        stagger_left_ -= dt;
        if (stagger_left_ <= 0) {
            stand_up(game_object());
            state_ = target_ ? State::Chase : State::Idle;
        }
        return;
    }
    if (state_ == State::HitReaction) {
        halt();
        stagger_left_ -= dt;
        if (stagger_left_ <= 0) state_ = target_ ? State::Chase : State::Idle;
        return;
    }
    sense(dt);
    if (forced_chase_ && !alive(target_.get())) {
        GameObject* p = engine().system<SenseTargets>().player();
        if (alive(p)) target_ = p;
    }
    // Chase and Attack below use target_ without a null test, so a dead or vanished target has to
    // be dropped here, before the switch.
    if ((state_ == State::Chase || state_ == State::Attack) && !alive(target_.get())) {
        target_.reset();
        state_ = waypoints.empty() && !wander ? State::Idle : State::Patrol;
        if (MeleeManager* m = melee_.get()) m->set_blocking(false);
    }

    switch (state_) {
        case State::Idle:
            halt();
            if (!waypoints.empty() || wander) state_ = State::Patrol;
            break;
        case State::Patrol: {
            if (pause_left_ > 0) {
                pause_left_ -= dt;
                halt();
                break;
            }
            Vec3 goal;
            if (!waypoints.empty()) {
                // The index is wrapped on every use because the list is public and may have become
                // shorter since the last frame.
                GameObject* w = checked(waypoints, waypoint_ % waypoints.size(), *this, "waypoints");
                if (!w) {
                    // A missing waypoint is skipped, one per frame, so a list of nothing but
                    // missing ones cannot loop here.
                    waypoint_ = (waypoint_ + 1) % waypoints.size();
                    halt();
                    break;
                }
                goal = w->transform().position();
            } else {
                if (!has_wander_goal_) {
                    // A random direction and 0.3 to 1 times the radius: with wander_radius 4 the
                    // goal lies 1.2 to 4 metres from home_, never right underfoot. The mesh may
                    // then shift it to its nearest point.
                    const float a = random().range(0.0f, 6.2831853f);
                    const float r = random().range(0.3f, 1.0f) * wander_radius;
                    wander_goal_ = home_ + Vec3(std::sin(a) * r, 0, std::cos(a) * r);
                    if (auto p = engine().system<NavWorld>().nearest_point(wander_goal_)) wander_goal_ = *p;
                    has_wander_goal_ = true;
                }
                goal = wander_goal_;
            }
            // Arrival must be wider than the 0.3 stop distance given to go_to() below. Were it
            // narrower, the enemy would stop short of the goal and never count as there.
            if (glm::length(flat(goal - position())) <= 0.35f) {
                halt();
                pause_left_ = waypoint_pause;
                has_wander_goal_ = false;
                if (!waypoints.empty()) waypoint_ = (waypoint_ + 1) % waypoints.size();
            } else {
                go_to(goal, walk_speed, 0.3f);
                face(position() + move_velocity_, dt);
            }
            break;
        }
        case State::Chase: {
            if (!forced_chase_ && unseen_time_ >= lose_interest_time) {
                target_.reset();
                state_ = waypoints.empty() && !wander ? State::Idle : State::Patrol;
                halt();
                break;
            }
            const Vec3 at = target_->transform().position();
            const float d = glm::length(flat(at - position()));
            auto& roster = engine().system<AttackRoster>();
            // With max_attackers at 2, one other attacker leaves a turn free (1 < 2) and two do
            // not.
            const bool turn_free = roster.attacking(target_.get(), this) < max_attackers;
            if (d <= attack_distance && turn_free) {
                state_ = State::Attack;
                roster.join(*this);
                halt();
                break;
            }
            // With wait_distance 2.6 it backs off when closer than 2.08, stands between 2.08 and
            // 2.6, and runs in from beyond that. The band keeps it from stepping to and fro.
            if (!turn_free && d <= wait_distance) {
                // Waiting a turn: keep the ring, face the fight.
                if (d < wait_distance * 0.8f)
                    go_to(position() - flat(at - position()), walk_speed, 0.1f);
                else
                    halt();
                face(at, dt);
                break;
            }
            // The stop lies inside attack_distance (0.72 for 0.9), so the run ends within reach
            // and the test above can start the attack.
            go_to(at, run_speed, attack_distance * 0.8f);
            face(position() + (glm::length(move_velocity_) > 0.05f ? move_velocity_ : at - position()), dt);
            break;
        }
        case State::Attack: {
            halt();
            const Vec3 at = target_->transform().position();
            face(at, dt);
            MeleeManager* m = melee_.get();
            const float d = glm::length(flat(at - position()));
            // It attacks from 0.9 but gives chase again only past 1.17, so a target at the edge
            // does not flip it between states. A swing under way is finished first.
            if (d > attack_distance * 1.3f && !(m && m->attacking())) {
                if (m) m->set_blocking(false);
                state_ = State::Chase;
                break;
            }
            const Vec3 to = flat(at - position());
            const Vec3 f = flat(transform().forward());
            // A dot product above 0.85 means the target is within about 32 degrees of straight
            // ahead.
            const bool facing = glm::length(to) < 1e-3f || glm::dot(glm::normalize(to), glm::normalize(f)) > 0.85f;
            // A swing of the target's is answered once: guard up, or not.
            const MeleeManager* theirs = target_->get_component<MeleeManager>();
            const bool they_swing = theirs && theirs->attacking();
            // The flag makes this one roll per swing; rolling each frame would make a block nearly
            // certain. If it is attacking itself the flag stays unset, and the roll comes once its
            // own attack is over.
            if (m && they_swing && !saw_target_swing_ && !m->attacking()) {
                saw_target_swing_ = true;
                if (random().value() < block_chance) {
                    m->set_blocking(true);
                    block_left_ = block_time;
                }
            }
            if (!they_swing) saw_target_swing_ = false;
            if (m && m->blocking()) {
                block_left_ -= dt;
                // No attack is started behind a raised guard.
                if (block_left_ > 0) break;
                m->set_blocking(false);
            }
            if (m && facing && attack_cooldown_ <= 0 && m->can_attack()) {
                if (random().value() < strong_attack_chance)
                    m->strong_attack();
                else
                    m->weak_attack();
                attack_cooldown_ = attack_interval;
            }
            break;
        }
        default:
            break;
    }
}

void EnemyAI::go_to(Vec3 goal, float speed, float stop_distance) {
    const Vec3 me = position();
    NavMeshAgent* a = agent_.get();
    if (a && a->on_mesh()) {
        a->speed = speed;
        a->stopping_distance = stop_distance;
        a->set_stopped(false);
        // A chased target moves all the time, so a new path is asked for only once the goal is
        // more than half a metre from the old one.
        if (!a->has_destination() || glm::length(a->destination() - goal) > 0.5f) a->set_destination(goal);
        Vec3 v = flat(a->desired_velocity());
        const float len = glm::length(v);
        // Before the path is known the agent wants nothing: head straight on.
        if (len < 0.05f && a->path_pending()) v = flat(goal - me);
        move_velocity_ = glm::length(v) > 1e-3f ? glm::normalize(v) * std::min(speed, std::max(len, speed)) : Vec3(0.0f);
        if (glm::length(flat(goal - me)) <= stop_distance) move_velocity_ = Vec3(0.0f);
        return;
    }
    // Without a mesh it steers straight. With a stop distance of 0.72 and a run speed of 3.6, it
    // does 3.0 at 1.72 metres and never less than 0.6, so it does not creep up to the stop.
    const Vec3 to = flat(goal - me);
    const float d = glm::length(to);
    if (d <= stop_distance || d < 1e-3f) {
        move_velocity_ = Vec3(0.0f);
        return;
    }
    // Ease in over the last metre so it does not overshoot its stop.
    move_velocity_ = to / d * std::min(speed, std::max(0.6f, (d - stop_distance) * 3.0f));
}

void EnemyAI::halt() {
    move_velocity_ = Vec3(0.0f);
    // Clearing the path only when there is one keeps this cheap to call each frame.
    if (NavMeshAgent* a = agent_.get(); a && a->on_mesh() && a->has_destination()) a->reset_path();
}

void EnemyAI::face(Vec3 point, float dt) { turn_toward(transform(), point - position(), turn_speed, dt); }

void EnemyAI::fixed_update() {
    // A limp body belongs to the physics; driving it here would fight the fall.
    if (cleaned_up_ || isDead || is_limp(game_object())) return;
    walk_body(body_.get(), transform(), move_velocity_);
}

void EnemyAI::drive_animator(float dt) {
    Animator* a = animator_.get();
    if (!a || !a->is_active_and_enabled()) return;
    // Scaled to the run: walking at 1.6 of 3.6 gives about 0.44, running gives 1.
    const float magnitude = run_speed > 0 ? glm::length(move_velocity_) / run_speed : 0;
    a->set_float("InputMagnitude", magnitude, 0.12f, dt);
}

void EnemyAI::take_damage(const Damage& damage, bool hit_reaction) {
    if (isDead || cleaned_up_) return;
    // Noted before the damage is applied, because a killing blow may start the ragdoll, which is
    // pushed away from this point. Only the player or companion becomes the target, so a stray
    // blow from another enemy starts no feud.
    if (damage.sender) {
        last_hit_from_ = damage.sender->transform().position();
        if (damage.sender.get() != &game_object() && alive(damage.sender.get()) &&
            (damage.sender->compare_tag("Player") || damage.sender->compare_tag("CompanionAI"))) {
            target_ = damage.sender;
            unseen_time_ = 0;
        }
    }
    Character::take_damage(damage, hit_reaction);
    if (isDead) return;
    // Goes limp even when hit_reaction is false. think() counts the 1.5 seconds down while the
    // body is limp and then stands it up.
    if (damage.activeRagdoll) {
        if (MeleeManager* m = melee_.get()) m->cancel_attack();
        const Vec3 push = flat(position() - last_hit_from_);
        go_limp(game_object(), glm::length(push) > 1e-3f ? glm::normalize(push) * 3.0f : Vec3(0.0f));
        stagger_left_ = 1.5f;
        return;
    }
    // The blow has cost health by now; its attack, guard and state carry on untouched.
    if (!hit_reaction) return;
    if (MeleeManager* m = melee_.get()) {
        m->cancel_attack();
        m->set_blocking(false);
    }
    state_ = State::HitReaction;
    stagger_left_ = stagger_time;
    move_velocity_ = Vec3(0.0f);
    if (Animator* a = animator_.get(); a && a->is_active_and_enabled()) a->set_trigger("HitReaction");
}

void EnemyAI::on_death() {
    state_ = State::Dying;
    dying_time_ = 0;
    move_velocity_ = Vec3(0.0f);
    if (MeleeManager* m = melee_.get()) {
        m->cancel_attack();
        m->set_blocking(false);
    }
    if (NavMeshAgent* a = agent_.get(); a && a->on_mesh()) a->set_stopped(true);
    // Only the sideways speed is removed: killed in mid-air, it still falls.
    if (Rigidbody* b = body_.get(); b && !b->is_kinematic) b->set_velocity({0, b->velocity().y, 0});
    Animator* a = animator_.get();
    // update() looks for the "Dead" state only on an active animator, so a body whose animator is
    // off is stood up before the fade below.
    if (a && !a->is_active_and_enabled() && deathMode == DeathMode::Animation) stand_up(game_object());
    if (deathMode == DeathMode::Ragdoll) {
        start_ragdoll();
    } else if (a) {
        // A reaction still waiting to play could otherwise pull the animator out of "Dead".
        a->reset_trigger("HitReaction");
        a->cross_fade("Dead", 0.1f);
    }
}

void EnemyAI::start_ragdoll() {
    ragdolled_ = true;
    const Vec3 push = flat(position() - last_hit_from_);
    go_limp(game_object(), glm::length(push) > 1e-3f ? glm::normalize(push) * 2.0f : Vec3(0.0f));
}

// Joints are destroyed before the bodies they tie together. The cached references are dropped with
// their components, and cleaned_up_ then makes update(), fixed_update() and take_damage() return
// at once.
void EnemyAI::end_death_handling() {
    GameObject& me = game_object();
    Engine& e = engine();
    // Whatever could still hit, be hit, walk or fight goes: the body stays as scenery.
    for (auto* j : me.get_components_in_children<CharacterJoint>(true)) e.destroy(*j);
    for (auto* c : me.get_components_in_children<Collider>(true)) e.destroy(*c);
    for (auto* b : me.get_components_in_children<Rigidbody>(true)) e.destroy(*b);
    for (auto* h : me.get_components_in_children<HitBox>(true)) e.destroy(*h);
    for (auto* a : me.get_components_in_children<NavMeshAgent>(true)) e.destroy(*a);
    for (auto* m : me.get_components_in_children<MeleeManager>(true)) e.destroy(*m);
    body_.reset();
    agent_.reset();
    melee_.reset();
    // Searches by tag no longer find the corpse.
    me.set_tag("Untagged");
    // The marker above its head (ring or bar) is the first child.
    if (Transform* first = me.transform().child(0)) e.destroy(first->game_object());
    cleaned_up_ = true;
    state_ = State::Dead;
    set_enabled(false);
}

}  // namespace engine
