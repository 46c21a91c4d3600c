// Level 4: escorting Tom past the bullies. Tom walks from stop to stop along
// the road; each bully she puts down moves his stop on and brings the next
// one in. At the last stop he is safe.
#include "flow/levelWiseObjectActive.h"
#include "scenes/levels/escort_route.h"
#include "scenes/levels/level_context.h"

namespace scenes {

void build_level04(LevelContext& ctx) {
    // fatBoys[2] is switched on when the opening story ends.
    engine::GameObject* group = ctx.objectives.fatBoys.size() > 2 ? ctx.objectives.fatBoys[2].get() : nullptr;
    if (group) build_escort_route(ctx, 4, *group, waypointHandler::level4);
}

}  // namespace scenes
