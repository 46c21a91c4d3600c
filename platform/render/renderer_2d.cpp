// The interface: quads and text batched by texture and clip, drawn on top.
#include "platform/render/renderer_impl.h"

namespace engine {

// --- 2D -------------------------------------------------------------------------

namespace {
bool same_clip(const std::optional<ClipRect>& a, const std::optional<ClipRect>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height);
}
}  // namespace

void Renderer::set_2d_state(unsigned texture, const std::optional<ClipRect>& clip) {
    if (!vertices_2d_.empty() && (texture != batch_texture_ || !same_clip(clip, batch_clip_))) flush_2d();
    batch_texture_ = texture;
    batch_clip_ = clip;
}

void Renderer::quad(const Vec2 corners[4], Vec4 color, const std::shared_ptr<const Texture>& texture, Vec4 uv,
                    const std::optional<ClipRect>& clip) {
    if (color.w <= 0.0f) return;
    if (clip && (clip->width <= 0 || clip->height <= 0)) return;
    set_2d_state(gpu_texture(texture), clip);
    const Vertex2D v[4] = {{corners[0], {uv.x, uv.y}, color, grey_2d_},
                           {corners[1], {uv.z, uv.y}, color, grey_2d_},
                           {corners[2], {uv.z, uv.w}, color, grey_2d_},
                           {corners[3], {uv.x, uv.w}, color, grey_2d_}};
    vertices_2d_.insert(vertices_2d_.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    ++stats_.quads_2d;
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
    set_2d_state(gpu_texture(texture), clip);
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
    for (std::size_t i = 0; i + 1 < angles.size(); ++i)
        vertices_2d_.insert(vertices_2d_.end(), {c, vertex(edge(angles[i])), vertex(edge(angles[i + 1]))});
    ++stats_.quads_2d;
}

void Renderer::text(Font& font, std::string_view utf8, float px, const TextBox& box, Vec4 color, const std::optional<ClipRect>& clip) {
    if (color.w <= 0.0f) return;
    std::vector<GlyphQuad> glyphs;
    const auto atlas = font.layout(utf8, px, box, glyphs);
    if (!atlas) return;
    set_2d_state(gpu_texture(atlas), clip);
    for (const GlyphQuad& g : glyphs) {
        const Vertex2D a{g.p0, g.uv0, color, grey_2d_}, b{{g.p1.x, g.p0.y}, {g.uv1.x, g.uv0.y}, color, grey_2d_};
        const Vertex2D c{g.p1, g.uv1, color, grey_2d_}, d{{g.p0.x, g.p1.y}, {g.uv0.x, g.uv1.y}, color, grey_2d_};
        vertices_2d_.insert(vertices_2d_.end(), {a, b, c, a, c, d});
    }
    stats_.quads_2d += static_cast<int>(glyphs.size());
}

void Renderer::flush_2d() {
    if (vertices_2d_.empty()) return;
    glUseProgram(programs_->ui);
    glUniform2f(programs_->ui_screen, static_cast<float>(std::max(screen_w_, 1)), static_cast<float>(std::max(screen_h_, 1)));
    glBindVertexArray(vao_2d_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_2d_.size() * sizeof(Vertex2D)), vertices_2d_.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batch_texture_ ? batch_texture_ : white_texture_);
    glBindSampler(0, sampler_clamp_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    if (batch_clip_) {
        const ClipRect& c = *batch_clip_;
        const int x = static_cast<int>(std::floor(c.x)), top = static_cast<int>(std::floor(c.y));
        const int w = static_cast<int>(std::ceil(c.x + c.width)) - x, h = static_cast<int>(std::ceil(c.y + c.height)) - top;
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, screen_h_ - top - h, std::max(w, 0), std::max(h, 0));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_2d_.size()));
    ++stats_.draw_calls_2d;
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    vertices_2d_.clear();
}

}  // namespace engine
