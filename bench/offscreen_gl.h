#pragma once
// What the drawing benchmarks share: one offscreen 1280x720 GL window for the
// whole run, and a main() that sets the software rasteriser's two threads and
// the offscreen video driver before Mesa or SDL start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/image_file.h"

#include "platform/render/window.h"

namespace bench {

// The run's window, opened on first use; null (said once) where GL is missing.
inline engine::Window* offscreen_window(const char* bench_name) {
    static std::unique_ptr<engine::Window> window = [bench_name] {
        std::string why;
        auto w = engine::Window::open({"bench", 1280, 720, false, false}, why);
        if (!w) std::fprintf(stderr, "%s: %s\n", bench_name, why.c_str());
        return w;
    }();
    return window.get();
}

// CPU time in milliseconds: this thread's (what the frame costs the game's
// own thread, GL driver work on it included) or the whole process's (the
// software rasteriser's threads as well).
inline double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
inline double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// A drawn 1280x720 frame as <path>.png to look at and <path>.rgba, its bytes
// as they are, to compare one build's pictures with another's.
inline void write_picture(const std::string& path, const std::vector<std::uint8_t>& rgba) {
    engine::write_png(path + ".png", 1280, 720, rgba);
    std::ofstream(path + ".rgba", std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
}

inline int offscreen_main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "2", 0);   // a caller's own figure wins
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
