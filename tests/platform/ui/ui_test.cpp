#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include "probe.h"

using namespace engine;
using namespace engine::ui;

namespace {

struct Screen : test::World {
    GameObject& canvas = make_canvas();
    UiSystem& ui = engine.system<UiSystem>();

    GameObject& make_canvas() {
        GameObject& c = engine.create_object("Canvas");
        c.add_component<Canvas>();
        return c;
    }
    GameObject& element(const char* name, Vec2 anchor, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
        GameObject& o = engine.create_object(name, &(parent ? *parent : canvas).transform());
        UiRect& r = o.add_component<UiRect>();
        r.anchor_min = r.anchor_max = anchor;
        r.pivot = anchor;
        r.position = pos;
        r.size = size;
        return o;
    }
    GameObject& button(const char* name, Vec2 anchor, Vec2 pos, int& clicks, GameObject* parent = nullptr) {
        GameObject& o = element(name, anchor, pos, {200, 80}, parent);
        o.add_component<ui::Image>();
        o.add_component<Button>().add_listener([&clicks] { ++clicks; });
        return o;
    }
};

void expect_rect(const Rect& r, Rect want) {
    EXPECT_NEAR(r.x, want.x, 0.01f);
    EXPECT_NEAR(r.y, want.y, 0.01f);
    EXPECT_NEAR(r.w, want.w, 0.01f);
    EXPECT_NEAR(r.h, want.h, 0.01f);
}

}  // namespace

// Corners stay at their corners and sizes follow the window's height.
TEST(UiLayout, AnchorsHoldOnEveryWindowShape) {
    struct Case {
        int w, h;
        Rect top_right, bottom_left;
    } cases[] = {
        {1280, 720, {1280 - 210, 10, 200, 80}, {10, 720 - 90, 200, 80}},
        {854, 480, {854 - 140, 480.f / 72, 400.f / 3, 160.f / 3}, {480.f / 72, 480 - 60, 400.f / 3, 160.f / 3}},
        {2400, 1080, {2400 - 315, 15, 300, 120}, {15, 1080 - 135, 300, 120}},
    };
    for (const Case& c : cases) {
        Screen s;
        s.ui.set_screen(c.w, c.h);
        GameObject& tr = s.element("TR", {1, 0}, {-10, 10}, {200, 80});
        GameObject& bl = s.element("BL", {0, 1}, {10, -10}, {200, 80});
        expect_rect(*s.ui.screen_rect(tr), c.top_right);
        expect_rect(*s.ui.screen_rect(bl), c.bottom_left);
    }
}

// Transform offsets are scene units (100 reference pixels, y up); scale and
// turn act about the pivot and carry over to children.
TEST(UiLayout, TransformMovesScalesAndTurnsAboutThePivot) {
    Screen s;
    GameObject& panel = s.element("Panel", {0.5f, 0.5f}, {0, 0}, {400, 200});
    GameObject& child = s.element("Child", {1, 1}, {0, 0}, {100, 50}, &panel);
    panel.transform().set_local_position({1.5f, 2.0f, 0});
    expect_rect(*s.ui.screen_rect(panel), {640 - 200 + 150, 360 - 100 - 200, 400, 200});

    panel.transform().set_local_position({0, 0, 0});
    panel.transform().set_local_scale({0.5f, 0.5f, 1});
    expect_rect(*s.ui.screen_rect(panel), {540, 310, 200, 100});
    expect_rect(*s.ui.screen_rect(child), {740 - 50, 410 - 25, 50, 25});

    panel.transform().set_local_scale({0, 0, 0});
    EXPECT_FALSE(s.ui.screen_rect(child));
    EXPECT_TRUE(s.ui.draw_list().empty());

    panel.transform().set_local_scale({1, 1, 1});
    panel.transform().set_local_euler_angles({0, 0, 90});
    const auto items = [&] {
        panel.add_component<ui::Image>();
        return s.ui.draw_list();
    }();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(std::abs(items[0].angle), 3.14159f / 2, 1e-4f);
    // Turned a quarter, the 400×200 panel stands 400 high.
    EXPECT_EQ(s.ui.hit_test({640, 360 - 180}), &panel);
    EXPECT_EQ(s.ui.hit_test({640 + 180, 360}), nullptr);
}

