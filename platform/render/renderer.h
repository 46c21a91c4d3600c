#pragma once
// The GL renderer: every enabled camera of an engine's RenderWorld (lowest
// depth first, each in its part of the window), lit by one sun with shadows,
// ambient light, fog and the few nearest point lights, with the particle
// world's particles over each camera's view; then 2D overlays (the
// interface) in screen pixels.
// Needs a current OpenGL ES 3.0 context (a Window) for its whole life.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/font.h"
#include "platform/render/occlusion.h"

namespace engine {

struct RendererOptions {
    int shadow_map_size = 1024;   // 0 turns the sun's shadows off
    // Auto: on a GPU, off on a software rasteriser, where they cost about half
    // a frame's budget in a busy view; SCHOOLHERO_SHADOWS=0 or 1 overrides Auto.
    enum class Shadows { Auto, Off, On } shadows = Shadows::Auto;
    // The interface leaves out what an opaque piece drawn later hides and
    // draws the plain white middle of a sliced picture as flat colour; the
    // picture is the same either way (false: every piece as it was given).
    bool trim_interface = true;
    // A see-through black veil over the whole screen (a dialogue's, a
    // popup's) that has stayed for two frames is not drawn: the 3D under it
    // is lit that much darker, and the interface under it tinted so, which
    // gives the same picture without blending every pixel once more.
    bool fold_veils = true;
    // A mesh hidden behind the solid boxes other meshes declare
    // (MeshRenderer::occluders) is not drawn; the picture is the same.
    bool occlusion = true;
};

struct RenderStats {
    int cameras = 0;
    int draw_calls = 0;      // 3D draws, shadows included
    int instances = 0;       // meshes drawn (an instanced draw counts each copy)
    int triangles = 0;       // sent to be drawn by the cameras, culled by the GPU or not (shadows apart)
    int culled = 0;          // meshes outside every camera's view
    int occluded = 0;        // meshes in view but wholly behind solid boxes
    int quads_2d = 0;        // interface quads and glyphs
    int particles = 0;       // particles alive when the frame was drawn
    int point_lights = 0;    // point lights lighting the frame
    int draw_calls_2d = 0;
    int veils_folded = 0;    // whole-screen veils drawn by darkening what lies under them
};

// A scissor rectangle in screen pixels, origin top left.
struct ClipRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class ParticleDrawer;

class Renderer {
public:
    explicit Renderer(Log& log, RendererOptions options = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws a frame into the current framebuffer of `width`×`height` pixels.
    void render(Engine& engine, int width, int height);
    // The current framebuffer, rows top to bottom, opaque RGBA.
    std::vector<std::uint8_t> read_pixels(int width, int height) const;
    const RenderStats& stats() const { return stats_; }

    // --- 2D, in screen pixels (origin top left, y down) ---------------------------
    // Overlays run at the end of each frame, in the order added (the interface adds one).
    using Overlay = std::function<void(Renderer&, Engine&, int width, int height)>;
    void add_overlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }

    // Corners clockwise from the top left. A null texture draws flat colour.
    void quad(const Vec2 corners[4], Vec4 color, const std::shared_ptr<const Texture>& texture = nullptr,
              Vec4 uv = {0, 0, 1, 1}, const std::optional<ClipRect>& clip = std::nullopt);
    void quad(Vec2 top_left, Vec2 bottom_right, Vec4 color, const std::shared_ptr<const Texture>& texture = nullptr,
              Vec4 uv = {0, 0, 1, 1}, const std::optional<ClipRect>& clip = std::nullopt);
    // The part of the rectangle swept clockwise from twelve o'clock by `fill` (0..1) of a turn.
    void radial(Vec2 top_left, Vec2 bottom_right, float fill, Vec4 color, const std::shared_ptr<const Texture>& texture = nullptr,
                Vec4 uv = {0, 0, 1, 1}, const std::optional<ClipRect>& clip = std::nullopt);
    void text(Font& font, std::string_view utf8, float px, const TextBox& box, Vec4 color,
              const std::optional<ClipRect>& clip = std::nullopt);
    // How far the next 2D calls lose their colour (0 as drawn, 1 all grey): disabled controls.
    void set_2d_grey(float amount) { grey_2d_ = amount; }
    // Sends what the 2D calls have gathered to the GPU (done at the end of a frame anyway).
    void flush_2d();

private:
    struct GpuMesh;
    struct GpuTexture;
    struct Programs;
    struct DrawItem;
    struct Vertex2D {
        Vec2 position, uv;
        Vec4 color;
        float grey;
    };

