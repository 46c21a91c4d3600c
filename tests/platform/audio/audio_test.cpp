// Sound in recording mode: what the headless runner and every test get.
#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/platform/audio/fixture.h"

using namespace engine;
using test::SoundWorld;

namespace {

// No device says when a clip ends here, so a voice ages with the engine's steps. Both sources use
// the 0.5 s beep, and only the loop flag tells them apart.
TEST(AudioRecording, PlaysAreCountedWithoutTouchingSdlAndEndAfterTheirLength) {
    SoundWorld w;
    AudioSource& once = w.source("Bell", "beep.wav");
    AudioSource& hum = w.source("Fridge", "beep.wav", /*loop=*/true);
    once.play();
    hum.play();
    EXPECT_TRUE(once.is_playing());
    EXPECT_EQ(w.audio.mode(), AudioMode::Recording);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "recording mode must not open a device";

    // 24 steps of 1/60 s leave the clip 0.1 s to run; the 12 steps after that take it to 0.6 s,
    // past its end.
    w.seconds(0.4);
    EXPECT_TRUE(once.is_playing());
    w.seconds(0.2);
    EXPECT_FALSE(once.is_playing()) << "a 0.5 s clip is over after 0.6 s";
    EXPECT_TRUE(hum.is_playing()) << "a looping clip goes on";

    // With a time scale of 0 game time stands still, but the steps still carry their real length.
    // If voices aged by game time, the replayed bell would not end here.
    w.engine.set_time_scale(0);
    once.play();
    w.seconds(0.6);
    EXPECT_FALSE(once.is_playing()) << "sound runs in real time, also while the game stands still";

    // Bell twice and Fridge once make three: a loop coming round to its start is not a new play.
    EXPECT_EQ(w.audio.plays(), 3u);
    ASSERT_GE(w.audio.events().size(), 1u);
    EXPECT_EQ(w.audio.events()[0].kind, AudioEvent::Kind::Play);
    EXPECT_EQ(w.audio.events()[0].clip, "beep.wav");
    EXPECT_EQ(w.audio.events()[0].object, "Bell");
}

TEST(AudioRecording, ClipsAreCachedAndFaultsLogOnce) {
    SoundWorld w;
    auto a = w.audio.clip("long.wav");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, w.audio.clip("long.wav"));
    EXPECT_NEAR(a->length(), 4.0, 1e-6);

    std::ofstream(w.dir / "text.wav") << "not a sound at all";
    for (const char* bad : {"missing.wav", "text.wav"}) {
        // Each bad file is asked for twice, so the counts of 1 below hold only if the failure is
        // remembered as well as reported.
        EXPECT_FALSE(w.audio.clip(bad)) << bad;
        EXPECT_FALSE(w.audio.clip(bad)) << bad;
    }
    EXPECT_EQ(w.services.log.count(LogLevel::Error, "missing.wav"), 1u);
    EXPECT_EQ(w.services.log.count(LogLevel::Error, "text.wav"), 1u);

    // A source without a clip is an authoring fault: one error, no sound, no crash.
    AudioSource& empty = w.source("Radio", "missing.wav");
    empty.play();
    empty.play();
    // The one-shot gets its clip as an argument, so a null there is a fault apart from the empty
    // clip field; the two plays before it share one log line.
    empty.play_one_shot(nullptr);
    EXPECT_FALSE(empty.is_playing());
    EXPECT_EQ(w.services.log.count(LogLevel::Error, "Radio"), 2u) << "once for clip, once for the one-shot";
    w.audio.play_music("no_music.ogg");
    EXPECT_FALSE(w.audio.music_playing());
}

