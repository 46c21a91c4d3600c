/*
 * Translates SDL keyboard, mouse, touch and gamepad events into the names and values of Input, and
 * mouse or finger contacts into calls on the pointer sink. handle() passes each event to the
 * helper for its device. begin_frame() must run before a frame's events, since it resets the wheel
 * they add to. Move keys, pads and pointers are remembered here because SDL reports one change at
 * a time, while Input takes whole values such as a movement vector. Losing focus clears that
 * memory and lets go of what Input holds.
 */
#include "platform/input/sdl_devices.h"

#include <SDL.h>
#include <SDL_mouse.h>
#include <SDL_touch.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// Keys whose names are not their letter or digit.
const std::map<SDL_Keycode, const char*>& named_keys() {
    // Built once, on the first call. Two codes may share a name, as the back key and Escape do.
    static const std::map<SDL_Keycode, const char*> names = {
        {SDLK_SPACE, "Space"},          {SDLK_RETURN, "Return"},         {SDLK_ESCAPE, "Escape"},
        {SDLK_AC_BACK, "Escape"},       {SDLK_TAB, "Tab"},               {SDLK_BACKSPACE, "Backspace"},
        {SDLK_DELETE, "Delete"},        {SDLK_INSERT, "Insert"},         {SDLK_HOME, "Home"},
        {SDLK_END, "End"},              {SDLK_PAGEUP, "PageUp"},         {SDLK_PAGEDOWN, "PageDown"},
        {SDLK_LSHIFT, "LeftShift"},     {SDLK_RSHIFT, "RightShift"},     {SDLK_LCTRL, "LeftControl"},
        {SDLK_RCTRL, "RightControl"},   {SDLK_LALT, "LeftAlt"},          {SDLK_RALT, "RightAlt"},
        {SDLK_UP, "UpArrow"},           {SDLK_DOWN, "DownArrow"},        {SDLK_LEFT, "LeftArrow"},
        {SDLK_RIGHT, "RightArrow"},     {SDLK_KP_ENTER, "KeypadEnter"},  {SDLK_MINUS, "Minus"},
        {SDLK_EQUALS, "Equals"},        {SDLK_COMMA, "Comma"},           {SDLK_PERIOD, "Period"},
        {SDLK_SLASH, "Slash"},          {SDLK_BACKSLASH, "Backslash"},   {SDLK_SEMICOLON, "Semicolon"},
        {SDLK_QUOTE, "Quote"},          {SDLK_BACKQUOTE, "BackQuote"},   {SDLK_LEFTBRACKET, "LeftBracket"},
        {SDLK_RIGHTBRACKET, "RightBracket"},
    };
    return names;
}

// Built by appending: GCC 12's release build warns falsely on "literal" + string.
std::string numbered(const char* prefix, int n) {
    std::string s = prefix;
    s.append(std::to_string(n));
    return s;
}

// "" for keys the game has no name for.
std::string key_name(SDL_Keycode key, SDL_Scancode scancode) {
    if (scancode == SDL_SCANCODE_AC_BACK) return "Escape";   // the phone's back button
    // SDL's letter codes are the lower-case characters in a row: SDLK_w is 22 past SDLK_a and
    // gives "W".
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, char('A' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return numbered("Alpha", key - SDLK_0);
    // SDL orders the keypad digits 1 to 9 and then 0, hence the + 1 here and the separate test for
    // 0.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return numbered("Keypad", key - SDLK_KP_1 + 1);
    if (key == SDLK_KP_0) return "Keypad0";
    if (key >= SDLK_F1 && key <= SDLK_F12) return numbered("F", key - SDLK_F1 + 1);
    const auto& names = named_keys();
    auto it = names.find(key);
    return it == names.end() ? std::string() : it->second;
}

// Right is 1 and middle is 2 here, while SDL counts the middle button before the right one. Null
// means the button has no name and handle() sends no key for it.
const char* mouse_button_name(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return "Mouse0";
        case SDL_BUTTON_RIGHT: return "Mouse1";
        case SDL_BUTTON_MIDDLE: return "Mouse2";
        case SDL_BUTTON_X1: return "Mouse3";
        case SDL_BUTTON_X2: return "Mouse4";
        default: return nullptr;
    }
}

