/*
 * Feeds key, button and axis states into the Input of a stepped Engine and checks what an
 * InputBinding answers for keyboard, gamepad and touch. Each engine step ends a frame, so the
 * order of feeding, asking and stepping decides whether a press still counts as new. One test runs
 * a table with a fresh engine per row; the other switches devices on a single engine and binding.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/kit/input_binding.h"

namespace engine {
namespace {

enum class Device { Keyboard, Gamepad, Touch };
enum class Ask { Held, Pressed };

// One binding, one device, one frame (the press frame or the one after).
TEST(InputBinding, AnswersForTheDeviceInUse) {
    struct Case {
        const char* what;
        Device device;
        float axis;       // < 0: a button press; otherwise the trigger's value
        bool next_frame;  // asked a frame after the press
        Ask ask;
        bool use;
        bool expected;
    } cases[] = {
        {"key held", Device::Keyboard, -1, false, Ask::Held, true, true},
        {"key pressed", Device::Keyboard, -1, false, Ask::Pressed, true, true},
        {"key still held", Device::Keyboard, -1, true, Ask::Held, true, true},
        {"key pressed once", Device::Keyboard, -1, true, Ask::Pressed, true, false},
        {"pad button held", Device::Gamepad, -1, true, Ask::Held, true, true},
        {"pad button pressed", Device::Gamepad, -1, false, Ask::Pressed, true, true},
        {"trigger under half", Device::Gamepad, 0.49f, false, Ask::Held, true, false},
        {"trigger at half", Device::Gamepad, 0.5f, false, Ask::Held, true, true},
        {"trigger crossing", Device::Gamepad, 0.5f, false, Ask::Pressed, true, true},
        {"trigger kept", Device::Gamepad, 0.5f, true, Ask::Pressed, true, false},
        {"trigger kept held", Device::Gamepad, 0.5f, true, Ask::Held, true, true},
        {"touch press frame", Device::Touch, -1, false, Ask::Held, true, true},
        {"touch after press", Device::Touch, -1, true, Ask::Held, true, false},
        {"touch pressed", Device::Touch, -1, false, Ask::Pressed, true, true},
        {"not in use", Device::Keyboard, -1, false, Ask::Held, false, false},
        {"not in use, pad", Device::Gamepad, -1, false, Ask::Pressed, false, false},
    };
    for (const Case& c : cases) {
        RecordingServices svc;
        Engine e{svc.view()};
        Input& in = e.input();
        // The last argument tells the binding to read its pad name as an axis: a row with 0.49
        // binds the trigger LT, a row with -1 the button A.
        InputBinding aim{"Mouse1", c.axis >= 0 ? "LT" : "A", "Aim", c.axis >= 0};
        aim.use = c.use;
        in.set_gamepad_in_use(c.device == Device::Gamepad);
        e.step(1.0 / 60);
        if (c.axis >= 0) {
            in.set_axis("LT", 0.2f);   // resting, asked in the frame before
            (void)aim.held(in);
            e.step(1.0 / 60);
            in.set_axis("LT", c.axis);
        } else if (c.device == Device::Keyboard) {
            in.press_key("Mouse1");
        } else if (c.device == Device::Gamepad) {
            in.press_button("A");
        } else {
            in.press_button("Aim");
        }
        // A trigger's press shows by comparison with the last time it was asked. Asking here at
        // 0.5 uses the press up, so one frame on the same 0.5 is held but no longer pressed.
        if (c.next_frame) {
            (void)aim.pressed(in);
            e.step(1.0 / 60);
        }
        const bool got = c.ask == Ask::Held ? aim.held(in) : aim.pressed(in);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(InputBinding, OnlyTheDeviceInUseCounts) {
    RecordingServices svc;
    Engine e{svc.view()};
    Input& in = e.input();
    InputBinding jump{"Space", "A", "Jump"};
    in.press_key("Space");
    in.set_gamepad_in_use(true);
    EXPECT_FALSE(jump.held(in));   // the keyboard is not in use
    in.press_button("A");
    EXPECT_TRUE(jump.pressed(in));
    in.set_gamepad_in_use(false);
    // No step has passed, so A is still down from above. Space has to go up too, or the keyboard,
    // in use again, would answer held.
    in.release_key("Space");
    EXPECT_FALSE(jump.held(in));   // the pad's A is not a touch button
    in.press_button("Jump");
    EXPECT_TRUE(jump.touched(in));
    EXPECT_TRUE(jump.pressed(in));
    // The step ends the frame of the Jump touch, so touched falls back to false while the key
    // alone keeps held true.
    in.press_key("Space");
    e.step(1.0 / 60);
    EXPECT_TRUE(jump.held(in));
    EXPECT_FALSE(jump.touched(in));
}

}  // namespace
}  // namespace engine
