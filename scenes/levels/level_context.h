#pragma once
// What a level's builder is handed: the scene, the controllers it fills, the
// shared world and the ten level roots. Each level file adds only what its
// level switches on; the world and the roots are built before any of them.
#include <array>
#include <cstddef>

#include "platform/core/engine.h"

class GameController;
class levelWiseObjectActive;

namespace scenes {

struct LevelContext {
    engine::Engine& e;
    GameController& controller;
    levelWiseObjectActive& objectives;
    engine::GameObject& world;
    std::array<engine::GameObject*, 10> roots{};

    // Level n's root (1 to 10).
    engine::GameObject& root_of(int level) const { return *roots[static_cast<std::size_t>(level - 1)]; }
};

void build_level01(LevelContext& ctx);
void build_level02(LevelContext& ctx);
void build_level03(LevelContext& ctx);
void build_level04(LevelContext& ctx);
void build_level05(LevelContext& ctx);
void build_level06(LevelContext& ctx);
void build_level07(LevelContext& ctx);
void build_level08(LevelContext& ctx);
void build_level09(LevelContext& ctx);
void build_level10(LevelContext& ctx);

}  // namespace scenes