    GpuMesh* gpu_mesh(const std::shared_ptr<const Mesh>& mesh);
    // `mipmaps`: the texture is drawn in 3D at varying distances.
    unsigned gpu_texture(const std::shared_ptr<const Texture>& texture, bool mipmaps = false);
    void sweep_caches();
    enum class Casters { None, All, Static, Moving };   // None: the camera's own pass
    void gather(Engine& engine, const Mat4& view_proj, std::uint32_t mask, Vec3 eye, Casters casters, std::vector<DrawItem>& out);
    void draw_items(std::vector<DrawItem>& items, const Mat4& view_proj, bool shadow_pass);
    void shadow_pass(Engine& engine, const Camera& camera, Vec3 toward_sun);
    void make_shadow_map();
    // A piece of the interface joins the last batch of its state that nothing
    // drawn since overlaps, so the frame takes a few draws.
    // `source`: the picture the texture holds (null for flat colour), to tell
    // one frame's pieces from the last's. A backdrop (an opaque quad over the
    // whole screen) hides what came before it.
    void add_2d(unsigned texture, const Texture* source, const std::optional<ClipRect>& clip, bool opaque,
                const Vertex2D* vertices, std::size_t count, bool backdrop = false);
    // What the part `uv` of `texture` drawn in `color` needs: which texture
    // (the white one where that part is opaque white) and whether it may be
    // drawn without blending.
    unsigned texture_2d(const std::shared_ptr<const Texture>& texture, Vec4 uv, Vec4 color, float area, bool& opaque);
    // An upright picture whose middle reads only opaque white texels (a
    // panel's sliced edge): that middle is drawn as flat colour, the rest as
    // the picture cut to it by the clip. False where it is not worth it.
    bool quad_white_middle(Vec2 top_left, Vec2 bottom_right, Vec4 color, const std::shared_ptr<const Texture>& texture,
                           unsigned id, Vec4 uv, const std::optional<ClipRect>& clip);
    // The current camera pass's light, fog and eye, into the program variant `bits`.
    void set_pass_uniforms(int bits);

    Log& log_;
    RendererOptions options_;
    RenderStats stats_;
    std::unique_ptr<Programs> programs_;
    std::unordered_map<std::uint64_t, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<std::uint64_t, std::unique_ptr<GpuTexture>> textures_;
    std::vector<Overlay> overlays_;
    std::uint64_t frame_ = 0;