TEST(AudioRecording, ListenerPauseHoldsEverythingAndResumeRestartsWhatWasPlaying) {
    SoundWorld w;
    AudioSource& a = w.source("A", "long.wav");
    AudioSource& b = w.source("B", "beep.wav", true);
    AudioSource& stopped = w.source("C", "long.wav");
    AudioSource& menu = w.source("PauseMenu", "long.wav");
    menu.ignore_listener_pause = true;
    a.play();
    b.play();
    b.play_one_shot(w.audio.clip("long.wav"));
    stopped.play();
    menu.play();
    w.audio.play_music("long.wav");
    w.seconds(1.0);

    AudioListener::set_pause(true);
    EXPECT_TRUE(AudioListener::pause());
    EXPECT_EQ(w.audio.audible_count(), 1u) << "only the source that ignores the pause sounds";
    // Stopping a held source must drop its voice for good, or lifting the pause would bring it
    // back.
    stopped.stop();
    w.seconds(10.0);   // far longer than any clip: a held voice does not run out
    EXPECT_TRUE(a.is_playing());
    EXPECT_EQ(w.audio.voices_of(b).size(), 2u) << "the one-shot is held too";
    EXPECT_FALSE(menu.is_playing()) << "it kept playing and has ended";
    EXPECT_TRUE(w.audio.music_playing());

    w.audio.play_music("beep.wav", /*loop=*/false);
    AudioListener::set_pause(false);
    EXPECT_EQ(w.audio.audible_count(), 3u) << "a, b and b's one-shot go on; the stopped one stays stopped";
    EXPECT_FALSE(stopped.is_playing());
    // a has then heard 1.0 + 2.9 = 3.9 s of its 4; the last 0.2 s make 4.1 and end it.
    w.seconds(2.9);
    EXPECT_TRUE(a.is_playing()) << "a resumed where it was held (1 s of 4 heard)";
    EXPECT_FALSE(w.audio.music_playing()) << "music played once has ended";
    w.seconds(0.2);
    EXPECT_FALSE(a.is_playing());
}

TEST(AudioRecording, FocusPauseHoldsEvenPauseMenuSoundsAndNeverLiftsTheGamesPause) {
    SoundWorld w;
    AudioSource& menu = w.source("PauseMenu", "long.wav");
    menu.ignore_listener_pause = true;
    AudioSource& game = w.source("Game", "long.wav");
    menu.play();
    game.play();
    AudioListener::set_pause(true);
    // Focus pause is a second hold beside the listener's, and ignore_listener_pause does not help
    // against it: both voices fall silent.
    w.audio.set_focus_paused(true);
    EXPECT_EQ(w.audio.audible_count(), 0u);
    // Lifting it must clear only its own hold. The menu sound is heard again, while the game's
    // voice stays held by set_pause(true).
    w.audio.set_focus_paused(false);
    EXPECT_EQ(w.audio.audible_count(), 1u) << "the game is still paused";
    EXPECT_TRUE(w.audio.listener_paused());
}

TEST(AudioRecording, ASourceStopsWithItsObjectAndPlayOnAwakeStartsAgain) {
    SoundWorld w;
    GameObject& siren = w.engine.create_object("Siren");
    // Switched off before the component is added, so that clip, loop and play_on_awake are in
    // place when the object is activated.
    siren.set_active(false);
    AudioSource& s = siren.add_component<AudioSource>();
    s.clip = w.audio.clip("long.wav");
    s.loop = true;
    s.play_on_awake = true;
    siren.set_active(true);
    EXPECT_TRUE(s.is_playing()) << "play on awake";
    s.play_one_shot(w.audio.clip("beep.wav"));
    ASSERT_EQ(w.audio.voices_of(s).size(), 2u);

    s.game_object().set_active(false);
    EXPECT_FALSE(s.is_playing());
    EXPECT_TRUE(w.audio.voices_of(s).empty()) << "one-shots stop with the object too";
    s.play();
    EXPECT_FALSE(s.is_playing()) << "an inactive source stays quiet";

    s.game_object().set_active(true);
    EXPECT_TRUE(s.is_playing()) << "play on awake plays each time the source becomes active";

    AudioSource& other = w.source("Horn", "long.wav");
    other.play();
    w.engine.destroy(other.game_object());
    // Destroying waits for the end of the frame, so a step must run before the count. The one
    // voice left is the siren's loop; its one-shot did not come back with the object.
    w.seconds(0.1);
    EXPECT_EQ(w.audio.voice_count(), 1u) << "the destroyed object's voice is gone";
}

TEST(AudioRecording, SourcePauseAndPlayRestart) {
    SoundWorld w;
    AudioSource& s = w.source("Tape", "long.wav");
    s.play();
    w.seconds(1.0);
    s.pause();
    // A source's own pause makes is_playing false, unlike the listener's pause, under which a held
    // source still says true.
    EXPECT_FALSE(s.is_playing());
    w.seconds(5.0);
    s.unpause();
    EXPECT_TRUE(s.is_playing());
    w.seconds(2.0);
    // 3.0 s have been heard by now. Without the restart the next 3.5 s would run past the end at 4
    // s; with it the clip stands at 3.5 s and still plays.
    s.play();   // from the start again
    w.seconds(3.5);
    EXPECT_TRUE(s.is_playing());
    s.stop();
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(w.audio.voice_count(), 0u);
}

