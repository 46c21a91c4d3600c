/*
 * Walkers pace by tweens whose completion starts the opposite leg. A throw begins in the roll
 * hook, which finds the handler through Static and runs Shoot; after a short wait that copies the
 * ball at the throw point, and the ball's own script counts its first hit in GameManager. The aim
 * places and turns its own object every late update, then steps through the flight to lay out the
 * dots and the ring. The zoom changes camera and guard settings on the hero's input and gives them
 * back when disabled.
 */
#include "missions/slingshot.h"

#include <cmath>

#include "flow/GameManager.h"
#include "flow/saved_progress.h"
#include "platform/anim/animator.h"
#include "platform/core/checked.h"
#include "platform/kit/hooks.h"
#include "platform/kit/third_person_controller.h"
#include "platform/kit/third_person_input.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"

using namespace engine;

// --- Walkers -------------------------------------------------------------------

void slingShotPublic::operations(OperationTable& t) {
    // The tweens in leg call these operations by name, so the strings must match the ones given to
    // on_complete.
    t.add("startMove", &slingShotPublic::startMove);
    t.add("moveBack", &slingShotPublic::moveBack);
}

void slingShotPublic::start() { startMove(); }
void slingShotPublic::startMove() { leg(true); }
void slingShotPublic::moveBack() { leg(false); }

void slingShotPublic::leg(bool outward) {
    struct Way {
        Axis axis;
        float sign;
        float yaw_out, yaw_back;
    };
    // Indexed by moveType, so the rows must keep the enum's order. The yaws turn the walker to
    // face its way: 90 looks along +X, 0 along +Z.
    static constexpr Way kWays[4] = {
        {Axis::X, 1, 90, 270}, {Axis::X, -1, 270, 90}, {Axis::Z, 1, 0, 180}, {Axis::Z, -1, 180, 0}};
    const int m = static_cast<int>(movement);
    if (m < 0 || m > 3) return;
    const Way& w = kWays[m];
    transform().set_local_euler_angles({0, outward ? w.yaw_out : w.yaw_back, 0});
    // Each leg starts from where the walker stands now, not from a stored start.
    const Vec3 p = transform().local_position();
    const float now = w.axis == Axis::X ? p.x : p.z;
    // With moveXN, distance 8 and a start at x = 5, the outward leg ends at -3 and the way back at
    // 5 again.
    const float target = now + (outward ? w.sign : -w.sign) * distance;
    engine()
        .system<Tweens>()
        .move_local_axis(game_object(), w.axis, target)
        .speed(speed)
        .ease(Ease::Linear)
        .on_complete(outward ? "moveBack" : "startMove", game_object());
}

// --- The ball handler -------------------------------------------------------------

void slingshotBallHandler::operations(OperationTable& t) {
    t.add("reset", &slingshotBallHandler::reset);
    t.add("activeGun", &slingshotBallHandler::activeGun);
}

void slingshotBallHandler::start() {
    Static = self<slingshotBallHandler>();
    // True means ready for a throw, not that one is under way.
    shooting = true;
}

void slingshotBallHandler::on_destroy() {
    // Clears the link only if it is still this handler's, so a newer handler that has taken over
    // stays reachable.
    if (Static.get() == this) Static = nullptr;
}

void slingshotBallHandler::reset() { shooting = true; }

void slingshotBallHandler::activeGun() { set_active(gun, true, *this, "gun"); }

Routine slingshotBallHandler::Shoot() {
    if (!shooting) co_return;   // dropped, not queued
    // Cleared before the wait, so a second request during the 0.6 s ends at the check above.
    shooting = false;
    co_await wait(0.6);
    // Read after the wait, so the ball leaves from where the throw point is at release, not at the
    // request.
    GameObject* from = checked(throwpoint, *this, "throwpoint");
    if (!from || !ball) {
        if (!ball && engine().first_time("slingshot.ball"))
            log().error("slingshotBallHandler on '" + name() + "': ball has no template");
        // Even a throw that could not be made readies the handler again; without this, every later
        // request would be dropped.
        invoke("reset", 0.5);
        co_return;
    }
    GameObject& copy = engine().instantiate(ball, from->transform().position(), from->transform().rotation());
    Projectile = copy.ref();
    // The aim's preview does not read this force. If it changes, launch_speed in slingshotAim has
    // to change with it, or the dots and ring will no longer match the flight.
    if (auto* body = copy.get_component<Rigidbody>()) body->add_force(from->transform().forward() * 2500.0f);
    invoke("reset", 0.5);
}

