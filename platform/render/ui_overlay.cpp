/*
 * Draws the interface over the 3D picture by turning the UiSystem's draw list into 2D calls on the
 * Renderer. add_ui_overlay registers a callback that holds the fonts and a text cache; when it
 * runs, draw() first brings the UiSystem's screen size up to date, then takes the items in list
 * order. An item's rectangle is adjusted for the state of its button, a Placement maps its corners
 * to screen pixels, and the result goes out as a quad, a radial fill or cached glyph quads. The
 * cache must be told once per frame, after the items, that the frame is over, since that is how it
 * ages its entries.
 */
#include "platform/render/ui_overlay.h"

#include <cmath>
#include <unordered_map>

#include "platform/core/game_object.h"
#include "platform/render/assets.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace engine {

namespace {

// Takes the sideways half of an alignment, while vertical() takes the other half: TopRight gives
// Right here and Top there. Values that name no side, such as Top or Bottom, fall to Center.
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
    // The button is tested before the canvas, so a Button on the canvas object itself still
    // counts, while one above the canvas does not. A null element skips the loop and gives null.
    for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        const GameObject& g = t->game_object();
        if (const auto* b = g.get_component<ui::Button>()) return b;
        if (g.get_component<ui::Canvas>()) return nullptr;
    }
    return nullptr;
}

// Laid-out text kept from frame to frame: most labels read the same for
// seconds, and laying them out again each frame costs more than finding
// them here. Entries not drawn in the last frame are dropped.
class TextCache {
public:
    struct Entry {
        // Held so that the texture the glyphs' uvs refer to lives as long as the entry.
        std::shared_ptr<const Texture> atlas;
        std::vector<GlyphQuad> glyphs;
        std::uint64_t used = 0;
    };
    // The returned reference stays valid until end_frame(): unordered_map does not move its
    // elements when it grows, and nothing else here erases them.
    const Entry& get(Font& font, const std::string& text, float px, const TextBox& box) {
        const Font* which = &font;
        // The key starts with the raw bytes of the font's address, the size and the box, and the
        // text comes last: the parts before it have a fixed length, so two different requests
        // cannot run together into the same key. As the position is included, a label that moves
        // is laid out again at each new place.
        key_.assign(reinterpret_cast<const char*>(&which), sizeof which);
        const float numbers[5] = {px, box.position.x, box.position.y, box.size.x, box.size.y};
        key_.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
        // Packs both alignments into one byte. The pairs stay distinct as long as VAlign's values
        // lie within 0 to 2; h 1 with v 2, for instance, gives 5.
        key_.push_back(static_cast<char>(static_cast<int>(box.h) * 3 + static_cast<int>(box.v)));
        key_.push_back(box.wrap ? 'w' : 'n');
        key_.append(text);
        // The map copies key_ only when the entry is new, and key_ keeps its buffer between calls,
        // so finding a known text seldom allocates.
        auto [it, fresh] = entries_.try_emplace(key_);
        if (fresh) it->second.atlas = font.layout(text, px, box, it->second.glyphs);
        it->second.used = frame_;
        return it->second;
    }
    void end_frame() {
        // An entry outlives one frame without use: last used in frame 5, it stays at the end of
        // frame 6 (6 < 6 is false) and goes at the end of frame 7 (6 < 7).
        std::erase_if(entries_, [this](const auto& kv) { return kv.second.used + 1 < frame_; });
        ++frame_;
    }

private:
    std::unordered_map<std::string, Entry> entries_;
    std::string key_;
    std::uint64_t frame_ = 1;
};

// Where a point of an item lands on screen: as it stands, turned about the
// item's centre, or projected from a world-space canvas.
struct Placement {
    enum class Kind { Screen, Turned, World } kind = Kind::Screen;
    Vec2 centre{0.0f};
    float cs = 1, sn = 0;
    const Camera* camera = nullptr;
    Mat4 world{1.0f};
    Vec2 screen{0.0f};
    bool operator()(Vec2 p, Vec2& out) const {
        switch (kind) {
            case Kind::Screen: out = p; return true;
            case Kind::Turned: {
                const Vec2 d = p - centre;
                // With a quarter turn (cs 0, sn 1) the offset (10, 0) becomes (0, 10): from right
                // of the centre to below it.
                out = centre + Vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);   // clockwise on a y-down screen
                return true;
            }
            case Kind::World: {
                const Vec3 s = camera->world_to_screen_point(Vec3(world * Vec4(p, 0, 1)), screen);
                out = Vec2(s);
                // A point not beyond the near plane is refused, and corners_of() then gives up the
                // whole quad instead of drawing it with a corner projected from behind the camera.
                return s.z > camera->near_clip;
            }
        }
        return false;
    }
};

