// Level 3: the classroom's alphabet game (miniGames[0]).
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level03(LevelContext& ctx) {
    ctx.objectives.miniGames.push_back(child(ctx.e, ctx.root_of(3), "AlphabetGame", {}, false).ref());
}

}  // namespace scenes
