// Level 5: five bullies to defeat. They wait on the yard ahead of her start
// and take her on one at a time (see the bullies' tuning in outdoor_props).
// The little ones they were picking on, Sam among them, huddle in the far
// corner of the yard, where the coach's story points and Sam thanks her.
// Coach Kim stands beside her start while she tells of them, and is back
// for the closing words.
#include <array>

#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "platform/kit/enemy_ai.h"
#include "scenes/levels/level_context.h"
#include "scenes/levels/outdoor_props.h"
#include "scenes/world/cast.h"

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
// The little ones, in the corner between the skip and the east wall, facing
// the yard: in sight from her start, out of the bullies' strolls.
struct LittleOne {
    const char* name;
    const char* model;
    Vec3 at;
    float heading;
};
const std::array<LittleOne, 2> kLittleOnes{{
    {"LittleSam", "characters/sam.glb", {13.2f, kYardY, -137.6f}, 335},
    {"LittleOne", "characters/pupil_b.glb", {14.6f, kYardY, -136.3f}, 320},
}};
// Beside her start, a step ahead and to her left, turned to her.
constexpr Vec3 kCoachAt{13.4f, kYardY, -121.4f};
constexpr float kCoachHeading = 315;
}  // namespace

void build_level05(LevelContext& ctx) {
    // Each one that falls counts toward the win.
    for (std::size_t k = 0; k < kEnemies.size(); ++k) {
        GameObject* enemy = bully(ctx.e, &ctx.root_of(5), cat("Enemy", k + 1), kEnemies[k]);
        if (auto* ai = enemy->get_component<EnemyAI>()) ai->wander = true;
        enemy->set_active(false);
        ctx.objectives.Enemies.push_back(enemy->ref());
    }
    for (const LittleOne& o : kLittleOnes) person(ctx.e, ctx.root_of(5), o.name, o.model, o.at, o.heading);
    // fatBoys[3] is there through the opening story and the closing dialogue only.
    if (ctx.objectives.fatBoys.size() > 3)
        if (GameObject* story = ctx.objectives.fatBoys[3].get())
            person(ctx.e, *story, "CoachKimInTheYard", "characters/coach.glb", kCoachAt, kCoachHeading);
}

}  // namespace scenes
