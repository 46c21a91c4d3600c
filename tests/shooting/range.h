#pragma once
// The hero's test arena with a gun in her hand: the real hero, the real
// shooter input, the real physics; driven through the input layer.
#include <vector>

#include "platform/kit/aim_canvas.h"
#include "platform/kit/inventory.h"
#include "platform/kit/projectile.h"
#include "platform/kit/shooter_manager.h"
#include "scenes/shooting_kit.h"
#include "shooting/vShooterMeleeInput.h"
#include "shooting/vShooterWeapon.h"
#include "tests/platform/kit/hero_arena.h"

namespace engine::test {

struct Range : HeroArena {
    scenes::GunSet set;
    vShooterMeleeInput* shooter = nullptr;
    ShooterManager* manager = nullptr;
    vShooterWeapon* gun = nullptr;
    AimCanvas* canvas = nullptr;
    int shots = 0, dry = 0;

    explicit Range(std::vector<scenes::GunSpec> specs = {scenes::pistol_spec()}) {
        set = scenes::arm_hero(engine, *hero, specs);
        canvas = scenes::build_aim_canvas(engine, hero).get_component<AimCanvas>();
        shooter = set.input;
        manager = hero->get_component<ShooterManager>();
        for (vShooterWeapon* g : set.guns) {
            g->onShot.add([this] { ++shots; });
            g->onEmptyClip.add([this] { ++dry; });
        }
        gun = set.guns.front();
        // Out in the open, facing down the range (+z is the box; -x is open ground).
        place({-20, 0, 0}, -90);
        frames(5);
    }
    int reserve() { return manager->reserve(); }
    int projectiles() { return static_cast<int>(engine.find_objects_of_type<Projectile>().size()); }
    void hold_aim(bool on) { on ? input().press_key("Mouse1") : input().release_key("Mouse1"); }
};

}  // namespace engine::test