// Fill amount and clip rectangle cut both the rectangle and the picture.
TEST(UiImage, FillAndClipCutRectAndUv) {
    Screen s;
    GameObject& bar = s.element("Bar", {0, 0}, {0, 0}, {400, 40});
    ui::Image& img = bar.add_component<ui::Image>();
    auto tex = Texture::solid(4, 4, 0xffffffff, "white");
    img.set_sprite(Sprite::whole(tex, "white"));

    struct Case {
        FillMethod method;
        bool from_end;
        float fill;
        Rect clip;
        Rect want_rect;
        Vec4 want_uv;
    } cases[] = {
        {FillMethod::None, false, 1, {0, 0, 1, 1}, {0, 0, 400, 40}, {0, 0, 1, 1}},
        {FillMethod::Horizontal, false, 0.25f, {0, 0, 1, 1}, {0, 0, 100, 40}, {0, 0, 0.25f, 1}},
        {FillMethod::Horizontal, true, 0.25f, {0, 0, 1, 1}, {300, 0, 100, 40}, {0.75f, 0, 1, 1}},
        {FillMethod::Horizontal, false, 7.0f, {0, 0, 1, 1}, {0, 0, 400, 40}, {0, 0, 1, 1}},   // clamped
        {FillMethod::None, false, 1, {0, 0, 0.6f, 1}, {0, 0, 240, 40}, {0, 0, 0.6f, 1}},      // clipped from the right
        {FillMethod::None, false, 1, {0, 0, 1.1f, 1}, {0, 0, 400, 40}, {0, 0, 1, 1}},         // clip clamped
    };
    for (const Case& c : cases) {
        img.fill_method = c.method;
        img.fill_from_end = c.from_end;
        img.set_fill_amount(c.fill);
        img.set_clip(c.clip);
        const auto items = s.ui.draw_list();
        ASSERT_EQ(items.size(), 1u);
        expect_rect(items[0].rect, c.want_rect);
        EXPECT_NEAR(items[0].uv.x, c.want_uv.x, 1e-5f);
        EXPECT_NEAR(items[0].uv.z, c.want_uv.z, 1e-5f);
    }
    img.set_fill_amount(-3);
    img.fill_method = FillMethod::Horizontal;
    EXPECT_EQ(img.fill_amount(), 0.0f);
    EXPECT_TRUE(s.ui.draw_list().empty());
}

TEST(UiImage, SpritesByNameAndAnUnknownNameLogsOnce) {
    Screen s;
    auto sheet = std::make_shared<SpriteCollection>("Stories");
    sheet->add(Sprite::whole(Texture::solid(2, 2, 0xff0000ff, "s1"), "S1"));
    sheet->add(Sprite::whole(Texture::solid(2, 2, 0x00ff00ff, "s2"), "S2"));
    GameObject& o = s.element("Story", {0.5f, 0.5f}, {0, 0}, {10, 10});
    ui::Image& img = o.add_component<ui::Image>();
    img.collection = sheet;
    EXPECT_TRUE(img.set_sprite("S2"));
    EXPECT_EQ(img.sprite_name(), "S2");
    EXPECT_FALSE(img.set_sprite("S11"));
    EXPECT_FALSE(img.set_sprite("S11"));
    EXPECT_EQ(img.sprite_name(), "S2");
    EXPECT_EQ(s.services.log.count(LogLevel::Error, "S11"), 1);
}

// Later order draws on top, children follow their parent, and taps go to the
// topmost element: a popup over a button takes the finger.
TEST(UiInput, DrawingOrderDecidesWhatATapReaches) {
    Screen s;
    int under = 0, over = 0;
    GameObject& a = s.button("A", {0.5f, 0.5f}, {0, 0}, under);
    GameObject& b = s.button("B", {0.5f, 0.5f}, {0, 0}, over);
    GameObject& label = s.element("Label", {0.5f, 0.5f}, {0, 0}, {50, 20}, &a);
    label.add_component<Text>().text = "A";

    s.ui.tap(a);
    EXPECT_EQ(under, 0);
    EXPECT_EQ(over, 1);   // B lies later in the hierarchy, over A

    a.get_component<UiRect>()->order = 3;   // A (and its label) now drawn last
    const auto items = s.ui.draw_list();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].source, &b);
    EXPECT_EQ(items[1].source, &a);
    EXPECT_EQ(items[2].source, &label);
    s.ui.tap(a);
    EXPECT_EQ(under, 1);

    // A full-screen panel without a button blocks everything below it.
    GameObject& cover = s.element("Cover", {0, 0}, {0, 0}, {0, 0});
    cover.get_component<UiRect>()->fill_parent();
    cover.get_component<UiRect>()->order = 10;
    cover.add_component<ui::Image>();
    EXPECT_EQ(s.ui.tap(a), nullptr);
    cover.get_component<ui::Image>()->raycast_target = false;
    EXPECT_NE(s.ui.tap(a), nullptr);
    EXPECT_EQ(under, 2);
}

