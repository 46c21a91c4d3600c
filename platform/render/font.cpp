/*
 * Loads a font through stb_truetype, bakes its glyphs into texture atlases and lays out text as
 * quads over them. measure and layout both get their glyphs from atlas_for, which rounds the
 * wanted size to a step, bakes that step's atlas on first use, keeps it in atlases_ and gives back
 * the scale to the exact size. Text passes through decode_utf8 first, and a character that was not
 * baked shows as '?'. load and from_memory fill in the info that the other methods read, and
 * return null on failure.
 */
#include "platform/render/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "platform/services/log.h"

namespace engine {

namespace {

// What a game's text needs: ASCII, Latin-1 letters, typographic quotes, dashes,
// the ellipsis and a few symbols.
struct Range {
    std::uint32_t first, count;
};
// '?' must stay in one of these ranges, as it stands in for missing glyphs and its own lookup is
// not checked. A first of 32 with a count of 95 covers 32 to 126.
constexpr Range glyph_ranges[] = {{32, 95}, {160, 96}, {0x2013, 2}, {0x2018, 2}, {0x201C, 2}, {0x2022, 1}, {0x2026, 1}, {0x20AC, 1}};
constexpr int max_baked_px = 96;   // bigger text is scaled up from this

}  // namespace

struct Font::Info {
    // stb keeps a pointer into the font's bytes_ here, so those must stay in place for as long as
    // the font is used.
    stbtt_fontinfo font;
    float ascent = 0, descent = 0, gap = 0;   // font units
};

struct Font::Atlas {
    int px = 0;
    std::shared_ptr<Texture> texture;
    std::map<std::uint32_t, stbtt_packedchar> glyphs;
};

// Defined here, where Info and Atlas are complete types, so that their owning pointers can delete
// them.
Font::~Font() = default;

std::shared_ptr<Font> Font::load(const std::string& path, Log& log) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log.error("font '" + path + "': cannot open the file");
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return from_memory(std::move(bytes), path, log);
}

std::shared_ptr<Font> Font::from_memory(std::vector<std::uint8_t> bytes, std::string name, Log& log) {
    std::shared_ptr<Font> f(new Font());
    f->name_ = std::move(name);
    f->bytes_ = std::move(bytes);
    f->info_ = std::make_unique<Info>();
    // Input under 12 bytes gets -1 without a call to stb, so an empty file ends in the same error
    // as one that is no font.
    const int offset = f->bytes_.size() >= 12 ? stbtt_GetFontOffsetForIndex(f->bytes_.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&f->info_->font, f->bytes_.data(), offset)) {
        log.error("font '" + f->name_ + "': not a font file");
        return nullptr;
    }
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&f->info_->font, &a, &d, &g);
    f->info_->ascent = static_cast<float>(a);
    f->info_->descent = static_cast<float>(d);
    f->info_->gap = static_cast<float>(g);
    return f;
}

int Font::size_step(float px) {
    // Steps of about an eighth: a window being resized bakes a handful of atlases, not hundreds.
    const float clamped = std::clamp(px, 6.0f, static_cast<float>(max_baked_px));
    const float step = std::round(std::log(clamped) / std::log(1.125f));
    // 20 px is nearest to step 25, and 1.125^25 rounds to 19. The second clamp is needed because
    // 96 px lands on step 39, which would be 99.
    return std::clamp(static_cast<int>(std::round(std::pow(1.125f, step))), 6, max_baked_px);
}

Font::Atlas& Font::atlas_for(float px, float& scale) {
    const int baked = size_step(px);
    // Makes up the difference between baked and wanted size: 20 px from the 19 px atlas is scaled
    // by about 1.05, 192 px from the 96 px one by 2.
    scale = px / static_cast<float>(baked);
    auto& slot = atlases_[baked];
    if (slot) return *slot;
    slot = std::make_unique<Atlas>();
    Atlas& atlas = *slot;
    atlas.px = baked;
    std::vector<stbtt_pack_range> ranges;
    std::vector<std::vector<stbtt_packedchar>> chars;
    for (const Range& r : glyph_ranges) {
        chars.emplace_back(r.count);
        stbtt_pack_range pr{};
        pr.font_size = static_cast<float>(baked);
        pr.first_unicode_codepoint_in_range = static_cast<int>(r.first);
        pr.num_chars = static_cast<int>(r.count);
        // Points into the inner vector's own buffer, which stays put when chars grows and moves
        // its vectors.
        pr.chardata_for_range = chars.back().data();
        ranges.push_back(pr);
    }
    const int sizes[][2] = {{256, 256}, {512, 256}, {512, 512}, {1024, 512}, {1024, 1024}, {2048, 1024}, {2048, 2048}};
    std::vector<std::uint8_t> alpha;
    int w = 0, h = 0;
    for (const auto& s : sizes) {
        w = s[0];
        h = s[1];
        // Zeroed for each size, since a failed try can leave glyphs in the bitmap.
        alpha.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        stbtt_pack_context pc;
        if (!stbtt_PackBegin(&pc, alpha.data(), w, h, 0, 1, nullptr)) continue;
        // Small text is sharper with sub-pixel placement baked in.
        if (baked <= 32) stbtt_PackSetOversampling(&pc, 2, 2);
        const int ok = stbtt_PackFontRanges(&pc, bytes_.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
        stbtt_PackEnd(&pc);
        if (ok) break;
    }
    auto tex = std::make_shared<Texture>();
    tex->name = name_ + " @" + std::to_string(baked) + "px";
    tex->width = w;
    tex->height = h;
    tex->rgba.resize(alpha.size() * 4);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        // White everywhere with the coverage in alpha, so a text colour can be multiplied in and
        // soft edges do not darken.
        tex->rgba[i * 4] = tex->rgba[i * 4 + 1] = tex->rgba[i * 4 + 2] = 255;
        tex->rgba[i * 4 + 3] = alpha[i];
    }
    atlas.texture = std::move(tex);
    for (std::size_t r = 0; r < chars.size(); ++r)
        for (std::uint32_t k = 0; k < glyph_ranges[r].count; ++k) atlas.glyphs[glyph_ranges[r].first + k] = chars[r][k];
    // The atlas sits behind its own pointer, so this reference holds while other sizes are added.
    return atlas;
}

