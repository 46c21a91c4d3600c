// SDL events filled in by hand, as the window would deliver them: no window,
// no device, no SDL initialisation needed.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "platform/input/sdl_devices.h"

using engine::Input;
using engine::SdlDevices;

namespace {

// Tests may leave the scancode unknown, as the movement test does, so those keys must be
// recognised from the symbol alone.
SDL_Event key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// A which of 0 plays the real mouse; SDL_TOUCH_MOUSEID marks the copies SDL makes of touches.
SDL_Event mouse_button(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
// Position and relative movement serve different ends: the interface hears x and y, while the view
// turns by dx and dy.
SDL_Event mouse_motion(int x, int y, int dx, int dy, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.which = which;
    return e;
}
// The whole-number field drops the fraction, so a turn of 0.5 would show only in preciseY.
SDL_Event wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = y;
    e.wheel.y = int(y);
    return e;
}
// SDL gives touch positions as fractions of the window, 0 to 1, which the devices turn into
// pixels. The id is SDL's own and differs from the small finger number the interface hears.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event pad_button(Uint32 type, SDL_JoystickID pad, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = pad;
    e.cbutton.button = button;
    return e;
}
// Sticks run from -32768 to 32767 and triggers from 0 to 32767, so tests divide by 32767 to get
// the share of full travel.
SDL_Event pad_axis(SDL_JoystickID pad, Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}
// For a size change, a and b are the new width and height; losing focus needs neither.
SDL_Event window(Uint8 what, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

// An interface that writes down what reached it and takes the left half of the screen.
struct Ui {
    std::vector<std::string> heard;
    // Writes the event down before deciding, so refused ones are heard too. 640 is half of the
    // fixture's 1280 and does not follow a resize; a touch at exactly 640 is refused.
    bool take(const char* what, int finger, glm::vec2 px) {
        heard.push_back(std::string(what) + " " + std::to_string(finger) + " " + std::to_string(int(px.x)) + "," +
                        std::to_string(int(px.y)));
        return px.x < 640;
    }
    bool pointer_down(int f, glm::vec2 p) { return take("down", f, p); }
    bool pointer_move(int f, glm::vec2 p) { return take("move", f, p); }
    bool pointer_up(int f, glm::vec2 p) { return take("up", f, p); }
    bool backdrop = false;   // what it took is the free screen, not a control
    bool on_backdrop(int) const { return backdrop; }
};

struct Devices : ::testing::Test {
    Input input;
    SdlDevices devices{input};
    Ui ui;
    Devices() {
        devices.set_pointer_sink(engine::pointer_sink_for(ui));
        // Touches need a size before they can be placed: at 1280 by 720, the fraction 0.1, 0.8
        // lands on 128, 576.
        devices.set_window_size(1280, 720);
    }
    void send(const SDL_Event& e) { devices.handle(e); }
    // The order matters: end_frame clears the old edges and look, then begin_frame adds the look
    // of a held stick for the new frame. Swapped, that look would be wiped before a test could
    // read it.
    void next_frame(float dt = 1.0f / 60) {
        input.end_frame();
        devices.begin_frame(dt);
    }
};

TEST_F(Devices, KeysByTheNamesTheBindingsUse) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        const char* name;
    };
    const Case cases[] = {
        {SDLK_w, SDL_SCANCODE_W, "W"},           {SDLK_a, SDL_SCANCODE_A, "A"},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, "Space"}, {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, "LeftShift"},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, "Escape"}, {SDLK_RETURN, SDL_SCANCODE_RETURN, "Return"},
        {SDLK_TAB, SDL_SCANCODE_TAB, "Tab"},     {SDLK_q, SDL_SCANCODE_Q, "Q"},
        {SDLK_e, SDL_SCANCODE_E, "E"},           {SDLK_r, SDL_SCANCODE_R, "R"},
        {SDLK_f, SDL_SCANCODE_F, "F"},           {SDLK_c, SDL_SCANCODE_C, "C"},
        {SDLK_z, SDL_SCANCODE_Z, "Z"},           {SDLK_1, SDL_SCANCODE_1, "Alpha1"},
        {SDLK_0, SDL_SCANCODE_0, "Alpha0"},      {SDLK_F5, SDL_SCANCODE_F5, "F5"},
        {SDLK_UP, SDL_SCANCODE_UP, "UpArrow"},   {SDLK_RCTRL, SDL_SCANCODE_RCTRL, "RightControl"},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, "Keypad0"},
        // The phone's back button is the Escape of every screen.
        {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, "Escape"},
    };
    // Each key is let go before the next case, which matters because two cases share the name
    // Escape and the second must begin unpressed.
    for (const Case& c : cases) {
        send(key(SDL_KEYDOWN, c.sym, c.scancode));
        EXPECT_TRUE(input.key_down(c.name)) << c.name;
        EXPECT_TRUE(input.key(c.name)) << c.name;
        next_frame();
        // The frame change has cleared the first press's edge, so an edge seen here could come
        // only from the repeat.
        send(key(SDL_KEYDOWN, c.sym, c.scancode, /*repeat=*/true));
        EXPECT_FALSE(input.key_down(c.name)) << "a held key's repeats are not presses: " << c.name;
        send(key(SDL_KEYUP, c.sym, c.scancode));
        EXPECT_TRUE(input.key_up(c.name)) << c.name;
        EXPECT_FALSE(input.key(c.name)) << c.name;
        next_frame();
    }
}

