/*
 * Plays sound effects and music through SDL_mixer, or keeps the same books without a device so
 * that voices still start, run and end on time. Clips are probed for their length and cached by
 * path; a play request becomes a voice, and on a device that voice owns one mixing channel. Pause
 * and volume setters change shared state and then push it to the voices and the music, while a
 * hook in the audio phase does so each frame, follows moving sources and drops what has ended.
 * Device data must be freed before the mixer closes, an order that close_device keeps.
 */
#include "platform/audio/audio.h"
#include "platform/render/assets.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "platform/audio/audio_source.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

std::string_view to_string(AudioMode mode) {
    switch (mode) {
        case AudioMode::Recording: return "recording";
        case AudioMode::Device: return "device";
        case AudioMode::Silent: return "silent";
    }
    return "?";
}

std::string_view to_string(AudioEvent::Kind kind) {
    switch (kind) {
        case AudioEvent::Kind::Play: return "play";
        case AudioEvent::Kind::OneShot: return "one-shot";
        case AudioEvent::Kind::Stop: return "stop";
        case AudioEvent::Kind::Music: return "music";
        case AudioEvent::Kind::MusicStop: return "music-stop";
    }
    return "?";
}

namespace {

std::uint32_t le32(const unsigned char* p) {
    // Builds the number byte by byte, so the host's byte order does not matter: 10 B1 02 00 in hex
    // gives 0x0002B110, or 176400.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Seconds of sound in a WAV file, from its header alone: the recording mode
// needs to know when a voice would have ended without decoding anything.
bool wav_length(std::ifstream& in, double& seconds, std::string& error) {
    // Skips the 12 bytes of RIFF header and walks the chunks from there. The format chunk has to
    // come before the data chunk, because the length is data size over byte rate: 352800 bytes at
    // 176400 per second last 2 seconds.
    in.seekg(12);
    std::uint32_t byte_rate = 0;
    std::array<unsigned char, 16> fmt{};
    // The bound ends the walk in a file made of endless small chunks.
    for (int chunks = 0; chunks < 64; ++chunks) {
        std::array<unsigned char, 8> head{};
        if (!in.read(reinterpret_cast<char*>(head.data()), 8)) break;
        const std::uint32_t size = le32(head.data() + 4);
        const std::string_view id(reinterpret_cast<const char*>(head.data()), 4);
        if (id == "fmt ") {
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt.data()), 16)) break;
            byte_rate = le32(fmt.data() + 8);
            // Moves past the rest of a format chunk longer than the 16 bytes read, plus the pad
            // byte that RIFF puts after an odd size: a size of 18 skips 2 more.
            in.seekg(std::streamoff(size - 16 + (size & 1u)), std::ios::cur);
        } else if (id == "data") {
            if (byte_rate == 0) break;
            seconds = double(size) / double(byte_rate);
            return true;
        } else {
            in.seekg(std::streamoff(size + (size & 1u)), std::ios::cur);
        }
    }
    error = "a WAV file without a readable format and data chunk";
    return false;
}

// Length of a WAV or OGG file; false (with the reason) when it is neither or unreadable.
bool probe_length(const std::filesystem::path& file, double& seconds, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no such file";
        return false;
    }
    std::array<char, 12> magic{};
    if (!in.read(magic.data(), 12)) {
        error = "too short for a sound file";
        return false;
    }
    const std::string_view m(magic.data(), 4);
    if (m == "RIFF" && std::string_view(magic.data() + 8, 4) == "WAVE") return wav_length(in, seconds, error);
    if (m == "OggS") {
        // stb_vorbis opens the file by name itself, so this stream is no longer needed.
        in.close();
        int err = 0;
        stb_vorbis* v = stb_vorbis_open_filename(file.string().c_str(), &err, nullptr);
        if (!v) {
            error = "an OGG file that is not Vorbis or is damaged";
            return false;
        }
        seconds = double(stb_vorbis_stream_length_in_seconds(v));
        stb_vorbis_close(v);
        return true;
    }
    error = "neither a WAV nor an OGG file";
    return false;
}

