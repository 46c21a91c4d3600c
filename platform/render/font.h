#pragma once
// Text from a TrueType/OpenType font: glyphs baked into atlas textures (one
// per size step, made on first use) and laid out into quads in screen pixels.
// No GL here: the renderer draws the quads with the atlas like any sprite.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/texture.h"

namespace engine {

class Log;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct GlyphQuad {
    Vec2 p0, p1;     // screen pixels, top left and bottom right (y down)
    Vec2 uv0, uv1;
};

struct TextBox {
    Vec2 position{0.0f};   // top left, screen pixels
    Vec2 size{0.0f};
    HAlign h = HAlign::Left;
    VAlign v = VAlign::Top;
    bool wrap = true;      // break lines at spaces to fit the width
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null (and one error in `log`) when the file cannot be read or is no font.
    static std::shared_ptr<Font> load(const std::string& path, Log& log);
    static std::shared_ptr<Font> from_memory(std::vector<std::uint8_t> bytes, std::string name, Log& log);

    const std::string& name() const { return name_; }
    float line_height(float px) const;
    // Width of one line of text (no wrapping).
    float measure(std::string_view utf8, float px);
    // Quads for `utf8` at `px` pixels, placed in `box`; returns the atlas they
    // sample (null for empty text). Unknown characters show as '?'.
    std::shared_ptr<const Texture> layout(std::string_view utf8, float px, const TextBox& box, std::vector<GlyphQuad>& out);

    // How many atlases have been baked (sizes are stepped, so this stays small).
    std::size_t atlas_count() const { return atlases_.size(); }

private:
    struct Atlas;
    Font() = default;
    Atlas& atlas_for(float px, float& scale);
    static int size_step(float px);

    std::string name_;
    std::vector<std::uint8_t> bytes_;
    struct Info;
    std::unique_ptr<Info> info_;
    std::map<int, std::unique_ptr<Atlas>> atlases_;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<std::uint32_t> decode_utf8(std::string_view text);

}  // namespace engine
