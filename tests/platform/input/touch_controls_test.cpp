// The on-screen controls, driven by fingers in screen pixels through the interface.
#include "platform/ui/touch_controls.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"

using namespace engine;
using namespace engine::ui;

namespace {

// A 1280×720 screen with the controls of a level: a look area under
// everything, a stick at the bottom left and an "LT" button at the bottom right.
struct Controls : ::testing::Test {
    // Member order matters from here on: the engine is built from the services' view, element()
    // uses the engine, and each parent object must exist before its children.
    RecordingServices services;
    Engine engine{services.view()};
    UiSystem& ui = engine.system<UiSystem>();
    Input& input = engine.input();
    GameObject& root = engine.create_object("convas");
    GameObject& look_area = element("LookArea", root, {0, 0}, {0, 0}, {0, 0});
    GameObject& stick_base = element("Stick", root, {0, 1}, {60, -60}, {200, 200});
    GameObject& knob = element("Knob", stick_base, {0.5f, 0.5f}, {0, 0}, {80, 80});
    GameObject& lt = element("AimButton", root, {1, 1}, {-60, -60}, {120, 120});
    TouchLookArea& look = look_area.add_component<TouchLookArea>();
    TouchStick& stick = stick_base.add_component<TouchStick>();
    TouchButton& aim = lt.add_component<TouchButton>();

    // On screen: the stick's centre is at (160, 560), the button's at (1160, 600).
    const Vec2 stick_centre{160, 560};
    // Pivot equals anchor, so an offset places the matching corner. The button's bottom right
    // corner is at (1280 - 60, 720 - 60) = (1220, 660), and half its size of 120 back from there
    // is (1160, 600).
    const Vec2 button_centre{1160, 600};

