#pragma once
// The sounds of the interface: a click on every button, the jingles of the end
// of a play and the music of the menus. All of them follow the player's volumes.
#include <string_view>

#include "platform/core/engine.h"

namespace feedback {

inline constexpr std::string_view kClick = "sounds/button_click.ogg";
inline constexpr std::string_view kWinJingle = "sounds/win_jingle.ogg";
inline constexpr std::string_view kFailJingle = "sounds/fail_jingle.ogg";
inline constexpr std::string_view kMenuMusic = "sounds/music_loop.ogg";

// Every button of every screen clicks from now on.
void install(engine::Engine& e);
// A sound of the interface: heard through the game's own pause (the popups
// that freeze the game are where it is wanted), on the effects volume.
void play_ui_sound(engine::Engine& e, std::string_view clip);
// The menus' music: started if it is not already playing, so it runs on from
// one menu screen to the next without starting over.
void menu_music(engine::Engine& e);
void stop_menu_music(engine::Engine& e);

}  // namespace feedback
