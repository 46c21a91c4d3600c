// The class games' pictures, drawn from shapes at start-up: letter badges
// and their gold star when caught, the twelve tile pictures and the tiles'
// face-down back. Every shape is a test "is this point inside", sampled
// four by four per pixel for smooth edges.
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "platform/core/text.h"
#include "scenes/classroom.h"

namespace scenes::classroom::art {

using engine::Texture;
using engine::ui::Sprite;
using engine::ui::SpriteCollection;

namespace {

// Turns ordered lists of shape tests into textures and hands them out as named sprites. The two
// public functions put together layers of a shape and a flat colour, paint samples them into
// pixels, and sprite_of wraps the whole texture under the name that callers look up. Finished
// collections stay in function-local statics, so later calls share the same pictures instead of
// drawing them again. Order matters within a layer list: a later shape hides an earlier one
// wherever both cover a sample.
struct Colour {
    float r, g, b;
};
using Inside = std::function<bool(float x, float y)>;   // x right, y up, the picture spans -1..1
struct Layer {
    Inside inside;
    Colour colour;
};

constexpr int kSize = 128;
constexpr float kPi = std::numbers::pi_v<float>;

// Layers painted in order over a clear picture.
std::shared_ptr<const Texture> paint(const std::string& name, const std::vector<Layer>& layers) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->width = t->height = kSize;
    // Starts fully transparent, so pixels that no layer touches stay clear.
    t->rgba.assign(static_cast<std::size_t>(kSize * kSize * 4), 0);
    constexpr int kSamples = 4;
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of quarter pixels: the leftmost x is 0.125 / 128
                    // * 2 - 1, about -0.998, and the rightmost about 0.998.
                    const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / kSize * 2 - 1;
                    // Flipped against x, because row 0 is the top of the picture while y points
                    // up.
                    const float y = 1 - (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / kSize * 2;
                    const Layer* top = nullptr;
                    // No early exit: the last layer that contains the sample has to win.
                    for (const Layer& l : layers)
                        if (l.inside(x, y)) top = &l;
                    if (!top) continue;
                    r += top->colour.r;
                    g += top->colour.g;
                    b += top->colour.b;
                    a += 1;
                }
            const std::size_t i = static_cast<std::size_t>((py * kSize + px) * 4);
            // Colour is averaged over the covered samples only, so edges fade without darkening.
            // With 4 of 16 samples covered, the pixel keeps the full layer colour and gets alpha
            // 64. The test also avoids dividing by zero.
            if (a > 0) {
                t->rgba[i] = static_cast<std::uint8_t>(std::lround(r / a * 255));
                t->rgba[i + 1] = static_cast<std::uint8_t>(std::lround(g / a * 255));
                t->rgba[i + 2] = static_cast<std::uint8_t>(std::lround(b / a * 255));
            }
            t->rgba[i + 3] = static_cast<std::uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
        }
    return t;
}

float radius(float x, float y) { return std::sqrt(x * x + y * y); }
float angle(float x, float y) { return std::atan2(y, x); }

Inside disc(float cx, float cy, float r) {
    return [=](float x, float y) { return radius(x - cx, y - cy) < r; };
}
// A square with rounded corners, where qx and qy measure how far a point lies beyond the inner
// square. With half 0.9 and corner 0.16 the inner square ends at 0.74: (0.88, 0) gives 0.0196 <
// 0.0256 and is inside, while (0.88, 0.88) gives 0.0392 and is cut off. Keep corner above zero and
// no larger than half.
Inside card(float half, float corner) {
    return [=](float x, float y) {
        const float qx = std::max(std::abs(x) - (half - corner), 0.0f), qy = std::max(std::abs(y) - (half - corner), 0.0f);
        return std::abs(x) < half && std::abs(y) < half && qx * qx + qy * qy < corner * corner;
    };
}
Inside star(float outer, float inner) {
    return [=](float x, float y) {
        // Five points, one straight up: the edge runs between outer and inner radii.
        const float a = std::fmod(angle(x, y) - kPi / 2 + 4 * kPi, 2 * kPi / 5) - kPi / 5;
        const float t = std::abs(a) / (kPi / 5);
        return radius(x, y) < outer + (inner - outer) * t;
    };
}

constexpr Colour kWhite{1, 1, 1}, kCream{1.0f, 0.97f, 0.9f}, kGold{1.0f, 0.78f, 0.15f}, kInk{0.2f, 0.16f, 0.32f};

