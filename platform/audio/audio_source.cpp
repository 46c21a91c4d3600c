/*
 * Turns what game objects ask of their sound into calls on the engine's one AudioSystem, which
 * owns the voices. A source keeps only the id of its latest clip voice and a pause flag; one-shots
 * are reached through their owner, so stopping or pausing goes by source, not by id. Starting a
 * sound requires an active, enabled component, and disabling it stops all its voices. The listener
 * half forwards the global switches to the current engine and passes the listening role on when
 * its holder is disabled.
 */
#include "platform/audio/audio_source.h"

#include "platform/core/checked.h"

namespace engine {

AudioSystem& AudioSource::system() const { return engine().system<AudioSystem>(); }

void AudioSource::play() {
    if (!is_active_and_enabled()) return;   // as on any inactive object: nothing sounds
    if (!clip) {
        detail::report_authoring_fault(*this, "clip", -1, "is not set (nothing to play)");
        return;
    }
    AudioSystem& audio = system();
    audio.stop(voice_);
    voice_ = audio.play({clip, this, 1.0f, loop, false});
    // The pause flag outlives stop() and disabling, while a new voice starts unpaused, so the hold
    // must be applied again.
    if (paused_) audio.set_source_paused(*this, true);
}

void AudioSource::stop() {
    if (AudioSystem* audio = engine().find_system<AudioSystem>()) audio->stop_all_of(*this);
    voice_ = 0;
}

void AudioSource::pause() {
    paused_ = true;
    if (AudioSystem* audio = engine().find_system<AudioSystem>()) audio->set_source_paused(*this, true);
}

void AudioSource::unpause() {
    paused_ = false;
    if (AudioSystem* audio = engine().find_system<AudioSystem>()) audio->set_source_paused(*this, false);
}

bool AudioSource::is_playing() const {
    const AudioSystem* audio = engine().find_system<AudioSystem>();
    // Only the clip's voice counts; a source with just a one-shot sounding gives false.
    return !paused_ && audio && audio->is_playing(voice_);
}

void AudioSource::play_one_shot(const std::shared_ptr<const AudioClip>& one_shot, float volume_scale) {
    if (!is_active_and_enabled()) return;
    if (!one_shot) {
        detail::report_authoring_fault(*this, "play_one_shot", -1, "was given no clip");
        return;
    }
    AudioSystem& audio = system();
    // The id is dropped on purpose: voice_ stays with the clip, so a later play() does not cut
    // this sound.
    audio.play({one_shot, this, volume_scale, false, true});
    if (paused_) audio.set_source_paused(*this, true);
}

void AudioSource::on_enable() {
    // Checking clip here keeps an empty source from reporting a fault on every enable.
    if (play_on_awake && clip) play();
}

void AudioSource::on_disable() {
    if (AudioSystem* audio = engine().find_system<AudioSystem>()) audio->stop_all_of(*this);
    voice_ = 0;
}

void AudioSource::on_destroy() { on_disable(); }

// --- Listener -------------------------------------------------------------------

void AudioListener::set_pause(bool paused) {
    if (Engine* e = Engine::current()) e->system<AudioSystem>().set_listener_pause(paused);
}

bool AudioListener::pause() {
    Engine* e = Engine::current();
    return e && e->system<AudioSystem>().listener_paused();
}

void AudioListener::set_volume(float volume) {
    if (Engine* e = Engine::current()) e->system<AudioSystem>().set_volume(volume);
}

float AudioListener::volume() {
    Engine* e = Engine::current();
    return e ? e->system<AudioSystem>().volume() : 1.0f;
}

void AudioListener::on_enable() { engine().system<AudioSystem>().set_listener(this); }

void AudioListener::on_disable() {
    AudioSystem* audio = engine().find_system<AudioSystem>();
    if (!audio || audio->listener() != this) return;
    AudioListener* next = nullptr;   // another camera may still be listening
    // Keeps the first match: if A is disabled while B and C are active, found in that order, B
    // takes over; with no match, null is set.
    for (AudioListener* l : engine().find_objects_of_type<AudioListener>())
        if (l != this && l->is_active_and_enabled()) next = next ? next : l;
    audio->set_listener(next);
}

AudioListener* AudioListener::find(Engine& engine) {
    AudioSystem* audio = engine.find_system<AudioSystem>();
    return audio ? audio->listener() : nullptr;
}

}  // namespace engine
