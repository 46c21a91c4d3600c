#pragma once
// An unsteady player's hands for a noisy run: the stick and the view a little
// off where the bot meant them, taps that come late or not at all. The draws
// come from their own generator, seeded from the run's seed, so a noisy run
// replays exactly for its seed and a quiet run (level 0) draws nothing at all.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <glm/vec2.hpp>

namespace runner {

class Noise {
public:
    Noise(double level, std::uint64_t seed) : level_(level), gen_(seed ^ 0x9e3779b97f4a7c15ull) {}

    double level() const { return level_; }
    bool on() const { return level_ > 0; }

    // The stick where the thumb actually is: turned off the meant heading by a
    // wandering angle (up to about 35 degrees at level 1) and pushed a little
    // less or more, never past the stick's edge.
    glm::vec2 stick(glm::vec2 meant) {
        if (!on() || (meant.x == 0 && meant.y == 0)) return meant;
        drift_ = 0.9 * drift_ + 0.1 * normal() * 0.6 * level_ * 3.0;
        const double turn = drift_ + normal() * 0.1 * level_;
        const double c = std::cos(turn), s = std::sin(turn);
        const double scale = std::clamp(1.0 - std::fabs(normal()) * 0.15 * level_, 0.2, 1.0);
        const double x = static_cast<double>(meant.x), y = static_cast<double>(meant.y);
        glm::vec2 v{static_cast<float>((x * c - y * s) * scale), static_cast<float>((x * s + y * c) * scale)};
        const float n = std::sqrt(v.x * v.x + v.y * v.y);
        return n > 1 ? v / n : v;
    }
    // A drag of the view too long or too short by about a quarter, and a
    // little off its line; a thumb at rest adds nothing.
    glm::vec2 look(glm::vec2 meant) {
        if (!on()) return meant;
        const double x = static_cast<double>(meant.x), y = static_cast<double>(meant.y);
        const double k = 1.0 + normal() * 0.25 * level_, size = std::sqrt(x * x + y * y);
        return {static_cast<float>(x * k + normal() * 0.1 * size * level_),
                static_cast<float>(y * k + normal() * 0.1 * size * level_)};
    }
    // Whether a tap the bot meant does not happen (the thumb slipped).
    bool missed() { return on() && uniform() < 0.08 * level_; }
    // How many frames late a tap lands (a fifth of a second at most at level 1).
    int late_frames() { return on() ? static_cast<int>(uniform() * 12.0 * level_) : 0; }

private:
    double normal() { return std::normal_distribution<double>(0.0, 1.0)(gen_); }
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }

    double level_;
    std::mt19937_64 gen_;
    double drift_ = 0;
};

}  // namespace runner
