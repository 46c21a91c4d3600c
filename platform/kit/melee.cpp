#include "platform/kit/melee.h"

// First cut: the weapons hold their settings; attacks and blocking come next.
namespace engine {

void HitBox::on_trigger_enter(Collider&) {}

MeleeWeapon* MeleeManager::weapon() const { return held ? held.get() : unarmed.get(); }
int MeleeManager::attack_id() const { return weapon() ? weapon()->attackID : 0; }
bool MeleeManager::can_attack() const { return false; }
bool MeleeManager::attacking() const { return false; }
void MeleeManager::weak_attack() {}
void MeleeManager::strong_attack() {}
void MeleeManager::set_blocking(bool) {}
bool MeleeManager::blocking() const { return false; }

}  // namespace engine
