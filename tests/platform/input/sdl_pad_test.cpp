// A pad plugged in and out for real, through SDL's virtual joystick: the whole
// road from SDL's controller layer to the Input state, with no hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/sdl_devices.h"

using engine::Input;
using engine::SdlDevices;

namespace {

struct SdlPad : ::testing::Test {
    Input input;
    bool up = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    ~SdlPad() override {
        if (up) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Everything SDL has queued, through the devices.
    void pump(SdlDevices& devices) {
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) devices.handle(e);
    }
};

TEST_F(SdlPad, PluggedInPressedAndPulledOut) {
    ASSERT_TRUE(up) << SDL_GetError();
    SdlDevices devices(input);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pump(devices);
    ASSERT_EQ(devices.controllers(), 1u) << "the added pad was opened";

    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump(devices);
    EXPECT_TRUE(input.button("RB"));
    EXPECT_TRUE(input.button("RT"));
    EXPECT_TRUE(input.gamepad_in_use());

    SDL_JoystickDetachVirtual(index);
    pump(devices);
    EXPECT_EQ(devices.controllers(), 0u);
    EXPECT_FALSE(input.button("RB")) << "a pulled-out pad lets go of its buttons";
    EXPECT_FALSE(input.button("RT"));
    EXPECT_FALSE(input.gamepad_in_use());
}

}  // namespace
