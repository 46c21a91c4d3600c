// The gameplay scene's ten level roots: the shared world first, then a root
// per level, the groups of level characters
// (fatBoys) the objectives switch, and each level's own objects from its file
// in scenes/levels/.
#include <array>
#include <string>

#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/screens.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

namespace {

// Which level root holds each group of level characters (fatBoys), and
// whether it is there when the scene loads (groups that a level's start
// switches on wait inactive).
struct Group {
    int level;
    bool authored_active;
};
constexpr std::array<Group, 12> kFatBoys{{
    {2, true}, {4, true}, {4, false}, {5, true}, {6, true}, {6, false},
    {6, false}, {7, true}, {8, true}, {8, false}, {10, true}, {10, false},
}};

using LevelBuilder = void (*)(LevelContext&);
constexpr std::array<LevelBuilder, 10> kLevelBuilders{
    build_level01, build_level02, build_level03, build_level04, build_level05,
    build_level06, build_level07, build_level08, build_level09, build_level10,
};

}  // namespace

void build_world(Engine& e, GameController& controller, levelWiseObjectActive& objectives) {
    GameObject& world = build_school_world(e, controller, objectives);
    LevelContext ctx{e, controller, objectives, world};

    // Every start stands on the world's own ground (docs/world.md); the roots
    // share one parent, the group the school's doors hide while she is indoors.
    GameObject& levels = e.create_object("Levels");
    connect_doors(e, levels);
    for (int level = 1; level <= 10; ++level) {
        GameObject& root = e.create_object(cat("Level", level), &levels.transform());
        // Where the level starts her, for guides and scripted walks to find.
        const GameController::Placement& p = GameController::kStart[level - 1];
        child(e, root, "StartMarker", {p.x, p.y, p.z});
        root.set_active(false);
        ctx.roots[static_cast<std::size_t>(level - 1)] = &root;
        controller.LPlay.push_back(root.ref());
    }

    for (std::size_t i = 0; i < kFatBoys.size(); ++i)
        objectives.fatBoys.push_back(
            child(e, ctx.root_of(kFatBoys[i].level), cat("FatBoys", i), {}, kFatBoys[i].authored_active).ref());

    for (LevelBuilder build : kLevelBuilders) build(ctx);
}

}  // namespace scenes
