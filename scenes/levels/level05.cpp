// Level 5: five bullies to defeat.
#include <array>
#include "platform/kit/enemy_ai.h"
#include "platform/kit/npc_prefab.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {
// Five enemies waiting on the yard ahead of her start.
constexpr Vec3 kFirstEnemy{7.75f, -5.974f, -127};
constexpr float kEnemySpacing = 2.0f;
}  // namespace

void build_level05(LevelContext& ctx) {
    // Each one that falls counts toward the win.
    for (int k = 0; k < 5; ++k) {
        GameObject* enemy =
            build_enemy(ctx.e, cat("Enemy", k + 1), kFirstEnemy + Vec3{kEnemySpacing * static_cast<float>(k), 0, 0});
        enemy->transform().set_parent(&ctx.root_of(5).transform());
        if (auto* ai = enemy->get_component<EnemyAI>()) ai->wander = true;
        enemy->set_active(false);
        ctx.objectives.Enemies.push_back(enemy->ref());
    }
}

}  // namespace scenes
