// From process start to the main menu's first drawn frame: the game started
// as a new process that draws the menu offscreen after one frame and leaves.
// The figure includes writing the picture and the way out, so the first
// frame itself comes a little sooner than it says.
//   build/release/bench/render/first_frame_bench
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

void BM_StartToFirstMenuFrame(benchmark::State& state) {
    const char* script = "/tmp/first_frame_bench.txt";
    std::ofstream(script) << "set ConsentSet 1\nframes 1\n";
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("LP_NUM_THREADS", "2", 0);
            execl(GAME_BINARY, GAME_BINARY, "--headless", "--script", script, "--trace", "/dev/null", "--screenshot",
                  "/tmp/first_frame_bench.png", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not start");
            break;
        }
    }
}
BENCHMARK(BM_StartToFirstMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
