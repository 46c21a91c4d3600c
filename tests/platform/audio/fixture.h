/*
 * Writes two short tone files into a temporary folder and builds an engine whose sound system
 * loads from it, so a test needs no sound files of its own. A test takes sources from the world,
 * then moves time on by stepping the engine. The folder goes when the world does.
 */
#pragma once
// An engine with recording services and a folder of short generated WAV files.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace test {

// A mono 16-bit sine tone of `seconds` at 8 kHz.
inline void write_wav(const std::filesystem::path& file, double seconds) {
    const std::uint32_t rate = 8000;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t data_bytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v)); out.put(static_cast<char>(v >> 8)); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, then come the samples.
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);          // PCM
    u16(1);          // mono
    u32(rate);
    u32(rate * 2);   // bytes per second
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data_bytes);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.3))));
}

struct SoundWorld {
    std::filesystem::path dir;
    engine::RecordingServices services;
    // Declared after services, whose view it gets, so it is built after them and torn down before
    // them.
    engine::Engine engine{services.view()};
    engine::AudioSystem& audio = engine.system<engine::AudioSystem>();

    SoundWorld() {
        dir = std::filesystem::temp_directory_path() / ("sh_audio_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        write_wav(dir / "beep.wav", 0.5);
        write_wav(dir / "long.wav", 4.0);
        audio.set_asset_root(dir);
    }
    ~SoundWorld() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // An active object with a source holding `clip`.
    engine::AudioSource& source(const std::string& name, const std::string& clip, bool loop = false) {
        auto& s = engine.create_object(name).add_component<engine::AudioSource>();
        s.clip = audio.clip(clip);
        s.loop = loop;
        return s;
    }
    void seconds(double s, double dt = 1.0 / 60) {
        // Adding 0.5 rounds to the nearest whole step, so 0.1 s at 1/60 gives 6 even if the
        // quotient falls just short.
        for (int i = 0, n = static_cast<int>(s / dt + 0.5); i < n; ++i) engine.step(dt);
    }
};

}  // namespace test
