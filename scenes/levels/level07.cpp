// Level 7: the slingshot street: hit ten bullies, spare the bystanders.
#include <array>
#include "scenes/ui_kit.h"
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level07(LevelContext& ctx) {
    Engine& e = ctx.e;
    GameObject& root = ctx.root_of(7);
    // The slingshot set and the two counters on screen.
    ctx.objectives.slingshots.push_back(child(e, root, "Slingshot", {-49.8f, -5.1f, -75}, false).ref());
    ctx.objectives.slingshots.push_back(child(e, root, "SlingshotTargets", {-49.8f, -5.1f, -60}, false).ref());
    GameObject& counters = kit::canvas(e, "Level7Counters", 1);
    counters.transform().set_parent(&root.transform(), false);
    GameObject& enemies = kit::label(e, counters, "EnemyCount", "0/10", kit::at({0.5f, 0}, {-120, 24}, {200, 60}), 44,
                                     kit::colour::white);
    GameObject& people = kit::label(e, counters, "InnocentCount", "0/4", kit::at({0.5f, 0}, {120, 24}, {200, 60}), 44,
                                    kit::colour::cream);
    ctx.controller.texts.push_back(enemies.get_component<ui::Text>());
    ctx.controller.texts.push_back(people.get_component<ui::Text>());
}

}  // namespace scenes
