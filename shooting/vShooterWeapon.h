#pragma once
// A gun: its aim, arm and scope settings, the cartridges it holds, and the
// shot itself — the sound, the muzzle flash and smoke, and the projectiles it
// creates from its template and launches toward the aim point, one or
// several with a spread. Firing and reloading are decided by the shooter
// manager on the hero; this is what the gun does when they happen.
//
// Loaded cartridges: while the gun has an inventory item, the item's
// AmmoCount attribute (none: 0, and nothing loads); without one, its own count.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/kit/shooter_weapon.h"

namespace engine {
class AudioSource;
class Camera;
class ParticleSystem;
class PointLight;
}  // namespace engine

class vShooterWeapon : public engine::ShooterWeaponBase {
public:
    using Vec2 = engine::Vec2;
    using Vec3 = engine::Vec3;
    template <class T>
    using Ref = engine::Ref<T>;

    // --- Aim, arms and head (read by the shooter input) ------------------------------
    bool alignRightHandToAim = true;
    bool alignRightUpperArmToAim = true;
    bool raycastAimTarget = true;
    bool useIkOnIdle = true;
    bool useIkOnFree = true;
    bool useIkOnStrafe = true;
    bool useIkAttacking = false;
    Vec2 headTrackOffset{0.0f};
    Vec2 headTrackOffsetCrouch{0.0f};
    Ref<engine::GameObject> handIKTarget;   // the left hand's grip

    // --- Projectiles -------------------------------------------------------------------
    engine::Prefab projectile;              // carries a Projectile, a Rigidbody and a collider
    Ref<engine::GameObject> projectileToHide;
    float projectileToHideDelay = 0;
    Ref<engine::GameObject> muzzle;
    Ref<engine::GameObject> aimReference;   // forward: the barrel
    int projectilesPerShot = 1;
    float dispersion = 2;
    float velocity = 380;
    float DropOffStart = 8;
    float DropOffEnd = 50;
    int minDamage = 0;
    int maxDamage = 0;

    // --- Sound, light, smoke -----------------------------------------------------------
    std::shared_ptr<const engine::AudioClip> fireClip, emptyClip, reloadClip;
    Ref<engine::AudioSource> source;
    Ref<engine::PointLight> lightOnShot;
    std::vector<Ref<engine::ParticleSystem>> emittShurykenParticle;

    // --- Scope -------------------------------------------------------------------------
    bool useUI = false;
    int scopeID = 0;
    float scopeZoom = 60;
    Ref<engine::GameObject> scopeTarget;
    Ref<engine::Camera> zoomScopeCamera;

    // --- State and events ----------------------------------------------------------------
    bool isAiming = false;
    bool usingScope = false;
    engine::Listeners<> onShot, onReload, onEmptyClip;
    engine::Listeners<> onEnableAim, onDisableAim, onEnableScope, onDisableScope;

    // --- Cartridges ----------------------------------------------------------------------
    int ammoCount() const override;
    void AddAmmo(int value) override;
    // The count of a gun without an item (a gun lying in the world, a test's).
    void set_ammo(int value) { ammo = value; }
    engine::Item* equipped_item() const { return item; }

    // --- Replaceable steps ---------------------------------------------------------------
    virtual std::string weaponName() const;
    virtual void ShootEffect(engine::Transform* sender);
    void ShootEffect(Vec3 aimPosition, engine::Transform* sender) override;
    void ReloadEffect() override;
    void EmptyClipEffect() override;
    virtual void StopSound();
    virtual engine::Routine ActiveHiddenProjectile(float time);
    virtual engine::Routine LightOnShoot(float time);
    virtual Vec3 Dispersion(Vec3 aim, float distance, float variance);
    virtual void HandleShotEffet(Vec3 aimPosition);
    virtual engine::Routine ShootBullet(Ref<engine::GameObject> bullet, Vec3 dir);

    void SetScopeZoom(float value);
    void SetScopeLookTarget(Vec3 point);
    void SetActiveAim(bool value);
    void SetActiveScope(bool value);
    void StartEmitters();
    void StopEmitters();

    void OnEquip(engine::Item* item) override;
    void OnUnequip(engine::Item* item) override;

protected:
    int ammo = 0;
    Ref<engine::GameObject> sender;   // who fired the current shot

private:
    void launch(Vec3 position, engine::Quat rotation, int max_damage, int min_damage, Vec3 dir);
    engine::Item* item = nullptr;
};
