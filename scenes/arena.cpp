// The arena: a walled yard where the hero meets three enemies and a
// companion, away from the story. It is where the fighting is tuned and
// tested; `schoolhero --scene Arena` opens it. Defeated enemies come back a
// few seconds later at the far end, the companion walks between two posts,
// and a hero who falls gets up again in a fresh arena.
//
// The north-west corner is the shooting range: the hero carries a pistol, a
// rifle with a scope and a shotgun (1, 2, 3 or the Gun button), crates that
// break, two dummies that take any number of hits, ammunition boxes by the
// start and two gunmen who shoot back.
#include <array>
#include <string>

#include "actors/health_bars.h"
#include "actors/hit_feedback.h"
#include "actors/vAmmoStandalone.h"
#include "actors/vBreakableObject.h"
#include "actors/vCharacterStandalone.h"
#include "flow/GameManager.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/text.h"
#include "platform/kit/companion_ai.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/enemy_shooter.h"
#include "platform/kit/health_bar.h"
#include "platform/kit/inventory.h"
#include "platform/kit/hero_prefab.h"
#include "platform/kit/npc_prefab.h"
#include "platform/nav/nav_world.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/particles.h"
#include "platform/ui/touch_controls.h"
#include "scenes/play_controls.h"
#include "scenes/screens.h"
#include "scenes/shooting_kit.h"
#include "shooting/vShooterWeapon.h"
#include "scenes/ui_kit.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

