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
// Spread down the fight yard south of her start: two near, two halfway, one
// further, so they notice her and come on in turns as she makes her way down.
// Each stands more than its stroll (4 m) from the yard's walls, so none
// strolls off to the strip of ground behind them.
constexpr float kYardY = -5.974f;
const std::array<Vec3, 5> kEnemies{{
    {5, kYardY, -125}, {10, kYardY, -125}, {4, kYardY, -130.5f}, {11.5f, kYardY, -130.5f}, {8, kYardY, -135},
}};
}  // namespace

void build_level05(LevelContext& ctx) {
    // Each one that falls counts toward the win.
    for (std::size_t k = 0; k < kEnemies.size(); ++k) {
        GameObject* enemy = bully(ctx.e, &ctx.root_of(5), cat("Enemy", k + 1), kEnemies[k]);
        if (auto* ai = enemy->get_component<EnemyAI>()) ai->wander = true;
        enemy->set_active(false);
        ctx.objectives.Enemies.push_back(enemy->ref());
    }
}

}  // namespace scenes