// Null for buttons without a name, which pad_button drops. The triggers are missing because SDL
// reports them as axes; pad_axis makes "LT" and "RT" from those.
const char* pad_button_name(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "A";
        case SDL_CONTROLLER_BUTTON_B: return "B";
        case SDL_CONTROLLER_BUTTON_X: return "X";
        case SDL_CONTROLLER_BUTTON_Y: return "Y";
        case SDL_CONTROLLER_BUTTON_BACK: return "Back";
        case SDL_CONTROLLER_BUTTON_GUIDE: return "Guide";
        case SDL_CONTROLLER_BUTTON_START: return "Start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "LeftStickClick";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "RightStickClick";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "LB";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "RB";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "DPadUp";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "DPadDown";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "DPadLeft";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "DPadRight";
        default: return nullptr;
    }
}

// These spellings must match what key_name returns and what set_keyboard_move looks up, or a key
// would stop moving the player.
bool is_move_key(const std::string& name) {
    static const std::array<const char*, 8> keys = {"W", "A", "S", "D", "UpArrow", "LeftArrow", "DownArrow", "RightArrow"};
    return std::find(keys.begin(), keys.end(), name) != keys.end();
}

// Sint16 reaches -32768, which divided by 32767 falls just below -1, so the low end is cut off.
float stick_unit(Sint16 v) { return std::max(-1.0f, float(v) / 32767.0f); }

// A stick beyond this much deflection means the player has picked the pad up.
constexpr float pad_wakes_at = 0.5f;

}  // namespace

SdlDevices::SdlDevices(Input& input) : input_(input) {}

