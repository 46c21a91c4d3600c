// Level 10: the escort with the bat, the last mission.
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level10(LevelContext& ctx) {
    (void)ctx;   // the escort with the bat: Tom's path variant comes here
}

}  // namespace scenes