// --- The ball -----------------------------------------------------------------------

void ballHitTrigger::start() {
    once = false;
    engine().destroy(game_object(), lifetime);
}

void ballHitTrigger::on_collision_enter(const Collision& collision) {
    // The tag is the body's; the marker and the hit animation are on the
    // collider's own object (the same object for the street's walkers).
    GameObject* body = collision.game_object;
    if (!body || once) return;
    GameObject& hit = collision.collider ? collision.collider_object() : *body;
    auto react = [&] {
        if (auto* a = hit.get_component<Animator>(); a && a->has_parameter("hit_trigger")) a->set_trigger("hit_trigger");
    };
    GameManager& gm = GameManager::Instance();
    if (body->compare_tag("Enemy")) {
        once = true;
        // Without the tag, another ball hitting the same walker cannot raise count_enemy again.
        body->set_tag("Untagged");
        gm.count_enemy += 1;
        if (Transform* marker = hit.transform().child(0)) engine().destroy(marker->game_object());
        react();
    } else if (body->compare_tag("Boss")) {
        once = true;
        gm.innocentPeople += 1;
        react();
    }
    if (once) engine().destroy(game_object(), after_hit_time);
}

// --- The aim --------------------------------------------------------------------------

void slingshotAim::late_update() {
    GameObject* h = hero.get();
    GameObject* cam = camera.get();
    if (!h || !cam) return;
    Transform& t = transform();
    const Transform& ht = h->transform();
    const Vec3 cam_forward = cam->transform().forward();
    // Looking almost straight up or down leaves next to no horizontal part to normalize, so the
    // hero's own forward stands in.
    const Vec3 flat_forward = glm::length(Vec2(cam_forward.x, cam_forward.z)) > 1e-4f
                                  ? glm::normalize(Vec3(cam_forward.x, 0, cam_forward.z))
                                  : ht.forward();
    // The cross product points to her left here, hence the sign: forward (0, 0, 1) with up gives
    // (-1, 0, 0), turned round to +X.
    const Vec3 right = glm::normalize(glm::cross(flat_forward, vec3_up)) * -1.0f;
    // Ahead of her body, so the ball leaves clear of her own capsule.
    t.set_position(ht.position() + vec3_up * shoulder.y + right * shoulder.x + flat_forward * shoulder.z);
    // The camera's pitch, lifted: aiming at the screen's centre throws a little high.
    const float pitch = std::asin(std::clamp(cam_forward.y, -1.0f, 1.0f)) + glm::radians(lift);
    // Both parts are perpendicular unit vectors, so dir has length 1 and launch_speed alone sets
    // the speed. A level camera with a lift of 6 degrees gives about 0.995 ahead and 0.105 up.
    const Vec3 dir = flat_forward * std::cos(pitch) + vec3_up * std::sin(pitch);
    t.look_at(t.position() + dir);

    // The flight, step by step, until it touches something.
    PhysicsWorld& physics = engine().system<PhysicsWorld>();
    const Vec3 g = physics.gravity();
    Vec3 p = t.position(), v = dir * launch_speed;
    // Three steps to each dot: 10 dots over 2 s give steps of 1/15 s. Counting at least one dot
    // avoids a division by zero when the list is empty.
    const float step = preview_time / static_cast<float>(std::max<std::size_t>(dots.size(), 1) * 3);
    has_landing_ = false;
    std::size_t shown = 0;
    for (float time_left = preview_time; time_left > 0 && !has_landing_; time_left -= step) {
        const Vec3 next = p + v * step + g * (0.5f * step * step);
        RaycastHit hit;
        const Vec3 seg = next - p;
        const float len = glm::length(seg);
        // The length test avoids dividing by zero on a segment that goes nowhere. Hits on the
        // player's own colliders are passed over, so her body does not end the preview.
        if (len > 1e-5f && physics.raycast(p, seg / len, len, hit_layers, hit) &&
            !hit.collider->transform().root().game_object().compare_tag("Player")) {
            landing_point_ = hit.point;
            landing_normal_ = glm::length(hit.normal) > 1e-4f ? glm::normalize(hit.normal) : vec3_up;
            has_landing_ = true;
            break;
        }
        p = next;
        v += g * step;
        // Steps 0 to 2 give k = 0, steps 3 to 5 give 1, and so on. The test against shown lets
        // only the first step of each group place its dot.
        const std::size_t k = static_cast<std::size_t>((preview_time - time_left) / (step * 3));
        if (k < dots.size() && k >= shown) {
            if (GameObject* dot = dots[k].get()) dot->transform().set_position(p);
            shown = k + 1;
        }
    }
    // Dots the flight did not reach before landing are hidden, or they would hang at their places
    // from an earlier frame.
    for (std::size_t k = 0; k < dots.size(); ++k)
        if (GameObject* dot = dots[k].get()) dot->set_active(k < shown);
    if (GameObject* ring = landing.get()) {
        ring->set_active(has_landing_);
        if (has_landing_) {
            // Flat on the ground, upright against a person: it lies on what the ball will hit.
            ring->transform().set_position(landing_point_ + landing_normal_ * 0.03f);
            ring->transform().set_rotation(glm::rotation(vec3_up, landing_normal_));
        }
    }
}

