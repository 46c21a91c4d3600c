// The interface: quads and text batched by texture, clip and blending, drawn
// on top in one upload a frame; a menu that stays the same over its backdrop
// is copied from a kept picture of itself.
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

}  // namespace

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
    // The texels a filtered sample anywhere in the part may read: each pixel
    // blends the two texels either side of its point, clamped at the edges.
    auto span = [](float a, float b, std::size_t n, std::size_t& lo, std::size_t& hi) {
        const float size = static_cast<float>(n);
        const float first = std::floor(std::min(a, b) * size - 0.5f - 1e-3f);
        const float last = std::floor(std::max(a, b) * size - 0.5f + 1e-3f) + 1.0f;
        lo = static_cast<std::size_t>(std::clamp(first, 0.0f, size - 1.0f));
        hi = static_cast<std::size_t>(std::clamp(last, 0.0f, size - 1.0f)) + 1;   // end excluded
    };
    std::size_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    span(uv.x, uv.z, w, x0, x1);
    span(uv.y, uv.w, h, y0, y1);
    auto count = [&](const std::vector<std::uint32_t>& sum) {
        const std::size_t stride = w + 1;
        return sum[y1 * stride + x1] + sum[y0 * stride + x0] - sum[y0 * stride + x1] - sum[y1 * stride + x0];
    };
    if (count(cover.not_white) == 0) return white_texture_;   // samples all read 1: flat colour looks the same
    if (count(cover.clear) != 0) opaque = false;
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
    // A pixel's worth of margin: edges that only touch may still share a pixel.
    low -= Vec2(1.0f);
    high += Vec2(1.0f);
    // Walk back to the latest batch of the same state; stop at the first one
    // this piece overlaps, as it must then be drawn after that one.
    Batch2D* target = nullptr;
    for (std::size_t i = live_batches_2d_; i-- > barrier_2d_;) {
        Batch2D& b = batches_2d_[i];
        if (b.texture == texture && b.opaque == opaque && same_clip(b.clip, clip)) {
            target = &b;
            break;
        }
        if (low.x < b.high.x && b.low.x < high.x && low.y < b.high.y && b.low.y < high.y) break;
    }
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
    add_2d(id, id == white_texture_ ? nullptr : texture.get(), clip, opaque, v, 6, backdrop);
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

void Renderer::flush_2d() {
    const bool recorded = recording_2d_;
    recording_2d_ = false;
    if (live_batches_2d_ == 0) {
        if (!recorded) last_2d_.pieces.clear();
        return;
    }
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
    // What is known of pictures that are gone is let go once a few have gathered.
    if (covers_2d_.size() > 64) std::erase_if(covers_2d_, [](const auto& kv) { return kv.second.source.expired(); });
}

}  // namespace engine
