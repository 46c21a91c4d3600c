#pragma once
#include <cstdint>

namespace engine {

// The clocks of one frame. Game time is real time times the time scale, with
// each frame's share clamped so that a stall never turns into a leap.
struct Time {
    static constexpr double fixed_delta = 0.02;          // one physics step of game time
    static constexpr double max_delta = 1.0 / 3.0;       // longest frame game time will take
    // The one limit on a frame's real time (the engine's step applies it; the
    // window hands its input devices the same figure).
    static constexpr double clamp_delta(double real_dt) { return real_dt < max_delta ? real_dt : max_delta; }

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
