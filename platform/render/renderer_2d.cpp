// The interface: quads and text batched by texture, clip and blending, drawn
// on top in one upload a frame; a menu that stays the same over its backdrop
// is copied from a kept picture of itself. What an opaque piece drawn later
// hides is left out, and a panel's plain white middle and edges are drawn as
// flat colour, and a see-through black veil over the whole screen that stays
// is folded into the 3D drawn under it: on a software rasteriser every
// blended or sampled pixel counts.
#include "platform/render/renderer_impl.h"

#include <cstring>

namespace engine {

// --- 2D -------------------------------------------------------------------------

namespace {

bool same_clip(const std::optional<ClipRect>& a, const std::optional<ClipRect>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
}

// Pieces smaller than this (in screen pixels) are drawn blended as they come:
// looking their picture up costs more than blending them.
constexpr float min_opaque_area = 32.0f * 32.0f;
// Pictures larger than this are not looked at (the big glyph atlases): their
// tables would cost more memory than the drawing they save.
constexpr std::size_t max_cover_texels = 1024 * 1024;
// How many pixel lines in from each side a picture's plain white middle is
// looked for: enough for the square inside a disc 250 pixels across (the
// movement stick's).
constexpr int kMostRimLines = 48;

// A summed-area table of the texels for which `counts` holds.
template <class Counts>
std::vector<std::uint32_t> summed(const Texture& t, Counts counts) {
    const std::size_t w = static_cast<std::size_t>(t.width), h = static_cast<std::size_t>(t.height);
    std::vector<std::uint32_t> sum((w + 1) * (h + 1), 0);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint32_t row = 0;
        for (std::size_t x = 0; x < w; ++x) {
            row += counts(&t.rgba[(y * w + x) * 4]) ? 1u : 0u;
            sum[(y + 1) * (w + 1) + x + 1] = sum[y * (w + 1) + x + 1] + row;
        }
    }
    return sum;
}

// The texels a filtered sample anywhere in [a, b] (texture coordinates) may
// read: each pixel blends the two texels either side of its point, clamped
// at the edges. `lo` and `hi` are texel indices, `hi` excluded.
void texel_span(float a, float b, std::size_t n, std::size_t& lo, std::size_t& hi) {
    const float size = static_cast<float>(n);
    const float first = std::floor(std::min(a, b) * size - 0.5f - 1e-3f);
    const float last = std::floor(std::max(a, b) * size - 0.5f + 1e-3f) + 1.0f;
    lo = static_cast<std::size_t>(std::clamp(first, 0.0f, size - 1.0f));
    hi = static_cast<std::size_t>(std::clamp(last, 0.0f, size - 1.0f)) + 1;
}

// How many of the texels counted in the summed table `sum` (of a w x h
// picture) the part `uv` may read.
std::uint32_t texels_in(const std::vector<std::uint32_t>& sum, std::size_t w, std::size_t h, Vec4 uv) {
    std::size_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    texel_span(uv.x, uv.z, w, x0, x1);
    texel_span(uv.y, uv.w, h, y0, y1);
    const std::size_t stride = w + 1;
    return sum[y1 * stride + x1] + sum[y0 * stride + x0] - sum[y0 * stride + x1] - sum[y1 * stride + x0];
}

}  // namespace

