/*
 * Turns movement requests into motion of a swept capsule, and also handles stamina use, hits,
 * animator parameters and the list of usable triggers. Requests mostly leave flags or timers
 * behind; fixed_update() consumes them, works out velocity_ and ends in move(), the one place that
 * writes the position. move() has a ground path and an air path, both built on slide() and
 * sweep(), and isGrounded picks between them for the next step. update() runs per frame and only
 * feeds health, stamina and the animator from what the physics steps left. ActionTrigger keeps its
 * own list and the controller's list in step, so either side can be cleaned up.
 */
#include "platform/kit/third_person_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/kit/hooks.h"
#include "platform/kit/melee.h"
#include "platform/kit/walking.h"

namespace engine {

namespace {

constexpr float degrees_per_radian = 57.29578f;
// Every sweep stops this far short of what it meets, so the next one starts
// clear of it (a sweep that starts touching would not see it at all).
constexpr float skin = 0.02f;
// How far below the feet a falling hero looks for ground to land on.
constexpr float air_ground_probe = 0.05f;


// Zero along +z and 90 along +x, the same sense quat_angle_axis about vec3_up turns in, so the
// result can be fed straight back into a rotation.
float yaw_of(Vec3 dir) { return std::atan2(dir.x, dir.z) * degrees_per_radian; }

}  // namespace

// Her own layer is left out so that her sweeps do not stop on her own capsule.
ThirdPersonController::ThirdPersonController() : groundLayers(all_layers & ~layer_bit(hero_layer)) {}

void ThirdPersonController::awake() {
    Character::awake();
    if (!get_component<CapsuleCollider>()) {
        std::string text = "ThirdPersonController on '";
        text.append(game_object().name()).append("' needs a CapsuleCollider (and a kinematic Rigidbody)");
        log().error(text);
    }
}

// The two fixed locomotion types override whatever isStrafing the scene set. applied_height_
// starts at -1, so this apply_capsule() call writes the collider even when the height is the
// default one.
void ThirdPersonController::start() {
    animator_ = game_object().get_component_in_children<Animator>(true);
    if (locomotionType == OnlyStrafe) isStrafing = true;
    if (locomotionType == OnlyFree) isStrafing = false;
    apply_capsule();
}

void ThirdPersonController::operations(OperationTable& t) {
    Character::operations(t);   // "Recoil"
}

// The cached reference can be empty before start() or when no Animator was found then; in that
// case each call searches again and does not store the result.
Animator* ThirdPersonController::animator() const {
    if (animator_) return animator_.get();
    return game_object().get_component_in_children<Animator>(true);
}

bool ThirdPersonController::is_animator_tag(std::string_view tag) const {
    Animator* a = animator();
    return a && a->current_state(0).is_tag(tag);
}

// customAction, lockMovement and ragdolled are not part of this, so callers that care test them
// separately.
bool ThirdPersonController::in_action() const {
    return isRolling || landing_timer_ > 0 || isUsingLadder || isClimbing;
}

// --- Requests ----------------------------------------------------------------------------

void ThirdPersonController::toggle_strafe() {
    if (locomotionType == FreeWithStrafe) isStrafing = !isStrafing;
    else isStrafing = locomotionType == OnlyStrafe;
}

void ThirdPersonController::set_crouch(bool on) {
    crouch_wanted_ = on;
    update_crouch();
}

// Runs again every physics step, so a wish that cannot be met yet stays pending: crouching waits
// for a roll to end, standing up waits for headroom.
void ThirdPersonController::update_crouch() {
    if (crouch_wanted_ && !isCrouching && !isRolling) {
        isCrouching = true;
        isSprinting = false;
    } else if (!crouch_wanted_ && isCrouching && can_stand_up()) {
        isCrouching = false;
    }
    apply_capsule();
}

bool ThirdPersonController::can_stand_up() const {
    if (!isCrouching) return true;
    // Centre of the crouched capsule's top cap. With the defaults it is 0.8 above the root; a
    // sphere of 0.28 tops out at 1.08, and the 0.62 cast carries that to 1.70, exactly the
    // standing height.
    const Vec3 head = transform().position() + Vec3(0, crouchHeight - capsuleRadius, 0);
    RaycastHit hit;
    return !engine().system<PhysicsWorld>().sphere_cast(head, capsuleRadius - skin, vec3_up,
                                                        standingHeight - crouchHeight + skin, groundLayers, hit);
}

// Acts only when the height changes, so a new capsuleRadius alone is not written to the collider.
// The centre sits at half the height to keep the feet at the root in both postures.
void ThirdPersonController::apply_capsule() {
    const float h = height();
    if (h == applied_height_) return;
    if (auto* capsule = get_component<CapsuleCollider>()) {
        capsule->radius = capsuleRadius;
        capsule->height = h;
        capsule->center = {0, h * 0.5f, 0};
    }
    applied_height_ = h;
}

// Only arms a countdown; fixed_update() calls try_jump() on each step until it succeeds or the
// time runs out.
void ThirdPersonController::jump() { jump_request_ = jumpBuffer; }

bool ThirdPersonController::can_roll() const {
    return isGrounded && !in_action() && !customAction && !lockMovement && !ragdolled && !isDead &&
           currentStamina >= rollStamina;
}

bool ThirdPersonController::roll() {
    if (!can_roll()) return false;
    // The game's own step comes first (it may start something of its own).
    if (auto& hook = engine().system<KitHooks>().roll_requested) hook(*this);
    // The direction is taken once and held for the whole roll; later input does not bend it.
    // Without input she rolls the way she faces.
    const Vec3 along = move_direction();
    roll_direction_ = glm::length(along) > 0.1f ? glm::normalize(flat(along)) : flat(transform().forward());
    // A forward vector pointing almost straight up or down has no horizontal part, and normalizing
    // that would give NaN.
    if (glm::length(roll_direction_) < 1e-4f) roll_direction_ = vec3_forward;
    roll_direction_ = glm::normalize(roll_direction_);
    // Snaps to the roll direction at once instead of going through rotate_to_direction().
    transform().set_rotation(quat_angle_axis(yaw_of(roll_direction_), vec3_up));
    isRolling = true;
    isSprinting = false;
    roll_timer_ = rollDuration;
    reduce_stamina(rollStamina, rollRecoveryDelay);
    if (Animator* a = animator()) a->cross_fade("Roll", 0.1f);
    return true;
}

// --- Direction and turning -----------------------------------------------------------------

void ThirdPersonController::update_target_direction(const Transform* reference) {
    has_reference_ = reference != nullptr;
    if (reference) {
        const Vec3 f = flat(reference->forward());
        // A reference looking straight up or down has no usable heading, so the last good yaw is
        // kept.
        if (glm::length(f) > 1e-4f) reference_yaw_ = yaw_of(f);
    }
}

Vec3 ThirdPersonController::move_direction() const {
    Vec2 in = input;
    const float len = glm::length(in);
    // Only shortens, so partial stick input keeps its strength: (1, 1) becomes about (0.71, 0.71),
    // while (0, 0.5) stays as it is. With a reference yaw of 90, forward input then comes out
    // along +x.
    if (len > 1) in /= len;
    const Vec3 local{in.x, 0, in.y};
    if (!has_reference_) return local;
    return quat_angle_axis(reference_yaw_, vec3_up) * local;
}

void ThirdPersonController::rotate_to_direction(Vec3 direction, float degrees_per_second) {
    const Vec3 d = flat(direction);
    if (glm::length(d) < 1e-4f) return;
    const float now = yaw_of(flat(transform().forward()));
    const float step = degrees_per_second * time().delta;
    // Limits the turn to this step's share: at 720 degrees per second and a delta of 0.02 s, at
    // most 14.4 degrees. The new rotation is built from yaw alone, so any tilt is dropped.
    const float turn = std::clamp(delta_angle(now, yaw_of(d)), -step, step);
    transform().set_rotation(quat_angle_axis(now + turn, vec3_up));
}

void ThirdPersonController::rotate_to_target(const Transform& target) {
    rotate_to_direction(target.position() - transform().position(), strafeRotationSpeed);
}

void ThirdPersonController::rotate_with_another_transform(const Transform& other) {
    rotate_to_direction(other.forward(), strafeRotationSpeed);
}

void ThirdPersonController::air_control() {
    if (isGrounded || isRolling || lockMovement || customAction || ragdolled) return;
    const Vec3 want = move_direction() * (isSprinting ? sprintSpeed : runningSpeed);
    const Vec3 now = flat(velocity_);
    // Steering only: no input keeps the jump's momentum.
    if (glm::length(want) < 0.01f) return;
    // With the defaults the horizontal velocity changes by at most 16 * 0.45 = 7.2 m/s per second.
    // The vertical part is left to move().
    const Vec3 next = move_towards(now, want, acceleration * airControl * static_cast<float>(Time::fixed_delta));
    velocity_.x = next.x;
    velocity_.z = next.z;
}

// --- Speeds ------------------------------------------------------------------------------------

float ThirdPersonController::wanted_speed() const {
    // Two straight pieces that meet at half stick. With the free defaults, 0.25 gives 0.95 m/s,
    // 0.5 gives 1.9, 0.75 gives 3.1 and 1 gives 4.3. Below 0.05 counts as no input, crouching wins
    // over sprinting, and sprinting ignores how far the stick is pushed.
    const float m = std::min(1.0f, glm::length(input));
    if (m < 0.05f) return 0;
    if (isCrouching) return crouchSpeed * m;
    const float walk = isStrafing ? strafeWalkSpeed : walkSpeed;
    const float run = isStrafing ? strafeRunningSpeed : runningSpeed;
    if (isSprinting) return isStrafing ? strafeSprintSpeed : sprintSpeed;
    return m <= 0.5f ? walk * (m / 0.5f) : walk + (run - walk) * ((m - 0.5f) / 0.5f);
}

void ThirdPersonController::update_sprint(float dt) {
    const bool may = sprint_wanted_ && !isCrouching && glm::length(input) > 0.1f && !in_action() && !lockMovement &&
                     !customAction && !ragdolled;
    // Starting needs minSprintStamina but going on needs only more than zero; the gap stops the
    // sprint from flickering on and off when stamina is nearly empty.
    if (!isSprinting && may && currentStamina >= minSprintStamina) isSprinting = true;
    else if (isSprinting && (!may || currentStamina <= 0)) isSprinting = false;
    // Airborne sprinting costs nothing, though isSprinting stays set and air_control() still
    // steers toward sprint speed.
    if (isSprinting && isGrounded) reduce_stamina(sprintStamina * dt, sprintRecoveryDelay);
}

// --- The physics step ----------------------------------------------------------------------------

void ThirdPersonController::fixed_update() {
    // The order matters: posture and sprint come first because they set the capsule height and
    // wanted speed, then the jump and roll timers, then the horizontal velocity, and move() last
    // so that it uses all of this in the same step.
    const float dt = static_cast<float>(Time::fixed_delta);
    if (isDead) input = {0, 0};
    update_crouch();
    update_sprint(dt);
    if (landing_timer_ > 0) landing_timer_ -= dt;
    if (jump_request_ > 0) {
        try_jump();
        // After a successful jump the request is already zero, so this leaves it slightly
        // negative, which reads as no request.
        jump_request_ -= dt;
    }
    if (isRolling) {
        roll_timer_ -= dt;
        if (roll_timer_ <= 0) isRolling = false;
    }

    // A hit staggers her where she stands until the reaction has played.
    const bool still = lockMovement || customAction || ragdolled || isDead || landing_timer_ > 0 ||
                       is_animator_tag("HitReaction");
    if (isRolling) {
        // Full speed, easing off over the last third.
        const float left = roll_timer_ / std::max(rollDuration, 1e-3f);
        // With the defaults this is 8 m/s until a third is left, 5.6 m/s at half of that third
        // (0.4 + 0.6 * 0.5 = 0.7) and 3.2 m/s at the end. The two pieces meet at 1.0, so there is
        // no jump in speed.
        const float s = rollSpeed * (left > 0.33f ? 1.0f : 0.4f + 0.6f * left / 0.33f);
        velocity_.x = roll_direction_.x * s;
        velocity_.z = roll_direction_.z * s;
    } else if (isGrounded) {
        const Vec3 dir = move_direction();
        const float len = glm::length(dir);
        // The direction is normalized because wanted_speed() already accounts for the stick
        // amount; otherwise it would count twice. When she must stay still the target is zero, so
        // she brakes at the deceleration rate rather than stopping dead.
        const Vec3 target = still || len < 1e-3f ? Vec3(0.0f) : dir / len * wanted_speed();
        const bool speeding_up = glm::length(target) > glm::length(flat(velocity_));
        const Vec3 next = move_towards(flat(velocity_), target, (speeding_up ? acceleration : deceleration) * dt);
        velocity_.x = next.x;
        velocity_.z = next.z;
        // No turn is made here while strafing; rotate_to_target() and
        // rotate_with_another_transform() serve that case when called.
        if (!still && !isStrafing && glm::length(input) > 0.1f) rotate_to_direction(move_direction(), freeRotationSpeed);
    } else if (!isStrafing && glm::length(input) > 0.1f && !still) {
        // In the air only the facing changes here, at half the rate; the horizontal velocity is
        // kept unless air_control() steers it.
        rotate_to_direction(move_direction(), freeRotationSpeed * 0.5f);
    }
    move(dt);
}

void ThirdPersonController::try_jump() {
    // Refusing leaves jump_request_ running, so the next step tries again.
    if (!(isGrounded || coyote_timer_ > 0) || isJumping || in_action() || customAction || lockMovement || ragdolled ||
        isDead)
        return;
    // Jumping out of a crouch needs room to stand. The crouch wish is dropped even if the jump
    // fails, so she rises once there is headroom.
    if (isCrouching) {
        crouch_wanted_ = false;
        update_crouch();
        if (isCrouching) return;   // something overhead
    }
    // Take-off speed that gravityUp uses up at jumpHeight: sqrt(2 * 22 * 1.15) is about 7.1 m/s.
    // Changing either value keeps the other's meaning.
    velocity_.y = std::sqrt(2 * gravityUp * jumpHeight);
    isJumping = true;
    // Clearing this makes move() take its air path in the same step; on the ground path the
    // vertical speed would be zeroed.
    isGrounded = false;
    coyote_timer_ = 0;
    jump_request_ = 0;
    if (Animator* a = animator()) a->cross_fade("Jump", 0.1f);
}

// The cast reaches one skin farther than asked and the skin is taken off the result, so a hit at
// 0.5 is reported as 0.48 and one closer than the skin as 0. radius_less slims the capsule around
// the same cap centres, leaving it clear on all sides.
ThirdPersonController::Probe ThirdPersonController::sweep(Vec3 pos, Vec3 dir, float distance,
                                                          float radius_less) const {
    Probe p;
    const float r = capsuleRadius - radius_less;
    const Vec3 a = pos + Vec3(0, capsuleRadius, 0);
    const Vec3 b = pos + Vec3(0, height() - capsuleRadius, 0);
    RaycastHit hit;
    if (engine().system<PhysicsWorld>().capsule_cast(a, b, r, dir, distance + skin, groundLayers, hit)) {
        p.hit = true;
        p.distance = std::max(0.0f, hit.distance - skin);
        p.normal = hit.normal;
        p.point = hit.point;
    }
    return p;
}

// Moves up to the first surface, removes the part of the motion that goes into it and repeats with
// the rest, for at most four passes; what is left after that is dropped. With flat_walls,
// horizontal input stays horizontal. Either output pointer may be null, and they are only ever set
// to true.
Vec3 ThirdPersonController::slide(Vec3 pos, Vec3 delta, bool flat_walls, bool* hit_floor, bool* hit_ceiling) const {
    const float walk_cos = std::cos(slopeLimit / degrees_per_radian);
    // Every surface touched on the way: a sweep starting against one does not
    // see it again, so sliding off a body beside her must not turn her back
    // into a wall she already leans on (a bully pressing her to a wall).
    std::array<Vec3, 4> touched{};
    std::size_t touching = 0;
    for (int i = 0; i < 4; ++i) {
        const float len = glm::length(delta);
        if (len < 1e-5f) break;
        const Vec3 dir = delta / len;
        Probe p = sweep(pos, dir, len);
        // A sweep that starts touching a wall does not see it; a slimmer one,
        // clear of it by `slim`, does (placed against it, or pressed to it).
        constexpr float slim = 0.05f;
        // Only near-upright surfaces count here, so floors and slopes are left to the full sweep.
        // The extra 0.5 of reach covers slim / into down to an into of 0.1.
        if (const Probe t = sweep(pos, dir, len + 0.5f, slim); t.hit && std::abs(t.normal.y) < 0.3f) {
            const float into = -glm::dot(dir, t.normal);
            // The slim capsule meets the wall later than the full one by slim / into: 0.05
            // head-on, about 0.07 at 45 degrees. Taking that off gives the full capsule's
            // distance. Motion along or away from the wall yields len, which means no obstacle.
            const float at = into > 1e-3f ? std::max(0.0f, t.distance - slim / into) : len;
            if (at < len && (!p.hit || at < p.distance)) {
                p = t;
                p.distance = at;
            }
        }
        if (!p.hit) {
            pos += delta;
            break;
        }
        // The skin is kept as a gap across the surface, not along the way:
        // moving almost along a wall (up it in a jump), a step back along the
        // way leaves next to no gap, and a sweep starting that close to the
        // wall no longer sees it.
        const float into = -glm::dot(dir, p.normal);
        const float reach = p.distance + skin;
        // Example: with into 0.1 and reach 0.5 she stops 0.2 short along the way, which is 0.02
        // measured across the surface. The inner min keeps the travel from going negative when she
        // is already closer than that.
        const float travel = into > 1e-3f ? std::max(0.0f, reach - std::min(skin / into, reach)) : p.distance;
        pos += dir * travel;
        Vec3 rest = dir * (len - travel);
        Vec3 n = p.normal;
        // Both flags are read from the true normal, so they must come before it is flattened
        // below.
        if (hit_floor && n.y >= walk_cos) *hit_floor = true;
        if (hit_ceiling && n.y < -0.5f) *hit_ceiling = true;
        // A slope met here acts as an upright wall, so it never lifts her; move() gets her up a
        // walkable one through its step. A pure floor or ceiling has no horizontal part to slide
        // along, which ends the slide.
        if (flat_walls) {
            n.y = 0;
            if (glm::length(n) < 1e-4f) break;
            n = glm::normalize(n);
        }
        // Leaves only motion along the surface: a rest of (0.1, 0, 0.1) against a normal of (-1,
        // 0, 0) becomes (0, 0, 0.1).
        delta = rest - n * glm::dot(rest, n);
        for (std::size_t k = 0; k < touching; ++k) {
            if (glm::dot(delta, touched[k]) >= -1e-5f) continue;
            // Into an earlier surface: along the crease between the two, or not at all.
            const Vec3 crease = glm::cross(touched[k], n);
            const float c = glm::length(crease);
            // Between two upright walls the crease is vertical, so horizontal motion into the
            // corner becomes zero. Nearly parallel surfaces have no usable crease and stop her
            // too.
            delta = c > 1e-3f ? crease / c * glm::dot(delta, crease / c) : Vec3(0.0f);
            for (std::size_t j = 0; j < touching; ++j)
                if (glm::dot(delta, touched[j]) < -1e-5f) delta = Vec3(0.0f);
            break;
        }
        // One entry per pass at most, so the array must be at least as long as the loop's pass
        // count.
        touched[touching++] = n;
    }
    return pos;
}

ThirdPersonController::Probe ThirdPersonController::ground_probe(Vec3 pos, float distance) const {
    // From a little higher: a sweep that starts touching the ground would not
    // see it, and a hero placed a little into it comes back out on top.
    constexpr float lift = 0.1f;
    Probe p = sweep(pos + Vec3(0, lift, 0), -vec3_up, distance + lift);
    // Can go below zero, down to -0.1, when the feet are in the ground: a sweep distance of 0.04
    // becomes -0.06, and callers that subtract it from the height lift her by 0.06.
    if (p.hit) p.distance -= lift;
    return p;
}

bool ThirdPersonController::walkable_below(Vec3 pos) const {
    // Under her middle, not under the rim of the capsule: a ledge's edge
    // reads steep to the capsule but she is standing on flat ground.
    RaycastHit hit;
    // The ray starts 0.5 above the feet, so this reaches stepOffset plus 0.05 below them.
    const float reach = 0.5f + stepOffset + 0.05f;
    return engine().system<PhysicsWorld>().raycast(pos + Vec3(0, 0.5f, 0), -vec3_up, reach, groundLayers, hit) &&
           hit.normal.y >= std::cos(slopeLimit / degrees_per_radian);
}

void ThirdPersonController::move(float dt) {
    Transform& t = transform();
    const Vec3 start = t.position();
    const float walk_cos = std::cos(slopeLimit / degrees_per_radian);
    const Vec3 horizontal = flat(velocity_) * dt;
    Vec3 pos = start;

    if (isGrounded && velocity_.y <= 0) {
        // Either test is enough: the normal where the capsule touches, or the ground under her
        // middle at the place she would end up.
        const auto walkable = [&](const Probe& p, Vec3 at) { return p.normal.y >= walk_cos || walkable_below(at); };
        const auto travelled = [&](Vec3 p) { return glm::length(flat(p - start)); };
        pos = slide(start, horizontal, true, nullptr, nullptr);
        bool grounded = false;
        // Blocked: up by a step, across, and down onto it (a kerb, a stair).
        // Only then, so a low ceiling ahead never catches a raised head.
        if (travelled(pos) < glm::length(horizontal) * 0.99f) {
            // A ceiling within the step height lowers the raise instead of cancelling the step.
            const Probe up = sweep(start, vec3_up, stepOffset);
            const float raise = up.hit ? up.distance : stepOffset;
            const Vec3 raised = slide(start + Vec3(0, raise, 0), horizontal, true, nullptr, nullptr);
            if (travelled(raised) > travelled(pos) + 1e-3f) {
                // Comes back down past the starting height, so the far side may also be lower. For
                // a 0.2 kerb she goes up 0.35, across, and down 0.15. If the landing is too high,
                // too steep or missing, the unraised position stands.
                const Probe down = ground_probe(raised, raise + stepOffset);
                const Vec3 landed = raised - Vec3(0, down.distance, 0);
                if (down.hit && down.point.y <= start.y + stepOffset + 0.01f && walkable(down, landed)) {
                    pos = landed;
                    grounded = true;
                }
            }
        }
        if (!grounded) {
            // Feet stay on the ground going down slopes and stairs.
            const Probe g = ground_probe(pos, stepOffset);
            if (g.hit && walkable(g, pos - Vec3(0, g.distance, 0))) {
                pos.y -= g.distance;
                grounded = true;
            }
        }
        // Nothing builds up while she walks, so a fall from an edge starts at zero vertical speed.
        velocity_.y = 0;
        if (!grounded) {
            isGrounded = false;
            coyote_timer_ = coyoteTime;
        }
    } else {
        // Velocity is updated before it is used for the move, and the sign chooses the gravity: 22
        // on the way up, 32 on the way down by default.
        velocity_.y -= (velocity_.y > 0 ? gravityUp : gravityDown) * dt;
        velocity_.y = std::max(velocity_.y, -maxFallSpeed);
        const float fall_speed = -velocity_.y;
        bool floor = false, ceiling = false;
        pos = slide(start, horizontal + Vec3(0, velocity_.y * dt, 0), false, &floor, &ceiling);
        // Otherwise she would hang under the ceiling until gravity had used up the rise.
        if (ceiling && velocity_.y > 0) velocity_.y = 0;
        // Runs down only after walking off an edge; try_jump() has already cleared it for a jump.
        if (!isJumping && coyote_timer_ > 0) coyote_timer_ -= dt;
        // Not while rising, or ground still within the probe's reach could end a jump as it
        // begins.
        if (velocity_.y <= 0) {
            const Probe g = ground_probe(pos, air_ground_probe);
            // Ground too steep to walk on does not count as a landing, so she keeps falling and
            // slides along it.
            if (g.hit && g.normal.y >= walk_cos) {
                pos.y -= g.distance;
                land(fall_speed);
            }
        }
    }
    if (isGrounded) coyote_timer_ = coyoteTime;

    // How far below her the ground is (the animator's fall and landing).
    RaycastHit hit;
    // Starts 0.1 above the feet so that it does not begin in the ground, and takes that off again.
    // The value is capped at 20, which also stands for no ground found.
    if (engine().system<PhysicsWorld>().raycast(pos + Vec3(0, 0.1f, 0), -vec3_up, 20, groundLayers, hit))
        ground_distance_ = std::max(0.0f, hit.distance - 0.1f);
    else
        ground_distance_ = 20;
    // The skin gap would otherwise show up as a small distance while she stands.
    if (isGrounded) ground_distance_ = 0;
    t.set_position(pos);
}

void ThirdPersonController::land(float fall_speed) {
    isGrounded = true;
    isJumping = false;
    velocity_.y = 0;
    // With the defaults, a standing jump onto level ground comes down at about 8.6 m/s and stays
    // under the limit of 9; falls of roughly 1.27 m or more reach it. A roll carries through
    // without the pause.
    if (fall_speed >= highLandingSpeed && !isRolling) {
        landing_timer_ = highLandingTime;
        if (Animator* a = animator()) a->cross_fade("Land", 0.05f);
    }
}

// --- Each frame -------------------------------------------------------------------------------

void ThirdPersonController::update() {
    const float dt = time().delta;
    check_death();
    recover(dt);
    update_animator(dt);
}

void ThirdPersonController::update_animator(float dt) {
    Animator* a = animator();
    if (!a || dt <= 0) return;
    const float s = speed();
    // The blend scale is 0.5 at walking, 1 at running and 1.5 at sprinting speed, linear in
    // between: 3.1 m/s with the free defaults gives 0.75. Crouching tops out at 0.5.
    float mag = 0;
    if (s > 0.01f) {
        const float walk = isStrafing ? strafeWalkSpeed : walkSpeed;
        const float run = isStrafing ? strafeRunningSpeed : runningSpeed;
        const float sprint = isStrafing ? strafeSprintSpeed : sprintSpeed;
        if (isCrouching) mag = 0.5f * std::min(1.0f, s / std::max(crouchSpeed, 0.1f));
        else if (s <= walk) mag = 0.5f * s / walk;
        else if (s <= run) mag = 0.5f + 0.5f * (s - walk) / std::max(run - walk, 0.1f);
        else mag = 1.0f + 0.5f * std::min(1.0f, (s - run) / std::max(sprint - run, 0.1f));
    }
    // Strafing steps in the body's own frame.
    const Vec3 local = glm::inverse(transform().rotation()) * flat(velocity_);
    // Turns the local velocity into a direction whose length is the blend value, capped at 1, so
    // strafing right at running speed gives InputHorizontal 1. When sprinting only InputMagnitude
    // goes past 1.
    const float scale = s > 0.01f ? std::min(mag, 1.0f) / s : 0;
    a->set_float("InputMagnitude", mag, 0.1f, dt);
    a->set_float("InputHorizontal", isStrafing ? local.x * scale : 0, 0.1f, dt);
    a->set_float("InputVertical", isStrafing ? local.z * scale : mag, 0.1f, dt);
    a->set_bool("IsGrounded", isGrounded);
    a->set_bool("IsStrafing", isStrafing);
    a->set_bool("IsCrouching", isCrouching);
    a->set_bool("IsSprinting", isSprinting);
    a->set_float("GroundDistance", ground_distance_);
    a->set_float("VerticalVelocity", velocity_.y);
}

// --- Hits ----------------------------------------------------------------------------------

void ThirdPersonController::take_damage(const Damage& damage, bool hit_reaction) {
    if (isDead) return;
    // A copy, because a block lowers the damage before the base class applies it.
    Damage d = damage;
    bool blocked = false;
    // A block needs stamina left; at zero the hit goes through in full even while she holds the
    // block.
    if (!d.ignoreDefense && currentStamina > 0) {
        if (auto* melee = get_component<MeleeManager>(); melee && melee->blocking()) {
            if (MeleeWeapon* w = melee->weapon(); w && w->canBlock) {
                blocked = true;
                d.ReduceDamage(w->defenseRate);
                reduce_stamina(d.staminaBlockCost, d.staminaRecoveryDelay);
                // The attacker's blow bounced off: it staggers.
                if (d.sender) d.sender->send_message("Recoil", Arg(d.recoil_id));
            }
        }
    }
    // This may set isDead, which is why death is tested again below and the knock-down callback is
    // reached only while she lives.
    Character::take_damage(d, hit_reaction);
    if (isDead) {
        isRolling = isSprinting = false;
        if (Animator* a = animator()) a->cross_fade("Dead", 0.2f);
        return;
    }
    if (d.activeRagdoll && on_knocked_down) on_knocked_down(d);
    // A blocked hit, one without damage or one during a roll shows no reaction, though the damage
    // itself has already been applied.
    if (hit_reaction && !blocked && d.value > 0 && !isRolling) {
        if (Animator* a = animator()) {
            a->set_int("ReactionID", d.reaction_id);
            a->set_trigger("HitReaction");
        }
    }
}

void ThirdPersonController::recoil(int recoil_id) {
    if (isDead) return;
    if (Animator* a = animator()) {
        a->set_int("RecoilID", recoil_id);
        // Shares the trigger of an ordinary hit; RecoilID is what is set for a recoil, ReactionID
        // for a hit.
        a->set_trigger("HitReaction");
    }
}

// --- Action triggers ------------------------------------------------------------------------

ActionTrigger* ThirdPersonController::action_trigger() const {
    // Newest first. Destroyed or disabled triggers are passed over, so an older one she still
    // stands in can take their place.
    for (auto it = triggers_.rbegin(); it != triggers_.rend(); ++it)
        if (*it && (*it)->is_active_and_enabled()) return it->get();
    return nullptr;
}

// Records the meeting on both sides. Erasing before adding prevents duplicates, moves a re-entered
// trigger to the newest place and drops references to destroyed objects on the way.
void ActionTrigger::on_trigger_enter(Collider& other) {
    // Her body counts, not the hit boxes that ride on it.
    if (other.is_trigger) return;
    auto* cc = other.body_object().get_component<ThirdPersonController>();
    if (!cc) return;
    auto& list = cc->triggers_;
    std::erase_if(list, [&](const Ref<ActionTrigger>& r) { return !r || r.get() == this; });
    list.push_back(this);
    std::erase_if(inside_, [&](const Ref<ThirdPersonController>& r) { return !r || r.get() == cc; });
    inside_.push_back(cc);
}

void ActionTrigger::on_trigger_exit(Collider& other) {
    if (other.is_trigger) return;
    auto* cc = other.body_object().get_component<ThirdPersonController>();
    if (!cc) return;
    std::erase_if(cc->triggers_, [&](const Ref<ActionTrigger>& r) { return !r || r.get() == this; });
    std::erase_if(inside_, [&](const Ref<ThirdPersonController>& r) { return !r || r.get() == cc; });
}

// Takes this trigger out of the list of everyone standing in it, without waiting for an exit call.
// Only the controllers' lists change inside the loop; inside_ is cleared after it.
void ActionTrigger::on_disable() {
    for (auto& cc : inside_)
        if (cc) std::erase_if(cc->triggers_, [&](const Ref<ActionTrigger>& r) { return !r || r.get() == this; });
    inside_.clear();
}

}  // namespace engine
