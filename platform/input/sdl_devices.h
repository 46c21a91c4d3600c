#pragma once
// The real input devices: SDL events in, the per-frame Input state out.
// Kept apart from platform_input so that the headless game never links SDL.
//
// Each frame, before the engine steps:
//   devices.begin_frame(dt);
//   while (SDL_PollEvent(&e)) devices.handle(e);
//
// Names written into Input:
//   keys     the keyboard ("W", "Space", "LeftShift", "Alpha1", "UpArrow" ...),
//            the mouse buttons ("Mouse0" left, "Mouse1" right, "Mouse2" middle);
//            the phone's back button is "Escape"
//   buttons  gamepad: "A" "B" "X" "Y" "LB" "RB" "LT" "RT" "Back" "Start" "Guide"
//            "LeftStickClick" "RightStickClick" "DPadUp" "DPadDown" "DPadLeft" "DPadRight"
//   axes     "LT" "RT" (0..1), "LeftStickX/Y", "RightStickX/Y" (-1..1, y down),
//            "MouseScrollWheel" (this frame's wheel turn, up positive)
//   move     WASD or arrows, or the left stick (y forward), whichever moved last
//   look     mouse motion, and the right stick at stick_look_speed pixels a second
#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/input/input.h"

namespace engine {

// Where touches (and the mouse acting as a finger) go: the interface's
// pointer_down / pointer_move / pointer_up in window pixels, each answering
// whether it took the pointer.
struct PointerSink {
    std::function<bool(int finger, glm::vec2 px)> down, move, up;
    // The interface holds the finger as a backdrop (a look area), not a control.
    std::function<bool(int finger)> on_backdrop;
};
template <class Ui>
PointerSink pointer_sink_for(Ui& ui) {
    return {[&ui](int f, glm::vec2 p) { return ui.pointer_down(f, p); },
            [&ui](int f, glm::vec2 p) { return ui.pointer_move(f, p); },
            [&ui](int f, glm::vec2 p) { return ui.pointer_up(f, p); },
            [&ui](int f) { return ui.on_backdrop(f); }};
}

class SdlDevices {
public:
    explicit SdlDevices(Input& input);
    ~SdlDevices();
    SdlDevices(const SdlDevices&) = delete;
    SdlDevices& operator=(const SdlDevices&) = delete;

    // Starts SDL's game-controller layer, so that pads (those already plugged
    // in, too) arrive as added events; closed again with this object. The
    // window's frame loop calls it once; false when SDL refuses (SDL_GetError() says why).
    bool open_controllers();

    void set_pointer_sink(PointerSink sink) { sink_ = std::move(sink); }
    // Window size in the pixels the interface uses; touches arrive as 0..1.
    void set_window_size(int width, int height);

    // Start of a frame: the wheel turn of the last frame is over; a held right
    // stick keeps turning the view.
    void begin_frame(float real_dt);
    // One event; true when it was an input event this class used.
    bool handle(const SDL_Event& event);

    // Settings.
    float stick_dead_zone = 0.2f;       // of full deflection; the rest is rescaled to 0..1
    float trigger_threshold = 0.5f;     // a trigger counts as a held button from here
    float stick_look_speed = 900.0f;    // look pixels per second at full right-stick deflection
    bool mouse_look = true;             // mouse motion turns the view unless the interface took the click

    // Shakes every connected pad (the game's "GamepadVibration"); strengths 0..1.
    void rumble(float low, float high, float seconds);

    // Fingers (and the mouse as finger 0) that are down now.
    std::size_t pointers_down() const { return pointers_.size(); }
    std::size_t controllers() const { return pads_.size(); }

private:
    struct Pad {
        SDL_GameController* controller = nullptr;   // null for a pad we only hear of
        std::set<std::string> held;
        glm::vec2 left_raw{0.0f}, right_raw{0.0f};   // as the pad reports them
        glm::vec2 left{0.0f}, right{0.0f};           // past the dead zone; left is y forward
        float triggers[2] = {0, 0};
    };
    struct Pointer {
        int finger = 0;
        bool taken = false;      // the interface took it
        bool backdrop = false;   // and it is only the free screen (a click there still counts in the game)
        glm::vec2 last{0.0f};
    };
    static constexpr SDL_FingerID mouse_pointer = -1;   // the mouse's key among the fingers

    void key_event(const SDL_KeyboardEvent& e);
    void set_keyboard_move();
    void pad_added(int device_index);
    void pad_removed(SDL_JoystickID id);
    void pad_button(SDL_JoystickID id, Uint8 button, bool down);
    void pad_axis(SDL_JoystickID id, Uint8 axis, Sint16 value);
    void use_gamepad(bool on) { input_.set_gamepad_in_use(on); }
    void pointer_down(SDL_FingerID key, glm::vec2 px);
    void pointer_move(SDL_FingerID key, glm::vec2 px);
    void pointer_up(SDL_FingerID key, glm::vec2 px);
    glm::vec2 dead_zone(glm::vec2 stick) const;
    void let_go_of_everything();

    Input& input_;
    bool controllers_up_ = false;
    PointerSink sink_;
    glm::vec2 window_{1280, 720};
    std::map<SDL_JoystickID, Pad> pads_;
    std::map<SDL_FingerID, Pointer> pointers_;
    std::set<std::string> move_keys_;   // WASD and arrows held
    float wheel_ = 0;
    bool wheel_set_ = false;
};

}  // namespace engine
