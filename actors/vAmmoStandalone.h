#pragma once
// An ammunition pickup: used with the action button, it adds its amount to
// the hero's reserve for the named weapon and (usually) goes.
#include <string>

#include "platform/kit/third_person_controller.h"

namespace engine {
class AmmoManager;
}

class vAmmoStandalone : public engine::ActionTrigger {
public:
    std::string weaponName;
    int ammoAmount = 0;
    bool destroyAfterUse = true;
    engine::Ref<engine::AmmoManager> ammoManager;

    vAmmoStandalone() { actionName = "Pick up ammo"; }
    void DoAction(engine::ThirdPersonController& cc) override;
};
