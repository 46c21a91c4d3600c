/*
 * Draws the interface's pictures pixel by pixel into RGBA textures in memory, then hands them out
 * as shared textures, sprites or sprite collections. Two painters do the work: one turns a signed
 * distance into the alpha of a white shape, the other asks a function for the full colour at each
 * point. The distance helpers feed both, so a new picture is mostly a matter of combining boxes
 * and strokes with min and max. Results sit in function-local statics: the first call pays for the
 * painting and later calls share the same pixels, so treat them as read-only.
 */
#include "scenes/art.h"
#include "platform/core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace scenes::art {

using engine::cat;
using engine::Texture;
using engine::ui::Sprite;
using engine::ui::SpriteCollection;

namespace {

// Channels run from 0 to 1 with alpha kept separate from the colour. Values may stray outside that
// range while blending, because painting clamps them before storing bytes.
struct Rgba {
    float r, g, b, a;
};

// Coverage-based shapes: f(x, y) gives a signed distance in pixels (negative
// inside), which turns into a smooth one-pixel edge.
std::shared_ptr<Texture> shape(int w, int h, const char* name, const std::function<float(float, float)>& sdf) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = w;
    t->height = h;
    t->rgba.resize(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sampling at the pixel's centre, hence the half, keeps shapes symmetrical: in a
            // 96-pixel texture, pixels 0 and 95 lie equally far from 48.
            const float d = sdf(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // An edge through the pixel's centre (d = 0) gives half cover, stored as 128. Half a
            // pixel inside is solid and half a pixel outside is clear.
            const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
            const std::size_t i = static_cast<std::size_t>((y * w + x) * 4);
            // Colour stays white even where alpha is 0, so smoothing between neighbouring pixels
            // brings no dark fringe to the edge.
            t->rgba[i] = t->rgba[i + 1] = t->rgba[i + 2] = 255;
            t->rgba[i + 3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    return t;
}

// Signed distance to a box centred on (cx, cy) with half sizes hx and hy and corners of radius r.
// It measures to a box shrunk by r, then takes r off, which rounds the corners. At the centre of
// the 47-half-size panel with r = 22, both q values are -25, so the result is -25 - 22 = -47. Keep
// r no larger than either half size.
float box_sdf(float x, float y, float cx, float cy, float hx, float hy, float r) {
    const float qx = std::abs(x - cx) - (hx - r), qy = std::abs(y - cy) - (hy - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float segment_sdf(float x, float y, float ax, float ay, float bx, float by, float thick) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // The nearest point on the line, as a fraction from a to b. Clamping stops it at the ends,
    // which is what makes them round.
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float ex = px - dx * t, ey = py - dy * t;
    return std::sqrt(ex * ex + ey * ey) - thick;
}

// A painted picture: every pixel from a function of (u, v) in 0..1.
std::shared_ptr<Texture> painting(int w, int h, std::string name, const std::function<Rgba(float, float)>& paint) {
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    t->width = w;
    t->height = h;
    t->rgba.resize(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = paint((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
            const std::size_t i = static_cast<std::size_t>((y * w + x) * 4);
            // Clamping comes before the conversion: a channel of 1.1 would round to 281 and not
            // fit a byte.
            t->rgba[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            t->rgba[i + 1] = static_cast<std::uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            t->rgba[i + 2] = static_cast<std::uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            t->rgba[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
        }
    return t;
}

Rgba mix(Rgba a, Rgba b, float t) {
    // Callers rely on this clamp and pass plain ratios. The sky's v / 0.7, for one, passes 1 below
    // 70% of the height and simply stays at the bottom colour.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The same one-pixel ramp that shape uses, for pictures that blend colours themselves.
float soft(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// One story picture: a sky, the ground, the school or the street, and the
// level's own motif in its colour.
std::shared_ptr<Texture> story_picture(int mission, int W = 320, int H = 180) {
    struct Look {
        Rgba sky_top, sky_bottom, ground, motif;
        int motif_kind;   // 0 flag, 1 book, 2 letters, 3 heart, 4 star, 5 trail, 6 target, 7 bat, 8 cards, 9 crown
    };
    // Row n - 1 belongs to mission n, so the order of the rows matters.
    static const std::array<Look, 10> looks{{
        {{0.45f, 0.75f, 1.0f, 1}, {0.85f, 0.95f, 1.0f, 1}, {0.45f, 0.75f, 0.35f, 1}, {1.0f, 0.45f, 0.3f, 1}, 0},
        {{1.0f, 0.75f, 0.5f, 1}, {1.0f, 0.92f, 0.75f, 1}, {0.55f, 0.7f, 0.35f, 1}, {0.35f, 0.5f, 0.95f, 1}, 1},
        {{0.55f, 0.8f, 0.95f, 1}, {0.9f, 0.95f, 0.95f, 1}, {0.6f, 0.45f, 0.3f, 1}, {0.95f, 0.3f, 0.45f, 1}, 2},
        {{0.6f, 0.7f, 1.0f, 1}, {0.95f, 0.85f, 1.0f, 1}, {0.5f, 0.7f, 0.4f, 1}, {0.95f, 0.3f, 0.4f, 1}, 3},
        {{0.35f, 0.45f, 0.8f, 1}, {0.8f, 0.65f, 0.85f, 1}, {0.4f, 0.55f, 0.35f, 1}, {1.0f, 0.85f, 0.2f, 1}, 4},
        {{0.5f, 0.85f, 1.0f, 1}, {0.95f, 1.0f, 0.9f, 1}, {0.75f, 0.6f, 0.4f, 1}, {0.2f, 0.75f, 0.45f, 1}, 5},
        {{0.95f, 0.6f, 0.45f, 1}, {1.0f, 0.85f, 0.6f, 1}, {0.5f, 0.6f, 0.35f, 1}, {0.85f, 0.2f, 0.2f, 1}, 6},
        {{0.3f, 0.3f, 0.55f, 1}, {0.7f, 0.55f, 0.7f, 1}, {0.45f, 0.45f, 0.5f, 1}, {0.75f, 0.5f, 0.25f, 1}, 7},
        {{0.55f, 0.85f, 0.9f, 1}, {0.95f, 0.95f, 0.85f, 1}, {0.65f, 0.5f, 0.35f, 1}, {0.55f, 0.35f, 0.85f, 1}, 8},
        {{0.95f, 0.55f, 0.6f, 1}, {1.0f, 0.9f, 0.7f, 1}, {0.45f, 0.65f, 0.4f, 1}, {1.0f, 0.8f, 0.15f, 1}, 9},
    }};
    // Missions outside 1 to 10 take the nearest row: 0 gets the first look and 12 the tenth.
    const Look& look = looks[static_cast<std::size_t>(std::clamp(mission, 1, 10) - 1)];
    // Drawn on a 320×180 canvas whatever the texture's size, so a bigger
    // texture is the same picture, sharper.
    constexpr float CW = 320, CH = 180;
    // The frame is 4 texels wide at any size: 4 canvas units at W = 320, 2 units at W = 640.
    const float edge_px = 4.0f * CW / static_cast<float>(W);
    // Shapes get a one-texel soft edge at any size.
    const float texels = static_cast<float>(W) / CW;
    // Distances are in canvas units, so they are scaled to texels before softening. At W = 640, a
    // quarter unit outside is half a texel, already clear.
    auto edge = [texels](float d) { return soft(d * texels); };
    return painting(W, H, cat("story S", mission), [&](float u, float v) {
        const float x = u * CW, y = v * CH;
        Rgba c = mix(look.sky_top, look.sky_bottom, v / 0.7f);
        // a sun and two clouds
        c = mix(c, {1, 0.97f, 0.8f, 1}, edge(std::hypot(x - 262, y - 38) - 20));
        // A corner radius equal to the half height, 9, makes each cloud a pill, and 0.85 lets a
        // little sky show through.
        for (float cx : {70.0f, 170.0f})
            c = mix(c, {1, 1, 1, 1}, 0.85f * edge(box_sdf(x, y, cx, 34, 26, 9, 9)));
        // the school: a block with windows and a roof
        const float school = box_sdf(x, y, 90, 98, 60, 30, 3);
        // Layers are painted back to front, each over the last. The walls reach down to y = 128
        // and the door to 130, but the ground is painted later from 126 and hides their feet.
        c = mix(c, {0.93f, 0.78f, 0.62f, 1}, edge(school));
        c = mix(c, {0.75f, 0.3f, 0.25f, 1}, edge(segment_sdf(x, y, 28, 68, 152, 68, 4)));
        for (int k = 0; k < 4; ++k)
            c = mix(c, {0.55f, 0.75f, 0.95f, 1}, edge(box_sdf(x, y, 55.0f + 23.0f * static_cast<float>(k), 92, 7, 7, 1.5f)));
        c = mix(c, {0.5f, 0.35f, 0.25f, 1}, edge(box_sdf(x, y, 90, 118, 9, 12, 2)));
        // the ground
        if (y > 126) c = mix(look.ground, {look.ground.r * 0.8f, look.ground.g * 0.8f, look.ground.b * 0.8f, 1}, (y - 126) / 54);
        // the level's motif, right of the school
        const float mx = 232, my = 112;
        // Starting far outside means a kind with no case draws nothing, and lets the trail gather
        // its dots with min.
        float d = 1e9f;
        switch (look.motif_kind) {
        case 0: d = std::min(segment_sdf(x, y, mx - 14, my + 30, mx - 14, my - 30, 2.5f), box_sdf(x, y, mx + 4, my - 20, 18, 11, 2)); break;
        case 1: d = std::min(box_sdf(x, y, mx - 15, my, 14, 20, 2), box_sdf(x, y, mx + 15, my, 14, 20, 2)); break;
        case 2: d = std::min({box_sdf(x, y, mx - 26, my, 11, 11, 3), box_sdf(x, y, mx, my - 10, 11, 11, 3), box_sdf(x, y, mx + 26, my, 11, 11, 3)}); break;
        // Two circles make the lobes and a triangle the point. The triangle test adds -30 or +30
        // to a stroke's distance: near its upper corners the stroke is about 24 away, so -30 still
        // leaves about -6, inside.
        case 3: d = std::min({std::hypot(x - (mx - 11), y - (my - 8)) - 14, std::hypot(x - (mx + 11), y - (my - 8)) - 14,
                              segment_sdf(x, y, mx, my + 22, mx, my + 4, 1) + (std::abs(x - mx) < 22 && y > my - 8 && y < my + 22 - std::abs(x - mx) ? -30.0f : 30.0f)}); break;
        case 4: {
            const float a = std::atan2(y - my, x - mx), r = std::hypot(x - mx, y - my);
            // The radius swings between 27 at the five tips and 9 in the dips. As y grows
            // downwards, straight up is an angle of -1.5708, and the added 1.5708 puts a tip
            // there.
            const float spikes = 18 + 9 * std::cos(5 * (a + 1.5708f));
            d = r - spikes;
            break;
        }
        // Four dots of radius 6 climb to the right, from (196, 130) to (268, 94).
        case 5: for (int k = 0; k < 4; ++k) d = std::min(d, std::hypot(x - (mx - 36 + 24.0f * static_cast<float>(k)), y - (my + 18 - 12.0f * static_cast<float>(k))) - 6); break;
        // The absolute value turns a circle of radius 18 into a band from 14 to 22; min then adds
        // the bull's-eye.
        case 6: d = std::abs(std::hypot(x - mx, y - my) - 18) - 4; d = std::min(d, std::hypot(x - mx, y - my) - 6); break;
        case 7: d = segment_sdf(x, y, mx - 20, my + 26, mx + 16, my - 24, 5); break;
        case 8: d = std::min(box_sdf(x, y, mx - 12, my, 12, 17, 2), box_sdf(x, y, mx + 12, my + 4, 12, 17, 2)); break;
        case 9: d = std::max(box_sdf(x, y, mx, my + 4, 24, 14, 1), -box_sdf(x, y, mx, my - 16, 8, 8, 0)); break;
        }
        c = mix(c, look.motif, edge(d));
        // a soft frame
        const float border = std::min({x, y, CW - x, CH - y});
        // White at the very edge, the full picture from edge_px inwards.
        return mix({1, 1, 1, 1}, c, border / edge_px);
    });
}

}  // namespace

std::shared_ptr<const Texture> rounded() {
    // Half sizes of 47 in a 96-pixel square leave one clear pixel all round, so the soft edge is
    // not cut off.
    static const auto t = shape(96, 96, "rounded", [](float x, float y) { return box_sdf(x, y, 48, 48, 47, 47, 22); });
    return t;
}

std::shared_ptr<const Texture> ring() {
    static const auto t = shape(96, 96, "ring", [](float x, float y) {
        // Taking the absolute distance to the outline and subtracting 3.5 leaves a band 7 pixels
        // wide, centred on the outline.
        return std::abs(box_sdf(x, y, 48, 48, 44, 44, 22)) - 3.5f;
    });
    return t;
}

Sprite rounded_sprite(const char* name) {
    Sprite s = Sprite::whole(rounded(), name);
    s.border = engine::Vec4(32.0f);   // the corners' 22 pixels, with a margin
    return s;
}

Sprite ring_sprite(const char* name) {
    Sprite s = Sprite::whole(ring(), name);
    // The ring's corners stop curving 26 pixels in from the side, so 32 keeps them whole and
    // leaves the middle 32 pixels to stretch.
    s.border = engine::Vec4(32.0f);
    return s;
}

std::shared_ptr<const Texture> circle() {
    static const auto t = shape(128, 128, "circle", [](float x, float y) { return std::hypot(x - 64, y - 64) - 62; });
    return t;
}

std::shared_ptr<const Texture> edge_glow() {
    static const auto t = painting(128, 72, "edge_glow", [](float u, float v) {
        // Distance to the nearest edge, in screen-height units, so the glow is
        // as thick at the sides as at the top on a wide screen.
        const float edge = std::min({u * 16.0f / 9.0f, (1 - u) * 16.0f / 9.0f, v, 1 - v});
        // The glow reaches 0.22 of the height inwards. Squaring makes it fall off faster near the
        // edge: halfway in, at 0.11, alpha is 0.25 rather than 0.5.
        const float a = std::clamp(1.0f - edge / 0.22f, 0.0f, 1.0f);
        return Rgba{1, 1, 1, a * a};
    });
    return t;
}

std::shared_ptr<const Texture> tick() {
    static const auto t = shape(64, 64, "tick", [](float x, float y) {
        // Both strokes share the point (26, 48), where their round ends merge into a clean corner.
        return std::min(segment_sdf(x, y, 12, 34, 26, 48, 5.5f), segment_sdf(x, y, 26, 48, 52, 16, 5.5f));
    });
    return t;
}

std::shared_ptr<const Texture> padlock() {
    static const auto t = shape(64, 64, "padlock", [](float x, float y) {
        const float body = box_sdf(x, y, 32, 42, 20, 16, 4);
        const float ring = std::abs(std::hypot(x - 32, y - 24) - 12) - 4;
        // The ring is kept above y = 30 alone. The body starts at 26, so the cut is hidden, and
        // the ring's lower part, which reaches y = 40, does not fill the top of the keyhole at 37.
        const float shackle = y < 30 ? ring : 1e9f;
        const float hole = std::hypot(x - 32, y - 41) - 4;
        // Max with the negated hole cuts it out of the body; min then adds the shackle. The cut
        // has to come first so that it applies to the body alone.
        return std::min(std::max(body, -hole), shackle);
    });
    return t;
}

std::shared_ptr<const Texture> arrow() {
    static const auto t = shape(64, 64, "arrow", [](float x, float y) {
        return std::min({segment_sdf(x, y, 10, 32, 46, 32, 6), segment_sdf(x, y, 30, 14, 50, 32, 6),
                         segment_sdf(x, y, 30, 50, 50, 32, 6)});
    });
    return t;
}

Sprite sprite(std::shared_ptr<const Texture> texture, const char* name) { return Sprite::whole(std::move(texture), name); }

std::shared_ptr<const SpriteCollection> tabs() {
    static const auto c = [] {
        auto sheet = std::make_shared<SpriteCollection>("Tabs");
        auto tab = [](const char* name, Rgba fill, Rgba rim) {
            return Sprite::whole(painting(192, 64, name, [=](float u, float v) {
                                     const float x = u * 192, y = v * 64;
                                     // The box spans y = 6 to 66 on a texture 64 high, so the tab
                                     // has a gap above it and runs off the bottom.
                                     const float d = box_sdf(x, y, 96, 36, 94, 30, 16);
                                     // The rim fades in over the last 5 pixels inside the edge: at
                                     // d = -2.5 the colour is half fill, half rim.
                                     const Rgba rgba = mix(fill, rim, std::clamp((d + 5) / 5, 0.0f, 1.0f));
                                     return Rgba{rgba.r, rgba.g, rgba.b, soft(d)};
                                 }),
                                 name);
        };
        sheet->add(tab("MainMission", {0.62f, 0.78f, 0.95f, 1}, {0.45f, 0.6f, 0.85f, 1}));
        sheet->add(tab("MainMissionPress", {0.25f, 0.55f, 0.95f, 1}, {1, 1, 1, 1}));
        sheet->add(tab("SideMission", {0.95f, 0.8f, 0.6f, 1}, {0.85f, 0.6f, 0.4f, 1}));
        sheet->add(tab("SideMissionPress", {1.0f, 0.6f, 0.2f, 1}, {1, 1, 1, 1}));
        return sheet;
    }();
    return c;
}

// Paints a mission's large picture the first time it is asked for and keeps it, so missions never
// shown cost nothing. Each one held takes 640 × 360 × 4 bytes, about 0.9 MB. The slot is clamped
// to 1 to 10, while the sprite's name carries the number as given.
Sprite backdrop(int mission) {
    static std::array<std::shared_ptr<const Texture>, 10> cache;
    auto& t = cache[static_cast<std::size_t>(std::clamp(mission, 1, 10) - 1)];
    if (!t) t = story_picture(mission, 640, 360);
    return Sprite::whole(t, cat("Backdrop", mission));
}

std::shared_ptr<const SpriteCollection> stories() {
    static const auto c = [] {
        auto sheet = std::make_shared<SpriteCollection>("Stories");
        // All ten are painted on the first call, at the default 320 × 180.
        for (int n = 1; n <= 10; ++n) {
            const std::string name = cat("S", n);
            sheet->add(Sprite::whole(story_picture(n), name));
        }
        return sheet;
    }();
    return c;
}

}  // namespace scenes::art