// Turns a gain into SDL_mixer's integer scale, whose maximum is 128: 0.5 becomes 64, and a gain
// above 1 stays at 128.
int mix_volume(float gain) { return int(std::lround(std::clamp(gain, 0.0f, 1.0f) * float(MIX_MAX_VOLUME))); }

// The same folder as every other asset, so one variable moves them all.
std::filesystem::path default_asset_root() { return asset_dir(); }

}  // namespace

AudioSystem::AudioSystem(Engine& engine) : engine_(engine), asset_root_(default_asset_root()) {
    // After everything that moves has moved, so 3D volumes follow this frame's positions.
    engine_.add_hook(Phase::Audio, [this] { update(engine_.time().unscaled_delta); }, hook_order::audio, "audio");
}

// Closing here gives back the chunks, the music and SDL's audio subsystem if a device is still
// open.
AudioSystem::~AudioSystem() { close_device(); }

void AudioSystem::set_listener(AudioListener* listener) { listener_object_ = listener; }
AudioListener* AudioSystem::listener() const { return listener_object_.get(); }

// --- Device -------------------------------------------------------------------

AudioMode AudioSystem::open_device(const DeviceOptions& options) {
    // Tries the drivers in the order given and keeps the first that opens; an empty name leaves
    // the choice to SDL. A second call with a device open changes nothing. When none opens, the
    // mode becomes Silent, where voices run on the clock as they do in recording mode.
    if (mode_ == AudioMode::Device) return mode_;
    // Whatever recording mode was playing belongs to no device: start afresh.
    voices_.clear();
    for (const std::string& name : options.drivers) {
        if (!name.empty()) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name.c_str(), SDL_HINT_OVERRIDE);
        const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        const bool open = up && Mix_OpenAudioDevice(options.frequency, MIX_DEFAULT_FORMAT, 2, 1024, nullptr,
                                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) == 0;
        // The hint matters only while the subsystem starts, so it is taken back whether or not the
        // driver opened, and one attempt cannot steer the next.
        if (!name.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (open) {
            sdl_audio_up_ = true;
            mode_ = AudioMode::Device;
            const char* current = SDL_GetCurrentAudioDriver();
            driver_ = current ? current : name;
            Mix_Init(MIX_INIT_OGG);
            Mix_AllocateChannels(std::max(1, options.mixing_channels));
            std::string line = "Sound: playing through SDL's '";
            engine_.log().message(line.append(driver_).append("' driver"));
            if (!music_path_.empty()) {   // asked for before there was a device: start it for real
                // Taking the path out leaves music_path_ empty, so the stop_music call inside
                // play_music returns at once and reports no music-stop. The music starts again
                // from its beginning.
                const std::string music = std::exchange(music_path_, {});
                play_music(music, music_loop_, music_volume_);
            }
            return mode_;
        }
        std::string why = "Sound: the '";
        // The error text is read before the subsystem is shut down below, and that shutdown lets
        // the next name start from a fresh SDL_InitSubSystem.
        why.append(name.empty() ? "default" : name).append("' driver did not open: ").append(SDL_GetError());
        engine_.log().message(why);
        if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    mode_ = AudioMode::Silent;
    engine_.log().warning("Sound: no audio device could be opened; the game plays silently");
    return mode_;
}

// Releases what SDL_mixer allocated while the device is still open. Playback is halted before the
// chunks it reads are freed. The clips stay cached with a null chunk, so load_chunk can decode
// them again after a later open_device.
void AudioSystem::free_device_data() {
    if (mode_ != AudioMode::Device) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
    // The cache also holds null entries, for files that failed to load.
    for (auto& [path, clip] : clips_)
        if (clip && clip->chunk_) {
            Mix_FreeChunk(clip->chunk_);
            clip->chunk_ = nullptr;
        }
}

// Returns to recording mode from any state. The mode is reset only after the mixer has closed,
// since both free_device_data and the test below depend on it.
void AudioSystem::close_device() {
    free_device_data();
    voices_.clear();
    if (mode_ == AudioMode::Device) {
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (sdl_audio_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_up_ = false;
    mode_ = AudioMode::Recording;
    driver_.clear();
    music_path_.clear();
}

// --- Clips --------------------------------------------------------------------

std::filesystem::path AudioSystem::resolve(std::string_view path) const {
    std::filesystem::path p(path);
    return p.is_absolute() ? p : asset_root_ / p;
}

std::shared_ptr<const AudioClip> AudioSystem::clip(std::string_view path) {
    // A failed load is cached as null too, so a missing file is probed and logged once, and later
    // requests for the same path get null straight away.
    if (auto it = clips_.find(std::string(path)); it != clips_.end()) return it->second;
    auto clip = std::make_shared<AudioClip>();
    clip->path_ = std::string(path);
    clip->file_ = resolve(path);
    std::string error;
    if (!probe_length(clip->file_, clip->length_, error) || (mode_ == AudioMode::Device && !load_chunk(*clip))) {
        // probe_length fills in the reason when it fails; an empty one means the length was read
        // but decoding failed, and then SDL_mixer has the message.
        if (error.empty()) error = Mix_GetError();
        std::string line = "Sound: cannot load '";
        line.append(clip->file_.string()).append("': ").append(error);
        engine_.log().error(line);
        clip.reset();
    }
    clips_.emplace(std::string(path), clip);
    return clip;
}

bool AudioSystem::load_chunk(const AudioClip& clip) {
    // Decodes on first need. Clips cached before a device was opened have no chunk yet, which is
    // why play calls this as well as clip().
    if (clip.chunk_) return true;
    clip.chunk_ = Mix_LoadWAV(clip.file_.string().c_str());
    return clip.chunk_ != nullptr;
}

// --- Global switches ----------------------------------------------------------

void AudioSystem::set_listener_pause(bool paused) {
    // Holds the music and the voices that do not ignore this pause; held() decides for each voice.
    listener_paused_ = paused;
    apply_all();
}

void AudioSystem::set_focus_paused(bool paused) {
    focus_paused_ = paused;
    apply_all();
}

void AudioSystem::set_volume(float volume) {
    // A value that is not finite counts as full volume, so a NaN never reaches the mixer from
    // here.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    apply_all();
}

void AudioSystem::set_bus_volume(SoundBus bus, float volume) {
    // The choice below has two targets: Music sets the music bus, and any other value sets the
    // effects bus.
    const float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    (bus == SoundBus::Music ? music_bus_ : effects_bus_) = v;
    apply_all();
    apply_music();
}

// --- Music --------------------------------------------------------------------

void AudioSystem::play_music(std::string_view path, bool loop, float volume) {
    // The current music stops before the new file is probed, so an unreadable file leaves silence,
    // not the old track.
    stop_music();
    const std::filesystem::path file = resolve(path);
    double length = 0;
    std::string error;
    if (!probe_length(file, length, error)) {
        if (engine_.first_time("music:" + file.string())) {
            std::string line = "Sound: cannot play the music '";
            line.append(file.string()).append("': ").append(error);
            engine_.log().error(line);
        }
        return;
    }
    music_path_ = std::string(path);
    music_loop_ = loop;
    music_length_ = length;
    music_elapsed_ = 0;
    music_volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    record(AudioEvent::Kind::Music, music_path_, nullptr, music_volume_);
    // Without a device the path, length and elapsed time are enough: update counts the music down
    // from them.
    if (mode_ != AudioMode::Device) return;
    music_ = Mix_LoadMUS(file.string().c_str());
    if (!music_ || Mix_PlayMusic(music_, loop ? -1 : 0) != 0) {
        std::string line = "Sound: cannot play the music '";
        line.append(file.string()).append("': ").append(Mix_GetError());
        engine_.log().error(line);
        if (music_) Mix_FreeMusic(music_);
        music_ = nullptr;
        // A non-empty path is what marks music as playing, so it must go when the start fails.
        music_path_.clear();
        return;
    }
    apply_music();
}

void AudioSystem::stop_music() {
    // An empty path means nothing plays, so repeated calls record only one stop.
    if (music_path_.empty()) return;
    record(AudioEvent::Kind::MusicStop, music_path_, nullptr, music_volume_);
    music_path_.clear();
    if (music_) {
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
}

void AudioSystem::set_music_volume(float volume) {
    music_volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    apply_music();
}

void AudioSystem::apply_music() {
    if (mode_ != AudioMode::Device || !music_) return;
    // The three volumes multiply: 0.8 for the track, 0.5 for its bus and 0.5 overall make 0.2,
    // which is 26 of 128.
    Mix_VolumeMusic(mix_volume(music_volume_ * music_bus_ * volume_));
    const bool hold = listener_paused_ || focus_paused_;
    // The mixer is asked for its present state first, so calling this again with nothing changed
    // neither pauses nor resumes twice.
    if (hold && !Mix_PausedMusic()) Mix_PauseMusic();
    if (!hold && Mix_PausedMusic()) Mix_ResumeMusic();
}

// --- Voices -------------------------------------------------------------------

void AudioSystem::record(AudioEvent::Kind kind, const std::string& clip, const AudioSource* owner, float volume) {
    // Plays and one-shots are counted in every mode, and the callback hears every event, but the
    // event list grows only without a device.
    if (kind == AudioEvent::Kind::Play || kind == AudioEvent::Kind::OneShot) ++plays_;
    AudioEvent e{kind, clip, owner ? owner->name() : std::string(), volume};
    if (listener_) listener_(e);
    if (mode_ != AudioMode::Device) events_.push_back(std::move(e));
}

VoiceId AudioSystem::play(VoiceRequest request) {
    if (!request.clip) return 0;
    // Recorded before a channel is sought, so a sound dropped below still shows up as played.
    record(request.one_shot ? AudioEvent::Kind::OneShot : AudioEvent::Kind::Play, request.clip->path(), request.owner,
           request.volume);
    Voice v;
    v.id = next_voice_++;
    v.clip = std::move(request.clip);
    v.owner = request.owner;
    v.owned = request.owner != nullptr;
    // There is no upper limit here: a request may exceed 1 to make up for a quiet source, and
    // mix_volume clamps the final product.
    v.volume = std::isfinite(request.volume) ? std::max(request.volume, 0.0f) : 1.0f;
    v.loop = request.loop;
    v.ignore_listener_pause = request.owner ? request.owner->ignore_listener_pause : request.ignore_listener_pause;
    v.bus = request.owner ? request.owner->bus : request.bus;
    if (mode_ == AudioMode::Device) {
        if (!load_chunk(*v.clip)) {
            if (engine_.first_time("audio:decode:" + v.clip->path())) {
                std::string line = "Sound: cannot decode '";
                line.append(v.clip->file_.string()).append("': ").append(Mix_GetError());
                engine_.log().error(line);
            }
            return 0;
        }
        // Looks for an idle channel among all of them. Its last sound may have ended since the
        // previous update, so a voice for it can still be listed; left there, that entry would
        // take the new sound for its own, and ending it would cut the new sound off.
        const int free_channel = Mix_GroupAvailable(-1);
        if (free_channel < 0) {
            if (engine_.first_time("audio:channels"))
                engine_.log().warning("Sound: every mixing channel is busy; some sounds are dropped");
            return 0;
        }
        // Silent until its volume and pause are set, so a held voice makes no click;
        // centred, whatever the channel's last voice was.
        Mix_Volume(free_channel, 0);
        Mix_SetPanning(free_channel, 255, 255);
        v.channel = Mix_PlayChannel(free_channel, v.clip->chunk_, v.loop ? -1 : 0);
        if (v.channel < 0) return 0;
        // Whatever this channel played before has ended.
        std::erase_if(voices_, [&](const Voice& old) { return old.channel == v.channel; });
    }
    voices_.push_back(std::move(v));
    // Applied to the stored element, not to `v`, because apply remembers the pan and pause it has
    // set and later calls compare against them.
    apply(voices_.back());
    return voices_.back().id;
}

// Needs a valid index. Voices after it move down by one, so callers either return at once or walk
// from the back.
void AudioSystem::end_voice(std::size_t index) {
    Voice& v = voices_[index];
    if (mode_ == AudioMode::Device && v.channel >= 0) Mix_HaltChannel(v.channel);
    voices_.erase(voices_.begin() + std::ptrdiff_t(index));
}

void AudioSystem::stop(VoiceId id) {
    // An id that has already ended, or 0, matches nothing and is ignored without an event.
    for (std::size_t i = 0; i < voices_.size(); ++i)
        if (voices_[i].id == id) {
            record(AudioEvent::Kind::Stop, voices_[i].clip->path(), voices_[i].owner.get(), voices_[i].volume);
            end_voice(i);
            return;
        }
}

void AudioSystem::stop_all_of(const AudioSource& source) {
    for (std::size_t i = voices_.size(); i-- > 0;)
        if (voices_[i].owner.get() == &source) {
            record(AudioEvent::Kind::Stop, voices_[i].clip->path(), &source, voices_[i].volume);
            end_voice(i);
        }
}

void AudioSystem::set_source_paused(const AudioSource& source, bool paused) {
    for (Voice& v : voices_)
        if (v.owner.get() == &source) {
            v.source_paused = paused;
            apply(v);
        }
}

bool AudioSystem::is_playing(VoiceId id) const {
    // 0 is what play returns when no voice started, so it never counts as playing.
    return id != 0 && std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == id; });
}

std::size_t AudioSystem::audible_count() const {
    // Counts voices that are not held, including those whose gain is zero through mute or
    // distance.
    return std::size_t(std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return !held(v); }));
}

