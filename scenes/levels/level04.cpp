// Level 4: escorting Tom past the bullies.
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level04(LevelContext& ctx) {
    (void)ctx;   // the escort: Tom, his path and its stops come here
}

}  // namespace scenes
