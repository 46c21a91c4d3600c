/*
 * Adds a gun to an EnemyAI. The AI still chooses the target, moves and turns; EnemyShooter reads
 * its state each frame and fires when the target is in range, in front and in a clear line. The
 * two builders below make what it needs: a prefab for the bullets, and an enemy whose fists are
 * replaced by a gun and whose AI settings suit fighting from afar.
 */
#include "platform/kit/enemy_shooter.h"

#include <cmath>

#include "platform/anim/animator.h"
#include "platform/kit/melee.h"
#include "platform/kit/projectile.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace engine {

namespace {
bool alive(GameObject* o) {
    if (!o || !o->active_in_hierarchy()) return false;
    const Character* c = o->get_component<Character>();
    return !c || !c->isDead;
}
}  // namespace

void EnemyShooter::start() {
    ai_ = get_component<EnemyAI>();
    set_up_projectile_layers(engine());
}

// Nothing hit means a clear line, and so does a hit on the target or on the shooter's own body.
// Anything else reported in between, another enemy included, holds the fire.
bool EnemyShooter::clear_line(Vec3 from, Vec3 to, GameObject& target) const {
    RaycastHit hit;
    if (!engine().system<PhysicsWorld>().linecast(from, to, sight_blockers, hit)) return true;
    GameObject& o = hit.collider ? hit.collider->body_object() : target;
    return &o == &target || o.transform().is_child_of(target.transform()) || &o == &game_object();
}

void EnemyShooter::update() {
    EnemyAI* ai = ai_.get();
    if (!ai || ai->isDead) return;
    GameObject* target = ai->target();
    const bool hunting = (ai->state() == EnemyAI::State::Chase || ai->state() == EnemyAI::State::Attack) && alive(target);
    if (!hunting) {
        // Any break in the hunt, a stagger too, makes it wait first_shot_delay again before the
        // next shot.
        engaged_ = false;
        return;
    }
    const float dt = time().delta;
    if (!engaged_) {
        engaged_ = true;
        cooldown_ = first_shot_delay;
    }
    cooldown_ -= dt;
    // The tests below leave the cooldown run out when they fail, so they are repeated each frame
    // and the shot goes off as soon as all of them pass.
    if (cooldown_ > 0) return;
    // Must match the origin in fire_at(), or the line tested would not be the line flown.
    const Vec3 from = muzzle ? muzzle->transform().position() : transform().position() + Vec3(0, 1.3f, 0);
    const Vec3 aim = target->transform().position() + Vec3(0, aim_height, 0);
    Vec3 to = aim - from;
    const float d = glm::length(to);
    if (d > range || d < 0.3f) return;
    Vec3 flat_to{to.x, 0, to.z}, f = transform().forward();
    f.y = 0;
    // Height is left out, so a target above or below can still be in front. A direction with no
    // flat length skips the test.
    if (glm::length(flat_to) > 1e-3f && glm::length(f) > 1e-3f &&
        glm::dot(glm::normalize(flat_to), glm::normalize(f)) < facing_needed)
        return;
    if (!clear_line(from, aim, *target)) return;
    fire_at(aim);
    cooldown_ = fire_interval;
}

void EnemyShooter::fire_at(Vec3 point) {
    if (!projectile) return;
    const Vec3 from = muzzle ? muzzle->transform().position() : transform().position() + Vec3(0, 1.3f, 0);
    Vec3 dir = point - from;
    if (glm::length(dir) < 1e-4f) return;
    dir = glm::normalize(dir);
    if (spread > 0) {
        // The sideways axis for tilting the shot. Straight up or down the cross product vanishes,
        // so a fixed axis stands in.
        const Vec3 side = glm::length(glm::cross(dir, vec3_up)) > 1e-3f ? glm::normalize(glm::cross(dir, vec3_up)) : vec3_right;
        // Tilts the shot up or down, then turns it left or right, each by its own random angle: a
        // spread of 3 gives -3 to 3 both ways.
        dir = quat_angle_axis(random().range(-spread, spread), vec3_up) *
              (quat_angle_axis(random().range(-spread, spread), side) * dir);
    }
    GameObject& shot = engine().instantiate(projectile, from, quat_look_rotation(dir));
    // Copies of the prefab know nothing of who fired them, so each is told here.
    if (auto* p = shot.get_component<Projectile>()) {
        p->shooterTransform = game_object().ref();
        p->damage.sender = game_object().ref();
        p->startPosition = from;
        p->ignoreTags = {"Enemy"};
    }
    // A velocity change leaves mass out of it: the light bullet starts at `velocity` whatever it
    // weighs.
    if (auto* body = shot.get_component<Rigidbody>()) body->add_force(dir * velocity, ForceMode::VelocityChange);
    ++shots_;
    if (Animator* a = game_object().get_component_in_children<Animator>(); a && a->has_parameter("Shoot"))
        a->set_trigger("Shoot");
    // Listeners run last, with the shot launched and counted.
    onShot.raise();
}

