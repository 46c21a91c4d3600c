#include "actors/vAmmoStandalone.h"

#include "platform/kit/inventory.h"

using namespace engine;

void vAmmoStandalone::DoAction(ThirdPersonController& cc) {
    ammoManager = cc.get_component<AmmoManager>();
    // A hero who carries no reserves (no gun yet) leaves the pickup where it is.
    AmmoManager* m = ammoManager.get();
    if (!m) return;
    Ammo* entry = m->find_by_weapon(weaponName);
    if (!entry) return;
    entry->count += ammoAmount;
    m->UpdateTotalAmmo();
    if (destroyAfterUse) engine().destroy(game_object());
}
