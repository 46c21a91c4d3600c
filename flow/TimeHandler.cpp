/*
 * Looks up the Text on its own object once, at start.
 */
#include "flow/TimeHandler.h"

#include "platform/ui/ui.h"

void TimeHandler::start() { timer = game_object().get_component<engine::ui::Text>(); }
