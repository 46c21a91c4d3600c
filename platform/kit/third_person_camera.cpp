/*
 * Keeps a camera over its target's shoulder, in front of walls and with people out of the view.
 * rotate_camera turns input into yaw and pitch; late_update then has place blend towards the
 * current state's numbers, orbit the pivot by those angles and pull in where clip_distance meets
 * an obstacle. change_state picks the state by name. Once the lens is placed, people at it are
 * switched off and people between it and the target made see-through. The lists remember only what
 * was changed, so that exactly this is undone. The first placement goes through init and snaps.
 */
#include "platform/kit/third_person_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/kit/character.h"
#include "platform/kit/hooks.h"
#include "platform/kit/third_person_controller.h"
#include "platform/render/components.h"
#include "platform/services/log.h"

namespace engine {

namespace {

constexpr float degrees_per_radian = 57.29578f;

// Into (-180, 180].
float wrap180(float a) {
    // The remainder lies between -360 and 360, so one turn either way is enough: 270 becomes -90,
    // and -180 becomes 180.
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

// Limits an accumulated angle: one turn either way is folded back first, so a
// yaw that has gone round keeps its meaning.
float clamp_angle(float angle, float lo, float hi) {
    // With limits of -360 and 360, a yaw of 370 becomes 10 instead of sticking at 360. Only one
    // turn is folded, so this has to run after each small change, before the angle can run further
    // ahead.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, lo, hi);
}

CameraState make_state(const char* name, float distance, float height, float right, float fov) {
    CameraState s;
    s.name = name;
    s.distance = distance;
    s.height = height;
    s.right = right;
    s.fov = fov;
    return s;
}

// Whose body a collider belongs to: the object with the kit character
// (enemies, the companion) or, for the street's walkers and bystanders, the
// animated body, on the collider's object or above it (a ragdoll's limbs, a
// held weapon). Null for walls, props and everything else.
GameObject* someone_of(const Collider& c) {
    const GameObject& o = c.game_object();
    // The character is looked for first, so that the colliders of its parts lead to one object
    // even where an animated body sits lower down. The callers compare these pointers to count a
    // person once.
    if (Character* ch = o.get_component_in_parent<Character>()) return &ch->game_object();
    if (Animator* a = o.get_component_in_parent<Animator>()) return &a->game_object();
    return nullptr;
}

// People are no walls: a bully or the boy right behind her would put the lens
// in her head.
bool part_of_someone(const Collider& c) { return someone_of(c) != nullptr; }

// Switches off the drawn parts of `o` that are on, remembering them.
void switch_off_renderers(GameObject& o, std::vector<Ref<Component>>& switched) {
    const auto take = [&](auto renderers) {
        for (Component* c : renderers)
            if (c->enabled()) {
                c->set_enabled(false);
                switched.push_back(Ref<Component>(c));
            }
    };
    take(o.get_components_in_children<MeshRenderer>());
    take(o.get_components_in_children<SkinnedMeshRenderer>());
}

// Makes the drawn parts of `o` see-through, remembering the ones it changed.
void make_see_through(GameObject& o, std::vector<Ref<Component>>& changed) {
    const auto take = [&](auto renderers) {
        for (auto* r : renderers)
            if (!r->see_through) {
                r->see_through = true;
                changed.push_back(Ref<Component>(r));
            }
    };
    take(o.get_components_in_children<MeshRenderer>());
    take(o.get_components_in_children<SkinnedMeshRenderer>());
}

void make_solid(std::vector<Ref<Component>>& changed) {
    for (Ref<Component>& r : changed) {
        // The list holds plain components, so each is tried as both renderer types. A Ref that
        // gives null casts to null and is passed over.
        if (auto* m = dynamic_cast<MeshRenderer*>(r.get())) m->see_through = false;
        if (auto* k = dynamic_cast<SkinnedMeshRenderer*>(r.get())) k->see_through = false;
    }
    changed.clear();
}

// Only what was switched off here: a body the game hid itself stays hidden.
void switch_back_on(std::vector<Ref<Component>>& switched) {
    for (Ref<Component>& r : switched)
        if (Component* c = r.get()) c->set_enabled(true);
    switched.clear();
}

}  // namespace

// The hero's layer is left out of the culling layers, or the casts that start inside her would
// meet her own body.
ThirdPersonCamera::ThirdPersonCamera() : cullingLayers(all_layers & ~layer_bit(hero_layer)) {
    states.push_back(make_state("Default", 3.2f, 1.55f, 0.45f, 60));
    CameraState aiming = make_state("Aiming", 1.7f, 1.55f, 0.6f, 50);
    aiming.xMouseSensitivity = aiming.yMouseSensitivity = 2;
    states.push_back(aiming);
    states.push_back(make_state("Strafing", 2.6f, 1.55f, 0.5f, 58));
    states.push_back(make_state("Crouch", 2.6f, 1.0f, 0.45f, 60));
}

void ThirdPersonCamera::set_main_target(Transform* target) {
    // The old target gets its renderers back before the switch. Left in hidden_, they would stay
    // off and also keep the new target from being hidden.
    hide_target(false);
    target_ = target ? target->game_object().ref() : Ref<GameObject>();
}

void ThirdPersonCamera::on_disable() {
    // These renderers belong to other objects and would stay off or see-through while the camera
    // is disabled.
    hide_target(false);
    show_people();
}

void ThirdPersonCamera::hide_target(bool hide) {
    if (!hide) {
        switch_back_on(hidden_);
        return;
    }
    // A list already filled means the target is hidden. Taking it again would find its renderers
    // off, so the first list has to stand.
    if (!hidden_.empty() || !target_) return;
    switch_off_renderers(*target_, hidden_);
}

bool ThirdPersonCamera::person_hidden(const GameObject& person) const {
    for (const HiddenPerson& h : near_people_)
        if (h.person.get() == &person) return true;
    return false;
}

bool ThirdPersonCamera::person_see_through(const GameObject& person) const {
    for (const SeenThrough& s : in_the_way_)
        if (s.person.get() == &person) return true;
    return false;
}

void ThirdPersonCamera::show_people() {
    for (HiddenPerson& h : near_people_) switch_back_on(h.renderers);
    near_people_.clear();
    for (SeenThrough& s : in_the_way_) make_solid(s.renderers);
    in_the_way_.clear();
}

// Expects hide_people_at_the_lens to have run for the same lens position: whoever that switched
// off is left out here, and is made solid again if see-through until now. That way a person is in
// one of the two lists, not both.
void ThirdPersonCamera::see_through_people_in_the_way(Vec3 lens, float dt) {
    const GameObject* hero = target_.get();
    if (!hero) return;
    PhysicsWorld& world = engine().system<PhysicsWorld>();
    std::vector<GameObject*> in_the_way;
    // To her head and to her middle: either hidden is her hidden.
    for (const Vec3 to : {pivot_, hero->transform().position() + Vec3(0, 0.9f, 0)}) {
        const Vec3 d = to - lens;
        const float length = glm::length(d);
        if (length < 1e-3f) continue;
        // All hits are needed, not just the nearest, since several people can stand in one line.
        // Walls come back too and drop out because someone_of gives null for them.
        for (const RaycastHit& hit : world.raycast_all(lens, d / length, length, cullingLayers)) {
            GameObject* p = hit.collider ? someone_of(*hit.collider) : nullptr;
            if (p && p != hero && !person_hidden(*p) && std::find(in_the_way.begin(), in_the_way.end(), p) == in_the_way.end())
                in_the_way.push_back(p);
        }
    }
    std::erase_if(in_the_way_, [&](SeenThrough& s) {
        GameObject* p = s.person.get();
        const bool still = p && std::find(in_the_way.begin(), in_the_way.end(), p) != in_the_way.end();
        // Time off the line adds up and a single frame back on it starts the count again, so
        // someone crossing the edge does not flicker. With a linger of 0.25 s and frames of 0.1 s,
        // the third clear frame, at 0.3, makes the person solid.
        s.clear_for = still ? 0.0f : s.clear_for + dt;
        if (p && !person_hidden(*p) && s.clear_for <= seeThroughLinger) return false;
        make_solid(s.renderers);
        return true;
    });
    for (GameObject* p : in_the_way) {
        if (person_see_through(*p)) continue;
        SeenThrough s{p->ref(), {}, 0.0f};
        make_see_through(*p, s.renderers);
        in_the_way_.push_back(std::move(s));
    }
}

void ThirdPersonCamera::hide_people_at_the_lens(Vec3 lens) {
    PhysicsWorld& world = engine().system<PhysicsWorld>();
    // Used with two radii: the wider one decides who may come back, the narrower who gets hidden.
    // The larger of the two settings serves as the wider one, otherwise a person between them
    // would be shown and hidden again in the same call.
    const auto people_within = [&](float radius) {
        std::vector<GameObject*> found;
        for (Collider* c : world.overlap_sphere(lens, radius, cullingLayers)) {
            GameObject* p = someone_of(*c);
            if (p && p != target_.get() && std::find(found.begin(), found.end(), p) == found.end())
                found.push_back(p);
        }
        return found;
    };
    // Shown again only once the lens is clear of the wider sphere, so someone
    // at the edge does not blink.
    const std::vector<GameObject*> near = people_within(std::max(nearPersonShow, nearPersonHide));
    std::erase_if(near_people_, [&](HiddenPerson& h) {
        GameObject* p = h.person.get();
        // Still inside the wider sphere, so the person stays hidden. A person who no longer exists
        // falls through and the entry is dropped.
        if (p && std::find(near.begin(), near.end(), p) != near.end()) return false;
        switch_back_on(h.renderers);
        return true;
    });
    for (GameObject* p : people_within(nearPersonHide)) {
        if (person_hidden(*p)) continue;
        HiddenPerson h{p->ref(), {}};
        switch_off_renderers(*p, h.renderers);
        near_people_.push_back(std::move(h));
    }
}

Transform* ThirdPersonCamera::main_target() const { return target_ ? &target_->transform() : nullptr; }

void ThirdPersonCamera::set_lock_target(GameObject* target) {
    lock_target_ = target ? target->ref() : Ref<GameObject>();
}

Transform* ThirdPersonCamera::lock_target() const { return lock_target_ ? &lock_target_->transform() : nullptr; }

const CameraState* ThirdPersonCamera::find_state(const std::string& name) const {
    for (const CameraState& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

const CameraState& ThirdPersonCamera::current_state() const {
    // Stands in when the index is outside the list, such as with no states at all, so callers can
    // hold a reference without a check. A reference into states is good only until that list
    // changes.
    static const CameraState fallback;
    return state_ < states.size() ? states[state_] : fallback;
}

void ThirdPersonCamera::change_state(const std::string& name, bool smooth) { change_state(name, {}, smooth); }

void ThirdPersonCamera::change_state(const std::string& name, const std::string& look_point_name, bool smooth) {
    std::size_t next = 0;
    bool found = false;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) {
            next = i;
            found = true;
            break;
        }
    // An unknown name falls back to the state called "Default", or to the first one if there is
    // none. The error is written only when first_time accepts the key, which holds the name; an
    // empty name falls back silently.
    if (!found) {
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].name == "Default") {
                next = i;
                break;
            }
        std::string key = "camera state ";
        key.append(name);
        if (!name.empty() && engine().first_time(key)) {
            std::string text = "ThirdPersonCamera on '";
            text.append(game_object().name()).append("': no camera state '").append(name).append(
                "', using the default state");
            log().error(text);
        }
    }
    // Asking again for the current state and look point changes nothing, not even the blend: a
    // call with smooth off does not cut short a blend to that state already running. This lets
    // callers ask every frame.
    if (next == state_ && look_point_ == look_point_name) return;
    state_ = next;
    look_point_ = look_point_name;
    if (states.empty()) return;
    blending_ = smooth;
    // Without a blend the numbers are taken over now, because place reads these fields and moves
    // them only while blending_ is set.
    if (!smooth) {
        const CameraState& s = states[state_];
        distance_ = s.distance;
        height_ = s.height;
        right_ = s.right;
        fov_ = s.fov;
    }
}

void ThirdPersonCamera::start() {
    if (target_ && !placed_) init();
}

void ThirdPersonCamera::init() {
    Transform* target = main_target();
    if (!target) return;
    const CameraState& s = current_state();
    distance_ = s.distance;
    height_ = s.height;
    right_ = s.right;
    fov_ = s.fov;
    blending_ = false;
    const Vec3 f = target->forward();
    // Yaw is measured from +z towards +x: a target facing +z gives 0 and one facing +x gives 90,
    // which puts the camera behind its back.
    yaw_ = std::atan2(f.x, f.z) * degrees_per_radian;
    side_ = switchRight < 0 ? -1.0f : 1.0f;
    place(0, true);
    placed_ = true;
}

void ThirdPersonCamera::rotate_camera(float x, float y) {
    Transform* target = main_target();
    if (!target) return;
    const CameraState& s = current_state();
    movementSpeed = {x, -y};
    // Both fixed modes return before the input is used, yet movementSpeed above still records it.
    // Here the angles stay as they are; a fixed point takes the state's own, or those of the look
    // point in use.
    if (s.cameraMode == CameraState::Mode::FixedAngle) return;
    if (s.cameraMode == CameraState::Mode::FixedPoint) {
        pitch_ = s.fixedPitch;
        yaw_ = s.fixedYaw;
        for (const CameraLookPoint& p : s.lookPoints)
            if (p.pointName == look_point_) {
                pitch_ = p.pitch;
                yaw_ = p.yaw;
            }
        return;
    }
    if (Transform* lock = lock_target()) {
        // Turn toward the target's chest, a little from above.
        const Vec3 to = lock->position() + Vec3(0, 1.1f, 0) - pivot_;
        const float want_yaw = std::atan2(to.x, to.z) * degrees_per_radian;
        const float flat = std::sqrt(to.x * to.x + to.z * to.z);
        // Positive pitch looks down, hence the minus sign. A chest level with the pivot gives 10
        // degrees; one 3 m higher at 3 m away gives -45 + 10 = -35.
        const float want_pitch = -std::atan2(to.y, std::max(flat, 0.01f)) * degrees_per_radian + 10;
        // A share of the remaining gap per call, reckoned with the fixed step, so the turning
        // speed depends on one call per fixed step. At a share of 0.2, a gap of 50 degrees closes
        // by 10, then by 8.
        const float t = clamp01(lockOnSpeed * static_cast<float>(Time::fixed_delta));
        yaw_ += delta_angle(yaw_, want_yaw) * t;
        pitch_ += delta_angle(pitch_, want_pitch) * t;
    } else {
        const CameraRotationFactors f = engine().system<KitHooks>().rotation_factors();
        // No time step enters here: x and y are amounts for this call, scaled by the state's
        // sensitivity and the factors from the hooks.
        yaw_ += x * s.xMouseSensitivity * f.yaw;
        pitch_ += y * s.yMouseSensitivity * f.pitch;
    }
    // This replaces whatever the lock or the input worked out above, and skips the state's limits.
    // Wrapping turns a root pitch of 350 into -10.
    if (lockCamera) {
        const Vec3 e = target->root().local_euler_angles();
        pitch_ = wrap180(e.x);
        yaw_ = wrap180(e.y);
    } else {
        pitch_ = clamp_angle(pitch_, s.yMinLimit, s.yMaxLimit);
        yaw_ = clamp_angle(yaw_, s.xMinLimit, s.xMaxLimit);
    }
}

void ThirdPersonCamera::late_update() {
    if (!target_) return;
    // The target may arrive after start, so the first frame that has one places the camera
    // outright instead of easing in from wherever it stood.
    if (!placed_) {
        init();
        return;
    }
    place(time().delta, false);
}

float ThirdPersonCamera::clip_distance(Vec3 pivot, Vec3 desired) const {
    const Vec3 to = desired - pivot;
    const float full = glm::length(to);
    if (full < 1e-4f) return full;
    RaycastHit hit;
    // A sphere rather than a ray, so the lens stops clipRadius short of a surface. Triggers do not
    // stop it, and the filter lets it pass people, who are dealt with after placing.
    if (engine().system<PhysicsWorld>().sphere_cast(pivot, clipRadius, to / full, full, cullingLayers, hit,
                                                    QueryTriggers::Ignore, part_of_someone))
        return std::max(0.0f, hit.distance);
    return full;
}

void ThirdPersonCamera::place(float dt, bool snap) {
    Transform* target = main_target();
    if (!target || states.empty()) return;
    const CameraState& s = current_state();
    if (blending_ && !snap) {
        // Each frame covers a share of what is left: at 0.3, a distance going from 3.2 to 1.7
        // moves to 2.75 first. The clamp makes a very long frame land on the goal instead of
        // beyond it.
        const float t = clamp01(smoothBetweenState * dt);
        distance_ = lerp(distance_, s.distance, t);
        height_ = lerp(height_, s.height, t);
        right_ = lerp(right_, s.right, t);
        fov_ = lerp(fov_, s.fov, t);
    }
    const float side_goal = switchRight < 0 ? -1.0f : 1.0f;
    // side_ runs through 0 between the shoulders, so the lens slides across behind her instead of
    // jumping. A switchRight of 0 counts as right.
    side_ = snap ? side_goal : move_towards(side_, side_goal, sideSpeed * dt);

    // Steps and jumps would jolt the view: the pivot's height follows softly,
    // its ground position exactly (a lagging view swings wide round corners).
    const Vec3 goal = target->position() + Vec3(0, height_, 0);
    if (snap) {
        pivot_ = goal;
    } else {
        pivot_.x = goal.x;
        pivot_.z = goal.z;
        pivot_.y = lerp(pivot_.y, goal.y, s.smooth * dt);
    }

    const Quat rot = quat_from_euler({pitch_, yaw_, 0});
    Transform& me = transform();
    if (Camera* cam = get_component<Camera>()) cam->field_of_view = fov_;
    if (s.cameraMode == CameraState::Mode::FixedPoint) {
        for (const CameraLookPoint& p : s.lookPoints)
            if (p.pointName == look_point_) {
                me.set_position_and_rotation(p.position, rot);
                // This path returns before the hiding steps below, so anything hidden by the
                // orbiting view has to be given back here. A look point that is not found falls
                // through to the ordinary orbit.
                hide_target(false);
                show_people();
                return;
            }
    }
    // With both angles 0, right 0.45 and distance 3.2, the lens wants to be at (0.45, 0, -3.2)
    // from the pivot, about 3.23 m away.
    const Vec3 desired = pivot_ + rot * vec3_right * (right_ * side_) - rot * vec3_forward * distance_;
    const Vec3 to = desired - pivot_;
    const float full = glm::length(to);
    const float allowed = clip_distance(pivot_, desired);
    // In at once (never a frame inside the wall), out again gently.
    if (snap || allowed < distance_now_) {
        distance_now_ = allowed;
    } else {
        // From 1 m with 3 m free, a return speed of 4 and a frame of 0.05 s, the lens moves out to
        // 1.2 m.
        distance_now_ = std::min(allowed, distance_now_ + clipReturnSpeed * dt);
    }
    distance_now_ = std::min(distance_now_, full);
    // A lens wanted right at the pivot leaves no direction to divide out, so straight back along
    // the view is used.
    const Vec3 dir = full > 1e-4f ? to / full : -(rot * vec3_forward);
    // The lens moves along the line from the pivot, so the shoulder offset shrinks with the
    // distance: at half the way, 0.45 to the side becomes 0.225.
    me.set_position_and_rotation(pivot_ + dir * distance_now_, rot);
    // Backed into a wall the view collapses into her head: see past her instead.
    if (distance_now_ < hideDistance) hide_target(true);
    else if (distance_now_ > showDistance) hide_target(false);
    hide_people_at_the_lens(me.position());
    // A snap passes more than the linger time, so people left over from the previous view turn
    // solid at once.
    see_through_people_in_the_way(me.position(), snap ? seeThroughLinger + 1.0f : dt);
}

}  // namespace engine
