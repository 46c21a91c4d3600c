#pragma once
// Sound: clips, the voices that play them, streamed music, the global pause
// and volume. One AudioSystem per engine (engine.system<AudioSystem>()).
//
// The system starts in recording mode: nothing touches SDL, every play is
// counted and kept, and voices run out after their clip's length in real time.
// That is what tests and the headless runner get without asking. The windowed
// game calls open_device() once; sound never fails the game, so a machine
// without a sound card ends up on SDL's dummy driver or, where even that
// fails, in silent mode (recorded like recording mode, heard by no one).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

class AudioSource;
class AudioListener;

enum class AudioMode { Recording, Device, Silent };

// The two volumes a player sets: the music, and every other sound.
enum class SoundBus { Effects, Music };
std::string_view to_string(AudioMode mode);

// A sound loaded from a WAV or OGG file. Shared by every source that plays it.
class AudioClip {
public:
    const std::string& path() const { return path_; }
    // Seconds; 0 when the file's header gave no length.
    double length() const { return length_; }

private:
    friend class AudioSystem;
    std::string path_;
    std::filesystem::path file_;
    double length_ = 0;
    mutable Mix_Chunk* chunk_ = nullptr;   // decoded for the device; owned by the system
};

using VoiceId = std::uint64_t;

// What was asked of the sound, for tests and traces.
struct AudioEvent {
    enum class Kind { Play, OneShot, Stop, Music, MusicStop };
    Kind kind;
    std::string clip;     // the clip's path as asked for
    std::string object;   // the source's object, empty for music
    float volume = 1;     // the voice's own volume, before the global one
};
std::string_view to_string(AudioEvent::Kind kind);

