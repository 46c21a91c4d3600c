#pragma once
#include <vector>

#include "platform/core/ref.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace scenes {

// The more-games button and panel with its icon slots, on a canvas of their
// own over the screen's. Every screen that shows them builds a copy; the
// first one of the run stays and the later ones step aside for it. While one
// of `covered_by` (the screen's full-screen layers) is open, they stand back.
engine::GameObject& build_promo_panel(engine::Engine& e, std::vector<engine::Ref<engine::GameObject>> covered_by);

}  // namespace scenes
