#pragma once
// The builders of the game's three scenes.
namespace engine {
class Engine;
}

namespace engine {
class GameObject;
}

namespace scenes {

// The scene's "Main Camera" (tagged MainCamera) with its camera.
engine::GameObject& main_camera(engine::Engine& e);

void build_main_menu(engine::Engine& e);
void build_level_select(engine::Engine& e);
void build_gameplay(engine::Engine& e);
// The fight test ground, "Arena" (build index 3), outside the story.
void register_arena(engine::Engine& e);

}  // namespace scenes

class GameController;
class levelWiseObjectActive;

namespace scenes {
// The gameplay scene's player, scenery and level roots (scenes/levels.cpp).
void build_world(engine::Engine& e, GameController& controller, levelWiseObjectActive& objectives);
// The shared world every level plays in: the hero, the sun, the ground and
// the school's scenery (scenes/world.cpp). Returns the world's root.
engine::GameObject& build_school_world(engine::Engine& e, GameController& controller,
                                       levelWiseObjectActive& objectives);

}  // namespace scenes
