// Level 1: the training course.
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level01(LevelContext& ctx) {
    (void)ctx;   // the training course sits in the world; its points come here
}

}  // namespace scenes
