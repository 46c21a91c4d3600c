/*
 * Builds interface elements as game objects, from bare rectangles up to a whole loading screen.
 * Pictures, panels and labels all start as a group, which turns a Place into a rectangle, and then
 * add what they draw; a button is a panel with a label inside. The returned object belongs to the
 * parent it was given, and callers go on to adjust its components.
 */
#include "scenes/ui_kit.h"

#include "scenes/art.h"

#include <algorithm>

namespace scenes::kit {

using namespace engine;

GameObject& canvas(Engine& e, const char* name, int sort_order) {
    GameObject& c = e.create_object(name);
    c.add_component<ui::Canvas>().sort_order = sort_order;
    return c;
}

GameObject& group(Engine& e, GameObject& parent, const char* name, Place where) {
    GameObject& o = e.create_object(name, &parent.transform());
    ui::UiRect& r = o.add_component<ui::UiRect>();
    r.anchor_min = r.anchor_max = where.anchor;
    // A negative pivot x means none was given. An element anchored at {1, 0} then hangs by its own
    // top right corner, so a negative x offset moves it inward.
    r.pivot = where.pivot.x < 0 ? where.anchor : where.pivot;
    r.position = where.offset;
    r.size = where.size;
    return o;
}

GameObject& cover(Engine& e, GameObject& parent, const char* name) {
    GameObject& o = e.create_object(name, &parent.transform());
    o.add_component<ui::UiRect>().fill_parent();
    return o;
}

GameObject& picture(Engine& e, GameObject& parent, const char* name, Place where,
                    std::shared_ptr<const Texture> texture, Vec4 tint) {
    GameObject& o = group(e, parent, name, where);
    ui::Image& img = o.add_component<ui::Image>();
    img.color = tint;
    // Without a texture the image has no sprite and is a plain rectangle in the tint, as the
    // crosshair's bars are.
    if (texture) img.set_sprite(art::sprite(std::move(texture), name));
    return o;
}

GameObject& panel(Engine& e, GameObject& parent, const char* name, Place where, Vec4 tint) {
    GameObject& o = group(e, parent, name, where);
    ui::Image& img = o.add_component<ui::Image>();
    img.color = tint;
    img.set_sprite(art::rounded_sprite(name));
    // Sliced, the corners keep their shape when the panel is stretched. Their scale is the shorter
    // side over 120, held between 0.35 and 1: a side of 60 gives 0.5, one of 36 would give 0.3 and
    // gets 0.35.
    img.sliced = true;
    // Small things get smaller corners.
    img.slice_scale = std::clamp(std::min(where.size.x, where.size.y) / 120.0f, 0.35f, 1.0f);
    return o;
}

GameObject& label(Engine& e, GameObject& parent, const char* name, std::string text, Place where, float font_px,
                  Vec4 tint, ui::Align align) {
    GameObject& o = group(e, parent, name, where);
    ui::Text& t = o.add_component<ui::Text>();
    t.text = std::move(text);
    t.font_px = font_px;
    t.color = tint;
    t.align = align;
    return o;
}

GameObject& button(Engine& e, GameObject& parent, const char* name, std::string text, Place where, Vec4 tint,
                   float font_px) {
    GameObject& b = panel(e, parent, name, where, tint);
    b.add_component<ui::Button>();
    // With empty text there is no "Text" child, so code that looks for one must allow for that.
    if (!text.empty()) {
        GameObject& l = label(e, b, "Text", std::move(text), {}, font_px, colour::white);
        // Replaces the default Place passed above, so the label follows the button's size.
        rect_of(l).fill_parent();
    }
    return b;
}

GameObject& loading_screen(Engine& e, GameObject& parent, const char* name, const char* bar_name, const char* hint,
                           Vec4 tint, int order) {
    GameObject& screen = cover(e, parent, name);
    rect_of(screen).order = order;
    screen.add_component<ui::Image>().color = tint;
    label(e, screen, "LoadingText", "Loading...", centre({0, -60}, {800, 90}), 64, colour::white);
    label(e, screen, "LoadingHint", hint, centre({0, 20}, {900, 50}), 30, colour::cream);
    panel(e, screen, "BarBack", centre({0, 110}, {720, 44}), {1, 1, 1, 0.25f});
    // Four pixels smaller than its back on each side, which leaves a rim around the bar.
    GameObject& fill = panel(e, screen, bar_name, centre({0, 110}, {712, 36}), colour::gold);
    image_of(fill).set_clip({0, 0, 0.1f, 1});   // never less than a tenth, from the first frame
    screen.set_active(false);
    return screen;
}

// Adds a button when the object has none, so the result can be used without a check; image_of does
// the same for images.
ui::Button& button_of(GameObject& o) {
    if (auto* b = o.get_component<ui::Button>()) return *b;
    return o.add_component<ui::Button>();
}

ui::Image& image_of(GameObject& o) {
    if (auto* i = o.get_component<ui::Image>()) return *i;
    return o.add_component<ui::Image>();
}

}  // namespace scenes::kit
