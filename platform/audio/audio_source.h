#pragma once
// The components of sound: a source on anything that makes a noise, and the
// listener (usually on the main camera) that 3D sources are heard from.
//
//   auto& hit = obj.add_component<AudioSource>();
//   hit.clip = audio.clip("sounds/punch_hit.ogg");
//   hit.play_one_shot(hit.clip, 0.8f);
//   AudioListener::set_pause(true);   // the game pauses: every source holds
#include <memory>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace engine {

class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;               // 0..1
    bool loop = false;
    bool play_on_awake = false;     // plays each time the component becomes active
    bool mute = false;              // keeps playing, unheard
    bool ignore_listener_pause = false;   // the pause menu's own click sounds
    SoundBus bus = SoundBus::Effects;     // which of the player's volumes it follows
    // 0 = heard the same everywhere, 1 = fades with distance to the listener.
    float spatial_blend = 0;
    float min_distance = 1;         // full volume up to here (metres)
    float max_distance = 30;        // silent from here on

    // Starts `clip` from its beginning (again, if it was playing).
    void play();
    void stop();                    // the clip and every one-shot of this source
    void pause();                   // holds the clip and one-shots where they are
    void unpause();
    bool is_playing() const;        // the clip sounds (a source pause counts as not playing)
    bool is_paused() const { return paused_; }
    // A sound on top of whatever plays; stopped with the source.
    void play_one_shot(const std::shared_ptr<const AudioClip>& one_shot, float volume_scale = 1);

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    AudioSystem& system() const;
    VoiceId voice_ = 0;
    bool paused_ = false;
};

// Where 3D sources are heard from, and the game's global sound switches.
class AudioListener : public Component {
public:
    // The sound of the current engine (Engine::current()); nothing without one.
    static void set_pause(bool paused);
    static bool pause();
    static void set_volume(float volume);
    static float volume();

    // The first active listener of the engine, or null: 3D sources then play at full volume.
    static AudioListener* find(Engine& engine);

    void on_enable() override;
    void on_disable() override;
};

}  // namespace engine