float AudioSystem::voice_gain(VoiceId id) const {
    for (const Voice& v : voices_)
        if (v.id == id) return gain_of(v);
    return 0;
}

float AudioSystem::voice_pan(VoiceId id) const {
    for (const Voice& v : voices_)
        if (v.id == id) return pan_of(v);
    return 0;
}

std::vector<VoiceId> AudioSystem::voices_of(const AudioSource& source) const {
    std::vector<VoiceId> out;
    // Voices are appended as they start, so the ids come oldest first.
    for (const Voice& v : voices_)
        if (v.owner.get() == &source) out.push_back(v.id);
    return out;
}

bool AudioSystem::held(const Voice& v) const {
    const AudioSource* owner = v.owner.get();
    // The source's present setting wins, so changing it affects a voice already playing; the copy
    // in the voice serves those without a source. Loss of focus and the source's own pause hold a
    // voice whatever this flag says.
    const bool ignores = owner ? owner->ignore_listener_pause : v.ignore_listener_pause;
    return focus_paused_ || v.source_paused || (listener_paused_ && !ignores);
}

float AudioSystem::gain_of(const Voice& v) const {
    const AudioSource* s = v.owner.get();
    float gain = v.volume * volume_ * bus_volume(s ? s->bus : v.bus);
    if (!s) return gain;
    if (s->mute) return 0;
    gain *= std::isfinite(s->volume) ? std::clamp(s->volume, 0.0f, 1.0f) : 0.0f;
    const float blend = std::isfinite(s->spatial_blend) ? std::clamp(s->spatial_blend, 0.0f, 1.0f) : 0.0f;
    const AudioListener* ear = listener();
    // Without a listener, distance has no effect and the sound keeps its flat gain.
    if (blend > 0 && ear) {
        const float d = glm::distance(s->transform().position(), ear->transform().position());
        const float near = std::max(s->min_distance, 0.0f);
        // Keeps the range wider than zero, so the division below is defined even when both
        // distances are equal.
        const float far = std::max(s->max_distance, near + 0.001f);
        // Falls off in a straight line: with a range of 2 to 10, a source 6 away is heard at 1 - 4
        // / 8 = 0.5. A blend of 0.5 then gives 1 - 0.5 + 0.5 * 0.5 = 0.75.
        const float heard = d <= near ? 1.0f : d >= far ? 0.0f : 1.0f - (d - near) / (far - near);
        gain *= 1.0f - blend + blend * heard;
    }
    return gain;
}

