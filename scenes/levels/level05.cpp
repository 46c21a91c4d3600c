// Level 5: five bullies to defeat. They wait on the yard ahead of her start
// and take her on one at a time (see the bullies' tuning in outdoor_props).
#include <array>

#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "platform/kit/enemy_ai.h"
#include "scenes/levels/level_context.h"
#include "scenes/levels/outdoor_props.h"

namespace scenes {

using namespace engine;

namespace {
constexpr Vec3 kFirstEnemy{7.75f, -5.974f, -127};
constexpr float kEnemySpacing = 2.0f;
}  // namespace

void build_level05(LevelContext& ctx) {
    // Each one that falls counts toward the win.
    for (int k = 0; k < 5; ++k) {
        GameObject* enemy = bully(ctx.e, &ctx.root_of(5), cat("Enemy", k + 1),
                                  kFirstEnemy + Vec3{kEnemySpacing * static_cast<float>(k), 0, 0});
        if (auto* ai = enemy->get_component<EnemyAI>()) ai->wander = true;
        enemy->set_active(false);
        ctx.objectives.Enemies.push_back(enemy->ref());
    }
}

}  // namespace scenes