SdlDevices::~SdlDevices() {
    // Controllers are closed while SDL's controller subsystem is still up; shutting it down comes
    // after.
    for (auto& [id, pad] : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    if (controllers_up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// May be called again: once up, it returns true without another init, so the destructor's single
// quit matches. After a failure the flag stays false and a later call tries afresh.
bool SdlDevices::open_controllers() {
    if (controllers_up_) return true;
    controllers_up_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return controllers_up_;
}

void SdlDevices::set_window_size(int width, int height) {
    // An empty size is ignored and the last good one kept, since finger positions are scaled by
    // it.
    if (width > 0 && height > 0) window_ = {float(width), float(height)};
}

void SdlDevices::begin_frame(float real_dt) {
    // SDL sends no event when the wheel stops, so the axis has to be put back to 0 here. The flag
    // limits this to frames after a wheel event.
    if (wheel_set_) input_.set_axis("MouseScrollWheel", 0);
    wheel_set_ = false;
    wheel_ = 0;
    glm::vec2 turn{0.0f};
    // A stick held still sends no events either, so its remembered deflection is added to the look
    // every frame. Scaling by the frame's time makes the turn per second independent of the frame
    // rate.
    for (auto& [id, pad] : pads_) turn += pad.right;
    if (turn != glm::vec2(0.0f) && std::isfinite(real_dt) && real_dt > 0)
        input_.add_look(turn * stick_look_speed * real_dt);   // already clamped by the caller
}

// Returns true when the event was dealt with here. SDL's duplicate touch or mouse events and
// unknown types give false, and so do window events, even those acted on.
bool SdlDevices::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(e.key);
            return true;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;   // SDL's copy of a touch
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down) use_gamepad(false);
            bool taken = false;
            if (e.button.button == SDL_BUTTON_LEFT) {
                const glm::vec2 px{float(e.button.x), float(e.button.y)};
                if (down) {
                    pointer_down(mouse_pointer, px);
                    auto it = pointers_.find(mouse_pointer);
                    // A press that landed on the backdrop does not count as taken, so it still
                    // reaches the game as a key.
                    taken = it != pointers_.end() && it->second.taken && !it->second.backdrop;
                } else {
                    pointer_up(mouse_pointer, px);
                }
            }
            // A click on the interface is not also a shot into the game.
            if (const char* name = mouse_button_name(e.button.button); name && !taken) {
                if (down) input_.press_key(name);
                else input_.release_key(name);
            }
            return true;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            const glm::vec2 px{float(e.motion.x), float(e.motion.y)};
            auto it = pointers_.find(mouse_pointer);
            if (it != pointers_.end()) pointer_move(mouse_pointer, px);
            // The mouse has an entry in pointers_ only while its left button is down. A drag the
            // sink took must not turn the view as well, and here the backdrop counts as taken too.
            const bool ui_has_it = it != pointers_.end() && it->second.taken;
            if (mouse_look && !ui_has_it) input_.add_look({float(e.motion.xrel), float(e.motion.yrel)});
            // Motion events without any movement do not switch the player away from the gamepad.
            if (e.motion.xrel != 0 || e.motion.yrel != 0) use_gamepad(false);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            float turn = e.wheel.preciseY;
            // SDL reports flipped wheels with the opposite sign; this turns them back so both
            // kinds scroll the same way.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
            wheel_ += turn;
            wheel_set_ = true;
            // Several events in one frame add up in wheel_, but set_axis clamps the result: turns
            // of 1 and 0.5 make 1.5 and read as 1.
            input_.set_axis("MouseScrollWheel", wheel_);
            use_gamepad(false);
            return true;
        }

        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;   // SDL's copy of the mouse
            // SDL gives finger positions as fractions of the window, so x = 0.5 in a window 800
            // wide becomes 400 pixels.
            const glm::vec2 px{e.tfinger.x * window_.x, e.tfinger.y * window_.y};
            // Our key for a finger: SDL's id, kept clear of the mouse's.
            const SDL_FingerID key = e.tfinger.fingerId < 0 ? e.tfinger.fingerId - 1 : e.tfinger.fingerId;
            if (e.type == SDL_FINGERDOWN) {
                use_gamepad(false);
                pointer_down(key, px);
            } else if (e.type == SDL_FINGERMOTION) {
                pointer_move(key, px);
            } else {
                pointer_up(key, px);
            }
            return true;
        }

        case SDL_CONTROLLERDEVICEADDED:
            // For this event which is a device index; for the other controller events it is the
            // joystick's instance id, the key of pads_.
            pad_added(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            pad_removed(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            pad_button(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_CONTROLLERAXISMOTION:
            pad_axis(e.caxis.which, e.caxis.axis, e.caxis.value);
            return true;

        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) set_window_size(e.window.data1, e.window.data2);
            // Keys released while another window has focus never reach us.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) let_go_of_everything();
            return false;
        default:
            return false;
    }
}

// --- Keyboard -------------------------------------------------------------------

void SdlDevices::key_event(const SDL_KeyboardEvent& e) {
    // Auto-repeat is dropped, as the key is already held.
    if (e.repeat) return;
    const std::string name = key_name(e.keysym.sym, e.keysym.scancode);
    if (name.empty()) return;
    const bool down = e.type == SDL_KEYDOWN;
    if (down) {
        input_.press_key(name);
        use_gamepad(false);
    } else {
        input_.release_key(name);
    }
    // The set holds every move key that is down, so letting go of W while UpArrow is held keeps
    // the player moving.
    if (is_move_key(name)) {
        if (down) move_keys_.insert(name);
        else move_keys_.erase(name);
        set_keyboard_move();
    }
}

// Rebuilds the whole movement from the held keys. W and UpArrow together still count as 1, and
// opposite keys cancel to 0. W with D gives (1, 1), which is shortened to about (0.71, 0.71).
void SdlDevices::set_keyboard_move() {
    auto held = [&](const char* a, const char* b) { return move_keys_.count(a) || move_keys_.count(b) ? 1.0f : 0.0f; };
    glm::vec2 m{held("D", "RightArrow") - held("A", "LeftArrow"), held("W", "UpArrow") - held("S", "DownArrow")};
    if (glm::length(m) > 1.0f) m = glm::normalize(m);   // no faster on the diagonal
    input_.set_move(m);
}