float AudioSystem::pan_of(const Voice& v) const {
    const AudioSource* s = v.owner.get();
    const AudioListener* ear = listener();
    if (!s || !ear) return 0;
    const float blend = std::isfinite(s->spatial_blend) ? std::clamp(s->spatial_blend, 0.0f, 1.0f) : 0.0f;
    const Vec3 to = s->transform().position() - ear->transform().position();
    const float d = glm::length(to);
    // A source on top of the listener has no direction, and dividing by its distance would fail.
    // Written as a negated comparison, the test catches a NaN distance as well.
    if (blend <= 0 || !(d > 1e-4f)) return 0;
    // The dot product is the sine of the angle off the listener's facing plane: a source 45
    // degrees to the right gives 0.71, and a blend of 0.5 halves that to about 0.35.
    return std::clamp(glm::dot(to / d, ear->transform().right()), -1.0f, 1.0f) * blend;
}

void AudioSystem::apply(Voice& v) {
    const bool hold = held(v);
    if (mode_ == AudioMode::Device && v.channel >= 0) {
        Mix_Volume(v.channel, mix_volume(gain_of(v)));
        // The far ear still hears a quarter: fully one-sided sound is tiring in headphones.
        if (const float pan = pan_of(v); std::abs(pan - v.applied_pan) > 0.01f) {
            // A pan of 1 gives 64 on the left and 255 on the right; a pan of -0.5 gives 255 and
            // 159.
            const float left = 1.0f - 0.75f * std::max(pan, 0.0f), right = 1.0f + 0.75f * std::min(pan, 0.0f);
            Mix_SetPanning(v.channel, Uint8(std::lround(left * 255)), Uint8(std::lround(right * 255)));
            v.applied_pan = pan;
        }
        // Compared with the last state applied, so the channel is paused or resumed only when that
        // changes.
        if (hold && !v.applied_paused) Mix_Pause(v.channel);
        if (!hold && v.applied_paused) Mix_Resume(v.channel);
    }
    v.applied_paused = hold;
}

