#pragma once
// The escort route of levels 4 and 10 (both start at the same gate): its
// road, Tom, his stops and goal, and the bullies waiting along it. Each level
// builds its own copy under its own characters' group.
#include <vector>

#include "missions/escort.h"
#include "scenes/levels/level_context.h"

namespace scenes {

struct EscortRoute {
    engine::GameObject* tom = nullptr;
    waypointHandler* stops = nullptr;
    std::vector<engine::GameObject*> bullies;
};

// `variant` picks the level's rules; with the bat she holds in level 10 the
// road has more bullies on it.
EscortRoute build_escort_route(LevelContext& ctx, int level, engine::GameObject& group, waypointHandler::LevelType variant);

}  // namespace scenes