// Pixel edges, x0 <= x < x1 and y0 <= y < y1 (screen pixels, y down).
struct Renderer::PixelRect {
    float x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

unsigned Renderer::texture_2d(const std::shared_ptr<const Texture>& texture, Vec4 uv, Vec4 color, float area, bool& opaque) {
    const unsigned id = gpu_texture(texture);
    opaque = color.w >= 1.0f;
    if (id == white_texture_) return id;
    if (area < min_opaque_area) {
        opaque = false;
        return id;
    }
    const std::size_t w = static_cast<std::size_t>(texture->width), h = static_cast<std::size_t>(texture->height);
    if (w * h > max_cover_texels) {
        opaque = false;
        return id;
    }
    Cover2D& cover = covers_2d_[texture->id];
    if (cover.clear.empty() || cover.version != texture->version || cover.source.expired()) {
        cover.version = texture->version;
        cover.source = texture;
        cover.clear = summed(*texture, [](const std::uint8_t* t) { return t[3] != 255; });
        cover.not_white = summed(*texture, [](const std::uint8_t* t) { return (t[0] & t[1] & t[2] & t[3]) != 255; });
    }
    if (texels_in(cover.not_white, w, h, uv) == 0) return white_texture_;   // samples all read 1: flat colour looks the same
    if (texels_in(cover.clear, w, h, uv) != 0) opaque = false;
    return id;
}

bool Renderer::Record2D::same_piece(std::size_t i, const Record2D& o) const {
    const Piece2D &a = pieces[i], &b = o.pieces[i];
    return a.source == b.source && a.version == b.version && a.texture == b.texture && a.opaque == b.opaque &&
           a.count == b.count && same_clip(a.clip, b.clip) &&
           std::memcmp(&vertices[a.first], &o.vertices[b.first], a.count * sizeof(Vertex2D)) == 0;
}

void Renderer::add_2d(unsigned texture, const Texture* source, const std::optional<ClipRect>& clip, bool opaque,
                      const Vertex2D* vertices, std::size_t count, bool backdrop) {
    if (count == 0) return;
    if (backdrop) {
        live_batches_2d_ = 0;   // nothing drawn before it would show
        placed_2d_.clear();
        recording_2d_ = true;
        frame_2d_.pieces.clear();
        frame_2d_.vertices.clear();
        match_kept_ = match_last_ = 0;
        kept_batches_ = last_batches_ = barrier_2d_ = 0;
    }
    Vec2 low = vertices[0].position, high = low;
    for (std::size_t i = 1; i < count; ++i) {
        low = glm::min(low, vertices[i].position);
        high = glm::max(high, vertices[i].position);
    }
    // Wholly off the screen or outside its clip: nothing to draw.
    if (high.x <= 0 || high.y <= 0 || low.x >= static_cast<float>(screen_w_) || low.y >= static_cast<float>(screen_h_)) return;
    if (clip && (high.x <= clip->x || high.y <= clip->y || low.x >= clip->x + clip->width || low.y >= clip->y + clip->height))
        return;
    if (recording_2d_) {
        // Is the frame still the same as the kept pieces and as the last frame?
        // Where it stops being so, later pieces may not join earlier batches,
        // so the batches made so far draw exactly the pieces that matched.
        const std::size_t i = frame_2d_.pieces.size();
        frame_2d_.pieces.push_back({source ? source->id : 0, source ? source->version : 0, texture, opaque, clip,
                                    frame_2d_.vertices.size(), count});
        frame_2d_.vertices.insert(frame_2d_.vertices.end(), vertices, vertices + count);
        auto follow = [&](std::size_t& match, const Record2D& other, std::size_t& batches) {
            if (match != i) return;   // already parted
            if (i < other.pieces.size() && frame_2d_.same_piece(i, other)) {
                match = i + 1;
            } else {
                batches = live_batches_2d_;
                barrier_2d_ = live_batches_2d_;
            }
        };
        follow(match_kept_, kept_2d_, kept_batches_);
        follow(match_last_, last_2d_, last_batches_);
    }
    const Vec2 box_low = low, box_high = high;
    // What the piece may touch: its box, within its clip as the scissor takes it.
    if (clip) {
        low = glm::max(low, Vec2(std::floor(clip->x), std::floor(clip->y)));
        high = glm::min(high, Vec2(std::ceil(clip->x + clip->width), std::ceil(clip->y + clip->height)));
    }
    if (samples_2d_ < 0) glGetIntegerv(GL_SAMPLES, &samples_2d_);
    // Two pieces can only share a pixel where their boxes meet over the
    // pixel's centre, give or take the rounding on the way to the rasteriser.
    // A multisampled pixel is sampled off its centre: there, any pixel the
    // boxes both reach into counts.
    const float reach = samples_2d_ > 0 ? 0.5f : 1.0f / 64;
    auto shares_pixel = [&](const Batch2D& b) {
        const Vec2 lo = glm::max(low, b.low) - reach, hi = glm::min(high, b.high) + reach;
        return std::floor(hi.x - 0.5f) >= std::ceil(lo.x - 0.5f) && std::floor(hi.y - 0.5f) >= std::ceil(lo.y - 0.5f);
    };
    // Walk back to the latest batch of the same state; stop at the first one
    // this piece may share a pixel with, as it must then be drawn after that one.
    Batch2D* target = nullptr;
    for (std::size_t i = live_batches_2d_; i-- > barrier_2d_;) {
        Batch2D& b = batches_2d_[i];
        if (b.texture == texture && b.opaque == opaque && same_clip(b.clip, clip)) {
            target = &b;
            break;
        }
        if (shares_pixel(b)) break;
    }
    const bool rect = count == 6 && vertices[0].position.y == vertices[1].position.y &&
                      vertices[1].position.x == vertices[2].position.x && vertices[2].position.y == vertices[5].position.y &&
                      vertices[5].position.x == vertices[0].position.x && vertices[3].position == vertices[0].position &&
                      vertices[4].position == vertices[2].position;
    Placed2D placed{0, 0, static_cast<std::uint32_t>(count), box_low, box_high, rect, texture == white_texture_,
                    opaque, clip};
    if (!target) {
        if (live_batches_2d_ == batches_2d_.size()) batches_2d_.emplace_back();
        target = &batches_2d_[live_batches_2d_++];
        target->texture = texture;
        target->clip = clip;
        target->opaque = opaque;
        target->vertices.clear();
        target->low = low;
        target->high = high;
    } else {
        target->low = glm::min(target->low, low);
        target->high = glm::max(target->high, high);
    }
    placed.batch = static_cast<std::uint32_t>(target - batches_2d_.data());
    placed.first = static_cast<std::uint32_t>(target->vertices.size());
    placed_2d_.push_back(placed);
    target->vertices.insert(target->vertices.end(), vertices, vertices + count);
}

void Renderer::quad(const Vec2 corners[4], Vec4 color, const std::shared_ptr<const Texture>& texture, Vec4 uv,
                    const std::optional<ClipRect>& clip) {
    if (color.w <= 0.0f) return;
    if (clip && (clip->width <= 0 || clip->height <= 0)) return;
    // Twice the area of the quad's two triangles (it may be turned or projected).
    const auto cross = [](Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; };
    const float area = 0.5f * std::abs(cross(corners[2] - corners[0], corners[1] - corners[0])) +
                       0.5f * std::abs(cross(corners[3] - corners[0], corners[2] - corners[0]));
    bool opaque = false;
    const unsigned id = texture_2d(texture, uv, color, area, opaque);
    const Vertex2D v[6] = {{corners[0], {uv.x, uv.y}, color, grey_2d_}, {corners[1], {uv.z, uv.y}, color, grey_2d_},
                           {corners[2], {uv.z, uv.w}, color, grey_2d_}, {corners[0], {uv.x, uv.y}, color, grey_2d_},
                           {corners[2], {uv.z, uv.w}, color, grey_2d_}, {corners[3], {uv.x, uv.w}, color, grey_2d_}};
    // An upright opaque picture over the whole screen: a backdrop.
    const bool upright = corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
                         corners[3].x == corners[0].x;
    const Vec2 low = glm::min(corners[0], corners[2]), high = glm::max(corners[0], corners[2]);
    const bool backdrop = opaque && !clip && upright && id != white_texture_ && low.x <= 0 && low.y <= 0 &&
                          high.x >= static_cast<float>(screen_w_) && high.y >= static_cast<float>(screen_h_);
    if (options_.trim_interface && upright && !opaque && id != white_texture_ &&
        quad_white_middle(corners[0], corners[2], color, texture, id, uv, clip)) {
        ++stats_.quads_2d;
        return;
    }
    add_2d(id, id == white_texture_ ? nullptr : texture.get(), clip, opaque, v, 6, backdrop);
    ++stats_.quads_2d;
}

bool Renderer::quad_white_middle(Vec2 top_left, Vec2 bottom_right, Vec4 color, const std::shared_ptr<const Texture>& texture,
                                 unsigned id, Vec4 uv, const std::optional<ClipRect>& clip) {
    const auto found = covers_2d_.find(texture->id);
    if (found == covers_2d_.end() || found->second.version != texture->version || found->second.not_white.empty()) return false;
    const std::vector<std::uint32_t>& not_white = found->second.not_white;
    const std::size_t w = static_cast<std::size_t>(texture->width), h = static_cast<std::size_t>(texture->height);
    const PixelRect whole{std::min(top_left.x, bottom_right.x), std::min(top_left.y, bottom_right.y),
                          std::max(top_left.x, bottom_right.x), std::max(top_left.y, bottom_right.y)};
    if ((whole.x1 - whole.x0) * (whole.y1 - whole.y0) < 2.0f * min_opaque_area) return false;
    const Vec2 size = bottom_right - top_left;
    auto u_at = [&](float x) { return uv.x + (x - top_left.x) / size.x * (uv.z - uv.x); };
    auto v_at = [&](float y) { return uv.y + (y - top_left.y) / size.y * (uv.w - uv.y); };
    auto white = [&](const PixelRect& r) {
        return r.empty() || texels_in(not_white, w, h, {u_at(r.x0), v_at(r.y0), u_at(r.x1), v_at(r.y1)}) == 0;
    };
    // Move in each side whose outermost pixel line reads anything but opaque
    // white, to the next whole pixel line, until the rest reads only white:
    // the top and bottom first, the left and right first, or all at once,
    // whichever keeps most (a panel's top edge gives up a few rows, not its
    // ends as well; a rim all round needs all four, and a disc's, as wide as
    // a sixth of it, gives the square inside it). A side that never moves
    // keeps the picture's own edge.
    enum Order { RowsFirst, ColumnsFirst, AllSides };
    auto shrink = [&](Order order) {
        PixelRect r = whole;
        for (int step = 0; step < kMostRimLines; ++step) {
            if (white(r)) return r;
            const PixelRect left{r.x0, r.y0, std::min(r.x1, std::floor(r.x0) + 1.0f), r.y1};
            const PixelRect right{std::max(r.x0, std::ceil(r.x1) - 1.0f), r.y0, r.x1, r.y1};
            const PixelRect top{r.x0, r.y0, r.x1, std::min(r.y1, std::floor(r.y0) + 1.0f)};
            const PixelRect bottom{r.x0, std::max(r.y0, std::ceil(r.y1) - 1.0f), r.x1, r.y1};
            bool in_left = !white(left), in_right = !white(right), in_top = !white(top), in_bottom = !white(bottom);
            if (!in_left && !in_right && !in_top && !in_bottom) break;   // what is not white lies inside
            if (order == RowsFirst && (in_top || in_bottom)) in_left = in_right = false;
            if (order == ColumnsFirst && (in_left || in_right)) in_top = in_bottom = false;
            if (in_left) r.x0 = left.x1;
            if (in_right) r.x1 = right.x0;
            if (in_top) r.y0 = top.y1;
            if (in_bottom) r.y1 = bottom.y0;
            if (r.empty()) break;
        }
        return PixelRect{0, 0, 0, 0};
    };
    auto area = [](const PixelRect& r) { return r.empty() ? 0.0f : (r.x1 - r.x0) * (r.y1 - r.y0); };
    PixelRect flat = shrink(RowsFirst);
    for (const Order order : {ColumnsFirst, AllSides})
        if (const PixelRect r = shrink(order); area(r) > area(flat)) flat = r;
    if (area(flat) < min_opaque_area) return false;

    // The rest is the picture as it stands, each band of it cut out by the
    // clip along whole pixel lines: the same pixels, sampled the same way.
    const Vertex2D v[6] = {{top_left, {uv.x, uv.y}, color, grey_2d_},      {{bottom_right.x, top_left.y}, {uv.z, uv.y}, color, grey_2d_},
                           {bottom_right, {uv.z, uv.w}, color, grey_2d_},  {top_left, {uv.x, uv.y}, color, grey_2d_},
                           {bottom_right, {uv.z, uv.w}, color, grey_2d_},  {{top_left.x, bottom_right.y}, {uv.x, uv.w}, color, grey_2d_}};
    PixelRect limit{std::floor(whole.x0), std::floor(whole.y0), std::ceil(whole.x1), std::ceil(whole.y1)};
    if (clip) {
        limit.x0 = std::max(limit.x0, std::floor(clip->x));
        limit.y0 = std::max(limit.y0, std::floor(clip->y));
        limit.x1 = std::min(limit.x1, std::ceil(clip->x + clip->width));
        limit.y1 = std::min(limit.y1, std::ceil(clip->y + clip->height));
    }
    auto band = [&](PixelRect b) {
        b = {std::max(b.x0, limit.x0), std::max(b.y0, limit.y0), std::min(b.x1, limit.x1), std::min(b.y1, limit.y1)};
        if (b.empty()) return;
        add_2d(id, texture.get(), ClipRect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}, false, v, 6);
    };
    if (flat.y0 != whole.y0) band({limit.x0, limit.y0, limit.x1, flat.y0});
    if (flat.y1 != whole.y1) band({limit.x0, flat.y1, limit.x1, limit.y1});
    if (flat.x0 != whole.x0) band({limit.x0, flat.y0, flat.x0, flat.y1});
    if (flat.x1 != whole.x1) band({flat.x1, flat.y0, limit.x1, flat.y1});
    const Vertex2D f[6] = {{{flat.x0, flat.y0}, {uv.x, uv.y}, color, grey_2d_}, {{flat.x1, flat.y0}, {uv.x, uv.y}, color, grey_2d_},
                           {{flat.x1, flat.y1}, {uv.x, uv.y}, color, grey_2d_}, {{flat.x0, flat.y0}, {uv.x, uv.y}, color, grey_2d_},
                           {{flat.x1, flat.y1}, {uv.x, uv.y}, color, grey_2d_}, {{flat.x0, flat.y1}, {uv.x, uv.y}, color, grey_2d_}};
    add_2d(white_texture_, nullptr, clip, color.w >= 1.0f, f, 6);
    return true;
}

