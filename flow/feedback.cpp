#include "flow/feedback.h"

#include "platform/audio/audio.h"
#include "platform/ui/ui.h"

namespace feedback {

using namespace engine;

void install(Engine& e) {
    e.system<ui::UiSystem>().on_click = [&e](ui::Button&) { play_ui_sound(e, kClick); };
}

void play_ui_sound(Engine& e, std::string_view clip) {
    AudioSystem& audio = e.system<AudioSystem>();
    AudioSystem::VoiceRequest request;
    request.clip = audio.clip(clip);
    request.bus = SoundBus::Effects;
    request.ignore_listener_pause = true;
    audio.play(std::move(request));
}

void menu_music(Engine& e) {
    AudioSystem& audio = e.system<AudioSystem>();
    if (audio.music_playing() && audio.music_path() == kMenuMusic) return;
    // Quieter than the effects: it sits under the clicks and the voice of the menus.
    audio.play_music(kMenuMusic, true, 0.35f);
}

void stop_menu_music(Engine& e) { e.system<AudioSystem>().stop_music(); }

}  // namespace feedback