// Canvases of one sort order are drawn in the hierarchy's order (a canvas
// inside another's tree after it, the persistent objects' last), however
// they came and went; a canvas on its way out at the end of the frame, or
// under something that is, is not drawn.
TEST(UiLayout, CanvasesOfOneOrderKeepTheHierarchysOrderAsTheyComeAndGo) {
    Screen s;   // its canvas "Canvas" comes first
    auto canvas = [&](const char* name, Transform* parent = nullptr) -> GameObject& {
        GameObject& c = s.engine.create_object(name, parent);
        c.add_component<Canvas>();
        s.element(name, {0.5f, 0.5f}, {0, 0}, {10, 10}, &c).add_component<ui::Image>();
        return c;
    };
    GameObject& kept = canvas("Kept");
    s.engine.dont_destroy_on_load(kept);
    GameObject& later = canvas("Later");
    GameObject& holder = s.element("Holder", {0.5f, 0.5f}, {0, 0}, {10, 10});
    GameObject& inner = canvas("Inner", &holder.transform());
    s.element("First", {0.5f, 0.5f}, {0, 0}, {10, 10}).add_component<ui::Image>();
    auto order = [&] {
        std::string names;
        for (const DrawItem& d : s.ui.draw_list()) names += (names.empty() ? "" : " ") + d.source->name();
        return names;
    };
    const std::string want = "First Inner Later Kept";
    EXPECT_EQ(order(), want);
    s.canvas.set_active(false);   // off and on again: enabled last, still drawn first
    s.canvas.set_active(true);
    later.get_component<Canvas>()->set_enabled(false);
    later.get_component<Canvas>()->set_enabled(true);
    EXPECT_EQ(order(), want);
    later.get_component<Canvas>()->sort_order = -1;
    EXPECT_EQ(order(), "Later First Inner Kept");
    s.engine.destroy(holder);
    EXPECT_EQ(order(), "Later First Kept") << "going at the end of the frame: not drawn now";
    s.engine.destroy(s.canvas);
    s.frames(1);
    EXPECT_EQ(order(), "Later Kept");
    (void)inner;
}

TEST(UiInput, PressReleaseDisabledAndInactive) {
    Screen s;
    int clicks = 0;
    GameObject& play = s.button("Play", {0.5f, 0.5f}, {0, 0}, clicks);
    Button& btn = *play.get_component<Button>();
    const Vec2 at{640, 360}, away{10, 10};

    // A press that slides off and is released elsewhere does not click.
    EXPECT_TRUE(s.ui.pointer_down(1, at));
    EXPECT_TRUE(btn.pressed());
    s.ui.pointer_move(1, away);
    EXPECT_FALSE(btn.pressed());
    s.ui.pointer_up(1, away);
    EXPECT_EQ(clicks, 0);

    // Pressed look, then a click on release.
    s.ui.pointer_down(1, at);
    const auto items = s.ui.draw_list();
    EXPECT_LT(items[0].color.x, 1.0f);
    s.ui.pointer_up(1, at);
    EXPECT_EQ(clicks, 1);

    // Disabled: drawn dimmed, still takes the finger, never clicks.
    btn.interactable = false;
    EXPECT_LT(s.ui.draw_list()[0].color.w, 1.0f);
    EXPECT_TRUE(s.ui.pointer_down(2, at));
    s.ui.pointer_up(2, at);
    EXPECT_EQ(s.ui.tap(play), nullptr);
    EXPECT_EQ(clicks, 1);

    // Inactive: nothing there at all; a finger on empty screen is not taken.
    btn.interactable = true;
    play.set_active(false);
    EXPECT_FALSE(s.ui.pointer_down(3, at));
    EXPECT_EQ(s.ui.hit_test(at), nullptr);
}

// A round element takes a finger only on its ellipse, turned and stretched
// with it; in its rectangle's corners the finger reaches what lies beneath.
TEST(UiInput, ARoundElementLetsItsCornersThrough) {
    Screen s;
    GameObject& under = s.element("Under", {0.5f, 0.5f}, {0, 0}, {400, 400});
    under.add_component<ui::Image>();
    GameObject& round = s.element("Round", {0.5f, 0.5f}, {0, 0}, {200, 100});
    round.add_component<ui::Image>();
    rect_of(round).round = true;
    EXPECT_EQ(s.ui.hit_test({640, 360}), &round);
    EXPECT_EQ(s.ui.hit_test({640 + 95, 360}), &round);   // the wide ends
    EXPECT_EQ(s.ui.hit_test({640, 360 - 45}), &round);
    EXPECT_EQ(s.ui.hit_test({640 + 90, 360 - 40}), &under);   // a corner of its rectangle
    round.transform().set_local_euler_angles({0, 0, 90});   // now 100 wide, 200 high
    EXPECT_EQ(s.ui.hit_test({640, 360 - 95}), &round);
    EXPECT_EQ(s.ui.hit_test({640 + 95, 360}), &under);
}