TEST_F(Devices, KeyboardMovesWithoutRunningFasterOnTheDiagonal) {
    send(key(SDL_KEYDOWN, SDLK_w));
    EXPECT_EQ(input.move(), glm::vec2(0, 1));
    send(key(SDL_KEYDOWN, SDLK_d));
    // W and D together would be 1, 1 with a length of 1.41; scaled back to length 1, each part is
    // about 0.707.
    EXPECT_NEAR(glm::length(input.move()), 1.0f, 1e-5);
    EXPECT_GT(input.move().x, 0.7f);
    send(key(SDL_KEYDOWN, SDLK_LEFT));   // left and right cancel
    EXPECT_NEAR(input.move().x, 0.0f, 1e-6);
    send(key(SDL_KEYUP, SDLK_w));
    send(key(SDL_KEYUP, SDLK_d));
    send(key(SDL_KEYUP, SDLK_LEFT));
    EXPECT_EQ(input.move(), glm::vec2(0, 0));
}

TEST_F(Devices, MouseButtonsLookAndWheel) {
    // x = 900 lies outside the half that Ui takes, so the interface lays no claim to this spot.
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 900, 300));
    EXPECT_TRUE(input.key_down("Mouse1"));
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 900, 300));
    EXPECT_TRUE(input.key("Mouse2"));
    send(mouse_motion(905, 298, 5, -2));
    send(mouse_motion(915, 298, 10, 0));
    // Movements within a frame add up: 5 + 10 across and -2 + 0 down.
    EXPECT_EQ(input.look(), glm::vec2(15, -2));

    send(wheel(1.0f));
    EXPECT_EQ(input.axis("MouseScrollWheel"), 1.0f);
    next_frame();
    EXPECT_EQ(input.axis("MouseScrollWheel"), 0.0f) << "a wheel turn lasts one frame";
    EXPECT_EQ(input.look(), glm::vec2(0, 0));
}

