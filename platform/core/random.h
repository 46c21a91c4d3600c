#pragma once
// The one source of random draws, seeded once, so a seed and an input script
// replay the same game.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // [min, max) for whole numbers; max itself when max <= min.
    int range(int min, int max);
    // [min, max] for real numbers.
    float range(float min, float max);
    float value() { return range(0.0f, 1.0f); }
    std::uint64_t next() { return gen_(); }

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
