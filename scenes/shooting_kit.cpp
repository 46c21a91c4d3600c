/*
 * Turns plain gun data into a hero's working guns, and builds the canvas that shows her crosshair,
 * scope and ammunition count. arm_hero swaps the melee input for the shooter input, then makes
 * from each spec a gun object at her right hand, an inventory item and an ammunition entry, and
 * equips the first. An item finds its gun by name, so two specs given to one hero must not share a
 * name. build_aim_canvas looks for the ShooterManager on the hero, so the count is hooked up only
 * if arm_hero ran before it.
 */
#include "scenes/shooting_kit.h"

#include "actors/hit_feedback.h"
#include "platform/anim/animator.h"
#include "platform/anim/head_track.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/kit/aim_canvas.h"
#include "platform/kit/enemy_shooter.h"
#include "platform/kit/inventory.h"
#include "platform/kit/projectile.h"
#include "platform/kit/shooter_manager.h"
#include "platform/kit/third_person_camera.h"
#include "platform/kit/third_person_controller.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/particles.h"
#include "scenes/art.h"
#include "scenes/ui_kit.h"
#include "shooting/vShooterMeleeInput.h"
#include "shooting/vShooterWeapon.h"

namespace scenes {

using namespace engine;
using namespace kit;

// GunSpec's own defaults are the pistol. The other specs start from them too, so a changed default
// also reaches whichever fields they leave alone, such as the rifle's dispersion.
GunSpec pistol_spec() { return {}; }

GunSpec rifle_spec() {
    GunSpec s;
    s.name = "Rifle";
    s.item_id = 2;
    s.ammoID = 2;
    s.automatic = true;
    s.shootFrequency = 0.12f;
    // Set together so the rifle starts with a full clip; the reserve of 90 then fills it three
    // more times.
    s.clipSize = s.loaded = 30;
    s.reserve = 90;
    s.damage = 14;
    s.minDamage = 6;
    s.scope = true;
    s.scopeID = 1;
    s.recoilUp = 0.8f;
    return s;
}

GunSpec shotgun_spec() {
    GunSpec s;
    s.name = "Shotgun";
    s.item_id = 3;
    s.ammoID = 3;
    s.shootFrequency = 0.8f;
    s.clipSize = s.loaded = 6;
    s.reserve = 18;
    s.damage = 20;
    s.minDamage = 5;
    // More than one projectile also makes build_gun choose the longest body.
    s.projectilesPerShot = 8;
    s.dispersion = 3;
    s.recoilUp = 3;
    return s;
}

Prefab hero_bullet_prefab() {
    return make_bullet_prefab("Bullet", "bullet", projectile_layer, {1, 0.9f, 0.45f, 1}, 0.04f);
}

namespace {

// A box for the eye alone: no collider is added, so the gun's parts cannot push the hero or stop
// her shots.
GameObject& part(Engine& e, GameObject& parent, const char* name, Vec3 local, Vec3 size, Vec4 colour) {
    GameObject& o = e.create_object(name, &parent.transform());
    o.transform().set_local_position(local);
    auto& r = o.add_component<MeshRenderer>();
    r.mesh = Mesh::box(size);
    r.set_material(Material::colored(colour, name));
    r.cast_shadows = false;
    o.set_layer(hero_layer);   // hers: the scope's view and her own sweeps look past it
    return o;
}

ParticleBurst muzzle_smoke() {
    ParticleBurst b;
    b.count = 6;
    b.lifetime = {0.3f, 0.6f};
    b.speed = {0.3f, 1.2f};
    b.spread = 25;
    b.drag = 3;
    b.gravity = -0.04f;
    b.start_color = {0.75f, 0.75f, 0.75f, 0.45f};
    b.end_color = {0.7f, 0.7f, 0.7f, 0};
    b.start_size = {0.06f, 0.1f};
    b.end_size = 0.35f;
    // Added light would make grey smoke brighten what is behind it instead of veiling it.
    b.additive = false;
    return b;
}

ParticleBurst muzzle_flash() {
    ParticleBurst b;
    b.count = 8;
    b.lifetime = {0.04f, 0.08f};
    b.speed = {0.5f, 2.5f};
    b.spread = 18;
    b.start_color = {1, 0.85f, 0.4f, 1};
    b.end_color = {1, 0.5f, 0.1f, 0};
    b.start_size = {0.1f, 0.18f};
    b.end_size = 0.05f;
    return b;
}

// Builds one gun under the hand and returns it inactive; equip_gun shows it. The parts, the muzzle
// and the grips are placed in the gun's own space, with the barrel along +z.
vShooterWeapon& build_gun(Engine& e, GameObject& holder, GameObject& hand, const GunSpec& s) {
    GameObject& g = e.create_object(s.name, &hand.transform());
    // Held as an arm's extension, the barrel along the forearm: the aim pass
    // turns the arm (and with it the barrel) toward the aim point.
    Quat held = holder.transform().rotation();
    // Without an animator or a forearm bone the gun simply faces the way the holder does. The
    // direction is read from the pose the skeleton has at this moment, and the gun keeps that
    // angle to the hand afterwards.
    if (Animator* a = holder.get_component_in_children<Animator>())
        if (Transform* fore = a->bone(HumanBone::RightLowerArm)) {
            const Vec3 along = hand.transform().position() - fore->position();
            // When the two bones coincide there is no direction to take, and normalising a zero
            // vector would put NaN into the rotation.
            if (glm::length(along) > 1e-3f) held = quat_look_rotation(glm::normalize(along), holder.transform().up());
        }
    // World values, because held was worked out in world space; set as local ones they would be
    // turned again by the hand bone.
    g.transform().set_rotation(held);
    g.transform().set_position(hand.transform().position());
    // Several projectiles are tested before automatic fire: the shotgun gets 0.6, the rifle 0.55
    // and the pistol 0.28. The body runs from 0.05 behind the hand to length - 0.05, and the
    // muzzle sits 0.02 beyond it: for the pistol, 0.23 and 0.25.
    const float length = s.projectilesPerShot > 1 ? 0.6f : s.automatic ? 0.55f : 0.28f;
    part(e, g, "Body", {0, 0.03f, length * 0.5f - 0.05f}, {0.06f, 0.09f, length}, {0.16f, 0.16f, 0.2f, 1});
    part(e, g, "Grip", {0, -0.05f, 0.0f}, {0.05f, 0.11f, 0.06f}, {0.3f, 0.2f, 0.14f, 1});
    GameObject& muzzle = e.create_object("Muzzle", &g.transform());
    muzzle.transform().set_local_position({0, 0.03f, length - 0.03f});
    GameObject& aim_ref = e.create_object("AimReference", &g.transform());
    // Same height and side as the muzzle, so the line from here to the muzzle is the barrel's
    // axis. Move one and the other must follow.
    aim_ref.transform().set_local_position({0, 0.03f, 0});
    GameObject& grip = e.create_object("LeftGrip", &g.transform());
    grip.transform().set_local_position({-0.04f, -0.02f, length * 0.45f});

    auto& gun = g.add_component<vShooterWeapon>();
    gun.automaticWeapon = s.automatic;
    gun.shootFrequency = s.shootFrequency;
    gun.clipSize = s.clipSize;
    gun.ammoID = s.ammoID;
    gun.moveSetID = 1;
    gun.upperBodyID = 1;
    gun.attackID = 0;
    gun.recoilUp = s.recoilUp;
    // The sideways kick is the same for all guns and even on both sides; the spec changes the
    // upward kick alone.
    gun.recoilLeft = -0.6f;
    gun.recoilRight = 0.6f;
    gun.projectile = hero_bullet_prefab();
    gun.muzzle = muzzle.ref();
    gun.aimReference = aim_ref.ref();
    gun.handIKTarget = grip.ref();
    gun.projectilesPerShot = s.projectilesPerShot;
    gun.dispersion = s.dispersion;
    gun.velocity = 120;   // fast enough to feel instant, slow enough to see the tracer
    gun.minDamage = s.minDamage;
    // arm_hero writes the same number into the item's Damage, so the gun and its item agree from
    // the start.
    gun.maxDamage = s.damage;
    gun.scopeID = s.scopeID;
    gun.scopeZoom = s.scopeZoom;
    gun.useUI = true;
    // Guns without a scope keep scopeTarget unset, though scopeID and scopeZoom are copied for
    // them as well.
    if (s.scope) {
        GameObject& sight = e.create_object("ScopeTarget", &g.transform());
        sight.transform().set_local_position({0, 0.1f, length * 0.5f});
        gun.scopeTarget = sight.ref();
    }
    auto& audio = e.system<AudioSystem>();
    gun.fireClip = audio.clip("sounds/shot.ogg");
    gun.reloadClip = audio.clip("sounds/reload.ogg");
    gun.emptyClip = audio.clip("sounds/button_click.ogg");
    gun.source = &g.add_component<AudioSource>();

    GameObject& flash = e.create_object("MuzzleFlash", &muzzle.transform());
    flash.transform().set_local_position({0, 0, 0.08f});
    auto& light = flash.add_component<PointLight>();
    light.color = {1, 0.78f, 0.45f};
    light.intensity = 2;
    light.range = 6;
    light.set_enabled(false);
    // The light and the two particle systems are held as plain pointers to components on the gun's
    // children, so those children must live as long as the gun does.
    gun.lightOnShot = &light;
    auto& sparks = flash.add_component<ParticleSystem>();
    sparks.effect = muzzle_flash();
    auto& smoke = muzzle.add_component<ParticleSystem>();
    smoke.effect = muzzle_smoke();
    gun.emittShurykenParticle = {&sparks, &smoke};
    g.set_active(false);   // shown when in hand
    return gun;
}

}  // namespace

// With no specs the hero still gets her input, managers and inventory, but the returned set has no
// guns and nothing is equipped.
GunSet arm_hero(Engine& e, GameObject& hero, const std::vector<GunSpec>& specs) {
    GunSet set;
    // The shooter input takes over from the melee input, with the same fists.
    auto* old = hero.get_component<MeleeCombatInput>();
    // Stays open until the function returns, so all the components and guns below, and the first
    // equip, are made inside it.
    Engine::BuildScope scope(e);
    auto& input = hero.add_component<vShooterMeleeInput>();
    // The old input was looked up before the new one was added. Its links are copied before it is
    // destroyed, and it is disabled first so the two never both stay enabled. The second test
    // keeps the new input from being destroyed if both turn out to be the same component.
    if (old && old != &input) {
        input.cc = old->cc;
        input.meleeManager = old->meleeManager;
        input.tpCamera = old->tpCamera;
        old->set_enabled(false);
        e.destroy(*old);
    }
    set.input = &input;
    if (!hero.get_component<HeadTrack>()) hero.add_component<HeadTrack>();
    auto& manager = hero.add_component<ShooterManager>();
    manager.ignoreTags = {"Player", "CompanionAI"};
    auto& ammo = hero.add_component<AmmoManager>();
    auto& inventory = hero.add_component<Inventory>();
    input.shooterManager = &manager;
    add_hit_feedback(hero);

    Animator* anim = hero.get_component_in_children<Animator>();
    Transform* hand_bone = anim ? anim->bone(HumanBone::RightHand) : nullptr;
    // A hero without an animator or a right hand bone carries the guns at her own origin.
    GameObject& hand = hand_bone ? hand_bone->game_object() : hero;
    for (const GunSpec& s : specs) {
        vShooterWeapon& gun = build_gun(e, hero, hand, s);
        Item& item = inventory.add_item(s.name, s.item_id);
        // Rounds are kept in two places: those in the clip on the item, the spare ones in the
        // AmmoManager under the ammoID. For the rifle that is 30 here and 90 there, 120 in all.
        item.set(ItemAttribute::AmmoCount, s.loaded);
        item.set(ItemAttribute::Damage, s.damage);
        ammo.ammos.push_back({s.name, s.ammoID, s.reserve});
        set.guns.push_back(&gun);
    }
    // The list was filled directly, so the totals are brought up to date once, before the first
    // gun is equipped.
    ammo.UpdateTotalAmmo();
    if (!set.guns.empty()) equip_gun(hero, *set.guns.front());
    return set;
}

// Does nothing for a hero that arm_hero has not fitted with an inventory and a shooter manager.
void equip_gun(GameObject& hero, vShooterWeapon& gun) {
    auto* inventory = hero.get_component<Inventory>();
    auto* manager = hero.get_component<ShooterManager>();
    if (!inventory || !manager) return;
    // Hidden before the new gun is shown: if both are the same gun, it still ends up active.
    if (ShooterWeaponBase* current = manager->CurrentWeapon()) current->game_object().set_active(false);
    Item* item = nullptr;
    // The search runs to the end, so among items of one name the last would win.
    for (Item& i : inventory->items)
        if (i.name == gun.game_object().name()) item = &i;
    gun.game_object().set_active(true);
    // If no item has the gun's name, the gun is still shown and handed to the manager; just the
    // inventory is not told.
    if (item) inventory->equip(*item, gun);
    manager->SetRightWeapon(&gun);
}

// The hero may be null: the canvas is then complete, but its ammunition text stays empty.
GameObject& build_aim_canvas(Engine& e, GameObject* hero) {
    GameObject& c = canvas(e, "AimCanvas", 5);
    auto& aim = c.add_component<AimCanvas>();
    // Look 0: a ring with a dot; look 1: a thin cross (the rifle's).
    GameObject& ring_look = group(e, c, "CrosshairRing", centre({0, 0}, {34, 34}));
    picture(e, ring_look, "Ring", centre({0, 0}, {34, 34}), art::ring());
    picture(e, ring_look, "Dot", centre({0, 0}, {6, 6}), art::circle());
    GameObject& cross = group(e, c, "CrosshairCross", centre({0, 0}, {40, 40}));
    picture(e, cross, "H", centre({0, 0}, {40, 3}), nullptr);
    picture(e, cross, "V", centre({0, 0}, {3, 40}), nullptr);
    for (GameObject* look : {&ring_look, &cross}) {
        // The crosshair lies over the middle of the screen and must not catch touches meant for
        // what is beneath it.
        for (ui::Image* img : look->get_components_in_children<ui::Image>(true)) img->raycast_target = false;
        look->set_active(false);
    }
    aim.crosshairs = {ring_look.ref(), cross.ref()};

    // The scope: a camera drawn over the main one, and a dark ring around its centre.
    GameObject& scope = e.create_object("ScopeCamera");
    auto& cam = scope.add_component<Camera>();
    cam.depth = 1;
    cam.near_clip = 0.1f;
    // Neither her own gun nor a bullet flies across the lens.
    cam.culling_mask = ~(layer_bit(projectile_layer) | layer_bit(hero_layer));
    scope.set_active(false);
    aim.scopeCamera = &cam;
    GameObject& overlay = cover(e, c, "ScopeOverlay");
    // The anchor doubles as the pivot, so each panel lies flush with its own side of the screen:
    // the left one covers the first 380 pixels, the right one the last 380.
    for (float side : {-1.0f, 1.0f})
        panel(e, overlay, side < 0 ? "Left" : "Right", at({side < 0 ? 0.0f : 1.0f, 0.5f}, {0, 0}, {380, 900}), {0, 0, 0, 0.92f});
    picture(e, overlay, "Lens", centre({0, 0}, {560, 560}), art::ring(), {0, 0, 0, 0.9f});
    picture(e, overlay, "H", centre({0, 0}, {520, 2}), nullptr, {0, 0, 0, 0.8f});
    picture(e, overlay, "V", centre({0, 0}, {2, 520}), nullptr, {0, 0, 0, 0.8f});
    for (ui::Image* img : overlay.get_components_in_children<ui::Image>(true)) img->raycast_target = false;
    overlay.set_active(false);
    aim.scopeOverlay = overlay.ref();

    // Its right edge is 40 pixels in from the right of the screen and its top 130 down.
    GameObject& count = label(e, c, "AmmoCount", "", at({1, 0}, {-40, 130}, {260, 44}), 34, colour::white, ui::Align::Right);
    if (hero)
        if (auto* m = hero->get_component<ShooterManager>()) {
            m->ammoDisplay = count.get_component<ui::Text>();
            // arm_hero equipped the first gun before this text existed, so the count is written
            // now instead of waiting for the next change.
            m->UpdateAmmoDisplay();
        }
    return c;
}

}  // namespace scenes