void Renderer::quad(Vec2 top_left, Vec2 bottom_right, Vec4 color, const std::shared_ptr<const Texture>& texture, Vec4 uv,
                    const std::optional<ClipRect>& clip) {
    const Vec2 corners[4] = {top_left, {bottom_right.x, top_left.y}, bottom_right, {top_left.x, bottom_right.y}};
    quad(corners, color, texture, uv, clip);
}

void Renderer::radial(Vec2 top_left, Vec2 bottom_right, float fill, Vec4 color, const std::shared_ptr<const Texture>& texture,
                      Vec4 uv, const std::optional<ClipRect>& clip) {
    fill = glm::clamp(fill, 0.0f, 1.0f);
    if (fill <= 0.0f || color.w <= 0.0f) return;
    if (fill >= 1.0f) return quad(top_left, bottom_right, color, texture, uv, clip);
    bool opaque = false;
    const unsigned id = texture_2d(texture, uv, color, std::abs((bottom_right.x - top_left.x) * (bottom_right.y - top_left.y)), opaque);
    constexpr float turn = 2.0f * std::numbers::pi_v<float>;
    const Vec2 centre = (top_left + bottom_right) * 0.5f;
    const Vec2 half = glm::abs(bottom_right - top_left) * 0.5f;
    const float sweep = fill * turn;
    // Angles clockwise from twelve o'clock: regular steps plus the corners, so the edge stays straight.
    std::vector<float> angles;
    const int steps = std::max(2, static_cast<int>(std::ceil(fill * 48.0f)));
    for (int i = 0; i <= steps; ++i) angles.push_back(sweep * static_cast<float>(i) / static_cast<float>(steps));
    const float corner = std::atan2(half.x, half.y);
    for (float a : {corner, turn * 0.5f - corner, turn * 0.5f + corner, turn - corner})
        if (a < sweep) angles.push_back(a);
    std::sort(angles.begin(), angles.end());
    auto edge = [&](float a) {
        const Vec2 d(std::sin(a), -std::cos(a));
        const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
        const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
        return centre + d * std::min(tx, ty);
    };
    auto vertex = [&](Vec2 p) {
        const Vec2 f = (p - top_left) / glm::max(bottom_right - top_left, Vec2(1e-6f));
        return Vertex2D{p, {uv.x + (uv.z - uv.x) * f.x, uv.y + (uv.w - uv.y) * f.y}, color, grey_2d_};
    };
    const Vertex2D c = vertex(centre);
    std::vector<Vertex2D> fan;
    fan.reserve(angles.size() * 3);
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) fan.insert(fan.end(), {c, vertex(edge(angles[i])), vertex(edge(angles[i + 1]))});
    add_2d(id, id == white_texture_ ? nullptr : texture.get(), clip, opaque, fan.data(), fan.size());
    ++stats_.quads_2d;
}

