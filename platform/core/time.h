#pragma once
#include <cstdint>

namespace engine {

// The clocks of one frame. Game time is real time times the time scale, with
// each frame's share clamped so that a stall never turns into a leap.
struct Time {
    static constexpr double fixed_delta = 0.02;          // one physics step of game time
    static constexpr double max_delta = 1.0 / 3.0;       // longest frame game time will take

    float delta = 0;              // game seconds this frame (fixed_delta inside a physics step)
    float unscaled_delta = 0;     // real seconds this frame, clamped to max_delta
    double time = 0;              // game seconds since the engine started
    double real_time = 0;         // real seconds since the engine started
    double fixed_time = 0;        // game time of the last physics step
    float time_scale = 1;
    std::uint64_t frame = 0;      // frames stepped so far
    bool in_fixed_step = false;
};

}  // namespace engine
