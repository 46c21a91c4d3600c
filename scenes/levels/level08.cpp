// Level 8: the bat fight.
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level08(LevelContext& ctx) {
    (void)ctx;   // the bat fight's enemies come here
}

}  // namespace scenes