void Renderer::text(Font& font, std::string_view utf8, float px, const TextBox& box, Vec4 color, const std::optional<ClipRect>& clip) {
    if (color.w <= 0.0f) return;
    std::vector<GlyphQuad> glyphs;
    const auto atlas = font.layout(utf8, px, box, glyphs);
    if (!atlas) return;
    const unsigned id = gpu_texture(atlas);
    for (const GlyphQuad& g : glyphs) {
        const Vertex2D a{g.p0, g.uv0, color, grey_2d_}, b{{g.p1.x, g.p0.y}, {g.uv1.x, g.uv0.y}, color, grey_2d_};
        const Vertex2D c{g.p1, g.uv1, color, grey_2d_}, d{{g.p0.x, g.p1.y}, {g.uv0.x, g.uv1.y}, color, grey_2d_};
        const Vertex2D v[6] = {a, b, c, a, c, d};
        add_2d(id, atlas.get(), clip, false, v, 6);
    }
    stats_.quads_2d += static_cast<int>(glyphs.size());
}

// An opaque piece replaces every pixel it covers, so whatever was drawn there
// before it never shows. A flat rectangle under it loses that part (cut into
// the rectangles around it); a piece wholly under it is dropped. What a piece
// surely covers is its rectangle shrunk to whole pixels (and to its clip as
// the scissor takes it): those pixels' centres lie well inside its edges. The
// rectangles a flat piece is cut into keep its own outer edges and meet on
// whole pixel lines, so together they cover exactly its pixels less the
// hidden ones, in the same colour: the picture does not change.
void Renderer::cut_hidden_2d() {
    struct Hole {
        PixelRect r;
        std::uint32_t batch, first;
    };
    std::vector<Hole> holes;
    for (const Placed2D& p : placed_2d_) {
        if (!p.opaque || !p.rect) continue;
        PixelRect r{std::ceil(p.low.x), std::ceil(p.low.y), std::floor(p.high.x), std::floor(p.high.y)};
        if (p.clip) {
            const ClipRect& c = *p.clip;
            r.x0 = std::max(r.x0, std::floor(c.x));
            r.y0 = std::max(r.y0, std::floor(c.y));
            r.x1 = std::min(r.x1, std::ceil(c.x + c.width));
            r.y1 = std::min(r.y1, std::ceil(c.y + c.height));
        }
        // Pieces this small are not worth the look.
        if (r.empty() || (r.x1 - r.x0) * (r.y1 - r.y0) < min_opaque_area) continue;
        holes.push_back({r, p.batch, p.first});
    }
    if (holes.empty()) return;
    auto after = [](const Hole& h, const Placed2D& p) { return h.batch > p.batch || (h.batch == p.batch && h.first > p.first); };

    // What each piece becomes: as it was, nothing, or these rectangles.
    constexpr std::size_t max_rects = 16;
    std::vector<std::vector<PixelRect>> cuts(placed_2d_.size());
    std::vector<char> change(placed_2d_.size(), 0);   // 0 as it was, 1 dropped, 2 cut
    bool changed = false;
    for (std::size_t i = 0; i < placed_2d_.size(); ++i) {
        const Placed2D& p = placed_2d_[i];
        std::vector<PixelRect> rects;
        if (p.flat && p.rect) rects.push_back({p.low.x, p.low.y, p.high.x, p.high.y});
        for (const Hole& h : holes) {
            if (!after(h, p)) continue;
            const PixelRect& o = h.r;
            if (o.x0 >= p.high.x || o.x1 <= p.low.x || o.y0 >= p.high.y || o.y1 <= p.low.y) continue;
            if (o.x0 <= p.low.x && p.high.x <= o.x1 && o.y0 <= p.low.y && p.high.y <= o.y1) {
                change[i] = 1;   // wholly hidden
                break;
            }
            if (rects.empty() || rects.size() > max_rects) continue;
            std::vector<PixelRect> next;
            for (const PixelRect& r : rects) {
                if (o.x0 >= r.x1 || o.x1 <= r.x0 || o.y0 >= r.y1 || o.y1 <= r.y0) {
                    next.push_back(r);
                    continue;
                }
                const float top = std::max(r.y0, o.y0), bottom = std::min(r.y1, o.y1);
                const PixelRect parts[4] = {{r.x0, r.y0, r.x1, top},
                                            {r.x0, bottom, r.x1, r.y1},
                                            {r.x0, top, std::max(r.x0, o.x0), bottom},
                                            {std::min(r.x1, o.x1), top, r.x1, bottom}};
                for (const PixelRect& part : parts)
                    if (!part.empty()) next.push_back(part);
            }
            rects.swap(next);
            change[i] = 2;
        }
        if (change[i] == 2) cuts[i] = std::move(rects);
        changed = changed || change[i] != 0;
    }
    if (!changed) return;

    // Lay each touched batch out again, its pieces in their order.
    std::vector<char> touched(live_batches_2d_, 0);
    for (std::size_t k = 0; k < placed_2d_.size(); ++k)
        if (change[k]) touched[placed_2d_[k].batch] = 1;
    for (std::size_t b = 0; b < live_batches_2d_; ++b) {
        if (!touched[b]) continue;
        Batch2D& batch = batches_2d_[b];
        cut_2d_.clear();
        for (std::size_t k = 0; k < placed_2d_.size(); ++k) {
            const Placed2D& p = placed_2d_[k];
            if (p.batch != b || change[k] == 1) continue;
            const Vertex2D* v = &batch.vertices[p.first];
            if (change[k] == 0) {
                cut_2d_.insert(cut_2d_.end(), v, v + p.count);
                continue;
            }
            for (const PixelRect& r : cuts[k]) {
                Vertex2D c[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
                c[0].position = c[3].position = {r.x0, r.y0};
                c[1].position = {r.x1, r.y0};
                c[2].position = c[4].position = {r.x1, r.y1};
                c[5].position = {r.x0, r.y1};
                cut_2d_.insert(cut_2d_.end(), c, c + 6);
            }
        }
        batch.vertices.swap(cut_2d_);
    }
}

// A veil is a flat, see-through black rectangle over the whole screen. The
// first one of the frame is folded when the 3D was drawn for it: what it
// leaves of the light times what lay under it is what the lighter pieces
// under it, tinted by as much, give over the darker 3D.
float Renderer::fold_veil_2d(bool& folded) {
    folded = false;
    const float w = static_cast<float>(screen_w_), h = static_cast<float>(screen_h_);
    for (std::size_t i = 0; i < placed_2d_.size(); ++i) {
        const Placed2D& p = placed_2d_[i];
        if (!p.rect || !p.flat || p.opaque || p.low.x > 0 || p.low.y > 0 || p.high.x < w || p.high.y < h) continue;
        if (p.clip && (p.clip->x > 0 || p.clip->y > 0 || p.clip->x + p.clip->width < w || p.clip->y + p.clip->height < h)) continue;
        std::vector<Vertex2D>& own = batches_2d_[p.batch].vertices;
        const Vertex2D* v = &own[p.first];
        const Vec4 c = v[0].color;
        // Darker than half is left drawn: the way back from it takes more than one pass.
        if (c.x != 0 || c.y != 0 || c.z != 0 || c.w <= 0 || c.w > 0.5f) continue;
        bool even = true;
        for (std::uint32_t k = 1; k < p.count; ++k) even = even && v[k].color == c;
        if (!even) continue;
        const float left = 1.0f - c.w;
        if (left != world_dim_) return left;
        for (std::size_t k = 0; k < i; ++k) {
            const Placed2D& under = placed_2d_[k];
            Vertex2D* u = &batches_2d_[under.batch].vertices[under.first];
            for (std::uint32_t n = 0; n < under.count; ++n) u[n].color = Vec4(Vec3(u[n].color) * left, u[n].color.w);
        }
        const std::uint32_t at = p.first, count = p.count, batch = p.batch;
        own.erase(own.begin() + at, own.begin() + at + count);
        placed_2d_.erase(placed_2d_.begin() + static_cast<std::ptrdiff_t>(i));
        for (Placed2D& q : placed_2d_)
            if (q.batch == batch && q.first > at) q.first -= count;
        folded = true;
        ++stats_.veils_folded;
        return left;
    }
    return 1.0f;
}

void Renderer::undo_world_dim() {
    // Multiplied by itself plus the rest: a picture at `world_dim_` of its light comes back whole.
    const float w = static_cast<float>(screen_w_), h = static_cast<float>(screen_h_);
    const Vec4 back(Vec3(1.0f / world_dim_ - 1.0f), 1.0f);
    const Vertex2D quad[6] = {{{0, 0}, {0, 0}, back, 0}, {{w, 0}, {0, 0}, back, 0}, {{w, h}, {0, 0}, back, 0},
                              {{0, 0}, {0, 0}, back, 0}, {{w, h}, {0, 0}, back, 0}, {{0, h}, {0, 0}, back, 0}};
    glUseProgram(programs_->ui_flat);
    glUniform2f(programs_->ui_flat_screen, std::max(w, 1.0f), std::max(h, 1.0f));
    glBindVertexArray(vao_2d_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof quad), quad, GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_DST_COLOR, GL_ONE, GL_ZERO, GL_ONE);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    ++stats_.draw_calls_2d;
}

