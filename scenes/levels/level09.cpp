// Level 9: the classroom's picture puzzle (miniGames[1]).
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level09(LevelContext& ctx) {
    ctx.objectives.miniGames.push_back(child(ctx.e, ctx.root_of(9), "PicturePuzzle", {}, false).ref());
}

}  // namespace scenes