// --- Gamepads -------------------------------------------------------------------

void SdlDevices::pad_added(int device_index) {
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;   // the pad went again, or SDL's controller part is not up
    // The device index can change as pads come and go, so the pad is stored under its instance id,
    // which stays the same while it is connected.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    Pad& pad = pads_[id];
    if (pad.controller) SDL_GameControllerClose(pad.controller);   // heard of twice: keep one hold on it
    pad.controller = c;
}

void SdlDevices::pad_removed(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    Pad& pad = it->second;
    // No release events will come from a pad that is gone, so its held buttons, triggers included,
    // are let go here. Otherwise they would stay down.
    for (const std::string& name : pad.held) input_.release_button(name);
    for (const char* axis : {"LT", "RT", "LeftStickX", "LeftStickY", "RightStickX", "RightStickY"}) input_.set_axis(axis, 0);
    // A pad whose stick was at rest leaves the current movement alone.
    if (pad.left != glm::vec2(0.0f)) input_.set_move({0, 0});
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    pads_.erase(it);
    // With the last pad gone, input no longer counts as coming from a gamepad.
    if (pads_.empty()) use_gamepad(false);
}

void SdlDevices::pad_button(SDL_JoystickID id, Uint8 button, bool down) {
    const char* name = pad_button_name(button);
    if (!name) return;
    Pad& pad = pads_[id];
    if (down) {
        input_.press_button(name);
        // Remembered so that pad_removed can release whatever is still down.
        pad.held.insert(name);
        use_gamepad(true);
    } else {
        input_.release_button(name);
        pad.held.erase(name);
    }
}

// Cuts off small deflections and stretches the rest to start from 0, so movement does not jump at
// the edge of the zone. With a zone of 0.2, a length of 0.6 becomes 0.4 / 0.8 = 0.5 in the same
// direction.
glm::vec2 SdlDevices::dead_zone(glm::vec2 stick) const {
    const float len = glm::length(stick);
    // The cap at 0.95 keeps the divisor 1 - dz well above zero.
    const float dz = std::clamp(stick_dead_zone, 0.0f, 0.95f);
    // This also catches a centred stick, whose zero length could not be divided by below.
    if (len <= dz) return {0, 0};
    const float scaled = std::min(1.0f, (len - dz) / (1.0f - dz));
    return stick / len * scaled;
}

// SDL sends one axis per event, so the raw pair is kept and the dead zone applied to the whole
// stick, not to each axis. The named axes get the raw value, without a dead zone.
void SdlDevices::pad_axis(SDL_JoystickID id, Uint8 axis, Sint16 value) {
    Pad& pad = pads_[id];
    const float v = stick_unit(value);
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY: {
            (axis == SDL_CONTROLLER_AXIS_LEFTX ? pad.left_raw.x : pad.left_raw.y) = v;
            input_.set_axis(axis == SDL_CONTROLLER_AXIS_LEFTX ? "LeftStickX" : "LeftStickY", v);
            // Only a change reaches the movement, so a resting stick leaves the keyboard's alone.
            const glm::vec2 m = dead_zone({pad.left_raw.x, -pad.left_raw.y});
            // The y here is negated because SDL's grows downwards, while forward is positive in
            // the movement.
            if (m != pad.left) input_.set_move(m);
            pad.left = m;
            if (glm::length(pad.left_raw) >= pad_wakes_at) use_gamepad(true);
            break;
        }
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY: {
            (axis == SDL_CONTROLLER_AXIS_RIGHTX ? pad.right_raw.x : pad.right_raw.y) = v;
            input_.set_axis(axis == SDL_CONTROLLER_AXIS_RIGHTX ? "RightStickX" : "RightStickY", v);
            // Not negated, unlike the left stick: the look takes y downwards, as mouse motion
            // gives it.
            pad.right = dead_zone(pad.right_raw);
            if (glm::length(pad.right_raw) >= pad_wakes_at) use_gamepad(true);
            break;
        }
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
            const int side = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
            const char* name = side == 0 ? "LT" : "RT";
            const float t = std::clamp(v, 0.0f, 1.0f);
            input_.set_axis(name, t);
            // The previous value is compared with the new one, so a button event is sent only when
            // the threshold is crossed. Further travel on the same side of it changes the axis
            // alone.
            const bool was = pad.triggers[side] >= trigger_threshold;
            const bool is = t >= trigger_threshold;
            pad.triggers[side] = t;
            if (is && !was) {
                input_.press_button(name);
                pad.held.insert(name);
                use_gamepad(true);
            } else if (!is && was) {
                input_.release_button(name);
                pad.held.erase(name);
            }
            break;
        }
        default: break;
    }
}

