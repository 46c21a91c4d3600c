/*
 * Turns the live canvases into a sorted list of placed elements, then uses that list for drawing,
 * screen rectangles and hit tests. The layout is worked out afresh on each request, so nothing
 * here has to be invalidated when an element changes. Drawing walks the list forwards and hit
 * tests walk it backwards, so what is drawn on top is touched first. A finger that goes down is
 * recorded with its target; later moves and the lift go to that target until the record is erased.
 * Canvases add and remove themselves from the shared list as they are enabled and disabled.
 */
#include "platform/ui/ui.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/input/input.h"
#include "platform/services/log.h"

namespace engine::ui {

void add_focus_ring(const Rect& r, float px, std::vector<DrawItem>& items);   // focus.cpp

namespace {

// Scene units of an element's transform, in reference pixels: an element moved
// by 1 along y moves 100 pixels up the screen.
constexpr float kPixelsPerUnit = 100.0f;

// With y growing downwards a positive angle turns clockwise on screen: (1, 0) turned by 90 degrees
// becomes (0, 1), which points down.
Vec2 rotate(Vec2 v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// Takes the fraction f of a uv box. With u running from 0.5 to 1, f.x = 0 and f.w = 0.4 give u
// from 0.5 to 0.7. A flipped box (u0 above u1) works too, as du is then negative.
Vec4 lerp_uv(Vec4 uv, Rect f) {
    const float du = uv.z - uv.x, dv = uv.w - uv.y;
    return {uv.x + f.x * du, uv.y + f.y * dv, uv.x + (f.x + f.w) * du, uv.y + (f.y + f.h) * dv};
}

Rect sub_rect(Rect r, Rect f) { return {r.x + f.x * r.w, r.y + f.y * r.h, f.w * r.w, f.h * r.h}; }

// Clamps the edges rather than the size, so a part that starts outside loses what sticks out: x =
// -0.2 with w = 0.6 becomes x = 0 with w = 0.4. The far edge is clamped from the near one up, so a
// negative width ends as 0.
Rect clamp_fraction(Rect f) {
    const float x0 = std::clamp(f.x, 0.0f, 1.0f), y0 = std::clamp(f.y, 0.0f, 1.0f);
    const float x1 = std::clamp(f.x + f.w, x0, 1.0f), y1 = std::clamp(f.y + f.h, y0, 1.0f);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Colour plays no part here, so a fully transparent image with raycast_target set still takes
// fingers. A button counts even while it is not interactable, which makes it block what lies under
// it.
bool takes_taps(const GameObject& o) {
    if (auto* img = o.get_component<Image>(); img && img->is_active_and_enabled() && img->raycast_target) return true;
    if (auto* txt = o.get_component<Text>(); txt && txt->is_active_and_enabled() && txt->raycast_target) return true;
    if (auto* btn = o.get_component<Button>(); btn && btn->is_active_and_enabled()) return true;
    for (PointerHandler* h : o.get_components<PointerHandler>())
        if (auto* c = dynamic_cast<Component*>(h); c && c->is_active_and_enabled()) return true;
    return false;
}

// PointerHandler is not a Component itself, so the cast across is what lets a disabled handler be
// skipped. The first enabled one on the object wins.
PointerHandler* handler_of(const GameObject& o) {
    for (PointerHandler* h : o.get_components<PointerHandler>())
        if (auto* c = dynamic_cast<Component*>(h); c && c->is_active_and_enabled()) return h;
    return nullptr;
}

Button* button_of(const GameObject& o) {
    auto* b = o.get_component<Button>();
    return b && b->is_active_and_enabled() ? b : nullptr;
}

}  // namespace

// --- Sprites -----------------------------------------------------------------

Sprite Sprite::whole(std::shared_ptr<const Texture> texture, std::string name, float pixels_per_unit) {
    // uv keeps its default, the full 0..1 box, and the border stays zero, so an image draws this
    // sprite unsliced until a border is set.
    Sprite s;
    s.name = std::move(name);
    s.texture = std::move(texture);
    s.pixels_per_unit = pixels_per_unit;
    return s;
}

// The absolute values keep the size positive for a flipped uv box. A u range of 0.25 to 0.75 on a
// texture 512 wide gives 256.
Vec2 Sprite::size_px() const {
    if (!texture) return {0, 0};
    return {std::abs(uv.z - uv.x) * static_cast<float>(texture->width),
            std::abs(uv.w - uv.y) * static_cast<float>(texture->height)};
}

// A sprite with a known name replaces the old one in its place, so names stay unique. Images hold
// their own copy and keep showing the old picture until set_sprite is called again. Adding may
// also move the storage, so a pointer from find must not be kept across it.
void SpriteCollection::add(Sprite sprite) {
    for (Sprite& s : sprites_)
        if (s.name == sprite.name) {
            s = std::move(sprite);
            return;
        }
    sprites_.push_back(std::move(sprite));
}

const Sprite* SpriteCollection::find(std::string_view sprite_name) const {
    for (const Sprite& s : sprites_)
        if (s.name == sprite_name) return &s;
    return nullptr;
}

// --- Image ---------------------------------------------------------------------

bool Image::set_sprite(std::string_view wanted) {
    const Sprite* found = collection ? collection->find(wanted) : nullptr;
    if (!found) {
        std::string key = "ui.sprite:";
        key.append(name()).append("/").append(wanted);
        // The key joins this image's name and the wanted sprite, so a call repeated every frame
        // does not flood the log, while another missing sprite still gets its own line.
        if (engine().first_time(key)) {
            std::string line = "Image '";
            line.append(name()).append("': no sprite named '").append(wanted).append("' in ");
            line.append(collection ? cat("collection '", collection->name(), "'") : std::string("(no collection)"));
            log().error(line);
        }
        return false;
    }
    sprite_ = *found;
    return true;
}

void Image::set_fill_amount(float amount) {
    // NaN needs its own case because std::clamp would hand it back unchanged, and it would then
    // spread into the rectangles of the draw list.
    fill_amount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::set_clip(Rect fraction) {
    // One NaN among the four numbers rejects the whole call and the previous clip stays.
    if (std::isnan(fraction.x) || std::isnan(fraction.y) || std::isnan(fraction.w) || std::isnan(fraction.h)) return;
    clip_ = clamp_fraction(fraction);
}

void Button::click() {
    // A listener may add listeners (or destroy the button): walk a copy.
    const auto listeners = listeners_;
    for (const auto& l : listeners) l();
}

// Adds the UiRect on first use, so scene builders can call this repeatedly on one object and reach
// the same component.
UiRect& rect_of(GameObject& o) {
    if (auto* r = o.get_component<UiRect>()) return *r;
    return o.add_component<UiRect>();
}

// --- Frames ----------------------------------------------------------------------

Vec2 UiSystem::Frame::apply(Vec2 p) const { return origin + rotate(scale * p, angle); }

// Undoes apply in reverse order: shift, turn back, then divide by the scale. The scale must not be
// zero; contains checks the hidden flag before it calls this.
Vec2 UiSystem::Frame::unapply(Vec2 p) const {
    const Vec2 q = rotate(p - origin, -angle);
    return {q.x / scale.x, q.y / scale.y};
}

// The rectangle returned is not turned: its centre is the true one on screen, and the caller must
// turn it about that centre by the angle. An element of 100 x 40 at scale 2 gives 200 x 80 at
// whatever angle. Mirrored elements (negative scale) still get a positive size.
Rect UiSystem::on_screen(const Laid& l, float* angle) {
    const Vec2 c = l.frame.apply(l.local.centre());
    const Vec2 size{l.local.w * std::abs(l.frame.scale.x), l.local.h * std::abs(l.frame.scale.y)};
    if (angle) *angle = l.frame.angle;
    return {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
}

bool UiSystem::contains(const Laid& l, Vec2 p) {
    if (l.hidden) return false;
    // Bringing the point into the element's own coordinates lets a turned or scaled element be
    // tested as a plain upright rectangle.
    const Vec2 q = l.frame.unapply(p);
    if (!l.local.contains(q)) return false;
    const UiRect* r = l.object->get_component<UiRect>();
    if (!r || !r->round || l.local.w <= 0 || l.local.h <= 0) return true;
    const Vec2 c = l.local.centre();
    // Distances from the centre are measured in half sizes, which turns the ellipse into a unit
    // circle. A corner gives (1, 1), sum 2, outside; the middle of an edge gives (1, 0), sum 1,
    // still inside.
    const Vec2 d{(q.x - c.x) / (l.local.w * 0.5f), (q.y - c.y) / (l.local.h * 0.5f)};
    return d.x * d.x + d.y * d.y <= 1;
}

// --- Layout ----------------------------------------------------------------------

void UiSystem::set_screen(int width, int height) {
    // At least one pixel each way, so the scale from reference to screen pixels stays above zero
    // for a window of no size.
    screen_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

// Places one object and then its children. The parent rectangle is in the coordinates of frame,
// which maps them to the screen; px is the number of screen pixels per reference pixel, and base
// carries the canvas fields that each entry copies. An object without a UiRect takes over its
// parent's rectangle.
void UiSystem::lay_out(GameObject& o, const Rect& parent, const Frame& frame, float px, int order, Laid base,
                       std::vector<Laid>& out) const {
    if (!o.active_in_hierarchy()) return;
    Rect local = parent;
    Vec2 pivot{0.5f, 0.5f};
    if (const UiRect* r = o.get_component<UiRect>()) {
        // Example with a parent of 1280 x 720 and px = 1: anchors and pivot (1, 0), position (-20,
        // 20), size (100, 50). The anchor point is x = 1280, the pivot lands on 1260, and the left
        // edge is 1260 - 100 = 1160, giving {1160, 20, 100, 50}.
        const float ax0 = parent.x + r->anchor_min.x * parent.w, ay0 = parent.y + r->anchor_min.y * parent.h;
        const float ax1 = parent.x + r->anchor_max.x * parent.w, ay1 = parent.y + r->anchor_max.y * parent.h;
        const float w = (ax1 - ax0) + r->size.x * px, h = (ay1 - ay0) + r->size.y * px;
        const float pxp = ax0 + (ax1 - ax0) * r->pivot.x + r->position.x * px;
        const float pyp = ay0 + (ay1 - ay0) * r->pivot.y + r->position.y * px;
        local = {pxp - r->pivot.x * w, pyp - r->pivot.y * h, w, h};
        pivot = r->pivot;
        // Orders add up down the tree, so raising an element raises everything under it on the
        // same canvas. A child's order is relative to its parent's total.
        order += r->order;
    }

    // The object's own transform moves, turns and scales it about its pivot.
    const Transform& t = o.transform();
    const Vec3 lp = t.local_position(), ls = t.local_scale();
    // Transforms count y upwards and the screen downwards, hence the minus here and on the turn
    // below. A move of 1 along y with px = 1.5 shifts the element by -150, which is up.
    const Vec2 offset{lp.x * kPixelsPerUnit * px, -lp.y * kPixelsPerUnit * px};
    const float turn = -glm::radians(euler_from_quat(t.local_rotation()).z);
    const Vec2 s{ls.x, ls.y};
    const Vec2 pv{local.x + pivot.x * local.w, local.y + pivot.y * local.h};
    Frame own;
    // Chosen so that the pivot lands on pv + offset whatever the turn and scale. With pv = (100,
    // 50), scale 2 and no turn or offset, the origin is (-100, -50) and the pivot maps back to
    // (100, 50).
    own.origin = pv + offset - rotate(s * pv, turn);
    own.angle = turn;
    own.scale = s;
    Frame f;
    // The origin has to go through the parent's frame as a point, while angles add and scales
    // multiply.
    f.origin = frame.apply(own.origin);
    f.angle = frame.angle + own.angle;
    f.scale = frame.scale * own.scale;

    Laid l = base;
    l.object = &o;
    l.local = local;
    l.frame = f;
    l.order = order;
    // Its place in the walk, taken before sorting. A parent is numbered before its children, so at
    // equal order the children are drawn over it.
    l.sequence = out.size();
    // A scale this close to zero would make unapply divide by almost nothing. The entry is still
    // added, and those who read the list skip it by this flag.
    l.hidden = std::abs(f.scale.x) < 1e-6f || std::abs(f.scale.y) < 1e-6f;
    out.push_back(l);
    if (l.hidden) return;   // nothing under a collapsed element shows either

    for (Transform* child : t.children()) {
        GameObject& c = child->game_object();
        if (c.get_component<Canvas>()) continue;   // a canvas of its own, laid out by itself
        lay_out(c, local, f, px, order, base, out);
    }
}

// The list holds plain pointers, so it relies on on_disable running before a canvas goes away.
void Canvas::on_enable() { engine().system<UiSystem>().canvases_.push_back(this); }

void Canvas::on_disable() { std::erase(engine().system<UiSystem>().canvases_, this); }

// canvases_ is in the order of enabling, which changes when a menu is switched off and on. Sorting
// by place in the hierarchy keeps ties between equal sort orders stable.
std::vector<Canvas*> UiSystem::canvases_in_order() const {
    // Each canvas's place: its scene, its root among the scene's roots, then
    // its place among its siblings at each level down.
    std::vector<std::pair<std::vector<std::size_t>, Canvas*>> placed;
    placed.reserve(canvases_.size());
    for (Canvas* canvas : canvases_) {
        std::vector<std::size_t> path;
        bool leaving = false;   // it, or something above it, goes at the end of the frame
        const Transform* t = &canvas->transform();
        for (; t->parent(); t = t->parent()) {
            leaving = leaving || t->game_object().destroy_pending();
            const auto& siblings = t->parent()->children();
            // Indices are collected from the canvas up to its root, then the scene is added last;
            // the reverse below puts the scene first for comparing.
            path.push_back(static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), t) - siblings.begin()));
        }
        const GameObject& root = t->game_object();
        if (leaving || root.destroy_pending() || !root.scene()) continue;
        const auto& roots = root.scene()->roots();
        const auto at = std::find(roots.begin(), roots.end(), &root);
        if (at == roots.end()) continue;
        path.push_back(static_cast<std::size_t>(at - roots.begin()));
        // 0 for the active scene and 1 for another, so canvases outside the active scene come
        // after those in it.
        path.push_back(root.scene() == &engine_.active_scene() ? 0 : 1);
        std::reverse(path.begin(), path.end());
        placed.emplace_back(std::move(path), canvas);
    }
    // Paths compare element by element and a prefix comes first: {0, 2} sorts before {0, 2, 1}, so
    // a canvas precedes the canvases nested in it.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Canvas*> out;
    out.reserve(placed.size());
    for (const auto& p : placed) out.push_back(p.second);
    return out;
}

std::vector<UiSystem::Laid> UiSystem::layout(bool screen_space_only) const {
    std::vector<Laid> out;
    std::size_t canvas_sequence = 0;
    for (Canvas* canvas : canvases_in_order()) {
        if (!canvas->is_active_and_enabled()) continue;
        if (screen_space_only && canvas->render_mode != RenderMode::ScreenSpace) continue;
        Laid base{};
        base.canvas = canvas;
        base.canvas_order = canvas->sort_order;
        base.canvas_sequence = canvas_sequence++;
        Frame identity;
        GameObject& root = canvas->game_object();
        if (canvas->render_mode == RenderMode::ScreenSpace) {
            // A screen 1080 pixels high with a reference height of 720 gives 1.5. The lower bound
            // of 1 guards the division against a reference height of zero.
            const float px = screen_.y / std::max(canvas->reference_height, 1.0f);
            const Rect whole{0, 0, screen_.x, screen_.y};
            // The canvas itself is never moved by its transform.
            Laid self = base;
            self.object = &root;
            self.local = whole;
            self.frame = identity;
            self.sequence = out.size();
            self.hidden = false;
            // The canvas object gets an entry of its own covering the screen, so an image placed
            // directly on it is drawn and can take fingers.
            out.push_back(self);
            for (Transform* child : root.transform().children()) {
                GameObject& c = child->game_object();
                if (c.get_component<Canvas>()) continue;
                lay_out(c, whole, identity, px, 0, base, out);
            }
        } else {
            // Centred on zero, so the canvas's transform marks its middle. Sizes stay in canvas
            // pixels here (px is 1), and draw_list supplies the matrix that takes them into the
            // scene.
            const Rect whole{-canvas->world_size.x * 0.5f, -canvas->world_size.y * 0.5f, canvas->world_size.x,
                             canvas->world_size.y};
            for (Transform* child : root.transform().children()) {
                GameObject& c = child->game_object();
                if (c.get_component<Canvas>()) continue;
                lay_out(c, whole, identity, 1.0f, 0, base, out);
            }
        }
    }
    // The canvas is compared before the element's order, so a high order cannot lift an element
    // over a higher canvas. The sequence is unique and settles the remaining ties.
    std::stable_sort(out.begin(), out.end(), [](const Laid& a, const Laid& b) {
        if (a.canvas_order != b.canvas_order) return a.canvas_order < b.canvas_order;
        if (a.canvas_sequence != b.canvas_sequence) return a.canvas_sequence < b.canvas_sequence;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    return out;
}

// Lays out the whole interface for each call, so keep it out of loops over many elements. Inactive
// or collapsed elements and those on world-space canvases give nullopt.
std::optional<Rect> UiSystem::screen_rect(const GameObject& element) const {
    for (const Laid& l : layout(true))
        if (l.object == &element && !l.hidden) return on_screen(l);
    return std::nullopt;
}

// --- Drawing ------------------------------------------------------------------------

void UiSystem::slice(const Laid& l, const Rect& local, const Rect& visible, const Sprite& sprite, float scale,
                     Vec4 color, const std::optional<Mat4>& world, std::vector<DrawItem>& items) const {
    const float px = l.canvas->render_mode == RenderMode::ScreenSpace
                         ? screen_.y / std::max(l.canvas->reference_height, 1.0f)
                         : 1.0f;
    const float tw = static_cast<float>(sprite.texture->width), th = static_cast<float>(sprite.texture->height);
    // Edge sizes on the element, never more than half of it each way.
    const float size = px * std::max(scale, 0.0f);
    // At scale 1 a border pixel of the texture takes one reference pixel: a border of 12 on a
    // screen with px = 1.5 is 18 screen pixels wide.
    float left = sprite.border.x * size, top = sprite.border.y * size;
    float right = sprite.border.z * size, bottom = sprite.border.w * size;
    // Both edges shrink by the same factor until they just meet. Edges of 30 and 10 on an element
    // 20 wide become 15 and 5.
    if (left + right > local.w) {
        const float k = local.w / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > local.h) {
        const float k = local.h / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const Vec4 uv = sprite.uv;
    const float du = (uv.z - uv.x) / tw, dv = (uv.w - uv.y) / th;   // uv per texture pixel
    const float xs[4] = {local.x, local.x + left, local.x + local.w - right, local.x + local.w};
    const float ys[4] = {local.y, local.y + top, local.y + local.h - bottom, local.y + local.h};
    const float us[4] = {uv.x, uv.x + sprite.border.x * du, uv.z - sprite.border.z * du, uv.z};
    const float vs[4] = {uv.y, uv.y + sprite.border.y * dv, uv.w - sprite.border.w * dv, uv.w};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const float w = xs[col + 1] - xs[col], h = ys[row + 1] - ys[row];
            // A border of zero on one side gives empty pieces there, and the divisions below need
            // a real width and height.
            if (w <= 0 || h <= 0) continue;
            // Cut the piece to the visible part, and its picture with it.
            const float x0 = std::max(xs[col], visible.x), x1 = std::min(xs[col + 1], visible.x + visible.w);
            const float y0 = std::max(ys[row], visible.y), y1 = std::min(ys[row + 1], visible.y + visible.h);
            if (x1 <= x0 || y1 <= y0) continue;
            const Rect cut{(x0 - xs[col]) / w, (y0 - ys[row]) / h, (x1 - x0) / w, (y1 - y0) / h};
            Laid piece = l;
            piece.local = {x0, y0, x1 - x0, y1 - y0};
            DrawItem item;
            // Each piece's centre goes through the element's frame and gets its angle, so the
            // pieces stay joined when the element is turned.
            item.rect = on_screen(piece, &item.angle);
            item.color = color;
            item.texture = sprite.texture;
            item.uv = lerp_uv({us[col], vs[row], us[col + 1], vs[row + 1]}, cut);
            item.world = world;
            item.source = l.object;
            items.push_back(std::move(item));
        }
}

std::vector<DrawItem> UiSystem::draw_list() const {
    std::vector<DrawItem> items;
    for (const Laid& l : layout(false)) {
        if (l.hidden) continue;
        GameObject& o = *l.object;
        std::optional<Mat4> world;
        if (l.canvas->render_mode == RenderMode::WorldSpace) {
            const float k = l.canvas->world_scale;
            // The minus on y turns canvas pixels, which count downwards, into scene units, which
            // count upwards. At scale 0.01 the canvas point (50, -10) becomes (0.5, 0.1).
            world = l.canvas->transform().local_to_world() * glm::scale(Mat4(1.0f), Vec3(k, -k, k));
        }
        const float text_scale = std::abs(l.frame.scale.y);

        if (const Image* img = o.get_component<Image>(); img && img->is_active_and_enabled()) {
            Vec4 color = img->color;
            // The tint reaches just the image on the button's own object; icons and labels below
            // it keep their colours. Not being interactable outranks being pressed.
            if (const Button* b = o.get_component<Button>(); b && b->is_active_and_enabled())
                color *= !b->interactable ? (b->disabled_look ? b->disabled_tint : b->normal_tint) : b->pressed() ? b->pressed_tint : b->normal_tint;
            Rect part = img->clip();
            Vec4 uv = img->sprite() ? img->sprite()->uv : Vec4{0, 0, 1, 1};
            DrawKind kind = DrawKind::Quad;
            const float fill = img->fill_amount();
            switch (img->fill_method) {
            case FillMethod::None: break;
            case FillMethod::Horizontal:
                // The fill works inside the clip: a clip 0.4 wide at fill 0.5 shows 0.2. From the
                // end, a full clip at fill 0.25 starts at x = 0.75.
                part = img->fill_from_end ? Rect{part.x + part.w * (1 - fill), part.y, part.w * fill, part.h}
                                          : Rect{part.x, part.y, part.w * fill, part.h};
                break;
            case FillMethod::Vertical:
                // y grows downwards, so filling from the bottom means moving the top edge: fill
                // 0.25 of a full clip starts at y = 0.75.
                part = img->fill_from_end ? Rect{part.x, part.y, part.w, part.h * fill}
                                          : Rect{part.x, part.y + part.h * (1 - fill), part.w, part.h * fill};
                break;
            // The rectangle is left uncut here; the fill travels in the draw item instead.
            case FillMethod::Radial360: kind = DrawKind::RadialQuad; break;
            }
            Rect local = l.local;
            if (img->preserve_aspect && img->sprite() && img->sprite()->texture) {
                const Vec2 sz = img->sprite()->size_px();
                if (sz.x > 0 && sz.y > 0) {
                    // The smaller ratio makes the whole sprite fit, centred. A 200 x 100 sprite in
                    // a 100 x 100 element gets k = 0.5, so 100 x 50 with 25 free above and below.
                    // Touches still use the full element.
                    const float k = std::min(local.w / sz.x, local.h / sz.y);
                    local = {local.x + (local.w - sz.x * k) * 0.5f, local.y + (local.h - sz.y * k) * 0.5f, sz.x * k,
                             sz.y * k};
                }
            }
            const bool visible = part.w > 0 && part.h > 0 && color.w > 0 && (kind != DrawKind::RadialQuad || fill > 0);
            // Slicing reads the texture's size, so a texture is required. Radial images and
            // sprites without a border are drawn as one piece below.
            if (visible && kind == DrawKind::Quad && img->sliced && img->sprite() && img->sprite()->texture &&
                img->sprite()->border != Vec4(0)) {
                // The whole image is sliced, then cut to its visible part, so a
                // bar's rounded ends keep their shape while it fills.
                slice(l, local, sub_rect(local, part), *img->sprite(), img->slice_scale, color, world, items);
            } else if (visible) {
                Laid piece = l;
                piece.local = sub_rect(local, part);
                DrawItem item;
                item.kind = kind;
                item.rect = on_screen(piece, &item.angle);
                item.color = color;
                item.texture = img->sprite() ? img->sprite()->texture : nullptr;
                item.uv = lerp_uv(uv, part);
                item.fill = fill;
                item.world = world;
                item.source = &o;
                items.push_back(std::move(item));
            }
        }
        // Added after the image of the same object, so a label lies over its own background.
        if (const Text* txt = o.get_component<Text>();
            txt && txt->is_active_and_enabled() && !txt->text.empty() && txt->color.w > 0) {
            DrawItem item;
            item.kind = DrawKind::Text;
            item.rect = on_screen(l, &item.angle);
            item.color = txt->color;
            item.text = txt->text;
            const float px = l.canvas->render_mode == RenderMode::ScreenSpace
                                 ? screen_.y / std::max(l.canvas->reference_height, 1.0f)
                                 : 1.0f;
            // 32 reference pixels at px = 1.5 give 48, and an element scaled to half shows 24.
            item.font_px = txt->font_px * px * text_scale;
            item.align = txt->align;
            item.bold = txt->bold;
            item.world = world;
            item.source = &o;
            items.push_back(std::move(item));
        }
    }
    // Added last so the ring lies over everything. screen_rect finds nothing for a collapsed
    // element or one on a world-space canvas, and then no ring is drawn.
    if (GameObject* f = focused())
        if (const auto r = screen_rect(*f)) add_focus_ring(*r, scale(), items);
    return items;
}

// --- Fingers ----------------------------------------------------------------------

GameObject* UiSystem::hit_test(Vec2 p) const {
    // Screen-space canvases alone are searched, from the topmost entry down, so bars in the scene
    // do not catch fingers.
    const auto laid = layout(true);
    for (auto it = laid.rbegin(); it != laid.rend(); ++it)
        if (takes_taps(*it->object) && contains(*it, p)) return it->object;
    return nullptr;
}

// Climbs from what was hit to the nearest button or handler, so a finger on an icon inside a
// button presses the button. The climb ends at the canvas. With no taker the hit element itself is
// returned, so a plain panel still blocks the finger; a null hit returns null.
GameObject* UiSystem::taker_of(GameObject* hit) const {
    for (GameObject* o = hit; o; o = o->transform().parent() ? &o->transform().parent()->game_object() : nullptr) {
        if (button_of(*o) || handler_of(*o)) return o;
        if (o->get_component<Canvas>()) break;
    }
    return hit;
}

// The pointer goes into fingers_, so adding or erasing a finger makes it stale.
UiSystem::Finger* UiSystem::finger(int id) {
    for (Finger& f : fingers_)
        if (f.id == id) return &f;
    return nullptr;
}

bool UiSystem::on_backdrop(int finger) const {
    for (const Finger& f : fingers_) {
        if (f.id != finger || !f.target) continue;
        for (Component* c : f.target->components())
            if (auto* h = dynamic_cast<PointerHandler*>(c)) return h->is_backdrop();
    }
    return false;
}

bool UiSystem::pointer_down(int id, Vec2 p) {
    focused_ = nullptr;   // a finger needs no ring
    GameObject* hit = hit_test(p);
    if (!hit) return false;
    GameObject* target = taker_of(hit);
    if (PointerHandler* h = handler_of(*target)) {
        const auto r = screen_rect(*target);
        // When the handler refuses, the function leaves before a record is made for this press.
        if (!h->on_pointer_down({id, p, {0, 0}, r.value_or(Rect{}), scale()})) return false;
    } else if (Button* b = button_of(*target); b && b->interactable) {
        // A button that is not interactable skips this but is still recorded below, so the finger
        // counts as taken and does not reach the game.
        b->pressed_ = true;
    }
    if (Finger* f = finger(id)) {
        f->target = target->ref();
        f->last = p;
    } else {
        fingers_.push_back({id, target->ref(), p});
    }
    return true;
}

bool UiSystem::pointer_move(int id, Vec2 p) {
    Finger* f = finger(id);
    if (!f) return false;
    const Vec2 delta = p - f->last;
    f->last = p;
    GameObject* target = f->target.get();
    // The target is gone, but the finger still belongs to the interface until it lifts, so the
    // game does not pick it up halfway.
    if (!target) return true;
    if (PointerHandler* h = handler_of(*target)) {
        // Goes to the element where the finger went down, even when the finger has left it. That
        // is how a stick keeps following a thumb outside its rectangle.
        h->on_pointer_drag({id, p, delta, screen_rect(*target).value_or(Rect{}), scale()});
    } else if (Button* b = button_of(*target)) {
        // Sliding off the button, or under something that covers it, releases it; sliding back
        // presses it again.
        b->pressed_ = b->interactable && taker_of(hit_test(p)) == target;
    }
    return true;
}

bool UiSystem::pointer_up(int id, Vec2 p) {
    Finger* f = finger(id);
    if (!f) return false;
    // Copied because the erase below makes f stale. The record goes before handlers or listeners
    // run, so they find this finger already lifted.
    Ref<GameObject> target_ref = f->target;
    const Vec2 delta = p - f->last;
    fingers_.erase(fingers_.begin() + (f - fingers_.data()));
    GameObject* target = target_ref.get();
    if (!target) return true;
    if (PointerHandler* h = handler_of(*target)) {
        h->on_pointer_up({id, p, delta, screen_rect(*target).value_or(Rect{}), scale()});
    } else if (Button* b = button_of(*target)) {
        const bool was_pressed = b->pressed_;
        b->pressed_ = false;
        // Hit-tested again at the lifting point, as the finger may have jumped there without a
        // move. The button is not used after press, whose listeners may destroy it.
        if (was_pressed && b->interactable && target->active_in_hierarchy() && taker_of(hit_test(p)) == target)
            press(*b);
    }
    return true;
}

Button* UiSystem::tap(GameObject& element) {
    const auto r = screen_rect(element);
    if (!r) return nullptr;
    constexpr int kTapFinger = -100;
    const Vec2 at = r->centre();
    if (!pointer_down(kTapFinger, at)) return nullptr;
    Finger* f = finger(kTapFinger);
    Ref<GameObject> target = f ? f->target : Ref<GameObject>{};
    Button* b = target ? button_of(*target) : nullptr;
    // Read before the lift, because pointer_up clears the pressed state and runs the listeners,
    // which may change the button. An element with its own handler gets the down and up but yields
    // no button.
    const bool will_click = b && b->interactable && b->pressed();
    pointer_up(kTapFinger, at);
    return will_click ? b : nullptr;
}

void UiSystem::cancel_pointers() {
    for (Finger& f : fingers_) {
        GameObject* target = f.target.get();
        if (!target) continue;
        // Handlers hear an ordinary lift at the last known place, with no travel and an empty
        // rectangle, so they must not divide by its size.
        if (PointerHandler* h = handler_of(*target)) h->on_pointer_up({f.id, f.last, {0, 0}, Rect{}, scale()});
        // Cleared without calling press, so the button springs back and its listeners do not run.
        if (Button* b = button_of(*target)) b->pressed_ = false;
    }
    fingers_.clear();
}

}  // namespace engine::ui
