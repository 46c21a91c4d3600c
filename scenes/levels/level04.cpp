// Level 4: escorting Tom past the bullies. Tom walks from stop to stop along
// the road; each bully she puts down moves his stop on and brings the next
// one in. At the last stop he is safe.
#include "flow/levelWiseObjectActive.h"
#include "scenes/levels/escort_route.h"
#include "scenes/levels/level_context.h"
#include "scenes/world/cast.h"

namespace scenes {

namespace {
// Where Tom waits beside her while he tells her of the bullies, turned to
// her: the walking Tom comes in on this very spot as the story ends.
constexpr engine::Vec3 kTomWaits{-71.9f, -8.32f, 34.3f};
constexpr float kTomWaitsHeading = 315;
}  // namespace

void build_level04(LevelContext& ctx) {
    // fatBoys[1] is there while the opening story is read, fatBoys[2] is
    // switched on in its place when the story ends.
    if (ctx.objectives.fatBoys.size() > 1)
        if (engine::GameObject* story = ctx.objectives.fatBoys[1].get())
            person(ctx.e, *story, "TomAtTheGate", "characters/boy.glb", kTomWaits, kTomWaitsHeading);
    engine::GameObject* group = ctx.objectives.fatBoys.size() > 2 ? ctx.objectives.fatBoys[2].get() : nullptr;
    if (group) build_escort_route(ctx, 4, *group, waypointHandler::level4);
}

}  // namespace scenes
