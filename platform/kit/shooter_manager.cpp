/*
 * Fires, reloads and counts cartridges for the one gun in a character's right hand. SetRightWeapon
 * prepares the gun; Shoot and ReloadWeapon then drive its effects together with the animator, the
 * camera recoil and the reserve held by the AmmoManager. late_update rewrites the counter when the
 * numbers differ from those last shown. Gun, animator, reserve, camera and display may each be
 * missing, and the steps that need them are then left out.
 */
#include "platform/kit/shooter_manager.h"

#include <algorithm>
#include <string>

#include "platform/anim/animator.h"
#include "platform/kit/inventory.h"
#include "platform/kit/projectile.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/ui/ui.h"

namespace engine {

ShooterManager::ShooterManager()
    : damageLayer(all_layers & ~layer_bit(hero_layer) & ~layer_bit(projectile_layer) &
                  ~layer_bit(enemy_projectile_layer)),
      blockAimLayer(layer_bit(0)) {}

void ShooterManager::start() {
    // A gun assigned straight to rWeapon has no hit layers, ignore list or root from here yet, so
    // it goes through the same set-up.
    if (rWeapon) SetRightWeapon(rWeapon.get());
}

void ShooterManager::SetRightWeapon(ShooterWeaponBase* weapon) {
    rWeapon = weapon;
    if (!weapon) {
        UpdateAmmoDisplay();
        return;
    }
    // The tags and layers are copied into the gun. A later change to either on the manager reaches
    // it only with another call.
    weapon->ignoreTags = ignoreTags;
    weapon->hitLayer = damageLayer;
    weapon->root = game_object().ref();
    // One listener per gun: taking up a gun held before must not add a second.
    for (const Ref<ShooterWeaponBase>& known : heard_)
        if (known.get() == weapon) {
            UpdateAmmoDisplay();
            return;
        }
    heard_.emplace_back(weapon);
    Ref<ShooterManager> self(this);
    // Guns put away stay listened to, so the callback first checks that the one destroyed is the
    // one in hand. It holds a Ref to the manager, not a bare pointer, because the gun may outlive
    // it.
    weapon->onDestroy.add(
        [self](GameObject& gone) {
            ShooterManager* me = self.get();
            if (!me) return;
            if (ShooterWeaponBase* w = me->rWeapon.get(); w && &w->game_object() != &gone) return;
            me->rWeapon.reset();
            if (ui::Text* t = me->ammoDisplay.get()) t->text.clear();
        },
        this);
    UpdateAmmoDisplay();
}

bool ShooterManager::isShooting() const { return time().time < shot_until_; }

Animator* ShooterManager::animator() const { return game_object().get_component_in_children<Animator>(); }
AmmoManager* ShooterManager::ammo() const { return get_component<AmmoManager>(); }

ThirdPersonCamera* ShooterManager::camera() {
    if (!camera_) camera_ = engine().find_object_of_type<ThirdPersonCamera>();
    return camera_.get();
}

void ShooterManager::Shoot(Vec3 aimPosition) {
    ShooterWeaponBase* w = rWeapon.get();
    if (!w) return;
    // Set before the cartridge check, so a dry click also counts as a shot in progress. Shoot does
    // not test isShooting itself; the caller keeps the rate of fire.
    shot_until_ = time().time + static_cast<double>(std::max(0.0f, w->shootFrequency));
    if (w->ammoCount() < 1) {
        w->EmptyClipEffect();
        return;
    }
    w->ShootEffect(aimPosition, &transform());
    // If recoilRight is not above recoilLeft there is no span to draw from, and recoilLeft is used
    // as it is.
    const float h = w->recoilRight > w->recoilLeft ? random().range(w->recoilLeft, w->recoilRight) : w->recoilLeft;
    const float v = w->recoilUp > 0 ? random().range(0.0f, w->recoilUp) : 0.0f;
    start_routine(recoil(h, v));
    if (Animator* a = animator(); a && a->has_parameter("Shoot")) a->set_trigger("Shoot");
    UpdateAmmoDisplay();
}

Routine ShooterManager::recoil(float horizontal, float vertical) {
    co_await wait(0.02);
    // A lower pitch looks higher, so subtracting the vertical kick lifts the view.
    if (ThirdPersonCamera* cam = camera()) cam->set_angles(cam->yaw() + horizontal, cam->pitch() - vertical);
}

int ShooterManager::reserve() const {
    ShooterWeaponBase* w = rWeapon.get();
    AmmoManager* m = ammo();
    if (!w || !m) return 0;
    const Ammo* a = m->find(w->ammoID);
    return a ? std::max(0, a->count) : 0;
}

int ShooterManager::ReloadWeapon() {
    ShooterWeaponBase* w = rWeapon.get();
    AmmoManager* m = ammo();
    if (!w || !m) return 0;
    Ammo* a = m->find(w->ammoID);
    const int before = w->ammoCount();
    if (!a || a->count <= 0 || before >= w->clipSize) return 0;
    onReload.raise();
    // With a clip of 12, 5 loaded and 4 in reserve, min(7, 4) asks for 4 and the reserve falls to
    // 0.
    const int n = std::min(w->clipSize - before, a->count);
    w->AddAmmo(n);
    // Only what the gun took leaves the reserve: a gun that cannot hold
    // cartridges (an item without a count) loses none of it.
    const int loaded = std::clamp(w->ammoCount() - before, 0, n);
    a->count -= loaded;
    m->UpdateTotalAmmo();
    if (Animator* an = animator()) {
        if (an->has_parameter("ReloadID")) an->set_int("ReloadID", w->reloadID);
        if (an->has_parameter("Reload")) an->set_trigger("Reload");
    }
    w->ReloadEffect();
    UpdateAmmoDisplay();
    return loaded;
}

void ShooterManager::UpdateAmmoDisplay() {
    ui::Text* t = ammoDisplay.get();
    if (!t) return;
    ShooterWeaponBase* w = rWeapon.get();
    // What is shown is remembered for late_update, which compares against it and so builds the
    // string only on a change.
    shown_gun_ = w != nullptr;
    if (!w) {
        t->text.clear();
        return;
    }
    shown_loaded_ = w->ammoCount();
    shown_reserve_ = reserve();
    t->text = std::to_string(shown_loaded_) + " / " + std::to_string(shown_reserve_);
}

void ShooterManager::late_update() {
    if (!ammoDisplay) return;
    ShooterWeaponBase* w = rWeapon.get();
    if ((w != nullptr) != shown_gun_ || (w && (w->ammoCount() != shown_loaded_ || reserve() != shown_reserve_)))
        UpdateAmmoDisplay();
}

// The gun keeps this identifier as a float; the cast drops any fraction. No gun gives 0, as in the
// getters below.
int ShooterManager::GetAttackID() const { return rWeapon ? static_cast<int>(rWeapon->attackID) : 0; }
int ShooterManager::GetMoveSetID() const { return rWeapon ? static_cast<int>(rWeapon->moveSetID) : 0; }
int ShooterManager::GetUpperBodyID() const { return rWeapon ? static_cast<int>(rWeapon->upperBodyID) : 0; }
int ShooterManager::GetEquipID() const { return rWeapon ? rWeapon->equipID : 0; }

}  // namespace engine
