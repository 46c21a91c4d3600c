#pragma once
// The shooter on a character: which gun is in the right hand, how aiming is
// checked (the layers the aim lands on and the ones that block it close to
// the body), the arm IK settings, and the shot and the reload themselves.
//
//   ShooterManager& sm = hero.add_component<ShooterManager>();
//   sm.SetRightWeapon(&gun);            // the gun gets the ignore list, hit layers and root
//   if (!sm.isShooting()) sm.Shoot(aim_point);
//   sm.ReloadWeapon();                  // from the reserve of the gun's ammoID
//
// A shot is in progress from the shot until the gun's shootFrequency has
// passed (game time). With no cartridge loaded a shot is a dry click.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/listeners.h"
#include "platform/kit/shooter_weapon.h"

namespace engine {

class AmmoManager;
class Animator;
class ThirdPersonCamera;
namespace ui {
class Text;
}

class ShooterManager : public Component {
public:
    // --- Set by the scene --------------------------------------------------------
    std::vector<std::string> ignoreTags{"Player"};
    std::uint32_t damageLayer;            // what the aim lands on and shots hit
    std::uint32_t blockAimLayer;          // walls that block the aim close to the body
    bool raycastAimTarget = true;
    float minDistanceToAim = 1.0f;        // metres ahead of the shoulder that must be free
    float checkAimRadius = 0.1f;
    bool alwaysAiming = false;
    bool useLockOn = false;
    bool useLockOnMeleeOnly = true;
    bool useLeftIK = true;
    Vec3 ikPositionOffset{0.0f};          // along the grip's right, up, forward
    Vec3 ikRotationOffset{0.0f};          // Euler degrees
    float smoothHandRotation = 30;        // per second
    float maxHandAngle = 60;              // degrees between muzzle and view before the arm stops following
    bool debug = false;
    Ref<ui::Text> ammoDisplay;            // "{loaded} / {reserve}"; optional

    Listeners<> onReload;

    ShooterManager();

    // --- The gun -----------------------------------------------------------------
    void SetRightWeapon(ShooterWeaponBase* weapon);
    ShooterWeaponBase* CurrentWeapon() const { return rWeapon.get(); }
    Ref<ShooterWeaponBase> rWeapon;

    // --- Shots and reloads -------------------------------------------------------
    bool isShooting() const;
    void Shoot(Vec3 aimPosition);
    // Moves min(clip − loaded, reserve) from the reserve into the gun; nothing
    // with a full gun or an empty reserve. Returns how many were loaded.
    int ReloadWeapon();
    // Total reserve for the gun in hand (0 without one or without a reserve).
    int reserve() const;
    void UpdateAmmoDisplay();

    // --- Animation identifiers ---------------------------------------------------
    int GetAttackID() const;
    int GetMoveSetID() const;
    int GetUpperBodyID() const;
    int GetEquipID() const;

    void start() override;
    // The count on display follows pickups and anything else that changes it.
    void late_update() override;

private:
    Routine recoil(float horizontal, float vertical);
    Animator* animator() const;
    AmmoManager* ammo() const;
    ThirdPersonCamera* camera();

    double shot_until_ = -1;
    int shown_loaded_ = -1, shown_reserve_ = -1;
    bool shown_gun_ = false;
    Ref<ThirdPersonCamera> camera_;
    std::vector<Ref<ShooterWeaponBase>> heard_;   // guns whose destruction it listens for
};

}  // namespace engine
