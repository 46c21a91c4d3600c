#include "platform/render/ui_overlay.h"

#include <cmath>
#include <functional>

#include "platform/core/game_object.h"
#include "platform/render/assets.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace engine {

namespace {

HAlign horizontal(ui::Align a) {
    switch (a) {
        case ui::Align::TopLeft:
        case ui::Align::Left:
        case ui::Align::BottomLeft: return HAlign::Left;
        case ui::Align::TopRight:
        case ui::Align::Right:
        case ui::Align::BottomRight: return HAlign::Right;
        default: return HAlign::Center;
    }
}

VAlign vertical(ui::Align a) {
    switch (a) {
        case ui::Align::TopLeft:
        case ui::Align::Top:
        case ui::Align::TopRight: return VAlign::Top;
        case ui::Align::BottomLeft:
        case ui::Align::Bottom:
        case ui::Align::BottomRight: return VAlign::Bottom;
        default: return VAlign::Middle;
    }
}

// The button an element belongs to (itself or an ancestor), if any.
const ui::Button* button_of(const GameObject* o) {
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        const GameObject& g = t->game_object();
        if (const auto* b = g.get_component<ui::Button>()) return b;
        if (g.get_component<ui::Canvas>()) return nullptr;
    }
    return nullptr;
}

void draw(Renderer& r, Engine& e, const UiFonts& fonts, int width, int height) {
    auto* ui_system = &e.system<ui::UiSystem>();
    // The interface lays out in the pixels it is drawn in; fingers use the same pixels.
    if (ui_system->screen() != Vec2(static_cast<float>(width), static_cast<float>(height))) ui_system->set_screen(width, height);
    const Camera* camera = nullptr;
    bool camera_looked_up = false;
    const Vec2 screen = ui_system->screen();
    for (const ui::DrawItem& item : ui_system->draw_list()) {
        ui::Rect rect = item.rect;
        Vec4 color = item.color;
        float grey = 0;
        if (const ui::Button* b = button_of(item.source)) {
            if (!b->interactable) {
                grey = 0.85f;
            } else if (b->pressed() && !item.world) {
                // Sinks by a few percent of the button's height, so a finger sees it go down.
                const float sink = std::max(2.0f, rect.h * 0.04f);
                rect.y += sink;
                rect.x += rect.w * 0.02f;
                rect.w *= 0.96f;
                color = Vec4(Vec3(color) * 0.92f, color.w);
            }
        }
        r.set_2d_grey(grey);

        // Local canvas point → screen pixel.
        std::function<bool(Vec2, Vec2&)> to_screen;
        if (item.world) {
            if (!camera_looked_up) {
                camera = Camera::main(e);
                camera_looked_up = true;
            }
            if (!camera) continue;
            const Mat4 m = *item.world;
            to_screen = [camera, m, screen](Vec2 p, Vec2& out) {
                const Vec3 s = camera->world_to_screen_point(Vec3(m * Vec4(p, 0, 1)), screen);
                out = Vec2(s);
                return s.z > camera->near_clip;
            };
        } else if (item.angle != 0.0f) {
            const Vec2 c = rect.centre();
            const float cs = std::cos(item.angle), sn = std::sin(item.angle);
            to_screen = [c, cs, sn](Vec2 p, Vec2& out) {
                const Vec2 d = p - c;
                out = c + Vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);   // clockwise on a y-down screen
                return true;
            };
        }
        std::optional<ClipRect> clip;
        if (item.clip) clip = ClipRect{item.clip->x, item.clip->y, item.clip->w, item.clip->h};
        auto corners_of = [&](Vec2 p0, Vec2 p1, Vec2 out[4]) {
            const Vec2 in[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
            for (int k = 0; k < 4; ++k) {
                if (!to_screen) {
                    out[k] = in[k];
                } else if (!to_screen(in[k], out[k])) {
                    return false;
                }
            }
            return true;
        };

        const Vec2 p0(rect.x, rect.y), p1(rect.x + rect.w, rect.y + rect.h);
        Vec2 corners[4];
        switch (item.kind) {
            case ui::DrawKind::Quad:
                if (corners_of(p0, p1, corners)) r.quad(corners, color, item.texture, item.uv, clip);
                break;
            case ui::DrawKind::RadialQuad:
                if (!to_screen) r.radial(p0, p1, item.fill, color, item.texture, item.uv, clip);
                else if (corners_of(p0, p1, corners) && item.fill > 0) r.quad(corners, color, item.texture, item.uv, clip);
                break;
            case ui::DrawKind::Text: {
                Font* font = item.bold ? fonts.bold.get() : fonts.regular.get();
                if (!font) font = fonts.bold ? fonts.bold.get() : fonts.regular.get();
                if (!font || item.text.empty()) break;
                TextBox box;
                box.position = p0;
                box.size = {rect.w, rect.h};
                box.h = horizontal(item.align);
                box.v = vertical(item.align);
                std::vector<GlyphQuad> glyphs;
                const auto atlas = font->layout(item.text, item.font_px, box, glyphs);
                for (const GlyphQuad& g : glyphs)
                    if (corners_of(g.p0, g.p1, corners)) r.quad(corners, color, atlas, {g.uv0.x, g.uv0.y, g.uv1.x, g.uv1.y}, clip);
                break;
            }
        }
    }
    r.set_2d_grey(0);
}

}  // namespace

UiFonts load_ui_fonts(Log& log) {
    return {Font::load(asset_path("fonts/ComicNeue-Regular.otf"), log), Font::load(asset_path("fonts/ComicNeue-Bold.otf"), log)};
}

void add_ui_overlay(Renderer& renderer, UiFonts fonts) {
    renderer.add_overlay([fonts](Renderer& r, Engine& e, int w, int h) { draw(r, e, fonts, w, h); });
}

}  // namespace engine
