// Sound on a real SDL device: the dummy driver stands in for a sound card.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/audio/fixture.h"

using namespace engine;
using test::SoundWorld;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(AudioDevice, TheDummyDriverPlaysPausesAndResumesThroughTheMixer) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SoundWorld w;
    auto early = w.audio.clip("beep.wav");   // loaded before the device: decoded when first played
    w.audio.play_music("long.wav");          // asked for before the device: starts when it opens
    ASSERT_EQ(w.audio.open_device(), AudioMode::Device);
    EXPECT_TRUE(Mix_PlayingMusic());
    w.audio.stop_music();
    w.audio.clear_events();   // what recording mode kept before the device
    EXPECT_EQ(w.audio.driver(), "dummy");

    AudioSource& s = w.source("Speaker", "long.wav", /*loop=*/true);
    s.play();
    s.play_one_shot(early);
    ASSERT_TRUE(s.is_playing());
    EXPECT_EQ(Mix_Playing(-1), 2);
    w.audio.play_music("long.wav");
    EXPECT_TRUE(Mix_PlayingMusic());

    AudioListener::set_pause(true);
    EXPECT_EQ(Mix_Paused(-1), 2);
    EXPECT_TRUE(Mix_PausedMusic());
    w.engine.create_object("Camera").add_component<AudioListener>();
    s.spatial_blend = 1;
    s.transform().set_position({3, 0, 0});   // off to the right: the channel is panned
    w.seconds(0.1);
    EXPECT_TRUE(s.is_playing()) << "a held channel still belongs to its source";
    EXPECT_GT(w.audio.voice_pan(w.audio.voices_of(s).at(0)), 0.9f);
    AudioListener::set_pause(false);
    EXPECT_EQ(Mix_Paused(-1), 0);
    EXPECT_FALSE(Mix_PausedMusic());

    s.game_object().set_active(false);
    EXPECT_EQ(Mix_Playing(-1), 0) << "the object's channels are halted";
    EXPECT_EQ(w.audio.plays(), 2u);
    EXPECT_TRUE(w.audio.events().empty()) << "device mode keeps no event list";

    w.audio.close_device();
    EXPECT_EQ(w.audio.mode(), AudioMode::Recording);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioDevice, FallsBackToTheDummyDriverThenToSilence) {
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        SoundWorld w;
        EXPECT_EQ(w.audio.open_device(), AudioMode::Device) << "the default chain ends on the dummy driver";
        EXPECT_EQ(w.audio.driver(), "dummy");
    }
    SoundWorld w;
    AudioSystem::DeviceOptions nowhere;
    nowhere.drivers = {"no-such-driver", "nor-this-one"};
    EXPECT_EQ(w.audio.open_device(nowhere), AudioMode::Silent);
    EXPECT_EQ(w.services.log.count(LogLevel::Warning, "silently"), 1u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "a failed open leaves SDL's audio shut";

    // The game goes on as in recording mode.
    AudioSource& s = w.source("Speaker", "beep.wav");
    s.play();
    EXPECT_TRUE(s.is_playing());
    AudioListener::set_pause(true);
    EXPECT_EQ(w.audio.audible_count(), 0u);
    w.seconds(1.0);
    AudioListener::set_pause(false);
    w.seconds(1.0);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(w.audio.plays(), 1u);
    EXPECT_EQ(w.audio.events().size(), 1u);
}

}  // namespace
