// A pad plugged in and out for real, through SDL's virtual joystick: the whole
// road from SDL's controller layer to the Input state, with no hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/sdl_devices.h"

using engine::Input;
using engine::SdlDevices;

namespace {

// Each test gets a fresh Input and its own hold on SDL's controller subsystem. SdlDevices lives in
// the test bodies, so it is destroyed before the fixture's destructor lets the subsystem go.
struct SdlPad : ::testing::Test {
    Input input;
    bool up = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    ~SdlPad() override {
        if (up) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Everything SDL has queued, through the devices.
    void pump(SdlDevices& devices) {
        // The virtual setters only store a value; this update turns it into events for the loop
        // below.
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) devices.handle(e);
    }
};

TEST_F(SdlPad, PluggedInPressedAndPulledOut) {
    ASSERT_TRUE(up) << SDL_GetError();
    SdlDevices devices(input);
    ASSERT_TRUE(devices.open_controllers());
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pump(devices);
    ASSERT_EQ(devices.controllers(), 1u) << "the added pad was opened";

    // SDL finds a joystick by instance id only while it is open, so this lookup needs the pump
    // above, after which devices holds the pad.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_PRESSED);
    // 32767 is the top of SDL's axis range. The trigger is an axis, yet Input has to report it as
    // the button "RT".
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

TEST_F(SdlPad, RumbleReachesEveryPad) {
    ASSERT_TRUE(up) << SDL_GetError();
    struct Felt {
        Uint16 low = 0, high = 0;
        int calls = 0;
    } felt;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.userdata = &felt;
    // A lambda without captures converts to the C callback SDL wants, so the result travels
    // through userdata, and felt must outlive the attached pad.
    desc.Rumble = [](void* data, Uint16 low, Uint16 high) {
        auto* f = static_cast<Felt*>(data);
        f->low = low;
        f->high = high;
        ++f->calls;
        return 0;
    };
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SdlDevices devices(input);
    pump(devices);
    ASSERT_EQ(devices.controllers(), 1u);
    // Strengths scale to 16 bits: 1.0 gives 65535, and 0.5 gives 32767.5, which has to round up to
    // 32768.
    devices.rumble(1.0f, 0.5f, 0.2f);
    EXPECT_GE(felt.calls, 1);
    EXPECT_EQ(felt.low, 65535);
    EXPECT_EQ(felt.high, 32768);
    SDL_JoystickDetachVirtual(index);
    pump(devices);
}

}  // namespace