float Font::line_height(float px) const {
    const float s = stbtt_ScaleForMappingEmToPixels(&info_->font, px);
    // stb gives descent as a negative number for what lies below the baseline, so subtracting it
    // adds that part.
    return (info_->ascent - info_->descent + info_->gap) * s;
}

float Font::measure(std::string_view utf8, float px) {
    float scale = 1;
    Atlas& atlas = atlas_for(px, scale);
    float width = 0;
    for (std::uint32_t c : decode_utf8(utf8)) {
        auto it = atlas.glyphs.find(c);
        if (it == atlas.glyphs.end()) it = atlas.glyphs.find('?');
        width += it->second.xadvance * scale;
    }
    return width;
}

std::shared_ptr<const Texture> Font::layout(std::string_view utf8, float px, const TextBox& box, std::vector<GlyphQuad>& out) {
    // Written as a negation so that NaN is turned away too; out is left untouched.
    if (utf8.empty() || !(px > 0)) return nullptr;
    float scale = 1;
    Atlas& atlas = atlas_for(px, scale);
    auto glyph = [&](std::uint32_t c) -> const stbtt_packedchar& {
        auto it = atlas.glyphs.find(c);
        if (it == atlas.glyphs.end()) it = atlas.glyphs.find('?');
        return it->second;
    };
    auto advance = [&](std::uint32_t c) { return glyph(c).xadvance * scale; };

    // Break into lines: at newlines always, at spaces when a word would overflow.
    const std::vector<std::uint32_t> text = decode_utf8(utf8);
    struct Line {
        std::size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    std::size_t start = 0;
    // The comparison is <= so that text ending in a newline still gets its last, empty line.
    while (start <= text.size()) {
        std::size_t end = start;
        float width = 0;
        std::size_t last_space = std::string::npos;
        float width_at_space = 0;
        while (end < text.size() && text[end] != '\n') {
            const float a = advance(text[end]);
            // With letters and spaces 10 wide and a box of 35, "ab cd" reaches 40 at 'c' and goes
            // back to the space: the line is "ab", 20 wide, and the next starts at 'c'. A word
            // with no space before it on its line is left to overflow.
            if (box.wrap && box.size.x > 0 && width + a > box.size.x && last_space != std::string::npos) {
                end = last_space;
                width = width_at_space;
                break;
            }
            if (text[end] == ' ') {
                last_space = end;
                width_at_space = width;
            }
            width += a;
            ++end;
        }
        lines.push_back({start, end, width});
        if (end >= text.size()) break;
        start = end + 1;   // skip the newline or the space the line broke at
    }

    const float s = stbtt_ScaleForMappingEmToPixels(&info_->font, px);
    const float line = line_height(px);
    const float ascent = info_->ascent * s;
    // The gap below the last line is left out, so it does not shift centred or bottom-aligned text
    // upwards.
    const float total = line * static_cast<float>(lines.size()) - info_->gap * s;
    float y = box.position.y;
    if (box.v == VAlign::Middle) y += (box.size.y - total) * 0.5f;
    if (box.v == VAlign::Bottom) y += box.size.y - total;
    const float inv_w = 1.0f / static_cast<float>(atlas.texture->width), inv_h = 1.0f / static_cast<float>(atlas.texture->height);
    for (const Line& l : lines) {
        float x = box.position.x;
        if (box.h == HAlign::Center) x += (box.size.x - l.width) * 0.5f;
        if (box.h == HAlign::Right) x += box.size.x - l.width;
        // Only the baseline is rounded to a whole pixel; y keeps its fraction, so rounding does
        // not add up from line to line.
        const float baseline = std::round(y + ascent);
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const stbtt_packedchar& g = glyph(text[i]);
            // A glyph with no pixels, such as the space, gives no quad but still moves x.
            if (g.x1 > g.x0) {
                GlyphQuad q;
                q.p0 = {x + g.xoff * scale, baseline + g.yoff * scale};
                q.p1 = {x + g.xoff2 * scale, baseline + g.yoff2 * scale};
                q.uv0 = {g.x0 * inv_w, g.y0 * inv_h};
                q.uv1 = {g.x1 * inv_w, g.y1 * inv_h};
                out.push_back(q);
            }
            x += g.xadvance * scale;
        }
        y += line;
    }
    return atlas.texture;
}

std::vector<std::uint32_t> decode_utf8(std::string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t c = b;
        if (b >= 0x80) {
            // The top bits of the first byte tell the length. C3 A9 takes this branch: 3 from the
            // first byte, shifted by 6, with 29 hex from the second gives E9, 'é'.
            if ((b >> 5) == 6) {
                extra = 1;
                c = b & 0x1Fu;
            } else if ((b >> 4) == 14) {
                extra = 2;
                c = b & 0x0Fu;
            } else if ((b >> 3) == 30) {
                extra = 3;
                c = b & 0x07u;
            } else {
                out.push_back(0xFFFD);
                ++i;
                continue;
            }
        }
        // Checked before the following bytes are read, so a sequence cut off by the end of the
        // text is not read past it.
        bool ok = i + extra < n;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skipping one byte and not the whole sequence keeps what follows: C3 41 gives FFFD
            // and then 'A'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

}  // namespace engine