TEST_F(Devices, ControllerButtonsTriggersAndSticks) {
    const SDL_JoystickID pad = 7;
    struct Case {
        Uint8 button;
        const char* name;
    };
    const Case buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, "A"},          {SDL_CONTROLLER_BUTTON_Y, "Y"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "LB"}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "RB"},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "RightStickClick"}, {SDL_CONTROLLER_BUTTON_START, "Start"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "DPadUp"},
    };
    // Press and release fall in the same frame, and both edges must still be seen. No event
    // announcing the pad was sent before; its buttons count all the same.
    for (const Case& c : buttons) {
        send(pad_button(SDL_CONTROLLERBUTTONDOWN, pad, c.button));
        EXPECT_TRUE(input.button_down(c.name)) << c.name;
        send(pad_button(SDL_CONTROLLERBUTTONUP, pad, c.button));
        EXPECT_TRUE(input.button_up(c.name)) << c.name;
        next_frame();
    }

    // Triggers: an axis always, a button from half way.
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 9830));   // 0.3
    EXPECT_NEAR(input.axis("LT"), 0.3f, 1e-3);
    EXPECT_FALSE(input.button("LT"));
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 19660));   // 0.6
    EXPECT_TRUE(input.button_down("LT"));
    next_frame();
    // About 0.79 of the travel, with LT already held and last frame's edge cleared: a second edge
    // would mean each movement of the trigger counts as a press.
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 26000));
    EXPECT_FALSE(input.button_down("LT")) << "pressing further is not a new press";
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 13000));   // 0.4
    EXPECT_TRUE(input.button_up("LT"));
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    EXPECT_TRUE(input.button("RT"));

    // Left stick: pushed up is forward; a resting stick's drift is nothing.
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768));
    // SDL's stick axis grows downwards, so the sign is turned round: -32768 becomes a move of +1.
    EXPECT_NEAR(input.move().y, 1.0f, 1e-4);
    // 3000 / 32767 is about 0.09, small enough to count as rest, and it must give exactly zero,
    // not a slow walk.
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 3000));
    EXPECT_EQ(input.move(), glm::vec2(0, 0));

    // Right stick: turns the view for as long as it is held, by frame time.
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767));
    // The axis event only sets the stick's position; the look is added as the frame begins, as
    // speed times frame time.
    next_frame(0.1f);
    EXPECT_NEAR(input.look().x, devices.stick_look_speed * 0.1f, 1e-2);
    // No new event comes in between: the held position alone gives the same look again, neither
    // lost nor doubled.
    next_frame(0.1f);
    EXPECT_NEAR(input.look().x, devices.stick_look_speed * 0.1f, 1e-2) << "and again the next frame";
}

TEST_F(Devices, GamepadInUseFollowsTheLastDeviceAndUnpluggingLetsGo) {
    const SDL_JoystickID pad = 3;
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 2000));
    EXPECT_FALSE(input.gamepad_in_use()) << "stick drift does not count";
    send(pad_button(SDL_CONTROLLERBUTTONDOWN, pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_TRUE(input.gamepad_in_use());
    // Pad events alternate with mouse, key and touch from here on, so each check starts from the
    // opposite answer and shows that this one event changed it.
    send(mouse_motion(10, 10, 3, 0));
    EXPECT_FALSE(input.gamepad_in_use());
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000));
    EXPECT_TRUE(input.gamepad_in_use());
    send(key(SDL_KEYDOWN, SDLK_e));
    EXPECT_FALSE(input.gamepad_in_use());
    send(pad_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -30000));
    EXPECT_TRUE(input.gamepad_in_use());
    send(finger(SDL_FINGERDOWN, 1, 0.9f, 0.5f));
    EXPECT_FALSE(input.gamepad_in_use());
    send(pad_button(SDL_CONTROLLERBUTTONDOWN, pad, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(input.gamepad_in_use());

    // LB, A, the right trigger and the stick are all still held, as no release was sent. An
    // unplugged pad can send none either, so the removal itself has to let go of them.
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = pad;
    send(gone);
    EXPECT_FALSE(input.gamepad_in_use()) << "the last pad went";
    EXPECT_FALSE(input.button("LB"));
    EXPECT_FALSE(input.button("RT"));
    EXPECT_EQ(input.move(), glm::vec2(0, 0)) << "a stick held at unplugging does not keep walking";
    EXPECT_EQ(devices.controllers(), 0u);
}

// The free screen turns the view when dragged, but a click on it still
// punches: only a control keeps a click out of the game.
TEST_F(Devices, AClickOnTheFreeScreenStillCountsInTheGame) {
    // Ui still takes the click at x = 100 but now calls it free screen, so the press goes to the
    // game as well, while the drag stays with the interface.
    ui.backdrop = true;
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 600));
    EXPECT_TRUE(input.key_down("Mouse0"));
    send(mouse_motion(120, 590, 20, -10));
    EXPECT_EQ(input.look(), glm::vec2(0, 0)) << "the backdrop turns the view itself; the drag is not counted twice";
    send(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 120, 590));
    EXPECT_TRUE(input.key_up("Mouse0"));
}

