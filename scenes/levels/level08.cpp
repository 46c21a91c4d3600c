// Level 8: the bat fight on the old car park, east of her start, with the
// bat in her hands; twelve bullies come in three waves (three, four,
// five, each trickling in) from the four corners, the next wave ten seconds after the last
// bully of a wave is down, so she is never swamped and always has a breather.
#include <array>
#include <cmath>
#include <memory>

#include "actors/WaveSpawner.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/levelWiseObjectActive.h"
#include "missions/batGrip.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/text.h"
#include "platform/kit/enemy_ai.h"
#include "platform/kit/melee.h"
#include "platform/render/mesh.h"
#include "scenes/levels/boards.h"
#include "scenes/levels/level_context.h"
#include "scenes/levels/outdoor_props.h"
#include "scenes/ui_kit.h"
#include "scenes/world/places.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// The fighting ground's middle, and its four corners where the bullies come
// in (inset from the edges: the parked cars and the containers stand there).
constexpr float kGroundY = -9.795f;
constexpr place::Area kGround = place::kBatGround;
constexpr Vec3 kGroundCentre{(kGround.x0 + kGround.x1) * 0.5f, kGroundY, (kGround.z0 + kGround.z1) * 0.5f};
constexpr float kInset = 4;
const std::array<Vec3, 4> kSpawnPoints{{
    {kGround.x0 + kInset, kGroundY, kGround.z0 + kInset},
    {kGround.x0 + kInset, kGroundY, kGround.z1 - kInset},
    {kGround.x1 - kInset, kGroundY, kGround.z0 + kInset},
    {kGround.x1 - kInset, kGroundY, kGround.z1 - kInset},
}};
struct WavePlan {
    int count;
    float rate;
};
constexpr std::array<WavePlan, 3> kWaves{{{3, 0.5f}, {4, 0.3f}, {5, 0.22f}}};
constexpr float kBetweenWaves = 10;   // long enough for her health to come back before the next
constexpr int kBatDamage = 25;
constexpr int kBullies = 12;   // the twelfth down wins

// The fight's board at the top of the screen: how many are down and which
// wave is on, or how soon it comes. The first comes ten seconds in, and the
// level opens without a story: without the board she stands on an empty car
// park with nothing to say what is coming.
class BatFightBoard : public Component {
public:
    Ref<WaveSpawner> spawner;
    Ref<ui::Text> count, wave;

    void update() override {
        const GameManager& gm = GameManager::Instance();
        if (ui::Text* t = count.get()) t->text = cat("Bullies down: ", gm.count_enemy, "/", kBullies);
        ui::Text* t = wave.get();
        const WaveSpawner* s = spawner.get();
        if (!t || !s) return;
        const int n = std::min(s->NextWave(), static_cast<int>(kWaves.size()));
        const std::string which = cat("Wave ", n, " of ", kWaves.size());
        if (s->stopWave) t->text = "";   // every wave is over: nothing more is coming
        else if (s->State() == WaveSpawner::SpawnState::COUNTING && s->WaveCountdown() > 0)
            t->text = cat(which, " comes in ", static_cast<int>(std::ceil(s->WaveCountdown())), " s");
        else t->text = cat(which, ": swing the bat!");
    }
};

}  // namespace

// The bat in her hands, for levels 8 and 10 (the objectives put it away elsewhere).
void give_hero_the_bat(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject* hero = ctx.controller.player.get();
    if (!hero || hero->get_component<batGrip>()) return;
    MeleeWeapon& bat = add_bat(*hero, kBatDamage);
    bat.game_object().set_name("BatWeapon");
    bat.game_object().add_component<AudioSource>().clip = e.system<AudioSystem>().clip("sounds/bat_hit.ogg");
    batGrip& grip = hero->add_component<batGrip>();
    grip.bat = ctx.objectives.bat;
    grip.weapon = bat.self<MeleeWeapon>();
    Transform* hand = hero->transform().find_deep("mixamorig:RightHand");
    GameObject& holder = hand ? hand->game_object() : *hero;
    GameObject& look = shape(e, holder, "BatLook", {0.35f, -0.05f, -0.15f}, Mesh::cylinder(0.045f, 0.85f, 10),
                             {0.62f, 0.42f, 0.22f, 1});
    // Along the forearm's line, as the swing holds it.
    look.transform().set_local_euler_angles({0, 0, 90});
    look.set_active(false);
    grip.look = look.ref();
    grip.show_boxes(false);   // until the level keeps the bat
}

void build_level08(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(8);
    give_hero_the_bat(ctx);

    // fatBoys[9] is switched on when the scene starts in level 8.
    GameObject* group = ctx.objectives.fatBoys.size() > 9 ? ctx.objectives.fatBoys[9].get() : nullptr;
    if (!group) return;
    GameObject& spawner_object = child(e, *group, "WaveSpawner");
    WaveSpawner& spawner = spawner_object.add_component<WaveSpawner>();
    spawner.timeBetweenWaves = kBetweenWaves;
    for (std::size_t k = 0; k < kSpawnPoints.size(); ++k) {
        GameObject& point = child(e, spawner_object, cat("SpawnPoint", k + 1), kSpawnPoints[k]);
        // Each faces the middle of the ground, where she will be.
        point.transform().look_at(kGroundCentre + Vec3{0, 0.5f, 0});
        spawner.spawnPoints.push_back(point.ref());
    }
    auto made = std::make_shared<int>(0);
    EnemyTemplate bully_template = [made](Engine& engine, Vec3 at, Quat facing) {
        GameObject* b = bully(engine, nullptr, cat("WaveBully", ++*made), at);
        b->transform().set_rotation(facing);
        // A wave comes for her: each runs at her however far away she is.
        if (auto* ai = b->get_component<EnemyAI>()) ai->set_chase(true);
        return b;
    };
    for (const WavePlan& w : kWaves) spawner.waves.push_back(Wave{{bully_template}, w.count, w.rate});

    GameObject& card = level_board(e, root, "Level8Board", "BoardCard", {0, 12}, {480, 100});
    GameObject& count = kit::label(e, card, "BullyCount", cat("Bullies down: 0/", kBullies),
                                   kit::at({0.5f, 0}, {0, 8}, {460, 48}), 36, kit::colour::white);
    GameObject& wave = kit::label(e, card, "WaveLine", "", kit::at({0.5f, 0}, {0, 58}, {460, 34}), 26, kit::colour::cream);
    BatFightBoard& board = card.add_component<BatFightBoard>();
    board.spawner = spawner.self<WaveSpawner>();
    board.count = count.get_component<ui::Text>();
    board.wave = wave.get_component<ui::Text>();
}

}  // namespace scenes
