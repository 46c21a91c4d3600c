#pragma once
// Per-frame input state, independent of devices: keys and virtual buttons by
// name, named axes, the movement stick and the look delta. Devices (keyboard,
// gamepad, touch controls) and the headless runner feed it between frames; the
// game reads it during a frame; the engine closes each frame with end_frame().
#include <glm/vec2.hpp>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class Input {
public:
    // --- Reading (during a frame) ---------------------------------------------
    // Keys are named as on the keyboard: "W", "Space", "Escape", "Mouse0" ...
    bool key(std::string_view name) const { return state(keys_, name).held; }
    bool key_down(std::string_view name) const { return state(keys_, name).pressed; }
    bool key_up(std::string_view name) const { return state(keys_, name).released; }
    // Virtual buttons by name: on-screen controls, gamepad buttons ("LT", "RB" ...).
    bool button(std::string_view name) const { return state(buttons_, name).held; }
    bool button_down(std::string_view name) const { return state(buttons_, name).pressed; }
    bool button_up(std::string_view name) const { return state(buttons_, name).released; }
    // Named axes in -1..1 ("Horizontal", "RightStickX" ...); 0 when never set.
    float axis(std::string_view name) const;
    // The movement stick, each component in -1..1.
    glm::vec2 move() const { return move_; }
    // How far the view was dragged this frame (pixels or stick units, summed).
    glm::vec2 look() const { return look_; }
    // A press and release inside one frame still reads as pressed in that frame.

    // --- Feeding (between frames) ----------------------------------------------
    void press_key(std::string_view name) { press(keys_, name); }
    void release_key(std::string_view name) { release(keys_, name); }
    void press_button(std::string_view name) { press(buttons_, name); }
    void release_button(std::string_view name) { release(buttons_, name); }
    void set_axis(std::string_view name, float value);
    void set_move(glm::vec2 v);
    void add_look(glm::vec2 delta) { look_ += delta; }
    // Lets go of everything (focus lost, scene change).
    void release_all();
    // The last device used was a gamepad: on-screen controls step aside.
    // Devices set it; it survives release_all.
    void set_gamepad_in_use(bool on) { gamepad_in_use_ = on; }
    bool gamepad_in_use() const { return gamepad_in_use_; }

    // Called by the engine after each frame: pressed/released edges and the look
    // delta belong to the frame that has just run.
    void end_frame();

private:
    struct ButtonState {
        bool held = false, pressed = false, released = false;
    };
    using Table = std::map<std::string, ButtonState, std::less<>>;
    static const ButtonState& state(const Table& t, std::string_view name);
    static void press(Table& t, std::string_view name);
    static void release(Table& t, std::string_view name);

    Table keys_, buttons_;
    std::map<std::string, float, std::less<>> axes_;
    glm::vec2 move_{0.0f};
    glm::vec2 look_{0.0f};
    bool gamepad_in_use_ = false;
};

}  // namespace engine