TEST(AudioRecording, HeardVolume) {
    struct Case {
        const char* what;
        float source_volume, one_shot, global;
        bool mute;
        float spatial, distance;
        float heard;
    };
    // The 3D rows fit a straight falloff from min_distance 1 to max_distance 30: at 15.5 that is
    // (30 - 15.5) / 29 = 0.5. spatial_blend mixes this with the undimmed 2D level, so half 3D at
    // 40 gives 0.5 * 1 + 0.5 * 0 = 0.5. In the last row 3 and 5 are each cut to 1.
    const Case cases[] = {
        {"plain", 1, 1, 1, false, 0, 0, 1},
        {"the game's main volume", 1, 1, 0.1f, false, 0, 0, 0.1f},
        {"source and one-shot scale", 0.5f, 0.5f, 1, false, 0, 0, 0.25f},
        {"muted", 1, 1, 1, true, 0, 0, 0},
        {"3D inside the near distance", 1, 1, 1, false, 1, 0.5f, 1},
        {"3D halfway to silence", 1, 1, 1, false, 1, 15.5f, 0.5f},
        {"3D beyond the far distance", 1, 1, 1, false, 1, 40, 0},
        {"half 3D beyond the far distance", 1, 1, 1, false, 0.5f, 40, 0.5f},
        {"2D ignores distance", 1, 1, 1, false, 0, 40, 1},
        {"out-of-range numbers are clamped", 3, 1, 5, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SoundWorld w;
        w.engine.create_object("Camera").add_component<AudioListener>();
        AudioSource& s = w.source("Speaker", "long.wav");
        s.volume = c.source_volume;
        s.mute = c.mute;
        s.spatial_blend = c.spatial;
        s.min_distance = 1;
        s.max_distance = 30;
        s.transform().set_position({0, 0, c.distance});
        // Set in every row, as the volume belongs to the listener class and not to one listener
        // object.
        AudioListener::set_volume(c.global);
        s.play_one_shot(s.clip, c.one_shot);
        const auto voices = w.audio.voices_of(s);
        ASSERT_EQ(voices.size(), 1u) << c.what;
        EXPECT_NEAR(w.audio.voice_gain(voices[0]), c.heard, 1e-4) << c.what;
    }
}

TEST(AudioRecording, A3DSourceSitsBetweenTheListenersEars) {
    SoundWorld w;
    GameObject& camera = w.engine.create_object("Camera");
    camera.add_component<AudioListener>();
    camera.transform().set_rotation(quat_from_euler({0, 90, 0}));   // facing +x: its right is -z
    AudioSource& s = w.source("Speaker", "long.wav");
    s.spatial_blend = 1;
    s.transform().set_position({0, 0, -5});
    s.play();
    const VoiceId v = w.audio.voices_of(s).at(0);
    EXPECT_NEAR(w.audio.voice_pan(v), 1.0f, 1e-4) << "to the listener's right";
    // The voice keeps playing while the source moves. Pan is asked for again with no step between,
    // so it must follow the transform at once.
    s.transform().set_position({5, 0, 0});
    EXPECT_NEAR(w.audio.voice_pan(v), 0.0f, 1e-4) << "straight ahead";
    s.spatial_blend = 0.5f;
    s.transform().set_position({0, 0, 5});
    // Fully left is -1, and the blend of 0.5 halves it.
    EXPECT_NEAR(w.audio.voice_pan(v), -0.5f, 1e-4) << "half 3D, on the left";
    s.spatial_blend = 0;
    EXPECT_EQ(w.audio.voice_pan(v), 0.0f) << "2D sound is centred";
}

TEST(AudioRecording, ShippedSoundsLoad) {
    test::SoundWorld w;
    // Replaces the folder of generated files, so the relative paths below are looked up among the
    // shipped assets.
    w.audio.set_asset_root(SH_ASSET_DIR_FOR_TESTS);
    const char* shipped[] = {"sounds/button_click.ogg", "sounds/punch_hit.ogg", "sounds/bat_hit.ogg",
                             "sounds/shot.ogg",         "sounds/reload.ogg",    "sounds/pickup.ogg",
                             "sounds/win_jingle.ogg",   "sounds/fail_jingle.ogg", "sounds/music_loop.ogg"};
    for (const char* path : shipped) {
        auto clip = w.audio.clip(path);
        ASSERT_TRUE(clip) << path;
        EXPECT_GT(clip->length(), 0.03) << path;
        EXPECT_LT(clip->length(), 40.0) << path;
    }
    EXPECT_EQ(w.services.log.count(LogLevel::Error), 0u);
}

}  // namespace
