/*
 * Turns finger events into game input: a stick sets the move vector, a button presses a virtual
 * button, and a look area adds look movement. Controls hide while a gamepad is in use and decline
 * new touches until shown again. The stick and button remember which fingers hold them, and
 * let_go() ends that hold when the control is hidden or disabled, so no input stays on.
 */
#include "platform/ui/touch_controls.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/core/checked.h"
#include "platform/input/input.h"

namespace engine::ui {

// --- Showing and hiding -----------------------------------------------------------

void TouchControl::update() { set_hidden(input().gamepad_in_use()); }

void TouchControl::on_disable() { let_go(); }

void TouchControl::set_hidden(bool hide) {
    if (hide == hidden_) return;
    hidden_ = hide;
    if (hide) {
        let_go();
        for (Image* img : game_object().get_components_in_children<Image>(true))
            if (img->enabled()) {
                img->set_enabled(false);
                // Only images that were on are remembered, so those already off stay off when the
                // control returns.
                switched_off_.emplace_back(img);
            }
    } else {
        for (const Ref<Component>& c : switched_off_)
            if (Component* img = c.get()) img->set_enabled(true);
        switched_off_.clear();
    }
}

// --- Stick --------------------------------------------------------------------------

bool TouchStick::on_pointer_down(const PointerEvent& e) {
    if (hidden_) return false;
    if (dragging()) return true;   // a second thumb on the stick is taken and ignored
    finger_ = e.finger;
    centre_ = e.rect.centre();
    follow(e);
    return true;
}

void TouchStick::on_pointer_drag(const PointerEvent& e) {
    if (e.finger == finger_) follow(e);
}

void TouchStick::on_pointer_up(const PointerEvent& e) {
    if (e.finger == finger_) let_go();
}

void TouchStick::follow(const PointerEvent& e) {
    // Reach is in screen pixels, and the minimum of 1 keeps the division below from hitting zero.
    // With radius 100 and 2 pixels per reference unit, a finger 300 pixels to the right is held to
    // 200: the value is (1, 0) and the knob sits at 100.
    const float reach = std::max(radius, 1.0f) * e.pixels_per_reference;
    Vec2 offset = e.position - centre_;
    const float len = glm::length(offset);
    if (len > reach) offset *= reach / len;
    value_ = Vec2(offset.x, -offset.y) / reach;   // screen y grows down; forward is up
    // Only the input is zeroed; the knob still follows the finger.
    if (glm::length(value_) < dead_zone) value_ = {0, 0};
    input().set_move(value_);
    if (GameObject* k = knob.get())
        if (UiRect* r = k->get_component<UiRect>()) r->position = offset / e.pixels_per_reference;
}

void TouchStick::let_go() {
    // An untouched stick sends no zero move.
    if (!dragging()) return;
    finger_ = no_finger;
    value_ = {0, 0};
    input().set_move(value_);
    if (GameObject* k = knob.get())
        if (UiRect* r = k->get_component<UiRect>()) r->position = {0, 0};
}

// --- Button -------------------------------------------------------------------------

bool TouchButton::on_pointer_down(const PointerEvent& e) {
    if (hidden_) return false;
    if (button.empty()) {
        detail::report_authoring_fault(*this, "button", -1, "is not set (which virtual button?)");
        // The touch is taken but no finger is recorded, so lifting it releases nothing.
        return true;
    }
    // The first finger presses and the last one to lift releases; those between change nothing.
    if (fingers_.empty()) {
        input().press_button(button);
        set_tint(true);
    }
    fingers_.insert(e.finger);
    return true;
}

void TouchButton::on_pointer_up(const PointerEvent& e) {
    if (fingers_.erase(e.finger) && fingers_.empty()) {
        input().release_button(button);
        set_tint(false);
    }
}

void TouchButton::let_go() {
    if (fingers_.empty()) return;
    fingers_.clear();
    input().release_button(button);
    set_tint(false);
}

void TouchButton::set_tint(bool on) {
    Image* img = get_component<Image>();
    if (!img) return;
    if (on) {
        // Must not run twice in a row, or the tinted colour would be saved as the normal one; the
        // callers' checks for an empty finger set prevent that.
        normal_color_ = img->color;
        img->color = normal_color_ * pressed_tint;
    } else {
        img->color = normal_color_;
    }
}

// --- Look area ------------------------------------------------------------------------

bool TouchLookArea::on_pointer_down(const PointerEvent& e) {
    if (hidden_) return false;
    // The first finger steers until it lifts; others are taken but ignored.
    if (finger_ == no_finger) finger_ = e.finger;
    return true;
}

void TouchLookArea::on_pointer_drag(const PointerEvent& e) {
    if (e.finger == finger_) input().add_look(e.delta * sensitivity);
}

void TouchLookArea::on_pointer_up(const PointerEvent& e) {
    if (e.finger == finger_) {
        // The movement carried by the lift itself counts too.
        input().add_look(e.delta * sensitivity);
        finger_ = no_finger;
    }
}

}  // namespace engine::ui
