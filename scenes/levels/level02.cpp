// Level 2: the homework run, out to the homework and back to the delivery point.
#include <array>
#include "flow/GameController.h"
#include "flow/levelWiseObjectActive.h"
#include "platform/core/text.h"
#include "scenes/levels/level_context.h"
#include "scenes/world_kit.h"

namespace scenes {

using namespace engine;

void build_level02(LevelContext& ctx) {
    Engine& e = ctx.e;
    levelWiseObjectActive& objectives = ctx.objectives;
    GameObject& root = ctx.root_of(2);
    objectives.GoArrow.push_back(child(e, root, "GoArrow", {-27.6f, -5.5f, -40}, false).ref());
    objectives.BackArrow.push_back(child(e, root, "BackArrow", {-27.6f, -5.5f, -40}, false).ref());
    objectives.homeworkDeliveryAnim = child(e, root, "HomeworkDelivered", {-27.6f, -6.3f, -50}, false).ref();
}

}  // namespace scenes
