#pragma once
// What the shooter manager needs of a gun: its timing, clip and reserve, its
// animation identifiers, the camera recoil, and the effects of a shot, a
// reload and a dry click. The game's gun derives from it and carries out
// those effects (sound, light, particles, projectiles).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/kit/inventory.h"
#include "platform/kit/listeners.h"

namespace engine {

class ShooterWeaponBase : public Component, public Equipment {
public:
    bool automaticWeapon = false;   // fires again while the button is held
    float shootFrequency = 0;       // seconds after a shot before the next one
    int clipSize = 0;
    int ammoID = 0;                 // the reserve that feeds it
    float moveSetID = 0;
    float upperBodyID = 0;
    float attackID = 0;
    int reloadID = 0;
    int equipID = 0;
    float recoilRight = 1;
    float recoilLeft = -1;
    float recoilUp = 1;             // degrees

    // Set by the shooter manager that holds it.
    std::vector<std::string> ignoreTags;
    std::uint32_t hitLayer = 0;
    Ref<GameObject> root;

    Listeners<GameObject&> onDestroy;

    // Cartridges loaded.
    virtual int ammoCount() const = 0;
    virtual void AddAmmo(int value) = 0;
    bool HasAmmo() const { return ammoCount() > 0; }
    // One shot at `aimPosition`, using one cartridge.
    virtual void ShootEffect(Vec3 aimPosition, Transform* sender) = 0;
    virtual void ReloadEffect() = 0;
    virtual void EmptyClipEffect() = 0;

    void on_destroy() override { onDestroy.raise(game_object()); }
};

}  // namespace engine