    unsigned white_texture_ = 0;
    unsigned sampler_repeat_ = 0, sampler_clamp_ = 0, sampler_nearest_ = 0;
    unsigned instance_buffer_ = 0, bone_buffer_ = 0;
    unsigned shadow_fbo_ = 0, shadow_texture_ = 0;
    unsigned static_fbo_ = 0, static_texture_ = 0;
    bool static_valid_ = false;
    std::size_t static_count_ = 0;
    float static_distance_ = 0;
    Vec3 static_sun_{0.0f}, static_centre_{0.0f};
    // What the moving casters looked like when the shadow map was last drawn:
    // while none moves and the sun's box stays put, the map is kept as it is.
    std::uint64_t moving_signature_ = 0;
    bool moving_valid_ = false;
    std::uint64_t casters_signature(const std::vector<DrawItem>& items);
    struct Texels {
        int x0, y0, x1, y1;   // a rectangle of the shadow map, ends excluded
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        Texels joined(const Texels& o) const {
            if (empty()) return o;
            if (o.empty()) return *this;
            return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
        }
    };
    Texels texels_of(const std::vector<DrawItem>& items) const;
    // What is drawn into the shadow map, by its box in the sun's clip space,
    // filed in a coarse grid over the map, so the camera's pass can tell
    // which surfaces no caster's shadow reaches and draw them without the
    // map's lookup. The still casters' boxes are kept while the map's still
    // part is.
    // A still caster's box is worked out from its points, tighter than from
    // its bounds, and serves it again when it takes shadows.
    struct CasterBox {
        const void* owner;
        Vec3 lo, hi;
        Bounds bounds;   // the world bounds it was made for
    };
    static constexpr int kCasterGrid = 16;
    std::vector<CasterBox> still_casters_, casters_;
    std::unordered_map<const void*, std::size_t> still_caster_of_;   // owner -> index into still_casters_
    std::vector<std::uint32_t> grid_start_, grid_items_;   // per cell, a run of indices into casters_
    void file_casters(const std::vector<DrawItem>& items, bool exact, std::vector<CasterBox>& out) const;
    void build_caster_grid();
    bool may_be_shaded(const Bounds& b, const void* owner, bool convex) const;
    Texels moving_area_{0, 0, 0, 0};   // where the moving casters were drawn last
    bool moving_area_valid_ = false;
    bool shadow_ready_ = false;
    bool shadow_map_made_ = false;
    bool auto_shadows_ = false;   // what Auto chose on this machine
    bool warned_bones_ = false;
    int flush_every_ = 0;   // draws between hand-overs to a software rasteriser; 0 on a GPU
    int draws_since_flush_ = 0;
    Mat4 light_view_proj_{1.0f};
    std::vector<Mat4> instance_data_;
    // Each skinned mesh's bones and bounds, worked out once a frame for every pass that draws it.
    struct Pose {
        std::uint64_t frame = 0;
        std::vector<Mat4> palette;
        Bounds bounds;
    };
    std::unordered_map<const SkinnedMeshRenderer*, Pose> poses_;
    const Pose& pose_of(const SkinnedMeshRenderer& r);
    std::vector<Mat4> palettes_;   // this pass's skinned draws' bones, each at a multiple of bone_align_
    std::size_t bone_align_ = 1;   // the device's uniform buffer offset alignment, in matrices

    // frame state for the lit passes
    Vec3 toward_sun_{0, 1, 0};
    Vec3 sun_color_{1.0f};
    float shadow_strength_ = 0;
    Vec3 eye_{0.0f};
    Vec4 fog_{0.0f};
    Vec3 fog_color_{0.0f}, ambient_{0.0f};
    float fogged_from_ = 1e30f;   // lit surfaces wholly past this are not drawn
    float pixels_per_metre_at_1m_ = 0;   // the camera's scale on screen; 0 in the sun's pass
    OcclusionGrid occlusion_;   // the camera's pass: what the solid boxes in front hide
    static constexpr int max_point_lights = 4;
    Vec4 point_pos_[max_point_lights]{};
    Vec4 point_color_[max_point_lights]{};
    bool point_lights_ = false;   // any alive in this camera's pass
    std::unique_ptr<ParticleDrawer> particles_;
    std::uint64_t pass_ = 0;   // one per camera drawn; programs take the pass's uniforms once

