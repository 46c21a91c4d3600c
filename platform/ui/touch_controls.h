#pragma once
// The on-screen controls of a phone: a movement stick, buttons that hold a
// virtual button by name ("LT", "RT", "LB", "RB", "RightStickClick" ...) and
// a look area that turns the view. Each is a component on an interface
// element (a UiRect, drawn by its ordinary Image) and tracks its own finger,
// so a thumb on the stick and another on a button work together.
//
// While a gamepad is in use they step aside: their images (and their
// children's) are switched off and they let fingers pass. Their objects stay
// active, so the level's choice of which controls to show is left alone.
//
// Put the look area on a full-screen element drawn first in the controls'
// canvas, and give that canvas the lowest sort order: everything drawn above
// it (buttons, the pause button) gets its fingers first.
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace engine::ui {

class TouchControl : public Component, public PointerHandler {
public:
    // Steps aside while a gamepad is in use.
    bool hidden() const { return hidden_; }
    void update() override;
    void on_disable() override;

protected:
    // The control lets go of whatever it holds (hidden, deactivated, focus lost).
    virtual void let_go() = 0;
    bool hidden_ = false;

private:
    void set_hidden(bool hide);
    std::vector<Ref<Component>> switched_off_;   // the images this control hid
};

// Drag inside it to move; it springs back when the finger lifts.
class TouchStick : public TouchControl {
public:
    float radius = 80;        // reference pixels from the centre to full deflection
    float dead_zone = 0.08f;  // of full deflection
    Ref<GameObject> knob;     // follows the finger (its UiRect's position), optional

    Vec2 value() const { return value_; }   // x right, y forward, length up to 1
    bool dragging() const { return finger_ != no_finger; }

    bool on_pointer_down(const PointerEvent& e) override;
    void on_pointer_drag(const PointerEvent& e) override;
    void on_pointer_up(const PointerEvent& e) override;

protected:
    void let_go() override;

private:
    static constexpr int no_finger = -1000000;
    void follow(const PointerEvent& e);
    int finger_ = no_finger;
    Vec2 centre_{0, 0};
    Vec2 value_{0, 0};
};

// Holds a virtual button for as long as a finger is on it.
class TouchButton : public TouchControl {
public:
    std::string button;                 // the virtual button's name
    Vec4 pressed_tint{0.7f, 0.7f, 0.75f, 1};   // on the element's own image while held

    bool held() const { return !fingers_.empty(); }

    bool on_pointer_down(const PointerEvent& e) override;
    void on_pointer_up(const PointerEvent& e) override;

protected:
    void let_go() override;

private:
    void set_tint(bool on);
    std::set<int> fingers_;
    Vec4 normal_color_{1, 1, 1, 1};
};

// Dragging here turns the view by the finger's travel, in screen pixels.
class TouchLookArea : public TouchControl {
public:
    float sensitivity = 1;

    bool on_pointer_down(const PointerEvent& e) override;
    void on_pointer_drag(const PointerEvent& e) override;
    void on_pointer_up(const PointerEvent& e) override;

    bool is_backdrop() const override { return true; }

protected:
    void let_go() override { finger_ = no_finger; }

private:
    static constexpr int no_finger = -1000000;
    int finger_ = no_finger;
};

}  // namespace engine::ui
