/*
 * Decides what a shot strikes and what that does. Physics contacts and a ray over the path of the
 * last step both lead to strike(), which plays the impact, tells the listeners, deals damage that
 * falls with distance and then destroys the projectile. The shooter and objects with an ignored
 * tag are passed over on both routes, and hit_ keeps a shot to a single strike.
 */
#include "platform/kit/projectile.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/third_person_controller.h"
#include "platform/physics/physics.h"

namespace engine {

namespace {

// The work is in the constructor, so asking the engine for this system is what applies the rules.
// Shots of both kinds ignore each other and their own kind; hero_layer is paired with
// projectile_layer alone, so these rules leave enemy shots able to hit the hero.
struct ProjectileLayers : EngineSystem {
    explicit ProjectileLayers(Engine& e) {
        PhysicsWorld& w = e.system<PhysicsWorld>();
        w.ignore_layer_collision(projectile_layer, hero_layer);
        for (int a : {projectile_layer, enemy_projectile_layer})
            for (int b : {projectile_layer, enemy_projectile_layer}) w.ignore_layer_collision(a, b);
    }
};

// A rotation facing along `dir`, also when it points straight up or down.
Quat facing(Vec3 dir) {
    if (glm::length(dir) < 1e-4f) return quat_identity();
    const Vec3 n = glm::normalize(dir);
    // Near the vertical, within about 8 degrees, the usual up vector is almost parallel to the
    // direction and gives no stable rotation, so forward stands in for it.
    return quat_look_rotation(n, std::abs(n.y) > 0.99f ? vec3_forward : vec3_up);
}

}  // namespace

void set_up_projectile_layers(Engine& engine) { engine.system<ProjectileLayers>(); }

Projectile::Projectile() {
    damage.attackName = "Shot";
    impact.count = 10;
    impact.lifetime = {0.15f, 0.35f};
    impact.speed = {2, 6};
    impact.spread = 60;
    impact.gravity = 1;
    impact.start_color = {1, 0.92f, 0.55f, 1};
    impact.end_color = {1, 0.45f, 0.1f, 0};
    impact.start_size = {0.04f, 0.07f};
    impact.end_size = 0.01f;
}

// With maxDamage 20, minDamage 10 and a fall-off from 10 to 30, a hit at 20 gives t = 0.5 and 15
// damage. Beyond 30 it stays at 10.
int Projectile::damage_at(float distance) const {
    if (distance <= DropOffStart) return maxDamage;
    // A fall-off that ends where it starts is a step, not a slope (no division by a zero span).
    if (DropOffEnd <= DropOffStart) return minDamage;
    float t = std::clamp((distance - DropOffStart) / (DropOffEnd - DropOffStart), 0.0f, 1.0f);
    // The slope is cut into hundredths, rounding toward the start: 0.678 becomes 0.67.
    t = std::floor(t * 100.0f) / 100.0f;
    return static_cast<int>(std::lround(static_cast<float>(maxDamage) + static_cast<float>(minDamage - maxDamage) * t));
}

void Projectile::start() {
    set_up_projectile_layers(engine());
    // A lifeTime of zero or less sets no time limit.
    if (lifeTime > 0) engine().destroy(game_object(), lifeTime);
}

bool Projectile::ignores(GameObject& other) const {
    if (GameObject* root = shooterTransform.get())
        if (&other == root || other.transform().is_child_of(root->transform())) return true;
    for (const std::string& tag : ignoreTags)
        if (other.compare_tag(tag)) return true;
    return false;
}

// Between contacts the ray from the last step's place catches what a step
// leapt over (a thin target the body's own sweep missed).
void Projectile::fixed_update() {
    const Vec3 now = transform().position();
    // The first step has no earlier place to cast from and only records one.
    if (has_last_ && !hit_) {
        const Vec3 path = now - last_position_;
        const float length = glm::length(path);
        if (length > 1e-4f) {
            auto hits = engine().system<PhysicsWorld>().raycast_all(last_position_, path / length, length, hitLayer);
            for (const RaycastHit& h : hits) {
                if (!h.collider) continue;
                GameObject& body = h.collider->body_object();
                // An ignored object does not end the search; the loop goes on to the next hit, so
                // the shooter's own limbs do not shield a target.
                if (&body == &game_object() || ignores(body) || ignores(h.collider->game_object())) continue;
                strike(body, h.collider, h.point, h.normal);
                break;
            }
        }
    }
    last_position_ = now;
    has_last_ = true;
}

void Projectile::on_collision_enter(const Collision& c) {
    if (hit_ || !c.game_object) return;
    GameObject& other = *c.game_object;
    if (ignores(other) || (c.collider && ignores(c.collider->game_object()))) return;
    const Vec3 point = c.contacts.empty() ? transform().position() : c.contacts.front().point;
    // The contact's normal is turned round for the impact; without contacts, the direction the
    // shot came from is used.
    const Vec3 normal = c.contacts.empty() ? -transform().forward() : -c.contacts.front().normal;
    strike(other, c.collider, point, normal);
}

void Projectile::strike(GameObject& other, Collider* collider, Vec3 point, Vec3 normal) {
    // Set before any callback runs, so a contact arriving meanwhile cannot strike again.
    hit_ = true;
    Ref<GameObject> other_ref = other.ref();
    if (showImpact) {
        const Vec3 n = glm::length(normal) > 1e-4f ? normal : -transform().forward();
        engine().system<ParticleWorld>().burst(impact, point, facing(n));
    }
    onHit.raise(other, point);
    const bool on_layer = (hitLayer & layer_bit(other.layer())) != 0 ||
                          (collider && (hitLayer & layer_bit(collider->game_object().layer())) != 0);
    // Contacts are not filtered by hitLayer as the ray is, so something outside it can stop the
    // shot, with its impact, but takes no damage.
    DamageReceiver* receiver = nullptr;
    if (other_ref && on_layer) {
        receiver = collider ? find_damage_receiver(collider->game_object()) : nullptr;
        if (!receiver) receiver = find_damage_receiver(other);
    }
    // Distance is the straight line from startPosition, not the length of the path flown.
    const int amount = damage_at(glm::length(point - startPosition));
    // A harmless shot (an enemy's bullet, whose cost the hero's own health
    // rule takes) only strikes; it hurts nobody twice.
    if (auto* rc = dynamic_cast<Component*>(receiver); rc && amount > 0) {
        Damage d = damage;
        d.value = amount;
        d.hitPosition = point;
        d.receiver = rc->game_object().ref();
        // Both references are taken before take_damage(), which may destroy the victim or the
        // sender; each message goes out only if its object still exists.
        Ref<GameObject> victim = d.receiver;
        Ref<GameObject> sender = d.sender;
        receiver->take_damage(d, true);
        if (victim) {
            victim->send_message("TriggerHitParticle",
                                 HittEffectInfo(point, facing(-transform().forward()), d.attackName, victim));
        }
        if (GameObject* s = sender.get()) {
            s->send_message("PlayHitSound");
            s->send_message("GamepadVibration", 0.25f);
        }
    }
    engine().destroy(game_object());
}

}  // namespace engine
