/*
 * Turns a decision to fire, reload or click on an empty chamber into sound, light, smoke and
 * flying projectiles. Both ShootEffect overloads record the sender and then meet in
 * HandleShotEffet, which plays the effects and calls launch for each projectile; launch fills in
 * the copy and leaves the push to the ShootBullet routine a moment later. The sender has to be set
 * before HandleShotEffet runs, because launch copies it into the damage. Cartridges are counted on
 * the equipped item while there is one and on the gun otherwise, so OnEquip and OnUnequip switch
 * between two separate counts.
 */
#include "shooting/vShooterWeapon.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/checked.h"
#include "platform/kit/projectile.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/particles.h"

using namespace engine;

// --- Cartridges ---------------------------------------------------------------------------

int vShooterWeapon::ammoCount() const {
    if (item) return item->get(ItemAttribute::AmmoCount).value_or(0);
    return ammo;
}

void vShooterWeapon::AddAmmo(int value) {
    if (item)
        item->add(ItemAttribute::AmmoCount, value);   // an item without a count takes nothing
    else
        ammo += value;
}

std::string vShooterWeapon::weaponName() const {
    std::string name = game_object().name();
    const std::string clone = "(Clone)";
    // Searches again from the start after each cut, so "Gun(Clone)(Clone)" comes out as "Gun".
    for (std::size_t at = name.find(clone); at != std::string::npos; at = name.find(clone)) name.erase(at, clone.size());
    return name;
}

// --- The shot ------------------------------------------------------------------------------

void vShooterWeapon::ShootEffect(Transform* by) {
    // This overload spends no cartridge; the one that takes an aim point does.
    sender = by ? by->game_object().ref() : game_object().ref();
    GameObject* m = checked(muzzle, *this, "muzzle");
    if (!m) return;
    // With no aim point given, the shot goes straight along the muzzle, toward a point 100 units
    // ahead.
    HandleShotEffet(m->transform().position() + m->transform().forward() * 100.0f);
}

void vShooterWeapon::ShootEffect(Vec3 aimPosition, Transform* by) {
    // The count is lowered without a look at what is left, so whether the gun may fire has to be
    // settled before this call.
    if (item)
        item->add(ItemAttribute::AmmoCount, -1);
    else
        ammo -= 1;
    sender = by ? by->game_object().ref() : game_object().ref();
    HandleShotEffet(aimPosition);
}

void vShooterWeapon::HandleShotEffet(Vec3 aimPosition) {
    onShot.raise();
    // A flash from the previous shot may still be waiting to switch the light off; left running,
    // it would cut this flash short. The name must match the one given to start_routine below.
    stop_routine("LightOnShoot");
    if (AudioSource* s = source.get()) {
        s->stop();
        if (fireClip) s->play_one_shot(fireClip);
    }
    start_routine(LightOnShoot(0.037f), "LightOnShoot");
    StartEmitters();
    if (GameObject* hide = projectileToHide.get()) hide->set_active(false);

    // Without a muzzle or a template there is nowhere to fire from: the
    // sound and flash still happen, and the fault is said once.
    GameObject* m = checked(muzzle, *this, "muzzle");
    // A count of 0 or less still gives the sound, flash and smoke, but no projectile.
    if (!m || projectilesPerShot <= 0) return;
    if (!projectile) {
        detail::report_authoring_fault(*this, "projectile", -1, "is not set");
        return;
    }
    const Vec3 from = m->transform().position();
    const Vec3 d = aimPosition - from;
    // An aim point on the muzzle itself gives no direction, and normalizing it would divide by
    // zero.
    if (glm::length(d) < 1e-5f) return;
    if (projectilesPerShot >= 2) {
        for (int i = 0; i < projectilesPerShot; ++i) {
            const Vec3 spread = Dispersion(glm::normalize(d), DropOffEnd, dispersion);
            // The damage is shared out in whole numbers and the remainder is dropped: 50 over 8
            // projectiles gives 6 each, 48 together.
            launch(from, quat_look_rotation(glm::normalize(spread)), maxDamage / projectilesPerShot,
                   minDamage / projectilesPerShot, spread);
        }
    } else {
        launch(from, quat_look_rotation(glm::normalize(d)), maxDamage, minDamage, d);
    }
}

void vShooterWeapon::launch(Vec3 position, Quat rotation, int max_damage, int min_damage, Vec3 dir) {
    GameObject& copy = engine().instantiate(projectile, position, rotation);
    if (auto* p = copy.get_component<Projectile>()) {
        p->shooterTransform = root;
        p->ignoreTags = ignoreTags;
        p->hitLayer = hitLayer;
        p->damage.sender = sender;
        p->startPosition = copy.transform().position();
        p->maxDamage = max_damage;
        p->minDamage = min_damage;
        p->DropOffStart = DropOffStart;
        p->DropOffEnd = DropOffEnd;
    } else {
        detail::report_authoring_fault(*this, "projectile", -1, "has no Projectile component");
    }
    // With several projectiles the copy was already turned along its own spread, so its forward is
    // the direction; a single one uses dir as passed in. The length is no matter, since
    // ShootBullet normalizes it.
    const bool along_forward = projectilesPerShot >= 2;
    start_routine(ShootBullet(copy.ref(), along_forward ? copy.transform().forward() : dir));
}