void SdlDevices::rumble(float low, float high, float seconds) {
    auto strength = [](float v) { return Uint16(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 65535.0f)); };
    const auto ms = Uint32(std::lround(std::clamp(std::isfinite(seconds) ? seconds : 0.0f, 0.0f, 10.0f) * 1000.0f));
    for (auto& [id, pad] : pads_)
        if (pad.controller) SDL_GameControllerRumble(pad.controller, strength(low), strength(high), ms);
}

// --- Pointers ---------------------------------------------------------------------

void SdlDevices::pointer_down(SDL_FingerID key, glm::vec2 px) {
    const bool mouse = key == mouse_pointer;
    if (pointers_.count(key)) pointer_up(key, px);   // a lost up: close the old one first
    // No entry is made for the mouse then, so the moves and the up that follow find nothing and
    // are ignored.
    if (mouse && !pointers_.empty()) return;         // a real touch is on the screen: the mouse waits
    // The lowest finger number not in use, so the mouse alone is finger 0.
    int finger = 0;
    // Starts again after each clash, because the map is ordered by key and not by finger number.
    // With 0 and 2 in use, the new contact gets 1.
    for (bool clash = true; clash;) {
        clash = false;
        for (auto& [k, p] : pointers_)
            if (p.finger == finger) clash = true;
        if (clash) ++finger;
    }
    Pointer& p = pointers_[key];
    p.finger = finger;
    p.last = px;
    // Without a down callback nothing is taken, and the press is left to the game.
    p.taken = sink_.down && sink_.down(finger, px);
    p.backdrop = p.taken && sink_.on_backdrop && sink_.on_backdrop(finger);
}

// A contact without an entry is skipped, so the sink hears no move without a down before it.
void SdlDevices::pointer_move(SDL_FingerID key, glm::vec2 px) {
    auto it = pointers_.find(key);
    if (it == pointers_.end()) return;
    it->second.last = px;
    if (sink_.move) sink_.move(it->second.finger, px);
}

void SdlDevices::pointer_up(SDL_FingerID key, glm::vec2 px) {
    auto it = pointers_.find(key);
    if (it == pointers_.end()) return;
    const int finger = it->second.finger;
    // Removed before the sink is told, so the finger number is already free while the callback
    // runs. The number was copied out first, since erasing ends the entry's life.
    pointers_.erase(it);
    if (sink_.up) sink_.up(finger, px);
}

// Used when the window loses focus. Pads stay open; only their remembered state is reset.
void SdlDevices::let_go_of_everything() {
    // Where each finger last was, so nothing reads the lift as a drag across the screen.
    while (!pointers_.empty()) pointer_up(pointers_.begin()->first, pointers_.begin()->second.last);
    for (auto& [id, pad] : pads_) {
        // No release calls are needed here, as release_all below lets go of every button.
        pad.held.clear();
        pad.left = pad.right = pad.left_raw = pad.right_raw = {0, 0};
        // With the triggers back at 0, one that is still squeezed counts as a new press at its
        // next event past the threshold.
        pad.triggers[0] = pad.triggers[1] = 0;
    }
    move_keys_.clear();
    // Comes after the pointer releases, so the sink hears its ups before Input is cleared.
    input_.release_all();
}

}  // namespace engine
