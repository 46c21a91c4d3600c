#pragma once
// An enemy that shoots: the kit's enemy brain (sight, chase, turns, hits,
// deaths) with a gun instead of fists. It keeps its distance, turns to the
// hero and, while she is in range and in sight, fires "enemyBullet" shots at
// her chest. The bullets do no damage of their own: the hero's health rule
// takes what an enemy bullet costs when it touches her.
//
//   GameObject* gunman = build_shooting_enemy(engine, "Gunman", {6, 0, 12});
//   gunman->get_component<EnemyShooter>()->fire_interval = 1.2f;
#include <string>

#include "platform/kit/enemy_ai.h"
#include "platform/kit/listeners.h"
#include "platform/kit/npc_prefab.h"

namespace engine {

class EnemyShooter : public Component {
public:
    Prefab projectile;              // an "enemyBullet" with a Projectile and a body
    Ref<GameObject> muzzle;         // where shots leave; its forward is not used
    float range = 14;               // metres: fires only this close
    float fire_interval = 1.1f;     // seconds between shots
    float first_shot_delay = 0.8f;  // after first seeing the target: time to dodge
    float velocity = 28;            // metres per second: fast, but a roll can beat it
    float spread = 1.2f;            // degrees of random error
    float aim_height = 1.1f;        // above the target's feet
    float facing_needed = 0.9f;     // cosine: it fires only roughly facing the target
    std::uint32_t sight_blockers = 1u;   // walls (layer 0) that hide the target

    Listeners<> onShot;
    int shots() const { return shots_; }
    // Fires one shot at `point` now (tests; the brain's own timing otherwise).
    void fire_at(Vec3 point);

    void start() override;
    void update() override;

private:
    bool clear_line(Vec3 from, Vec3 to, GameObject& target) const;
    Ref<EnemyAI> ai_;
    float cooldown_ = 0;
    bool engaged_ = false;
    int shots_ = 0;
};

// The kit's bullet: a small glowing ball with a Projectile, a light body and a
// sphere collider, tagged `tag` on `layer`.
Prefab make_bullet_prefab(std::string name, std::string tag, int layer, Vec4 colour, float radius = 0.05f);

struct ShootingEnemyOptions {
    EnemyOptions body;
    float keep_distance = 7;   // where it stops to shoot
};
GameObject* build_shooting_enemy(Engine& engine, std::string name, Vec3 position, const ShootingEnemyOptions& options = {});

}  // namespace engine