    Controls() {
        root.add_component<Canvas>();
        // Replaces the zero-sized rectangle given at creation, so the area catches fingers
        // anywhere on the screen; the order of -1 then lets the stick and the button take theirs
        // first.
        rect_of(look_area).fill_parent();
        rect_of(look_area).order = -1;
        // The images put these three in the draw list, which drawn() searches. The look area gets
        // none and stays invisible.
        for (GameObject* o : {&stick_base, &knob, &lt}) o->add_component<ui::Image>();
        stick.knob = &knob;
        stick.radius = 80;
        aim.button = "LT";
    }
    GameObject& element(const char* name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
        GameObject& o = engine.create_object(name, &parent.transform());
        UiRect& r = o.add_component<UiRect>();
        r.anchor_min = r.anchor_max = r.pivot = anchor;
        r.position = pos;
        r.size = size;
        return o;
    }
    // The knob is anchored at the middle of the stick's base, so {0, 0} means centred.
    Vec2 knob_at() { return rect_of(knob).position; }
    // Reads the draw list as it stands, so the tests step the engine before asking.
    bool drawn(const GameObject& o) const {
        for (const DrawItem& d : ui.draw_list())
            if (d.source == &o) return true;
        return false;
    }
};

void expect_vec(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

TEST_F(Controls, AThumbOnTheStickAndAnotherOnAButtonWorkTogether) {
    ASSERT_TRUE(ui.pointer_down(0, stick_centre));
    // 40 pixels of the 80 pixel radius make 0.5.
    ASSERT_TRUE(ui.pointer_move(0, stick_centre + Vec2(40, 0)));
    expect_vec(input.move(), {0.5f, 0}, "half way right");

    ASSERT_TRUE(ui.pointer_down(1, button_centre));
    EXPECT_TRUE(input.button_down("LT"));
    EXPECT_TRUE(aim.held());

    // 200 pixels over a radius of 80 would be 2.5, so the length is cut to 1. Screen y grows
    // downwards while move's y grows forwards, hence +1 for the input but -80 for the knob.
    ui.pointer_move(0, stick_centre + Vec2(0, -200));   // far beyond the rim, upwards
    expect_vec(input.move(), {0, 1}, "clamped to full forward");
    expect_vec(knob_at(), {0, -80}, "the knob stops at the rim");
    ui.pointer_move(1, button_centre + Vec2(5, 5));
    expect_vec(input.move(), {0, 1}, "the button's finger does not steer");

    // Starts a new frame, so that the press and the release fall in different ones.
    engine.step(1.0 / 60);
    ui.pointer_up(1, button_centre);
    EXPECT_TRUE(input.button_up("LT"));
    EXPECT_FALSE(input.button("LT"));
    expect_vec(input.move(), {0, 1}, "the stick is still held");

    ui.pointer_up(0, stick_centre + Vec2(0, -200));
    expect_vec(input.move(), {0, 0}, "springs back");
    expect_vec(knob_at(), {0, 0}, "the knob too");
}

TEST_F(Controls, ASecondFingerOnAControlNeverStealsIt) {
    ui.pointer_down(0, stick_centre + Vec2(-40, 0));
    ui.pointer_down(1, stick_centre + Vec2(40, 0));   // taken, and ignored
    // Had this finger steered, move would read +1 instead of -0.5.
    ui.pointer_move(1, stick_centre + Vec2(80, 0));
    expect_vec(input.move(), {-0.5f, 0}, "the first thumb keeps the stick");
    ui.pointer_up(1, stick_centre);
    expect_vec(input.move(), {-0.5f, 0}, "the second lifting does not recentre it");

    ui.pointer_down(2, button_centre);
    ui.pointer_down(3, button_centre);
    ui.pointer_up(2, button_centre);
    EXPECT_TRUE(input.button("LT")) << "held while any finger is on it";
    ui.pointer_up(3, button_centre);
    EXPECT_FALSE(input.button("LT"));
}

TEST_F(Controls, DraggingTheFreeScreenTurnsTheView) {
    ASSERT_TRUE(ui.pointer_down(4, {640, 200}));
    // Travel adds up within a frame: (30, -10) and then (10, 0) make (40, -10). Unlike the stick,
    // look keeps the screen's direction for y.
    ui.pointer_move(4, {670, 190});
    ui.pointer_move(4, {680, 190});
    expect_vec(input.look(), {40, -10}, "the finger's travel");
    ui.pointer_down(5, {300, 300});
    ui.pointer_move(5, {400, 300});   // only one finger turns the view
    ui.pointer_down(0, stick_centre);
    ui.pointer_move(0, stick_centre + Vec2(30, 0));
    expect_vec(input.look(), {40, -10}, "neither a second finger nor the stick's turns it");
    engine.step(1.0 / 60);
    expect_vec(input.look(), {0, 0}, "look is per frame");
}

// Both controls are held when the pad takes over, so this covers letting go as well as hiding. The
// fingers are never lifted here; the step after the switch has to release them.
TEST_F(Controls, TheyStepAsideWhileAGamepadIsInUse) {
    ui.pointer_down(1, button_centre);
    ui.pointer_down(0, stick_centre);
    ui.pointer_move(0, stick_centre + Vec2(80, 0));
    engine.step(1.0 / 60);
    ASSERT_TRUE(drawn(stick_base));

    input.set_gamepad_in_use(true);
    engine.step(1.0 / 60);
    EXPECT_FALSE(drawn(stick_base));
    EXPECT_FALSE(drawn(knob));
    EXPECT_FALSE(drawn(lt));
    EXPECT_FALSE(input.button("LT")) << "a held button lets go when the pad takes over";
    expect_vec(input.move(), {0, 0}, "and so does the stick");
    EXPECT_FALSE(ui.pointer_down(2, stick_centre)) << "hidden controls let fingers pass";
    EXPECT_FALSE(ui.pointer_down(3, {640, 200}));
    // The controls hide without deactivating the root, so a level that had switched them off would
    // not find them switched on again afterwards.
    EXPECT_TRUE(root.active_self()) << "the level's choice of controls is left alone";

    input.set_gamepad_in_use(false);
    engine.step(1.0 / 60);
    EXPECT_TRUE(drawn(stick_base));
    EXPECT_TRUE(drawn(knob));
    EXPECT_TRUE(drawn(lt));
}

TEST_F(Controls, HidingTheControlsMidPressLetsGo) {
    ui.pointer_down(1, button_centre);
    ui.pointer_down(0, stick_centre);
    ui.pointer_move(0, stick_centre + Vec2(0, 80));
    // The checks follow with no step between, so the release must happen during deactivation
    // itself.
    root.set_active(false);   // a dialogue hides the in-play interface
    EXPECT_FALSE(input.button("LT"));
    expect_vec(input.move(), {0, 0}, "the stick recentres");
    // Moves past the frame in which hiding released the button; otherwise button_up would still be
    // true below and a second release could not be told from the first.
    engine.step(1.0 / 60);
    root.set_active(true);
    ui.pointer_up(1, button_centre);   // the lost fingers lift later: nothing more happens
    ui.pointer_up(0, stick_centre);
    EXPECT_FALSE(input.button_up("LT")) << "released once, when hidden";
    EXPECT_FALSE(aim.held());
    EXPECT_FALSE(stick.dragging());
}

TEST_F(Controls, ATapFromTheRunnerPressesForOneFrame) {
    // The tap presses and releases within one call, so button_down is true in this frame while
    // button is already false.
    ASSERT_EQ(ui.tap(lt), nullptr) << "no Button component: nothing clicks";
    EXPECT_TRUE(input.button_down("LT")) << "but the virtual button was pressed in this frame";
    EXPECT_FALSE(input.button("LT"));
    engine.step(1.0 / 60);
    EXPECT_FALSE(input.button_down("LT"));

    // The name is emptied after setup, so the fault has to be noticed at the press. The log is
    // searched for the object's name, which is what leads an author to the faulty button.
    aim.button.clear();
    ui.pointer_down(0, button_centre);
    EXPECT_EQ(services.log.count(LogLevel::Error, "AimButton"), 1u) << "a button without a name is an authoring fault";
}

}  // namespace
