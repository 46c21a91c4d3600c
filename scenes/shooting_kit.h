#pragma once
// The hero's guns as authored content: the gun objects in her right hand,
// their projectiles, the crosshair and scope canvas, and the hero's shooter
// pieces (the shooter input in place of the melee one, the head track, the
// shooter and ammunition managers, the inventory).
//
//   GameObject& hero = build_hero(e, start);
//   GunSet guns = arm_hero(e, hero, {pistol_spec()});
//   build_aim_canvas(e);
#include <string>
#include <vector>

#include "platform/core/engine.h"

class vShooterWeapon;
class vShooterMeleeInput;

namespace scenes {

struct GunSpec {
    std::string name = "Pistol";
    int item_id = 1;
    int ammoID = 1;
    bool automatic = false;
    float shootFrequency = 0.25f;
    int clipSize = 12;
    int loaded = 12;
    int reserve = 36;
    int damage = 20;       // the item's "Damage": the gun's maxDamage once equipped
    int minDamage = 8;
    int projectilesPerShot = 1;
    float dispersion = 2;
    bool scope = false;
    float scopeZoom = 40;
    int scopeID = 0;
    float recoilUp = 1.5f;
};

GunSpec pistol_spec();
GunSpec rifle_spec();     // automatic, with a scope
GunSpec shotgun_spec();   // eight pellets a shot

struct GunSet {
    vShooterMeleeInput* input = nullptr;
    std::vector<vShooterWeapon*> guns;   // the first is in hand
};

// The first gun goes in her hand at once; the others wait in the inventory.
GunSet arm_hero(engine::Engine& e, engine::GameObject& hero, const std::vector<GunSpec>& guns);
// Puts another of her guns in hand (the inventory and the shooter manager hear it).
void equip_gun(engine::GameObject& hero, vShooterWeapon& gun);

// The crosshair (two looks: a dot ring and a cross), the scope camera and its
// overlay, and the ammunition count; returns the canvas object.
engine::GameObject& build_aim_canvas(engine::Engine& e, engine::GameObject* hero);

// The hero's bullets ("bullet", on her shot layer).
engine::Prefab hero_bullet_prefab();

}  // namespace scenes
