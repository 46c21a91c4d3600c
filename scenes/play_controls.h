#pragma once
// The in-play controls and bars, shared by the gameplay scene and the arena:
// round touch controls that hold a virtual button (or the movement stick),
// and the HUD's filling bars.
#include "platform/core/engine.h"

namespace scenes {

// One on-screen control: name, label, the virtual button it presses (none:
// the movement stick), where it sits, its size, and whether it is there when
// the scene loads.
struct Control {
    const char* name;
    const char* text;
    const char* virtual_button;
    engine::Vec2 anchor, offset;
    float size;
    bool authored_active;
};

engine::GameObject& round_control(engine::Engine& e, engine::GameObject& parent, const Control& c);
// A dark bar with a filling child named "Fill" (filled from the left).
engine::GameObject& hud_bar(engine::Engine& e, engine::GameObject& parent, const char* name, engine::Vec2 offset,
                            engine::Vec4 tint);

}  // namespace scenes
