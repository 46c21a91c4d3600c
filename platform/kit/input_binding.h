#pragma once
// One button of the game, named once per device: a key or mouse button, a
// gamepad button and an on-screen (touch) button.
//
//   InputBinding jump{"Space", "A", "Jump"};
//   if (jump.pressed(engine.input())) controller.jump();
//
// With a gamepad in use only its name counts; otherwise the keyboard's and the
// touch control's do. An axis name (the gamepad triggers "LT" / "RT") counts as
// held from half way and as pressed in the frame it gets there. A touch button
// reads as held only in the frame it was pressed, unless the binding asks for
// a real hold (`touchHold`: aiming and an automatic gun's fire, which last as
// long as the thumb stays on the button); the other steps that need a hold
// (sprint) latch a touch press instead.
#include <cstdint>
#include <string>

#include "platform/input/input.h"

namespace engine {

class InputBinding {
public:
    std::string keyboard;
    bool keyboardAxis = false;
    std::string joystick;
    bool joystickAxis = false;
    std::string touch;
    bool touchAxis = false;
    // Held for as long as the touch button is down, not only in its press frame.
    bool touchHold = false;
    // Off: the binding answers false to everything (the shooter turns the
    // strafe button off while a gun is held).
    bool use = true;

    InputBinding() = default;
    InputBinding(std::string keyboard_, std::string joystick_, std::string touch_, bool joystick_axis = false,
                 bool keyboard_axis = false, bool touch_axis = false);

    bool held(const Input& input) const;
    bool pressed(const Input& input) const;
    // Pressed this frame by the touch control (not by a key): the press that
    // toggles what a key would hold.
    bool touched(const Input& input) const;

private:
    // An axis has no edge of its own: the binding remembers, per frame, whether
    // it was past half way in the frame before.
    struct AxisEdge {
        std::uint64_t frame = 0;
        bool now = false, before = false;
        bool known = false;
    };
    bool axis_pressed(const Input& input, const std::string& name, AxisEdge& edge) const;
    mutable AxisEdge keyboard_edge_, joystick_edge_, touch_edge_;
};

// The frame counter the axis edges key on: the engine of this process, or 0.
std::uint64_t current_input_frame();

}  // namespace engine