TEST_F(Devices, TouchesAndTheMouseReachTheInterfaceAsFingers) {
    // The mouse alone is finger 0.
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 600));
    EXPECT_FALSE(input.key("Mouse0")) << "a click the interface took is not also a click into the game";
    send(mouse_motion(120, 590, 20, -10));
    EXPECT_EQ(input.look(), glm::vec2(0, 0)) << "the interface took this drag: the view stays";
    send(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 120, 590));
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1000, 300));   // the interface lets this one go
    EXPECT_TRUE(input.key_down("Mouse0"));
    send(mouse_motion(1010, 300, 10, 0));
    EXPECT_EQ(input.look(), glm::vec2(10, 0));
    send(mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1010, 300));
    // The second click is refused at x = 1000, yet its move and its up are still passed on.
    EXPECT_EQ(ui.heard, (std::vector<std::string>{"down 0 100,600", "move 0 120,590", "up 0 120,590",
                                                   "down 0 1000,300", "move 0 1010,300", "up 0 1010,300"}));
    ui.heard.clear();

    // Two real fingers at once, in window pixels; SDL's mouse copies of them are ignored.
    send(finger(SDL_FINGERDOWN, 55, 0.1f, 0.8f));
    // It lands on the same pixel as finger 55, 128, 576; were it not ignored, the interface would
    // hear one touch twice.
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 128, 576, SDL_TOUCH_MOUSEID));
    send(finger(SDL_FINGERDOWN, 56, 0.9f, 0.5f));
    send(finger(SDL_FINGERMOTION, 55, 0.15f, 0.8f));
    EXPECT_EQ(devices.pointers_down(), 2u);
    // x = 500 is in the half Ui would take, so a missing entry in the list below means the click
    // was held back, not refused.
    send(mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 500, 500));   // a real mouse waits while fingers are down
    EXPECT_EQ(devices.pointers_down(), 2u);
    send(finger(SDL_FINGERUP, 55, 0.15f, 0.8f));
    // Finger 55 had number 0 and has lifted, so 57 gets 0, while 56 keeps its 1 throughout. A
    // number therefore names a finger only while it is down.
    send(finger(SDL_FINGERDOWN, 57, 0.5f, 0.5f));   // the freed number is used again
    EXPECT_EQ(ui.heard, (std::vector<std::string>{"down 0 128,576", "down 1 1152,360", "move 0 192,576",
                                                   "up 0 192,576", "down 0 640,360"}));
    ui.heard.clear();

    // Focus lost: every finger lets go and nothing stays held.
    send(key(SDL_KEYDOWN, SDLK_w));
    send(window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(devices.pointers_down(), 0u);
    // The focus event carries no position, so each finger is lifted at its last known one. Finger
    // 56 goes before 57, although its number is the higher.
    EXPECT_EQ(ui.heard, (std::vector<std::string>{"up 1 1152,360", "up 0 640,360"})) << "lifted where they were";
    // No key-up was sent for W: once focus is gone the release may never arrive, and the player
    // would walk on.
    EXPECT_FALSE(input.key("W"));
    EXPECT_EQ(input.move(), glm::vec2(0, 0));

    // A resized window changes where touches land.
    send(window(SDL_WINDOWEVENT_SIZE_CHANGED, 854, 480));
    ui.heard.clear();
    // Half of 854 by 480 is 427, 240; with the old size the same touch would land on 640, 360.
    send(finger(SDL_FINGERDOWN, 60, 0.5f, 0.5f));
    EXPECT_EQ(ui.heard, (std::vector<std::string>{"down 0 427,240"}));
}

}  // namespace
