#pragma once
// The settings panel that the main menu and the pause popup both open.
#include "platform/core/engine.h"

namespace scenes {

// Inactive until opened; drawn over its parent's other elements at `order`.
engine::GameObject& build_settings_panel(engine::Engine& e, engine::GameObject& parent, int order);

}  // namespace scenes