class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(Engine& engine);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // --- The device ------------------------------------------------------------
    struct DeviceOptions {
        // Tried in order; "" is SDL's own choice (which honours SDL_AUDIODRIVER).
        std::vector<std::string> drivers{"", "dummy"};
        int frequency = 44100;
        int mixing_channels = 32;   // voices heard at once; more are dropped
    };
    // Device mode on the first driver that opens, silent mode if none does.
    AudioMode open_device(const DeviceOptions& options);
    AudioMode open_device() { return open_device(DeviceOptions{}); }
    // Stops everything and goes back to recording mode.
    void close_device();
    AudioMode mode() const { return mode_; }
    // The SDL driver in use ("pulseaudio", "dummy" ...); empty unless in device mode.
    const std::string& driver() const { return driver_; }

    // --- Clips -----------------------------------------------------------------
    // Relative paths are found under this folder. The default is the game's
    // asset folder (platform/render/assets.h says where that is).
    void set_asset_root(std::filesystem::path root) { asset_root_ = std::move(root); }
    const std::filesystem::path& asset_root() const { return asset_root_; }
    // Loaded once per path. A file that is missing or unreadable logs one error
    // and gives null (and null again, quietly, on later asks).
    std::shared_ptr<const AudioClip> clip(std::string_view path);

    // --- Everything at once ----------------------------------------------------
    // What the game sets when it pauses: every voice and the music hold where
    // they are (except sources that ignore it) and go on when it is lifted.
    void set_listener_pause(bool paused);
    bool listener_paused() const { return listener_paused_; }
    // The window lost focus: like the listener pause, but for every voice, and
    // kept apart so that regaining focus never lifts the game's own pause.
    void set_focus_paused(bool paused);
    bool focus_paused() const { return focus_paused_; }
    // Multiplies every voice and the music, 0..1.
    void set_volume(float volume);
    float volume() const { return volume_; }
    // The player's volumes, 0..1, on top of everything else. Streamed music
    // and sources on the music bus follow the music volume; all else the effects.
    void set_bus_volume(SoundBus bus, float volume);
    float bus_volume(SoundBus bus) const { return bus == SoundBus::Music ? music_bus_ : effects_bus_; }

    // --- Music: one streamed track at a time -----------------------------------
    void play_music(std::string_view path, bool loop = true, float volume = 1);
    void stop_music();
    void set_music_volume(float volume);
    bool music_playing() const { return !music_path_.empty(); }
    const std::string& music_path() const { return music_path_; }

    // --- Voices (AudioSource plays through these) ------------------------------
    struct VoiceRequest {
        std::shared_ptr<const AudioClip> clip;
        AudioSource* owner = nullptr;   // null: a voice of its own (UI sounds)
        float volume = 1;               // one-shot scale; the source's volume applies on top
        bool loop = false;
        bool one_shot = false;
        // For voices without an owner (a source's own fields count otherwise).
        SoundBus bus = SoundBus::Effects;
        bool ignore_listener_pause = false;   // clicks of the pause popup's buttons
    };
    VoiceId play(VoiceRequest request);
    void stop(VoiceId id);
    // Every voice of a source: its clip and its one-shots.
    void stop_all_of(const AudioSource& source);
    void set_source_paused(const AudioSource& source, bool paused);
    bool is_playing(VoiceId id) const;
    // Voices sounding or held by a pause.
    std::size_t voice_count() const { return voices_.size(); }
    // Voices not held by any pause.
    std::size_t audible_count() const;
    // The volume a voice is heard at now (source, one-shot scale, global volume
    // and distance together); 0 for a voice that is gone.
    float voice_gain(VoiceId id) const;
    // Where a 3D voice sits between the ears: -1 left, 0 ahead or 2D, +1 right.
    float voice_pan(VoiceId id) const;
    // The voices of a source, in the order they began.
    std::vector<VoiceId> voices_of(const AudioSource& source) const;

    // --- Records -----------------------------------------------------------------
    // Every event in recording and silent mode (the device mode keeps none: a
    // long session would grow without end).
    const std::vector<AudioEvent>& events() const { return events_; }
    std::size_t plays() const { return plays_; }   // plays and one-shots, in every mode
    void clear_events() { events_.clear(); }
    // Called on every event in every mode, for the runner's trace.
    void set_event_listener(std::function<void(const AudioEvent&)> listener) { listener_ = std::move(listener); }

    // Where 3D sources are heard from (AudioListener registers itself).
    void set_listener(AudioListener* listener);
    AudioListener* listener() const;

    // The frame's update: finished voices go, volumes and distances follow their sources.
    void update(double real_dt);

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        Ref<AudioSource> owner;
        bool owned = false;       // had an owner: ends when the owner is gone
        float volume = 1;
        bool loop = false;
        bool ignore_listener_pause = false;
        SoundBus bus = SoundBus::Effects;
        bool source_paused = false;
        bool applied_paused = false;
        float applied_pan = 0;
        double elapsed = 0;       // recording and silent mode: real seconds heard
        int channel = -1;         // device mode
    };

    bool held(const Voice& v) const;
    float gain_of(const Voice& v) const;
    float pan_of(const Voice& v) const;
    void apply(Voice& v);
    void apply_all();
    void apply_music();
    void end_voice(std::size_t index);
    void record(AudioEvent::Kind kind, const std::string& clip, const AudioSource* owner, float volume);
    bool load_chunk(const AudioClip& clip);
    std::filesystem::path resolve(std::string_view path) const;
    void free_device_data();

    Engine& engine_;
    AudioMode mode_ = AudioMode::Recording;
    std::string driver_;
    bool sdl_audio_up_ = false;
    std::filesystem::path asset_root_;
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> clips_;   // null: failed to load
    std::vector<Voice> voices_;
    Ref<AudioListener> listener_object_;
    VoiceId next_voice_ = 1;
    bool listener_paused_ = false;
    bool focus_paused_ = false;
    float volume_ = 1;
    float music_bus_ = 1, effects_bus_ = 1;

    std::string music_path_;
    float music_volume_ = 1;
    bool music_loop_ = true;
    double music_length_ = 0, music_elapsed_ = 0;   // recording and silent mode
    _Mix_Music* music_ = nullptr;

    std::vector<AudioEvent> events_;
    std::size_t plays_ = 0;
    std::function<void(const AudioEvent&)> listener_;
};

}  // namespace engine