// The twelve tile pictures: a shape and a colour each, all easy to tell apart.
const std::array<Layer, kPictures>& pictures() {
    // Position decides the name: index 0 becomes "P1". Raising kPictures without adding entries
    // leaves empty tests, which throw when sampled.
    static const std::array<Layer, kPictures> list{{
        {disc(0, 0, 0.55f), {0.92f, 0.26f, 0.26f}},                                              // red ball
        {[](float x, float y) { return std::abs(x) < 0.5f && std::abs(y) < 0.5f; }, {0.2f, 0.45f, 0.95f}},   // blue box
        {[](float x, float y) { return y > -0.5f && y < 0.6f && std::abs(x) < (0.6f - y) * 0.55f; }, {0.2f, 0.7f, 0.3f}},
        {star(0.68f, 0.3f), {1.0f, 0.72f, 0.05f}},                                               // gold star
        {[](float x, float y) {                                                                 // pink heart
             // The factor 1.25 shrinks the heart curve, and the 0.15 moves it down by 0.12 in
             // picture units.
             const float u = x * 1.25f, v = y * 1.25f + 0.15f, k = u * u + v * v - 0.5f;
             return k * k * k - u * u * v * v * v < 0;
         },
         {0.95f, 0.4f, 0.65f}},
        {[](float x, float y) { return std::abs(x) + std::abs(y) < 0.68f; }, {0.58f, 0.32f, 0.88f}},   // purple diamond
        {[](float x, float y) { const float r = radius(x, y); return r > 0.32f && r < 0.62f; }, {1.0f, 0.55f, 0.1f}},
        {[](float x, float y) {                                                                 // teal plus
             return (std::abs(x) < 0.18f && std::abs(y) < 0.6f) || (std::abs(y) < 0.18f && std::abs(x) < 0.6f);
         },
         {0.1f, 0.65f, 0.65f}},
        {[](float x, float y) { return radius(x, y) < 0.6f && radius(x - 0.3f, y - 0.2f) > 0.48f; }, {0.25f, 0.3f, 0.6f}},
        {[](float x, float y) {                                                                 // brown hexagon
             // Folding into one quadrant lets a single slanted side and the flat top stand for all
             // six sides. The corners on the x axis fall at 0.58 / 0.866, about 0.67.
             const float ax = std::abs(x), ay = std::abs(y);
             return std::max(ax * 0.866f + ay * 0.5f, ay) < 0.58f;
         },
         {0.6f, 0.4f, 0.22f}},
        {[](float x, float y) { return radius(x, y) < 0.42f + 0.22f * std::cos(5 * angle(x, y)); }, {0.85f, 0.2f, 0.7f}},
        {[](float x, float y) {                                                                 // sky-blue house
             const bool walls = std::abs(x) < 0.42f && y > -0.55f && y < 0.05f;
             // The roof starts exactly where the walls stop, so no gap shows. Its half-width there
             // is 0.57 * 1.05, about 0.6 against the walls' 0.42, which makes the eaves.
             const bool roof = y >= 0.05f && y < 0.62f && std::abs(x) < (0.62f - y) * 1.05f;
             return walls || roof;
         },
         {0.3f, 0.7f, 0.95f}},
    }};
    return list;
}

Sprite sprite_of(std::shared_ptr<const Texture> texture, std::string name) {
    Sprite s = Sprite::whole(std::move(texture), std::move(name));
    return s;
}

}  // namespace

// Draws a letter's pair of sprites on its first request; letters outside A to D give null.
std::shared_ptr<const SpriteCollection> letter_sprites(char letter) {
    static std::array<std::shared_ptr<const SpriteCollection>, 4> made;
    static const std::array<Colour, 4> kLetterColours{{
        {0.92f, 0.3f, 0.3f}, {0.25f, 0.5f, 0.95f}, {0.2f, 0.68f, 0.35f}, {0.95f, 0.55f, 0.1f}}};
    // A letter below 'A' wraps to a huge unsigned value, so the one comparison below rejects both
    // ends.
    const auto k = static_cast<std::size_t>(letter - 'A');
    if (k >= made.size()) return nullptr;
    if (!made[k]) {
        auto c = std::make_shared<SpriteCollection>(std::string("Letters") + letter);
        const std::string name(1, letter);
        // The smaller coloured disc over the white one leaves a rim 0.12 wide. The sprite's name
        // is the bare letter, which the letter prefab asks for.
        c->add(sprite_of(paint(name, {{disc(0, 0, 0.96f), kWhite}, {disc(0, 0, 0.84f), kLetterColours[k]}}), name));
        c->add(sprite_of(paint(name + " Press", {{star(1.0f, 0.62f), kWhite}, {star(0.86f, 0.52f), kGold}}),
                         name + " Press"));
        made[k] = std::move(c);
    }
    return made[k];
}

std::shared_ptr<const SpriteCollection> tile_sprites() {
    static std::shared_ptr<const SpriteCollection> made;
    if (made) return made;
    auto c = std::make_shared<SpriteCollection>("Tiles");
    // The back: a purple card with a big question mark.
    const Inside hook = [](float x, float y) {
        const float r = radius(x, y - 0.28f);
        // A ring without its lower left quarter. Its lower end reaches down to -0.06, where it
        // overlaps the stem and joins it.
        return r > 0.16f && r < 0.34f && (y > 0.28f || x > 0);
    };
    const Inside stem = [](float x, float y) { return std::abs(x - 0.03f) < 0.09f && y > -0.3f && y < 0.0f; };
    const Inside dot = disc(0.03f, -0.52f, 0.11f);
    c->add(sprite_of(paint("Unknown", {{card(0.98f, 0.2f), kWhite},
                                       {card(0.9f, 0.16f), {0.5f, 0.36f, 0.85f}},
                                       {hook, kCream}, {stem, kCream}, {dot, kCream}}),
                     "Unknown"));
    // Names count from 1 to match the puzzle, which asks for "P" and the picture number; the array
    // index is one less.
    for (int n = 1; n <= kPictures; ++n) {
        const std::string name = engine::cat("P", n);
        const Layer& picture = pictures()[static_cast<std::size_t>(n - 1)];
        // The picture goes last, or the cream face would cover it.
        c->add(sprite_of(paint(name, {{card(0.98f, 0.2f), kInk}, {card(0.9f, 0.16f), kCream}, picture}), name));
    }
    made = std::move(c);
    return made;
}

}  // namespace scenes::classroom::art
