#pragma once
// The classroom missions' content: the places the hero walks into (the
// homework, the teacher's desk, the classroom door), the story book, and the
// screens of the two class games with their pictures.
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/texture.h"
#include "platform/ui/ui.h"

namespace scenes {

struct LevelContext;

namespace classroom {

// The hero hears the classroom missions' trigger volumes (added once).
void give_hero_collector(LevelContext& ctx);
// The classroom door ("ClassDoor", tagged "class") in a level's root.
void build_class_door(LevelContext& ctx, engine::GameObject& level_root);
// A story book panel in the corner of the screen while the level is played.
void build_story_book(engine::Engine& e, engine::GameObject& level_root);
// A guide arrow on the ground `ahead` metres from `at` on the way to `towards`,
// pointing there. At 1.6 times its size it shows on both sides of her from behind.
engine::GameObject& guide_arrow(engine::Engine& e, engine::GameObject& parent, const char* name, engine::Vec3 at,
                                engine::Vec3 towards, bool active, float ahead = 5.0f, float scale = 1.6f);

// The class games' screens, inactive, on the gameplay canvas.
engine::GameObject& build_alphabet_game(engine::Engine& e);
engine::GameObject& build_picture_puzzle(engine::Engine& e);

// Pictures, drawn once a run.
namespace art {
inline constexpr int kPictures = 12;
// A round letter badge ("A" .. "D" are drawn over it as text) and its caught look.
std::shared_ptr<const engine::ui::SpriteCollection> letter_sprites(char letter);
// "Unknown" and "P1" .. "P12".
std::shared_ptr<const engine::ui::SpriteCollection> tile_sprites();
}  // namespace art

}  // namespace classroom
}  // namespace scenes
