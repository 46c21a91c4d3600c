/*
 * Answers whether a named button is held or pressed, choosing the device on each query: the
 * gamepad alone when it is in use, otherwise keyboard, then touch. Plain buttons go straight to
 * Input, while axes pass through a remembered edge per device. That edge relies on being queried
 * every frame, so held also feeds it for keyboard and gamepad axes.
 */
#include "platform/kit/input_binding.h"

#include "platform/core/engine.h"

namespace engine {

namespace {
constexpr float axis_threshold = 0.5f;

bool axis_held(const Input& input, const std::string& name) { return input.axis(name) >= axis_threshold; }
}  // namespace

// Without a current engine every query falls in frame 0.
std::uint64_t current_input_frame() {
    Engine* e = Engine::current();
    return e ? e->time().frame : 0;
}

// The axis flags do not follow the order of the names: joystick comes first, then keyboard, then
// touch.
InputBinding::InputBinding(std::string keyboard_, std::string joystick_, std::string touch_, bool joystick_axis,
                           bool keyboard_axis, bool touch_axis)
    : keyboard(std::move(keyboard_)),
      keyboardAxis(keyboard_axis),
      joystick(std::move(joystick_)),
      joystickAxis(joystick_axis),
      touch(std::move(touch_)),
      touchAxis(touch_axis) {}

// Asked in frame 10 at 0.2 and in frame 11 at 0.7, this reports a press, and repeats it for
// further calls in frame 11 because `before` is set once per frame. Asked next in frame 12
// instead, `before` copies `now` and there is no press. The very first query cannot report one
// either.
bool InputBinding::axis_pressed(const Input& input, const std::string& name, AxisEdge& edge) const {
    const std::uint64_t frame = current_input_frame();
    const bool now = axis_held(input, name);
    if (!edge.known || edge.frame != frame) {
        // Only the frame right before tells whether this is a crossing; after a
        // gap (the binding was not asked) a held trigger is not a new press.
        edge.before = edge.known && edge.frame + 1 == frame ? edge.now : now;
        edge.frame = frame;
        edge.known = true;
    }
    edge.now = now;
    return now && !edge.before;
}

bool InputBinding::held(const Input& input) const {
    if (!use) return false;
    if (input.gamepad_in_use()) {
        if (joystick.empty()) return false;
        if (joystickAxis) {
            axis_pressed(input, joystick, joystick_edge_);   // keeps the edge up to date
            return axis_held(input, joystick);
        }
        return input.button(joystick);
    }
    bool on = false;
    if (!keyboard.empty()) {
        if (keyboardAxis) {
            axis_pressed(input, keyboard, keyboard_edge_);
            on = axis_held(input, keyboard);
        } else {
            on = input.key(keyboard);
        }
    }
    if (!on && !touch.empty()) {
        if (touchAxis) {
            // A touch axis counts only in the frame it crosses the threshold; touchHold is not
            // consulted here.
            on = axis_pressed(input, touch, touch_edge_);
        } else {
            // A touch button holds for its press frame only, unless asked to hold.
            on = touchHold ? input.button(touch) : input.button_down(touch);
        }
    }
    return on;
}

bool InputBinding::pressed(const Input& input) const {
    if (!use) return false;
    if (input.gamepad_in_use()) {
        if (joystick.empty()) return false;
        return joystickAxis ? axis_pressed(input, joystick, joystick_edge_) : input.button_down(joystick);
    }
    if (!keyboard.empty() &&
        (keyboardAxis ? axis_pressed(input, keyboard, keyboard_edge_) : input.key_down(keyboard)))
        return true;
    return touched(input);
}

bool InputBinding::touched(const Input& input) const {
    if (!use || input.gamepad_in_use() || touch.empty()) return false;
    return touchAxis ? axis_pressed(input, touch, touch_edge_) : input.button_down(touch);
}

}  // namespace engine
