#pragma once
// Small builders for the screens' interface, so a screen's file reads like
// its layout: where each element sits, what it says, what it calls.
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace scenes::kit {

using engine::GameObject;
using engine::Vec2;
using engine::Vec4;

// Where an element sits in its parent: the anchor (0,0 top-left .. 1,1
// bottom-right), an offset from it in reference pixels (y down) and a size.
// The pivot is the anchor unless given.
struct Place {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset{0, 0};
    Vec2 size{100, 100};
    Vec2 pivot{-1, -1};
};
inline Place centre(Vec2 offset, Vec2 size) { return {{0.5f, 0.5f}, offset, size}; }
inline Place at(Vec2 anchor, Vec2 offset, Vec2 size) { return {anchor, offset, size}; }

namespace colour {
inline constexpr Vec4 white{1, 1, 1, 1};
inline constexpr Vec4 ink{0.16f, 0.14f, 0.26f, 1};
inline constexpr Vec4 cream{1.0f, 0.97f, 0.9f, 1};
inline constexpr Vec4 shade{0.05f, 0.04f, 0.12f, 0.6f};
inline constexpr Vec4 play{0.36f, 0.78f, 0.36f, 1};
inline constexpr Vec4 blue{0.3f, 0.58f, 0.95f, 1};
inline constexpr Vec4 orange{1.0f, 0.62f, 0.2f, 1};
inline constexpr Vec4 red{0.93f, 0.33f, 0.33f, 1};
inline constexpr Vec4 purple{0.6f, 0.42f, 0.9f, 1};
inline constexpr Vec4 grey{0.6f, 0.62f, 0.68f, 1};
inline constexpr Vec4 gold{1.0f, 0.8f, 0.2f, 1};
}  // namespace colour

GameObject& canvas(engine::Engine& e, const char* name, int sort_order = 0);
// An empty element (a group) with a rectangle.
GameObject& group(engine::Engine& e, GameObject& parent, const char* name, Place where);
// A group that covers its whole parent.
GameObject& cover(engine::Engine& e, GameObject& parent, const char* name);
// A rounded panel in a colour.
GameObject& panel(engine::Engine& e, GameObject& parent, const char* name, Place where, Vec4 colour);
// A picture (a white texture is tinted by the colour).
GameObject& picture(engine::Engine& e, GameObject& parent, const char* name, Place where,
                    std::shared_ptr<const engine::Texture> texture, Vec4 colour = colour::white);
GameObject& label(engine::Engine& e, GameObject& parent, const char* name, std::string text, Place where,
                  float font_px = 32, Vec4 colour = colour::ink, engine::ui::Align align = engine::ui::Align::Centre);
// A rounded button with a label child named "Text".
GameObject& button(engine::Engine& e, GameObject& parent, const char* name, std::string text, Place where,
                   Vec4 colour, float font_px = 34);

// A full-screen loading screen, inactive, drawn over the rest at `order`:
// "Loading...", a hint and a bar named `bar_name` (clipped from the right,
// showing a tenth from the start).
GameObject& loading_screen(engine::Engine& e, GameObject& parent, const char* name, const char* bar_name,
                           const char* hint, Vec4 tint, int order);

engine::ui::Button& button_of(GameObject& o);
// The image every picture, panel and button has.
engine::ui::Image& image_of(GameObject& o);
using engine::ui::rect_of;

}  // namespace scenes::kit