void AudioSystem::apply_all() {
    for (Voice& v : voices_) apply(v);
    apply_music();
}

void AudioSystem::update(double real_dt) {
    // Runs from the back because voices are erased on the way, which moves only those already
    // visited.
    for (std::size_t i = voices_.size(); i-- > 0;) {
        Voice& v = voices_[i];
        if (v.owned && !v.owner) {   // its source went without saying goodbye
            end_voice(i);
            continue;
        }
        bool over = false;
        if (mode_ == AudioMode::Device) {
            // SDL_mixer reports a paused channel as still playing, so a held voice is not mistaken
            // for a finished one.
            over = v.channel < 0 || !Mix_Playing(v.channel);
        } else if (!held(v)) {
            // Only time spent unheld counts, so a paused voice keeps its remaining length; a
            // looping one ends only when stopped or when its source goes. Such a natural end
            // records no stop event.
            v.elapsed += real_dt;
            over = !v.loop && v.elapsed >= v.clip->length();
        }
        if (over) {
            voices_.erase(voices_.begin() + std::ptrdiff_t(i));
            continue;
        }
        apply(v);
    }
    // Paused music also still counts as playing here, so a long pause does not free it.
    if (mode_ == AudioMode::Device && music_ && !Mix_PlayingMusic()) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
        music_path_.clear();
    }
    // The clock's version of the same ending: looping music stays until stopped, and either pause
    // freezes the count.
    if (mode_ != AudioMode::Device && !music_path_.empty() && !music_loop_ && !listener_paused_ && !focus_paused_) {
        music_elapsed_ += real_dt;
        if (music_elapsed_ >= music_length_) music_path_.clear();
    }
}

}  // namespace engine
