#pragma once
// The interface's pictures, drawn by code so that they are crisp at any size
// and cost no files: rounded panels and buttons, a circle, a tick, a padlock,
// the tab sprites and the ten story pictures. Each is made once per run.
#include <memory>

#include "platform/core/texture.h"
#include "platform/ui/ui.h"

namespace scenes::art {

// White shapes, tinted by the image colour.
std::shared_ptr<const engine::Texture> rounded();   // a rounded rectangle (slice it: rounded_sprite)
std::shared_ptr<const engine::Texture> ring();      // a rounded outline, for highlights
std::shared_ptr<const engine::Texture> circle();
std::shared_ptr<const engine::Texture> tick();
std::shared_ptr<const engine::Texture> padlock();
std::shared_ptr<const engine::Texture> arrow();     // pointing right
// Clear in the middle, solid at the edges: the flash of a hit on the hero.
std::shared_ptr<const engine::Texture> edge_glow();

engine::ui::Sprite sprite(std::shared_ptr<const engine::Texture> texture, const char* name);
// The rounded rectangle and the ring with their corners marked for slicing.
engine::ui::Sprite rounded_sprite(const char* name);
engine::ui::Sprite ring_sprite(const char* name);

// "MainMission", "MainMissionPress", "SideMission", "SideMissionPress".
std::shared_ptr<const engine::ui::SpriteCollection> tabs();
// A mission's picture, big and sharp enough to fill the screen behind a menu.
engine::ui::Sprite backdrop(int mission);
// "S1" .. "S10": one picture a mission.
std::shared_ptr<const engine::ui::SpriteCollection> stories();

}  // namespace scenes::art