    // 2D
    unsigned vao_2d_ = 0, vbo_2d_ = 0;
    struct Batch2D {
        unsigned texture = 0;
        std::optional<ClipRect> clip;
        bool opaque = false;          // drawn without blending
        Vec2 low{0.0f}, high{0.0f};   // what it covers on screen
        std::vector<Vertex2D> vertices;
    };
    std::vector<Batch2D> batches_2d_;
    std::size_t live_batches_2d_ = 0;   // the vectors of spent batches are kept for their memory
    std::vector<Vertex2D> upload_2d_;
    // Where each of the frame's pieces went: its batch and vertices there, its
    // box on screen and what it is, so pieces hidden by an opaque one drawn
    // after them can be cut before the frame is drawn.
    struct Placed2D {
        std::uint32_t batch = 0, first = 0, count = 0;
        Vec2 low{0.0f}, high{0.0f};
        bool rect = false;     // an upright rectangle, two triangles as quad() lays them
        bool flat = false;     // flat colour, nothing sampled
        bool opaque = false;
        std::optional<ClipRect> clip;
    };
    std::vector<Placed2D> placed_2d_;
    int samples_2d_ = -1;   // the screen's samples per pixel, asked once a frame
    struct PixelRect;
    std::vector<Vertex2D> cut_2d_;   // a batch's vertices while it is cut
    // Drops the parts of pieces that an opaque rectangle drawn later covers.
    void cut_hidden_2d();
    // Per interface texture: counts of the texels that are not opaque, and not
    // opaque white, summed over every rectangle from the top left corner, so
    // any part of the picture is asked about in four reads.
    struct Cover2D {
        std::uint32_t version = 0;
        std::weak_ptr<const Texture> source;
        std::vector<std::uint32_t> clear, not_white;   // (width + 1) * (height + 1)
    };
    std::unordered_map<std::uint64_t, Cover2D> covers_2d_;
    // A menu over a backdrop mostly draws what it drew the frame before. What
    // it draws from its backdrop on, up to the first piece that changed, is
    // kept in a screen-sized texture once it has stayed the same for two
    // frames, and copied to the screen after: a copy costs a software
    // rasteriser less than sampling and blending those pieces again.
    struct Piece2D {
        std::uint64_t source = 0;   // the Texture's id (0: flat colour) and its version
        std::uint32_t version = 0;
        unsigned texture = 0;
        bool opaque = false;
        std::optional<ClipRect> clip;
        std::size_t first = 0, count = 0;   // into the record's vertices
    };
    struct Record2D {
        std::vector<Piece2D> pieces;
        std::vector<Vertex2D> vertices;
        bool same_piece(std::size_t i, const Record2D& o) const;
    };
    Record2D frame_2d_, last_2d_, kept_2d_;   // this frame's pieces since its backdrop, the last frame's, the kept ones
    bool recording_2d_ = false;               // a backdrop was drawn this frame
    std::size_t match_kept_ = 0, match_last_ = 0;   // pieces so far the same as the kept ones, as the last frame's
    std::size_t last_match_last_ = 0;               // match_last_ of the last frame
    std::size_t kept_batches_ = 0, last_batches_ = 0;   // batches made before this frame stopped matching
    std::size_t barrier_2d_ = 0;                        // batches before it take no more pieces
    bool kept_valid_ = false;
    unsigned kept_fbo_ = 0, kept_texture_ = 0;
    int kept_w_ = 0, kept_h_ = 0;   // the kept texture's size
    int screen_w_ = 0, screen_h_ = 0;
    float grey_2d_ = 0;

    // The veil folded into the 3D: how bright this frame's 3D is drawn (1, or
    // what a veil seen in the last two frames leaves of it), the veil the
    // last frame's interface had (1: none), and whether this frame's first
    // interface flush has settled it.
    float world_dim_ = 1.0f, next_world_dim_ = 1.0f, veil_seen_ = 1.0f;
    bool veil_settled_ = false;
    // Finds the frame's whole-screen veil; when the 3D was drawn as darkened
    // by it, drops it and tints the pieces under it. Returns what the veil
    // leaves of the light (1: no veil) and whether it was folded.
    float fold_veil_2d(bool& folded);
    // Brings a 3D picture drawn darkened back to its light (the veil it was
    // darkened for is gone, or changed, this frame).
    void undo_world_dim();
};

}  // namespace engine