// --- The zoom while aiming ---------------------------------------------------------------

void slingshotZoom::awake() { aim_input.touchHold = true; }

void slingshotZoom::on_enable() {
    // guard_taken_ keeps the saved setting from being overwritten with the false written here,
    // should this run twice without a disable between.
    if (MeleeCombatInput* in = hero_input.get(); in && !guard_taken_) {
        guard_was_on_ = in->blockInput.use;
        in->blockInput.use = false;
        guard_taken_ = true;
    }
}

void slingshotZoom::update() {
    // A paused game keeps its view; the held button counts again on resume.
    if (time().time_scale == 0) return;
    zoom(aim_input.held(input()));
}

void slingshotZoom::on_disable() {
    // The view must be released here, because update no longer runs to notice the button being let
    // go.
    zoom(false);
    if (MeleeCombatInput* in = hero_input.get(); in && guard_taken_) in->blockInput.use = guard_was_on_;
    guard_taken_ = false;
}

void slingshotZoom::zoom(bool on) {
    MeleeCombatInput* in = hero_input.get();
    // Acts only when the state changes, so a held button does not write the camera settings every
    // frame. Without an input zoomed_ stays as it was, and the change is tried again on the next
    // call.
    if (!in || on == zoomed_) return;
    // On release, the custom state is given up only if it is still this one; a state chosen
    // elsewhere in the meantime is left alone.
    zoomed_ = on;
    if (on) {
        in->customCameraState = camera_state;
        in->customlookAtPoint.clear();
        in->smoothCameraState = true;
        in->changeCameraState = true;
    } else if (in->changeCameraState && in->customCameraState == camera_state) {
        in->changeCameraState = false;   // back to her own state, smoothly
    }
}

// --- The throw on the roll ----------------------------------------------------------------

void install_slingshot_throw(Engine& e) {
    e.system<KitHooks>().roll_requested = [&e](ThirdPersonController& hero) {
        // The hook is not tied to a level, so the level is checked at each request.
        if (progress::current_level(*e.services().settings) != 7) return;
        slingshotBallHandler* handler = slingshotBallHandler::Static.get();
        if (!handler || !handler->is_active_and_enabled()) return;
        if (auto* a = hero.get_component<Animator>(); a && a->is_in_transition(0)) return;
        // Shoot itself drops the request if the last throw is not yet over, so readiness is not
        // tested here.
        handler->start_routine(handler->Shoot(), "Shoot");
    };
}
