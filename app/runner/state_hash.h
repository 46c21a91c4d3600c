#pragma once
// A fingerprint of the world as it stands: where every active object is and
// how it is turned, how the characters' health and stamina stand, the game's
// own counters and flags, the clock's scale and the scene. Two runs of the
// same binary with the same seed and script must agree on it second by
// second; the first second where they part says where to look.
#include <cstdint>
#include <string>

#include "app/runner/trace.h"

namespace engine {
class Engine;
}

namespace runner {

struct StateHash {
    std::uint64_t value = 0;
    int objects = 0;   // active objects folded in
};

// `extra`: more of the game's state (its play-state fields), folded in as
// text. Positions are taken to a tenth of a millimetre, rotations and
// amounts to a ten-thousandth, so -0.0 and +0.0 (and a quaternion and its
// negation, the same turn) give the same hash.
StateHash hash_state(const engine::Engine& e, const Json& extra = Json::object());

// Sixteen lower-case hex digits.
std::string to_hex(std::uint64_t v);

}  // namespace runner