// Two fingers at once: a held handler keeps its own finger.
TEST(UiInput, PointerHandlersTrackEachFinger) {
    struct Stick : Component, PointerHandler {
        std::vector<std::string> seen;
        bool on_pointer_down(const PointerEvent& e) override {
            seen.push_back("down" + std::to_string(e.finger));
            return true;
        }
        void on_pointer_drag(const PointerEvent& e) override {
            seen.push_back("drag" + std::to_string(e.finger) + ":" + std::to_string(int(e.delta.x)));
        }
        void on_pointer_up(const PointerEvent& e) override { seen.push_back("up" + std::to_string(e.finger)); }
    };
    Screen s;
    GameObject& area = s.element("Stick", {0, 1}, {0, 0}, {300, 300});
    Stick& stick = area.add_component<Stick>();
    int clicks = 0;
    s.button("Jump", {1, 1}, {0, 0}, clicks);

    s.ui.pointer_down(7, {100, 600});
    s.ui.pointer_down(8, {1200, 680});
    s.ui.pointer_move(7, {130, 600});
    s.ui.pointer_up(8, {1200, 680});
    s.ui.pointer_move(7, {150, 600});
    s.ui.pointer_up(7, {150, 600});
    EXPECT_EQ(stick.seen, (std::vector<std::string>{"down7", "drag7:30", "drag7:20", "up7"}));
    EXPECT_EQ(clicks, 1);
}

// A button whose handler's component is gone does nothing.
TEST(UiInput, BoundHandlerOfADestroyedComponentIsSkipped) {
    struct Menu : Component {
        int plays = 0, picks = 0;
        void btnPlay() { ++plays; }
        void btnMissions(int n) { picks += n; }
    };
    Screen s;
    GameObject& holder = s.engine.create_object("Holder");
    Menu& menu = holder.add_component<Menu>();
    int unused = 0;
    GameObject& b = s.button("B", {0.5f, 0.5f}, {0, 0}, unused);
    b.get_component<Button>()->bind(menu, &Menu::btnPlay);
    b.get_component<Button>()->bind(menu, &Menu::btnMissions, 4);
    s.ui.tap(b);
    EXPECT_EQ(menu.plays, 1);
    EXPECT_EQ(menu.picks, 4);
    s.engine.destroy(holder);
    s.frames(1);
    EXPECT_NE(s.ui.tap(b), nullptr);   // clicks, and the dead handler is skipped
}

// Sliced: the corners keep their size, only the middle stretches.
TEST(UiImage, SlicedKeepsCornersAtTheirSize) {
    Screen s;
    s.ui.set_screen(2560, 1440);   // two screen pixels per reference pixel
    GameObject& pill = s.element("Pill", {0, 0}, {0, 0}, {400, 100});
    ui::Image& img = pill.add_component<ui::Image>();
    Sprite sprite = Sprite::whole(Texture::solid(96, 96, 0xffffffff, "round"), "round");
    sprite.border = {32, 32, 32, 32};
    img.set_sprite(sprite);
    img.sliced = true;
    const auto items = s.ui.draw_list();
    ASSERT_EQ(items.size(), 9u);
    expect_rect(items[0].rect, {0, 0, 64, 64});            // top-left corner
    expect_rect(items[4].rect, {64, 64, 800 - 128, 200 - 128});   // the stretched middle
    expect_rect(items[8].rect, {800 - 64, 200 - 64, 64, 64});
    EXPECT_NEAR(items[0].uv.z, 1.0f / 3, 1e-5f);
    EXPECT_NEAR(items[8].uv.x, 2.0f / 3, 1e-5f);

    // Clipped (a filling bar): the pieces are cut, the left end keeps its corners.
    img.set_clip({0, 0, 0.5f, 1});
    const auto half = s.ui.draw_list();
    ASSERT_EQ(half.size(), 6u);
    expect_rect(half[0].rect, {0, 0, 64, 64});
    expect_rect(half[1].rect, {64, 0, 400 - 64, 64});
    EXPECT_NEAR(half[1].uv.z, 1.0f / 3 + (1.0f / 3) * (400 - 64) / (800 - 128), 1e-5f);
    img.set_clip({0, 0, 1, 1});

    // Smaller than its corners: they shrink to fit, without overlapping.
    pill.get_component<UiRect>()->size = {40, 40};
    const auto small = s.ui.draw_list();
    ASSERT_EQ(small.size(), 4u);
    expect_rect(small[3].rect, {40, 40, 40, 40});
}
