/*
 * A door remembers whether the hero is in its trigger, shows its button while she is, and on a key
 * press or the doorOpen operation moves her to the arrival point. Both ways in pass through
 * request, which holds the conditions for a move. The doors share the list doors_, filled in
 * awake, so that one move blocks the others until resetToTransform runs a second later.
 */
#include "actors/playerTransform.h"

#include "flow/GameController.h"
#include "flow/saved_progress.h"
#include "platform/core/checked.h"
#include "platform/kit/third_person_camera.h"
#include "platform/physics/physics.h"

using namespace engine;

void playerTransform::operations(OperationTable& t) {
    t.add("doorOpen", &playerTransform::doorOpen);
    t.add("resetToTransform", &playerTransform::resetToTransform);
}

void playerTransform::awake() {
    // Clears out references to doors that no longer exist, so the list doesn't grow with dead
    // entries as new doors wake.
    std::erase_if(doors_, [](const Ref<playerTransform>& d) { return !d; });
    doors_.push_back(self<playerTransform>());
}

bool playerTransform::any_door_moving() {
    for (const Ref<playerTransform>& d : doors_)
        if (d && d->setToTransform) return true;
    return false;
}

void playerTransform::start() {
    isCollide = false;
    setToTransform = false;
}

bool playerTransform::is_player(Collider& other) const {
    // The tag may sit on the object with the body or on the collider's own object, so either one
    // counts.
    return other.body_object().compare_tag("Player") || other.game_object().compare_tag("Player");
}

void playerTransform::on_trigger_stay(Collider& other) {
    if (!is_player(other)) return;
    isCollide = true;
    if (GameObject* d = door.get()) d->set_active(true);
}

void playerTransform::on_trigger_exit(Collider& other) {
    if (!is_player(other)) return;
    isCollide = false;
    if (GameObject* d = door.get()) d->set_active(false);
}

// A door whose area has been switched off never hears the hero leave: it
// forgets her and takes its button away, so it cannot fire from afar later.
void playerTransform::on_disable() {
    if (!isCollide) return;
    isCollide = false;
    if (GameObject* d = door.get()) d->set_active(false);
}

void playerTransform::update() {
    if (doorInput.pressed(input())) request();
}

void playerTransform::doorOpen() { request(); }

void playerTransform::request() {
    // Refused unless she is in this door's area, and while this or any other listed door is still
    // within its move.
    if (!isCollide || setToTransform || any_door_moving()) return;
    setToTransform = true;
    playerTransformation();
}

void playerTransform::playerTransformation() {
    if (GameObject* d = door.get()) d->set_active(false);
    if (GameController* gc = GameController::Static.get()) gc->startFade();
    const int level = progress::current_level(*services().settings);
    GameObject* group = levels.get();
    if (group && (level == 4 || level == 5 || level == 6 || level == 7 || level == 10)) group->set_active(false);
    // Has to come after the switch-off above: on level 5 a GymToSchool door turns the group off
    // and then on again, leaving it active.
    if (group && (collider == TransformType::CorridorToSchool || collider == TransformType::GymToSchool))
        group->set_active(true);
    // She leaves this door's trigger by being moved, not by walking out of it.
    isCollide = false;
    if (GameObject* left = checked(Enviromnment, 0, *this, "Enviromnment")) left->set_active(false);
    if (GameObject* entered = checked(Enviromnment, 1, *this, "Enviromnment")) entered->set_active(true);
    GameObject* hero = checked(player, *this, "player");
    GameObject* arrival = checked(transformPositions, *this, "transformPositions");
    if (hero && arrival) {
        hero->transform().set_position(arrival->transform().position());
        // Drops the speed she had at the door, which would otherwise carry her on from the arrival
        // point.
        if (auto* body = hero->get_component<Rigidbody>()) body->set_velocity(Vec3(0.0f));
        // The view would otherwise swing round from where it was outside.
        if (auto* cam = engine().find_object_of_type<ThirdPersonCamera>()) cam->init();
    }
    invoke("resetToTransform", 1.0);
}

void playerTransform::resetToTransform() { setToTransform = false; }