namespace {

constexpr float kHalf = 20;   // the yard is 40 m square
constexpr Vec3 kHeroStart{0, 0, -10};
const std::array<Vec3, 3> kEnemyStarts{{{0, 0, 10}, {9, 0, 8}, {-9, 0, 8}}};
const std::array<Vec3, 2> kPosts{{{-13, 0, -13}, {13, 0, -13}}};
constexpr float kRespawnSeconds = 5;
constexpr float kGetUpSeconds = 3;

struct Prop {
    const char* name;
    Vec3 centre, size;
    Vec4 colour;
};
// Something to jump on, a kerb to step up, a stack to climb, a tall wall for
// the camera to meet, and a low shelter to crouch under.
const std::array<Prop, 9> kProps{{
    {"JumpBox", {4, 0.25f, -5}, {2, 0.5f, 2}, {0.85f, 0.6f, 0.35f, 1}},
    {"Kerb", {-4, 0.12f, -6}, {3, 0.24f, 1.2f}, {0.7f, 0.7f, 0.72f, 1}},
    {"Crate", {-6, 0.5f, 2}, {1, 1, 1}, {0.75f, 0.5f, 0.3f, 1}},
    {"CrateTop", {-6, 1.25f, 2}, {0.5f, 0.5f, 0.5f}, {0.8f, 0.55f, 0.32f, 1}},
    {"TallWall", {10, 1.5f, -4}, {0.5f, 3, 8}, {0.82f, 0.74f, 0.66f, 1}},
    {"ShelterRoof", {-12, 1.35f, -4}, {4, 0.2f, 4}, {0.6f, 0.35f, 0.3f, 1}},
    {"ShelterPostA", {-13.8f, 0.62f, -5.8f}, {0.2f, 1.25f, 0.2f}, {0.5f, 0.4f, 0.35f, 1}},
    {"ShelterPostB", {-10.2f, 0.62f, -2.2f}, {0.2f, 1.25f, 0.2f}, {0.5f, 0.4f, 0.35f, 1}},
    {"Pillar", {3, 1, 4}, {1, 2, 1}, {0.9f, 0.85f, 0.75f, 1}},
}};

// The shooting range.
// The first crate stands a few steps ahead of the start, to try a gun on.
const std::array<Vec3, 6> kCrates{{{0, 0.5f, -4}, {-14, 0.5f, 10}, {-11, 0.5f, 12}, {-8, 0.5f, 14}, {-14, 1.5f, 10}, {-5, 0.5f, 15}}};
const std::array<Vec3, 2> kDummies{{{-16, 0, 15}, {-2, 0, 16}}};
struct AmmoBox {
    const char* weapon;
    Vec3 at;
    int amount;
};
const std::array<AmmoBox, 3> kAmmoBoxes{{{"Pistol", {-3, 0, -11.5f}, 24}, {"Rifle", {0, 0, -11.5f}, 60}, {"Shotgun", {3, 0, -11.5f}, 12}}};
const std::array<Vec3, 2> kGunmen{{{13, 0, 15}, {-17, 0, 17}}};
constexpr float kAmmoBoxRespawn = 20;

const std::array<Control, 13> kArenaControls{{
    {"Joystick", "", "", {0, 1}, {60, -50}, 250, true},
    {"JumpButton", "Jump", "Jump", {1, 1}, {-60, -60}, 130, true},
    {"CrouchButton", "Crouch", "Crouch", {1, 1}, {-210, -40}, 100, true},
    {"AttackButton", "Punch", "WeakAttack", {1, 1}, {-90, -215}, 120, true},
    {"SprintButton", "Run", "Sprint", {1, 1}, {-340, -50}, 100, true},
    {"RollButton", "Roll", "Roll", {1, 1}, {-250, -175}, 100, true},
    {"KickButton", "Kick", "StrongAttack", {1, 1}, {-60, -330}, 100, true},
    // The gun: aim and fire hold for as long as the thumb stays on them.
    {"AimButton", "Aim", "LT", {0, 1}, {330, -70}, 120, true},
    {"FireButton", "Fire", "RT", {1, 1}, {-230, -330}, 130, true},
    {"ReloadButton", "Reload", "LB", {1, 1}, {-380, -200}, 90, true},
    {"ScopeButton", "Scope", "RB", {1, 1}, {-380, -320}, 90, true},
    {"SwapButton", "Swap", "RightStickClick", {1, 0}, {-200, 70}, 80, true},
    {"GunButton", "Gun", "NextGun", {1, 0}, {-90, 70}, 80, true},
}};

// A crate that breaks into eight pieces with a puff of dust.
GameObject& crate(Engine& e, GameObject& parent, const std::string& name, Vec3 at) {
    GameObject& c = block(e, parent, name, at, {1, 1, 1}, {0.78f, 0.55f, 0.3f, 1});
    c.get_component<MeshRenderer>()->is_static = false;
    GameObject& broken = child(e, c, "Broken", {0, 0, 0}, false);
    int n = 0;
    for (float x : {-0.25f, 0.25f})
        for (float y : {-0.25f, 0.25f})
            for (float z : {-0.25f, 0.25f}) {
                GameObject& piece = block(e, broken, cat("Piece", ++n), {x, y, z}, {0.45f, 0.45f, 0.45f},
                                          {0.72f, 0.5f, 0.27f, 1});
                piece.get_component<MeshRenderer>()->is_static = false;
                auto& body = piece.add_component<Rigidbody>();
                body.mass = 2;
                body.set_velocity(Vec3(x, y + 0.4f, z) * 5.0f);
            }
    // A rolling hero bursts through it.
    auto& roll_zone = c.add_component<BoxCollider>();
    roll_zone.size = {1.3f, 1.3f, 1.3f};
    roll_zone.is_trigger = true;
    auto& breakable = c.add_component<vBreakableObject>();
    breakable.brokenObject = broken.ref();
    Ref<GameObject> pieces = broken.ref();
    breakable.OnBroken.add([&e, at] {
        ParticleBurst dust;
        dust.count = 40;
        dust.lifetime = {0.5f, 1.1f};
        dust.speed = {0.8f, 2.6f};
        dust.spread = 180;
        dust.drag = 2.5f;
        dust.start_color = {0.8f, 0.68f, 0.5f, 0.75f};
        dust.end_color = {0.75f, 0.66f, 0.52f, 0};
        dust.start_size = {0.2f, 0.35f};
        dust.end_size = 0.9f;
        dust.additive = false;
        e.system<ParticleWorld>().burst(dust, at, quat_identity());
    });
    add_hit_feedback(c);
    // The broken pieces clear away after a while.
    breakable.OnBroken.add([&e, pieces] {
        if (GameObject* p = pieces.get()) e.destroy(*p, 6);
    });
    return c;
}

GameObject& dummy(Engine& e, const std::string& name, Vec3 at) {
    GameObject& d = e.create_object(name);
    d.transform().set_position(at);
    d.transform().set_rotation(quat_angle_axis(180, vec3_up));
    GameObject& bar = child(e, d, "HealthBar", {0, 2.1f, 0});
    bar.add_component<HealthBar>();
    GameObject& body = block(e, d, "Body", {0, 0.9f, 0}, {0.6f, 1.8f, 0.4f}, {0.9f, 0.9f, 0.85f, 1}, false);
    body.get_component<MeshRenderer>()->is_static = false;
    GameObject& head = block(e, d, "Head", {0, 1.95f, 0}, {0.35f, 0.35f, 0.35f}, {0.95f, 0.3f, 0.25f, 1}, false);
    head.get_component<MeshRenderer>()->is_static = false;
    auto& capsule = d.add_component<CapsuleCollider>();
    capsule.radius = 0.35f;
    capsule.height = 2.1f;
    capsule.center = {0, 1.05f, 0};
    auto& who = d.add_component<vCharacterStandalone>();
    who.maxHealth = 200;
    add_hit_feedback(d);
    return d;
}

GameObject& ammo_box(Engine& e, const AmmoBox& box) {
    GameObject& b = e.create_object(cat("Ammo", box.weapon));
    b.transform().set_position(box.at + Vec3(0, 0.2f, 0));
    auto& look = b.add_component<MeshRenderer>();
    look.mesh = Mesh::box({0.6f, 0.4f, 0.4f});
    look.set_material(Material::colored({0.3f, 0.5f, 0.25f, 1}, "ammo"));
    GameObject& band = child(e, b, "Band", {0, 0.05f, 0});
    auto& band_look = band.add_component<MeshRenderer>();
    band_look.mesh = Mesh::box({0.62f, 0.1f, 0.42f});
    band_look.set_material(Material::colored({1, 0.8f, 0.2f, 1}, "ammo band"));
    auto& zone = b.add_component<BoxCollider>();
    zone.size = {1.6f, 1.6f, 1.6f};
    zone.is_trigger = true;
    auto& pickup = b.add_component<vAmmoStandalone>();
    pickup.weaponName = box.weapon;
    pickup.ammoAmount = box.amount;
    return b;
}

// Keeps the arena lively: brings defeated enemies back, sends the companion
// to the other post when she arrives, and starts over when the hero falls.
class ArenaDirector : public Component {
public:
    Ref<GameObject> hero;
    Ref<GameObject> companion;
    Ref<GameObject> stop_point;
    std::vector<Ref<GameObject>> enemies;
    std::vector<Ref<GameObject>> gunmen;
    std::vector<Ref<GameObject>> ammo_boxes;
    std::vector<vShooterWeapon*> guns;   // the hero's, children of her hand
    Ref<ui::Text> score;
    int defeated_shown = -1;

