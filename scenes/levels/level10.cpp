// Level 10: the escort with the bat, the last mission. The same road as
// level 4 with its own rules: Tom moves on at the second kill, bullies wait
// all along the road, and a last one comes to the goal.
#include "flow/levelWiseObjectActive.h"
#include "scenes/levels/escort_route.h"
#include "scenes/levels/level_context.h"

namespace scenes {

void give_hero_the_bat(LevelContext& ctx);   // level08.cpp

void build_level10(LevelContext& ctx) {
    give_hero_the_bat(ctx);
    // fatBoys[11] is switched on when the opening story ends.
    engine::GameObject* group = ctx.objectives.fatBoys.size() > 11 ? ctx.objectives.fatBoys[11].get() : nullptr;
    if (group) build_escort_route(ctx, 10, *group, waypointHandler::level10);
}

}  // namespace scenes