// Returns a point offset rather than a unit vector: distance along the aim plus a sideways shift
// no longer than variance. With 50 and 2 the shot strays by at most about 2.3 degrees.
Vec3 vShooterWeapon::Dispersion(Vec3 aim, float distance, float variance) {
    const Vec3 a = glm::length(aim) > 1e-6f ? glm::normalize(aim) : vec3_forward;
    auto same = [](Vec3 p, Vec3 q) { return glm::dot(p - q, p - q) < 1e-10f; };
    Vec3 u;
    // Draws from the cube until the point lies inside the unit sphere, which favours no direction.
    // A draw equal to the aim or its opposite is thrown away, because its cross product with the
    // aim would be zero.
    do {
        do {
            u = {random().range(-1.0f, 1.0f), random().range(-1.0f, 1.0f), random().range(-1.0f, 1.0f)};
        } while (glm::dot(u, u) > 1.0f);
    } while (same(u, a) || same(u, -a));
    const float r = variance > 0 ? random().range(0.0f, variance) : 0.0f;
    return a * distance + glm::cross(a, u) * r;
}

Routine vShooterWeapon::ShootBullet(Ref<GameObject> bullet, Vec3 dir) {
    co_await wait(0.01);
    // Gone already (it struck something at the muzzle): nothing to launch.
    GameObject* b = bullet.get();
    if (!b || b->destroy_pending()) co_return;
    Rigidbody* body = b->get_component<Rigidbody>();
    if (!body || glm::length(dir) < 1e-6f) co_return;
    // The velocity change below does not depend on mass, so the lighter body flies as fast and
    // just carries less momentum into what it hits.
    if (projectilesPerShot > 0) body->mass /= static_cast<float>(projectilesPerShot);
    body->add_force(glm::normalize(dir) * velocity, ForceMode::VelocityChange);
}

Routine vShooterWeapon::LightOnShoot(float seconds) {
    PointLight* light = lightOnShot.get();
    if (!light) co_return;
    light->set_enabled(true);
    co_await wait(seconds);
    // The light is looked up again because it may have been destroyed during the wait.
    if (PointLight* l = lightOnShot.get()) l->set_enabled(false);
}

Routine vShooterWeapon::ActiveHiddenProjectile(float seconds) {
    co_await wait(seconds);
    if (GameObject* hide = projectileToHide.get()) hide->set_active(true);
}

void vShooterWeapon::ReloadEffect() {
    if (AudioSource* s = source.get()) {
        s->stop();
        if (reloadClip) s->play_one_shot(reloadClip);
    }
    send_message("Reload");
    if (projectileToHide) start_routine(ActiveHiddenProjectile(projectileToHideDelay));
    onReload.raise();
}

void vShooterWeapon::EmptyClipEffect() {
    if (AudioSource* s = source.get()) {
        s->stop();
        if (emptyClip) s->play_one_shot(emptyClip);
    }
    onEmptyClip.raise();
}

void vShooterWeapon::StopSound() {
    if (AudioSource* s = source.get()) s->stop();
}

void vShooterWeapon::StartEmitters() {
    for (const Ref<ParticleSystem>& p : emittShurykenParticle)
        if (ParticleSystem* ps = p.get()) ps->play();
}

void vShooterWeapon::StopEmitters() {
    for (const Ref<ParticleSystem>& p : emittShurykenParticle)
        if (ParticleSystem* ps = p.get()) ps->stop();
}

// --- Aim and scope ---------------------------------------------------------------------------

void vShooterWeapon::SetScopeZoom(float value) {
    // A higher value narrows the view: 0 gives 61 degrees, 60 gives 1, and anything above 60 stays
    // at 1.
    if (Camera* c = zoomScopeCamera.get()) c->field_of_view = std::clamp(61.0f - value, 1.0f, 179.0f);
}

void vShooterWeapon::SetScopeLookTarget(Vec3 point) {
    Camera* c = zoomScopeCamera.get();
    if (!c || glm::length(point - c->transform().position()) < 1e-4f) return;
    c->transform().look_at(point);
}

void vShooterWeapon::SetActiveAim(bool value) {
    if (value == isAiming) return;
    // Set before the event is raised, so that listeners already read the new state. Repeating the
    // current value raises nothing.
    isAiming = value;
    (value ? onEnableAim : onDisableAim).raise();
}

void vShooterWeapon::SetActiveScope(bool value) {
    if (value == usingScope) return;
    usingScope = value;
    (value ? onEnableScope : onDisableScope).raise();
}

// --- Equipment -------------------------------------------------------------------------------

void vShooterWeapon::OnEquip(Item* equipped) {
    SetScopeZoom(scopeZoom);
    item = equipped;
    // A null item is accepted and leaves the gun on its own count. An item's "Damage" replaces
    // maxDamage alone; minDamage keeps its value.
    if (item)
        if (const ItemAttributeValue* dmg = item->find_by_name("Damage")) maxDamage = dmg->value;
}

// The gun's own count comes back as it was before the item, while a maxDamage taken from the item
// stays.
void vShooterWeapon::OnUnequip(Item*) { item = nullptr; }
