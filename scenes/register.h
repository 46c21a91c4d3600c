#pragma once
namespace engine {
class Engine;
}

namespace scenes {

// Registers the game's three scenes with their build indices:
// 0_MainMenu (0), 1_Levels (1), 2_GamePlay (2).
void register_all(engine::Engine& engine);

}  // namespace scenes