void draw(Renderer& r, Engine& e, const UiFonts& fonts, TextCache& texts, int width, int height) {
    auto* ui_system = &e.system<ui::UiSystem>();
    // The interface lays out in the pixels it is drawn in; fingers use the same pixels.
    if (ui_system->screen() != Vec2(static_cast<float>(width), static_cast<float>(height))) ui_system->set_screen(width, height);
    const Camera* camera = nullptr;
    // Kept apart from the pointer so that, without a main camera, the search runs once per frame
    // and not again for each world-space item.
    bool camera_looked_up = false;
    const Vec2 screen = ui_system->screen();
    const GameObject* last_source = nullptr;
    const ui::Button* button = nullptr;
    for (const ui::DrawItem& item : ui_system->draw_list()) {
        ui::Rect rect = item.rect;
        Vec4 color = item.color;
        float grey = 0;
        // An element's pieces come one after another: look its button up once.
        if (item.source != last_source || !last_source) {
            last_source = item.source;
            button = button_of(item.source);
        }
        if (const ui::Button* b = button) {
            if (!b->interactable) {
                if (b->disabled_look) grey = 0.85f;
            } else if (b->pressed() && !item.world) {
                // Sinks by a few percent of the button's height, so a finger sees it go down.
                const float sink = std::max(2.0f, rect.h * 0.04f);
                // A piece 100 px high moves down 4 px; at 30 px high 4 percent would be 1.2, so
                // the minimum of 2 applies. Moving the left edge by 2 percent and taking 4 percent
                // off the width keeps the piece centred: 200 px becomes 192, with 4 px gone at
                // either side. Placement is set up after this, so a turned piece pivots about its
                // sunken centre.
                rect.y += sink;
                rect.x += rect.w * 0.02f;
                rect.w *= 0.96f;
                color = Vec4(Vec3(color) * 0.92f, color.w);
            }
        }
        // Set for each item, zero included, so that a disabled button's grey does not carry over
        // to the next item.
        r.set_2d_grey(grey);

        // Local canvas point → screen pixel.
        Placement to_screen;
        if (item.world) {
            if (!camera_looked_up) {
                camera = Camera::main(e);
                camera_looked_up = true;
            }
            if (!camera) continue;
            to_screen.kind = Placement::Kind::World;
            to_screen.camera = camera;
            to_screen.world = *item.world;
            to_screen.screen = screen;
        } else if (item.angle != 0.0f) {
            to_screen.kind = Placement::Kind::Turned;
            to_screen.centre = rect.centre();
            to_screen.cs = std::cos(item.angle);
            to_screen.sn = std::sin(item.angle);
        }
        const bool placed = to_screen.kind != Placement::Kind::Screen;
        std::optional<ClipRect> clip;
        if (item.clip) clip = ClipRect{item.clip->x, item.clip->y, item.clip->w, item.clip->h};
        auto corners_of = [&](Vec2 p0, Vec2 p1, Vec2 out[4]) {
            const Vec2 in[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
            for (int k = 0; k < 4; ++k) {
                if (!to_screen(in[k], out[k])) return false;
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
                if (!placed) r.radial(p0, p1, item.fill, color, item.texture, item.uv, clip);
                else if (corners_of(p0, p1, corners) && item.fill > 0) r.quad(corners, color, item.texture, item.uv, clip);
                break;
            case ui::DrawKind::Text: {
                Font* font = item.bold ? fonts.bold.get() : fonts.regular.get();
                // The other face stands in when the wanted one did not load; with neither, the
                // item is skipped.
                if (!font) font = fonts.bold ? fonts.bold.get() : fonts.regular.get();
                if (!font || item.text.empty()) break;
                TextBox box;
                box.position = p0;
                box.size = {rect.w, rect.h};
                box.h = horizontal(item.align);
                box.v = vertical(item.align);
                const TextCache::Entry& laid = texts.get(*font, item.text, item.font_px, box);
                const auto& atlas = laid.atlas;
                const std::vector<GlyphQuad>& glyphs = laid.glyphs;
                // Light text gets a soft drop shadow, so it reads over sky and pictures too.
                const float luminance = 0.3f * color.x + 0.59f * color.y + 0.11f * color.z;
                // White scores 1.0 and gets a shadow, pure red scores 0.3 and does not. The drop
                // is 2 px for 40 px text and at least 1 px, and the shade's alpha follows the
                // text's so both fade together. The shadows go out before the first letter, so
                // none falls across a neighbouring letter.
                if (luminance > 0.6f && !item.world) {
                    const Vec2 drop(0, std::max(1.0f, item.font_px * 0.05f));
                    const Vec4 shade(0.05f, 0.05f, 0.12f, color.w * 0.4f);
                    for (const GlyphQuad& g : glyphs)
                        if (corners_of(g.p0 + drop, g.p1 + drop, corners)) r.quad(corners, shade, atlas, {g.uv0.x, g.uv0.y, g.uv1.x, g.uv1.y}, clip);
                }
                for (const GlyphQuad& g : glyphs)
                    if (corners_of(g.p0, g.p1, corners)) r.quad(corners, color, atlas, {g.uv0.x, g.uv0.y, g.uv1.x, g.uv1.y}, clip);
                break;
            }
        }
    }
    r.set_2d_grey(0);
    texts.end_frame();
}

}  // namespace

UiFonts load_ui_fonts(Log& log) {
    return {Font::load(asset_path("fonts/ComicNeue-Regular.otf"), log), Font::load(asset_path("fonts/ComicNeue-Bold.otf"), log)};
}

void add_ui_overlay(Renderer& renderer, UiFonts fonts) {
    // Shared, so that copies of the callback work on one cache. The fonts captured beside it stay
    // alive with it, which keeps the font addresses in the cache keys meaningful.
    auto texts = std::make_shared<TextCache>();
    renderer.add_overlay([fonts, texts](Renderer& r, Engine& e, int w, int h) { draw(r, e, fonts, *texts, w, h); });
}

}  // namespace engine
