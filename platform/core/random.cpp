#include "platform/core/random.h"

namespace engine {

// Our own mapping from raw draws: the standard distributions may differ
// between library versions, and replays must not.
int Random::range(int min, int max) {
    if (max <= min) return max;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(gen_() % span));
}

float Random::range(float min, float max) {
    const double unit = static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740991.0);   // [0, 1]
    const double lo = min, hi = max;
    return static_cast<float>(lo + (hi - lo) * unit);
}

}  // namespace engine