void Renderer::flush_2d() {
    const bool recorded = recording_2d_;
    recording_2d_ = false;
    // The frame's first flush settles its veil: folded now if the 3D was drawn
    // for it, folded from the next frame on if it was here the frame before
    // too (one that changes from frame to frame, a fade, is drawn as given),
    // and the 3D brought back to its light if it was drawn for a veil that
    // is not folded now.
    if (!veil_settled_) {
        veil_settled_ = true;
        bool folded = false;
        const float veil = !recorded && options_.fold_veils && live_batches_2d_ > 0 ? fold_veil_2d(folded) : 1.0f;
        next_world_dim_ = veil < 1.0f && veil == veil_seen_ ? veil : 1.0f;
        veil_seen_ = veil;
        if (world_dim_ != 1.0f && !folded) undo_world_dim();
        world_dim_ = 1.0f;
    }
    if (live_batches_2d_ == 0) {
        if (!recorded) last_2d_.pieces.clear();
        placed_2d_.clear();
        return;
    }
    // A menu being kept must keep every pixel of its pieces: what hides them
    // now may be gone in a later frame that copies them.
    if (!recorded && options_.trim_interface) cut_hidden_2d();
    placed_2d_.clear();
    // One upload for the frame's interface; each batch draws its own range.
    upload_2d_.clear();
    for (std::size_t i = 0; i < live_batches_2d_; ++i)
        upload_2d_.insert(upload_2d_.end(), batches_2d_[i].vertices.begin(), batches_2d_[i].vertices.end());
    const Vec2 screen(static_cast<float>(std::max(screen_w_, 1)), static_cast<float>(std::max(screen_h_, 1)));
    glUseProgram(programs_->ui_flat);
    glUniform2f(programs_->ui_flat_screen, screen.x, screen.y);
    glUseProgram(programs_->ui);
    glUniform2f(programs_->ui_screen, screen.x, screen.y);
    GLuint program = programs_->ui;
    glBindVertexArray(vao_2d_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_2d_.size() * sizeof(Vertex2D)), upload_2d_.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, sampler_clamp_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    bool blending = false, scissor = false;
    GLuint bound = 0;
    GLint first = 0;
    auto draw = [&](std::size_t i) {
        const Batch2D& b = batches_2d_[i];
        const auto count = static_cast<GLsizei>(b.vertices.size());
        if (count == 0) return;   // all it held was folded away
        const GLuint texture = b.texture ? b.texture : white_texture_;
        // Flat colour needs no texture: the software rasteriser saves its sampling at every pixel.
        const GLuint wanted = texture == white_texture_ ? programs_->ui_flat : programs_->ui;
        if (wanted != program) {
            glUseProgram(wanted);
            program = wanted;
        }
        if (wanted == programs_->ui && texture != bound) {
            glBindTexture(GL_TEXTURE_2D, texture);
            bound = texture;
        }
        // Opaque pieces replace what is under them: blending would give the
        // same pixels, only slower, and the rasteriser drops work they hide.
        if (b.opaque == blending) {
            blending = !b.opaque;
            if (blending) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
        }
        if (b.clip) {
            const ClipRect& c = *b.clip;
            const int x = static_cast<int>(std::floor(c.x)), top = static_cast<int>(std::floor(c.y));
            const int w = static_cast<int>(std::ceil(c.x + c.width)) - x, h = static_cast<int>(std::ceil(c.y + c.height)) - top;
            if (!scissor) glEnable(GL_SCISSOR_TEST);
            scissor = true;
            glScissor(x, screen_h_ - top - h, std::max(w, 0), std::max(h, 0));
        } else if (scissor) {
            glDisable(GL_SCISSOR_TEST);
            scissor = false;
        }
        glDrawArrays(GL_TRIANGLES, first, count);
        first += count;
        ++stats_.draw_calls_2d;
    };

    std::size_t next = 0;
    if (recorded) {
        const std::size_t pieces = frame_2d_.pieces.size();
        // The kept pieces begin this frame: copy them and draw the rest.
        const bool use_kept = kept_valid_ && match_kept_ == kept_2d_.pieces.size() && kept_w_ == screen_w_ &&
                              kept_h_ == screen_h_;
        // What has begun two frames in a row the same: keep it now.
        const bool keep = !use_kept && match_last_ > 0 && match_last_ == last_match_last_;
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);   // a copy cannot go into a multisampled screen
        if ((use_kept || keep) && samples == 0) {
            GLint draw_fbo = 0, read_fbo = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
            const std::size_t kept_batches = use_kept ? (match_kept_ == pieces ? live_batches_2d_ : kept_batches_)
                                                      : (match_last_ == pieces ? live_batches_2d_ : last_batches_);
            if (keep) {
                if (!kept_fbo_) {
                    glGenFramebuffers(1, &kept_fbo_);
                    glGenTextures(1, &kept_texture_);
                }
                if (kept_w_ != screen_w_ || kept_h_ != screen_h_) {
                    glBindTexture(GL_TEXTURE_2D, kept_texture_);
                    bound = kept_texture_;
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, screen_w_, screen_h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, kept_fbo_);
                    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, kept_texture_, 0);
                    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
                    kept_w_ = screen_w_;
                    kept_h_ = screen_h_;
                }
                // Drawn on the screen as ever, then copied from there: the kept
                // pixels are the screen's own.
                for (; next < kept_batches; ++next) draw(next);
                if (scissor) {
                    glDisable(GL_SCISSOR_TEST);   // it would cut the copy
                    scissor = false;
                }
                glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, kept_fbo_);
                glBlitFramebuffer(0, 0, screen_w_, screen_h_, 0, 0, screen_w_, screen_h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
                glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
                kept_2d_.pieces.assign(frame_2d_.pieces.begin(), frame_2d_.pieces.begin() + static_cast<std::ptrdiff_t>(match_last_));
                kept_2d_.vertices = frame_2d_.vertices;
                kept_valid_ = true;
            } else {
                for (; next < kept_batches; ++next) first += static_cast<GLint>(batches_2d_[next].vertices.size());
                glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_fbo_);
                glBlitFramebuffer(0, 0, screen_w_, screen_h_, 0, 0, screen_w_, screen_h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
                ++stats_.draw_calls_2d;
            }
        }
        std::swap(last_2d_, frame_2d_);
        last_match_last_ = match_last_;
    } else {
        last_2d_.pieces.clear();
        last_match_last_ = 0;
    }
    for (; next < live_batches_2d_; ++next) draw(next);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    live_batches_2d_ = 0;
    barrier_2d_ = 0;
    samples_2d_ = -1;
    // What is known of pictures that are gone is let go once a few have gathered.
    if (covers_2d_.size() > 64) std::erase_if(covers_2d_, [](const auto& kv) { return kv.second.source.expired(); });
}

}  // namespace engine