Prefab make_bullet_prefab(std::string name, std::string tag, int layer, Vec4 colour, float radius) {
    // One look shared by every copy: the renderer draws them all in one go.
    auto glow_material = Material::colored(colour, "bullet");
    glow_material->unlit = true;
    std::shared_ptr<const Material> shared = glow_material;
    // The function runs later, once per copy, so it holds its own tag, layer, radius and material
    // rather than references to the arguments.
    return Prefab{std::move(name), [tag = std::move(tag), layer, shared, radius](GameObject& root) {
                      root.set_tag(tag);
                      root.set_layer(layer);
                      auto& body = root.add_component<Rigidbody>();
                      body.mass = 0.02f;
                      body.use_gravity = false;
                      // A small, fast body can cross more than its own size in one physics step;
                      // continuous detection keeps it from skipping thin things.
                      body.continuous = true;
                      body.constraints = FreezeRotation;
                      root.add_component<SphereCollider>().radius = radius;
                      // A tracer streak along its flight (the body never turns), on a
                      // child: scaling the root would scale its collider too. Twelve
                      // triangles: two hundred of them cost the rasteriser little.
                      GameObject& glow = root.engine().create_object("Look", &root.transform());
                      glow.transform().set_local_scale({radius * 1.2f, radius * 1.2f, 0.45f});
                      // The streak is 0.45 long, so shifted by -0.2 it runs from 0.425 behind the
                      // bullet's centre to 0.025 ahead.
                      glow.transform().set_local_position({0, 0, -0.2f});
                      auto& look = glow.add_component<MeshRenderer>();
                      static const std::shared_ptr<const Mesh> streak = Mesh::box(Vec3(1.0f));
                      look.mesh = streak;
                      look.set_material(shared);
                      look.cast_shadows = false;
                      root.add_component<Projectile>();
                  }};
}

GameObject* build_shooting_enemy(Engine& e, std::string name, Vec3 position, const ShootingEnemyOptions& options) {
    Engine::BuildScope scope(e);
    GameObject* o = build_enemy(e, std::move(name), position, options.body);
    // Its hands hold a gun: no fists, no guard.
    if (auto* melee = o->get_component<MeleeManager>()) {
        melee->set_enabled(false);
        e.destroy(*melee);
    }
    auto& ai = *o->get_component<EnemyAI>();
    // The AI's reach becomes the gun's distance: at 8 it would stand and face the target from 8
    // and give chase again past 10.4.
    ai.attack_distance = options.keep_distance;
    // Staying out of the count does not free it from the limit: it still needs fewer than this
    // many turn-takers at the target before it may stop and attack.
    ai.max_attackers = 8;
    ai.takes_a_turn = false;   // the fists' turns stay with those who have fists
    ai.block_chance = 0;
    ai.view_distance = 16;
    GameObject& muzzle = e.create_object("Muzzle", &o->transform());
    muzzle.transform().set_local_position({0.2f, 1.35f, 0.65f});
    GameObject& gun = e.create_object("Gun", &muzzle.transform());
    // Half the gun's 0.3 length, so its front end sits at the muzzle.
    gun.transform().set_local_position({0, 0, -0.15f});
    auto& look = gun.add_component<MeshRenderer>();
    look.mesh = Mesh::box({0.08f, 0.12f, 0.3f});
    look.set_material(Material::colored({0.15f, 0.15f, 0.18f, 1}, "gun"));
    auto& shooter = o->add_component<EnemyShooter>();
    shooter.muzzle = muzzle.ref();
    shooter.projectile = make_bullet_prefab("EnemyBullet", "enemyBullet", enemy_projectile_layer, {1, 0.3f, 0.2f, 1});
    return o;
}

}  // namespace engine
