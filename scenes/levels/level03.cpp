// Level 3: walk into the classroom; the alphabet game is its lesson (miniGames[0]).
#include "flow/levelWiseObjectActive.h"
#include "scenes/classroom.h"
#include "scenes/levels/level_context.h"

namespace scenes {

using engine::GameObject;

void build_level03(LevelContext& ctx) {
    GameObject& root = ctx.root_of(3);
    classroom::give_hero_collector(ctx);
    classroom::build_class_door(ctx, root);
    classroom::build_story_book(ctx.e, root);
    ctx.objectives.miniGames.push_back(classroom::build_alphabet_game(ctx.e).ref());
}

}  // namespace scenes
