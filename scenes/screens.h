#pragma once
// The builders of the game's three scenes.
namespace engine {
class Engine;
}

namespace scenes {

void build_main_menu(engine::Engine& e);
void build_level_select(engine::Engine& e);
void build_gameplay(engine::Engine& e);

}  // namespace scenes

class GameController;
class levelWiseObjectActive;

namespace scenes {
// The gameplay scene's player, scenery and level roots.
void build_world(engine::Engine& e, GameController& controller, levelWiseObjectActive& objectives);

}  // namespace scenes
