// Level 9: walk into the classroom; the picture puzzle is its lesson (miniGames[1]).
#include "flow/levelWiseObjectActive.h"
#include "scenes/classroom.h"
#include "scenes/levels/level_context.h"

namespace scenes {

using engine::GameObject;

void build_level09(LevelContext& ctx) {
    GameObject& root = ctx.root_of(9);
    classroom::give_hero_collector(ctx);
    classroom::build_class_door(ctx, root);
    ctx.objectives.miniGames.push_back(classroom::build_picture_puzzle(ctx.e).ref());
}

}  // namespace scenes
