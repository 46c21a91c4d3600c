// The arena: a walled yard where the hero meets three enemies and a
// companion, away from the story. It is where the fighting is tuned and
// tested; `schoolhero --scene Arena` opens it. Defeated enemies come back a
// few seconds later at the far end, the companion walks between two posts,
// and a hero who falls gets up again in a fresh arena.
#include <array>
#include <string>

#include "actors/health_bars.h"
#include "flow/GameManager.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/text.h"
#include "platform/kit/companion_ai.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/hero_prefab.h"
#include "platform/kit/npc_prefab.h"
#include "platform/nav/nav_world.h"
#include "platform/render/components.h"
#include "platform/ui/touch_controls.h"
#include "scenes/play_controls.h"
#include "scenes/screens.h"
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

const std::array<Control, 7> kArenaControls{{
    {"Joystick", "", "", {0, 1}, {60, -50}, 250, true},
    {"JumpButton", "Jump", "Jump", {1, 1}, {-60, -60}, 130, true},
    {"CrouchButton", "Crouch", "Crouch", {1, 1}, {-210, -40}, 100, true},
    {"AttackButton", "Punch", "WeakAttack", {1, 1}, {-90, -215}, 120, true},
    {"SprintButton", "Run", "Sprint", {1, 1}, {-340, -50}, 100, true},
    {"RollButton", "Roll", "Roll", {1, 1}, {-250, -175}, 100, true},
    {"KickButton", "Kick", "StrongAttack", {1, 1}, {-60, -330}, 100, true},
}};

// Keeps the arena lively: brings defeated enemies back, sends the companion
// to the other post when she arrives, and starts over when the hero falls.
class ArenaDirector : public Component {
public:
    Ref<GameObject> hero;
    Ref<GameObject> companion;
    Ref<GameObject> stop_point;
    std::vector<Ref<GameObject>> enemies;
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
        }
        if (GameObject* c = companion.get(); c && stop_point) {
            const Vec3 to = stop_point->transform().position() - c->transform().position();
            if (glm::length(Vec2(to.x, to.z)) < 1.5f) {
                post_ = 1 - post_;
                stop_point->transform().set_position(kPosts[static_cast<std::size_t>(post_)]);
            }
        }
        if (Character* h = hero ? hero->get_component<Character>() : nullptr; h && h->isDead) {
            down_ += time().delta;
            if (down_ >= kGetUpSeconds) engine().reload_scene();
        }
    }

private:
    std::array<float, 3> respawn_{};
    int post_ = 0;
    float down_ = 0;
};

void build_yard(Engine& e) {
    GameObject& world = e.create_object("World");
    GameObject& sun = child(e, world, "Sun");
    sun.transform().set_euler_angles({50, -30, 0});
    sun.add_component<Light>();
    block(e, world, "Ground", {0, -0.5f, 0}, {kHalf * 2, 1, kHalf * 2}, {0.45f, 0.7f, 0.38f, 1});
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
    GameObject& director_object = e.create_object("ArenaDirector");
    ArenaDirector& director = director_object.add_component<ArenaDirector>();
    director.hero = hero.ref();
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
}

}  // namespace

void register_arena(Engine& e) { e.scenes().add("Arena", 3, build_arena); }

}  // namespace scenes
