/*
 * Checks text layout by the glyph rectangles it produces, without drawing them: where they sit in
 * a box, how many lines they form and how many atlases they cost. The layout tests share a fixture
 * that loads the shipped font, and they stop at once if it is null. Font loading from bad input
 * and UTF-8 decoding are tested apart from it, since they need no working font.
 */
#include "platform/render/font.h"

#include <gtest/gtest.h>

#include "platform/render/assets.h"
#include "platform/services/log.h"

using namespace engine;

namespace {

// The limits start inside out, so the first quad replaces all four; no quads leave left greater
// than right. y grows downward, so top is the smallest y.
struct Extent {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
};
Extent extent_of(const std::vector<GlyphQuad>& q) {
    Extent e;
    for (const GlyphQuad& g : q) {
        e.left = std::min(e.left, g.p0.x);
        e.right = std::max(e.right, g.p1.x);
        e.top = std::min(e.top, g.p0.y);
        e.bottom = std::max(e.bottom, g.p1.y);
    }
    return e;
}

class ShippedFont : public ::testing::Test {
protected:
    RecordingLog log;
    std::shared_ptr<Font> font = Font::load(asset_path("fonts/ComicNeue-Bold.otf"), log);
};

}  // namespace

TEST_F(ShippedFont, AlignsInsideItsBox) {
    ASSERT_TRUE(font) << "the shipped font loads";
    struct Case {
        HAlign h;
        VAlign v;
        // The box spans x 100 to 500 and y 50 to 250, so its centre is (300, 150). At 48 px the
        // slack of 0.45 of the size is 21.6: top-aligned text must start between 50 and 71.6.
        float want_left, want_right;   // -1: don't care
        bool top, middle, bottom;
    } cases[] = {
        {HAlign::Left, VAlign::Top, 100, -1, true, false, false},
        {HAlign::Center, VAlign::Middle, -1, -1, false, true, false},
        {HAlign::Right, VAlign::Bottom, -1, 500, false, false, true},
    };
    for (const Case& c : cases) {
        TextBox box{{100, 50}, {400, 200}, c.h, c.v, true};
        std::vector<GlyphQuad> quads;
        ASSERT_TRUE(font->layout("Play", 48, box, quads));
        ASSERT_EQ(quads.size(), 4u);
        const Extent e = extent_of(quads);
        if (c.want_left >= 0) {
            EXPECT_NEAR(e.left, c.want_left, 6);
        }
        if (c.want_right >= 0) {
            EXPECT_NEAR(e.right, c.want_right, 6);
        }
        if (c.h == HAlign::Center) {
            EXPECT_NEAR((e.left + e.right) / 2, 300, 4);
        }
        if (c.top) {
            EXPECT_GE(e.top, 50);
            EXPECT_LT(e.top, 50 + 48 * 0.45f);
        }
        if (c.middle) {
            EXPECT_NEAR((e.top + e.bottom) / 2, 150, 8);
        }
        if (c.bottom) {
            EXPECT_LE(e.bottom, 250);
            EXPECT_GT(e.bottom, 250 - 48 * 0.45f);
        }
    }
}

TEST_F(ShippedFont, WrapsAtSpacesAndBreaksAtNewlines) {
    ASSERT_TRUE(font);
    // Counts lines by the bottoms of the quads: one within 8 px of a bottom already kept belongs
    // to that line, so lines must lie further apart than that.
    auto lines_of = [](const std::vector<GlyphQuad>& q) {
        std::vector<float> tops;
        for (const GlyphQuad& g : q)
            if (std::none_of(tops.begin(), tops.end(), [&](float t) { return std::abs(t - g.p1.y) < 8; })) tops.push_back(g.p1.y);
        return tops.size();
    };
    std::vector<GlyphQuad> q;
    font->layout("We show adverts to keep School Hero free", 30, {{0, 0}, {220, 400}, HAlign::Left, VAlign::Top, true}, q);
    EXPECT_GE(lines_of(q), 3u);
    EXPECT_LE(extent_of(q).right, 222.0f);

    // Emptied between layouts, so that quads of the previous text cannot enter the next count.
    q.clear();
    font->layout("one line only", 30, {{0, 0}, {50, 400}, HAlign::Left, VAlign::Top, false}, q);
    EXPECT_EQ(lines_of(q), 1u) << "no wrapping when asked not to";

    q.clear();
    font->layout("A\nB\nC", 30, {{0, 0}, {500, 400}, HAlign::Left, VAlign::Top, true}, q);
    EXPECT_EQ(lines_of(q), 3u);
}

TEST_F(ShippedFont, UnknownCharactersShowAndSizesShareAtlases) {
    ASSERT_TRUE(font);
    std::vector<GlyphQuad> q;
    // The four bytes are one character, hence three quads with a and b. The literal is split
    // because \x80b would be read as one longer hex escape.
    font->layout("a\xF0\x9F\x98\x80" "b", 24, {{0, 0}, {500, 100}}, q);
    EXPECT_EQ(q.size(), 3u) << "the emoji shows as '?'";
    EXPECT_GT(font->measure("Play now", 40), font->measure("Play", 40));
    // A window being dragged bigger asks for every size in between.
    const std::size_t before = font->atlas_count();
    // About 40 sizes from 20 to 22 px may add two atlases at most.
    for (float px = 20; px < 22; px += 0.05f) font->layout("x", px, {{0, 0}, {100, 100}}, q);
    EXPECT_LE(font->atlas_count() - before, 2u);
}

TEST(FontFile, GarbageIsRefusedWithOneError) {
    RecordingLog log;
    EXPECT_FALSE(Font::from_memory({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "junk", log));
    EXPECT_FALSE(Font::load("/no/such/font.otf", log));
    EXPECT_EQ(log.count(LogLevel::Error), 2u);
}

TEST(Utf8, DecodesAndReplacesBrokenBytes) {
    struct Case {
        std::string text;
        // A broken sequence gives one 0xFFFD for each byte, and decoding goes on at the next: E2
        // 82 before 'a' yields two, and the 'a' survives.
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", {'a', 0xE9, 0x20AC}},
        {"\xC3", {0xFFFD}},                   // cut short at the end
        {"\xE2\x82" "a", {0xFFFD, 0xFFFD, 'a'}},  // a lead byte without its tail
        {"\xFF" "b", {0xFFFD, 'b'}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.text), c.want) << c.text;
}