    void update() override {
        GameManager& gm = GameManager::Instance();
        if (score && gm.count_enemy != defeated_shown) {
            defeated_shown = gm.count_enemy;
            score->text = cat("Defeated: ", gm.count_enemy);
        }
        for (std::size_t i = 0; i < enemies.size(); ++i) {
            GameObject* enemy = enemies[i].get();
            const bool gone = !enemy || !enemy->compare_tag("Enemy");
            if (!gone) continue;
            respawn_[i] += time().delta;
            if (respawn_[i] < kRespawnSeconds) continue;
            respawn_[i] = 0;
            if (enemy) engine().destroy(*enemy);
            enemies[i] = build_enemy(engine(), cat("Enemy", i + 1), kEnemyStarts[i % kEnemyStarts.size()])->ref();
            add_hit_feedback(*enemies[i], false);
        }
        if (GameObject* c = companion.get(); c && stop_point) {
            const Vec3 to = stop_point->transform().position() - c->transform().position();
            if (glm::length(Vec2(to.x, to.z)) < 1.5f) {
                post_ = 1 - post_;
                stop_point->transform().set_position(kPosts[static_cast<std::size_t>(post_)]);
            }
        }
        for (std::size_t i = 0; i < gunmen.size(); ++i) {
            GameObject* g = gunmen[i].get();
            if (g && g->compare_tag("Enemy")) continue;
            gunman_respawn_[i] += time().delta;
            if (gunman_respawn_[i] < kRespawnSeconds * 2) continue;
            gunman_respawn_[i] = 0;
            if (g) engine().destroy(*g);
            gunmen[i] = build_shooting_enemy(engine(), cat("Gunman", i + 1), kGunmen[i % kGunmen.size()])->ref();
            add_hit_feedback(*gunmen[i], false);
        }
        for (std::size_t i = 0; i < ammo_boxes.size(); ++i) {
            if (ammo_boxes[i]) continue;
            ammo_respawn_[i] += time().delta;
            if (ammo_respawn_[i] < kAmmoBoxRespawn) continue;
            ammo_respawn_[i] = 0;
            ammo_boxes[i] = ammo_box(engine(), kAmmoBoxes[i % kAmmoBoxes.size()]).ref();
        }
        next_gun();
        if (Character* h = hero ? hero->get_component<Character>() : nullptr; h && h->isDead) {
            down_ += time().delta;
            if (down_ >= kGetUpSeconds) engine().reload_scene();
        }
    }

private:
    // 1, 2 and 3 choose a gun; the Gun button and the pad's Back step through them.
    void next_gun() {
        if (guns.empty() || !hero) return;
        Input& in = input();
        int wanted = -1;
        for (int i = 0; i < static_cast<int>(guns.size()) && i < 9; ++i)
            if (in.key_down("Alpha" + std::to_string(i + 1))) wanted = i;
        if (in.button_down("NextGun") || in.button_down("Back")) wanted = (gun_ + 1) % static_cast<int>(guns.size());
        if (wanted < 0 || wanted == gun_) return;
        gun_ = wanted;
        equip_gun(*hero, *guns[static_cast<std::size_t>(gun_)]);
    }
    int gun_ = 0;
    std::array<float, 2> gunman_respawn_{};
    std::array<float, 3> ammo_respawn_{};
    std::array<float, 3> respawn_{};
    int post_ = 0;
    float down_ = 0;
};

void build_yard(Engine& e) {
    GameObject& world = e.create_object("World");
    GameObject& sun = child(e, world, "Sun");
    sun.transform().set_euler_angles({50, -30, 0});
    sun.add_component<Light>();
    // A floor of metre squares: lit per corner, it catches the muzzle flashes' light.
    GameObject& ground = child(e, world, "Ground", {0, 0, 0});
    auto& floor_look = ground.add_component<MeshRenderer>();
    floor_look.mesh = Mesh::plane({kHalf * 2, kHalf * 2}, static_cast<int>(kHalf));
    floor_look.set_material(Material::colored({0.45f, 0.7f, 0.38f, 1}, "Ground"));
    floor_look.is_static = true;
    floor_look.cast_shadows = false;
    auto& floor_solid = ground.add_component<BoxCollider>();
    floor_solid.size = {kHalf * 2, 1, kHalf * 2};
    floor_solid.center = {0, -0.5f, 0};
    const Vec4 wall{0.86f, 0.8f, 0.72f, 1};
    block(e, world, "WallNorth", {0, 0.6f, kHalf}, {kHalf * 2, 1.2f, 0.4f}, wall);
    block(e, world, "WallSouth", {0, 0.6f, -kHalf}, {kHalf * 2, 1.2f, 0.4f}, wall);
    block(e, world, "WallEast", {kHalf, 0.6f, 0}, {0.4f, 1.2f, kHalf * 2}, wall);
    block(e, world, "WallWest", {-kHalf, 0.6f, 0}, {0.4f, 1.2f, kHalf * 2}, wall);
    for (const Prop& p : kProps) block(e, world, p.name, p.centre, p.size, p.colour);
    int n = 0;
    for (Vec3 foot : {Vec3{-16, 0, 16}, Vec3{16, 0, 16}, Vec3{-16, 0, -16}, Vec3{16, 0, -16}})
        tree(e, world, cat("Tree", ++n), foot);

    // The enemies and the companion walk the yard's floor around the props.
    NavMeshBuilder floor;
    floor.add_plane({kHalf * 2, kHalf * 2}, Mat4(1.0f));
    for (const Prop& p : kProps) floor.add_box(p.size, Mat4(1.0f), p.centre);
    e.system<NavWorld>().bake(floor);
}

void build_arena(Engine& e) {
    GameManager::Instance().count_enemy = 0;
    build_yard(e);

    // The level's hit sound, as the gameplay scene has it.
    GameObject& sounds = e.create_object("Game_Controller");
    sounds.add_component<AudioSource>().clip = e.system<AudioSystem>().clip("sounds/punch_hit.ogg");

    GameObject& hero = build_hero(e, kHeroStart);
    GunSet guns = arm_hero(e, hero, {pistol_spec(), rifle_spec(), shotgun_spec()});
    GameObject& director_object = e.create_object("ArenaDirector");
    ArenaDirector& director = director_object.add_component<ArenaDirector>();
    director.hero = hero.ref();
    director.guns = guns.guns;
    GameObject& range = e.create_object("Range");
    for (std::size_t i = 0; i < kCrates.size(); ++i) crate(e, range, cat("RangeCrate", i + 1), kCrates[i]);
    for (std::size_t i = 0; i < kDummies.size(); ++i) dummy(e, cat("Dummy", i + 1), kDummies[i]);
    for (const AmmoBox& b : kAmmoBoxes) director.ammo_boxes.push_back(ammo_box(e, b).ref());
    for (std::size_t i = 0; i < kGunmen.size(); ++i) {
        GameObject* g = build_shooting_enemy(e, cat("Gunman", i + 1), kGunmen[i]);
        add_hit_feedback(*g, false);
        director.gunmen.push_back(g->ref());
    }
    for (std::size_t i = 0; i < kEnemyStarts.size(); ++i)
        director.enemies.push_back(build_enemy(e, cat("Enemy", i + 1), kEnemyStarts[i])->ref());
    GameObject& stop = e.create_object("StopPoint");
    stop.transform().set_position(kPosts[0]);
    GameObject* buddy = build_companion(e, "Companion", {-3, 0, -8}, stop.ref());
    director.companion = buddy->ref();
    director.stop_point = stop.ref();

    // The interface: a look area under everything, the controls, the bars.
    GameObject& look = canvas(e, "LookCanvas", -1);
    cover(e, look, "LookArea").add_component<ui::TouchLookArea>();
    GameObject& ui = canvas(e, "ArenaCanvas");
    GameObject& controls = cover(e, ui, "convas");
    for (const Control& c : kArenaControls) round_control(e, controls, c);
    GameObject& hud = group(e, ui, "HUD", at({0, 0}, {24, 24}, {380, 130}));
    GameObject& health = *hud_bar(e, hud, "HealthBar", {0, 0}, colour::red).find_child("Fill");
    health.add_component<healthController>().Player = hero.ref();
    GameObject& stamina = *hud_bar(e, hud, "StaminaBar", {0, 42}, colour::gold).find_child("Fill");
    stamina.add_component<staminaController>().Player = hero.ref();
    GameObject& friend_bar = *hud_bar(e, hud, "CompanionBar", {0, 84}, colour::blue).find_child("Fill");
    friend_bar.add_component<companionHealthController>().companion = buddy->ref();
    label(e, ui, "Title", "Arena", at({0.5f, 0}, {0, 20}, {400, 50}), 40, colour::white);
    GameObject& score = label(e, ui, "Score", "Defeated: 0", at({0.5f, 0}, {0, 70}, {400, 40}), 28, colour::white);
    director.score = score.get_component<ui::Text>();
    build_aim_canvas(e, &hero);
}

}  // namespace

void register_arena(Engine& e) { e.scenes().add("Arena", 3, build_arena); }

}  // namespace scenes
