#include "scenes/play_controls.h"

#include "platform/ui/touch_controls.h"
#include "scenes/art.h"
#include "scenes/ui_kit.h"

namespace scenes {

using namespace engine;
using namespace kit;

GameObject& round_control(Engine& e, GameObject& parent, const Control& c) {
    GameObject& b = picture(e, parent, c.name, at(c.anchor, c.offset, {c.size, c.size}), art::circle(),
                            {1, 1, 1, 0.55f});
    // A finger counts only on the circle, so the corners of neighbouring
    // buttons' squares (Punch's and Kick's in a fight) never take it.
    rect_of(b).round = true;
    if (c.text[0]) rect_of(label(e, b, "Text", c.text, {}, 26, colour::ink)).fill_parent();
    if (c.virtual_button[0]) {
        b.add_component<ui::TouchButton>().button = c.virtual_button;
    } else {
        // The movement stick: a knob that follows the thumb.
        auto& stick = b.add_component<ui::TouchStick>();
        stick.radius = c.size * 0.4f;
        GameObject& knob = picture(e, b, "Knob", centre({0, 0}, {c.size * 0.42f, c.size * 0.42f}), art::circle(),
                                   {1, 1, 1, 0.85f});
        image_of(knob).raycast_target = false;
        stick.knob = knob.ref();
    }
    b.set_active(c.authored_active);
    return b;
}

GameObject& hud_bar(Engine& e, GameObject& parent, const char* name, Vec2 offset, Vec4 tint) {
    GameObject& back = panel(e, parent, name, at({0, 0}, offset, {340, 30}), {0, 0, 0, 0.35f});
    GameObject& fill = panel(e, back, "Fill", centre({0, 0}, {332, 22}), tint);
    image_of(fill).fill_method = ui::FillMethod::Horizontal;
    return back;
}

}  // namespace scenes
