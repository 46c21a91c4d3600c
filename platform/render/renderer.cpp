// The GL renderer: its GPU resources and the frame (3D passes, then the
// interface on top).
#include "platform/render/renderer_impl.h"
#include "platform/render/particles.h"
#include "platform/render/particles_gl.h"
#include "platform/render/quality.h"

namespace engine {

namespace {

// The label serves only the log message. A shader that fails is still returned, and link() then
// reports the program too.
GLuint compile(Log& log, GLenum kind, const std::string& source, const char* label) {
    const GLuint s = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        std::string message = "renderer: shader '";
        message.append(label).append("' does not compile: ").append(info);
        log.error(message);
    }
    return s;
}

// Whether every vertex lies on one side of every triangle's plane (or on
// it): then no part of the mesh can shade another. Only small meshes are
// looked at (the primitives the levels are built of); a larger one counts as
// not convex.
bool convex(const Mesh& mesh) {
    // The size limit bounds the work, which is triangles times vertices. An empty mesh also counts
    // as not convex.
    if (mesh.positions.empty() || mesh.positions.size() > 600) return false;
    // The tolerance grows with the mesh: bounds 10 units across allow 0.001 of rounding error, and
    // the lower limit keeps it above zero for a tiny or flat one.
    const float slack = 1e-4f * std::max(glm::length(mesh.bounds.size()), 1e-3f);
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Vec3 a = mesh.positions[mesh.indices[i]];
        const Vec3 n = glm::cross(mesh.positions[mesh.indices[i + 1]] - a, mesh.positions[mesh.indices[i + 2]] - a);
        // The cross product's length is twice the triangle's area. Dividing by it below turns the
        // dot product into a true distance, which can be compared with the slack.
        const float length = glm::length(n);
        if (length < 1e-12f) continue;   // a sliver at a pole
        bool above = false, below = false;
        for (const Vec3& p : mesh.positions) {
            const float d = glm::dot(n, p - a) / length;
            above = above || d > slack;
            below = below || d < -slack;
        }
        // Either side alone is accepted, so the result does not depend on the triangles' winding.
        if (above && below) return false;
    }
    return true;
}

}  // namespace

namespace render_detail {

// The defines go between the version line and the source because GLSL wants #version first; this
// is how one source gives several program variants. Failure is logged and the program name is
// returned anyway.
GLuint link(Log& log, const char* vs, const char* fs, const std::string& defines, const char* label) {
    const std::string head = "#version 300 es\n" + defines;
    const GLuint v = compile(log, GL_VERTEX_SHADER, head + vs, label);
    const GLuint f = compile(log, GL_FRAGMENT_SHADER, head + fs, label);
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        std::string message = "renderer: program '";
        message.append(label).append("' does not link: ").append(info);
        log.error(message);
    }
    return p;
}


}  // namespace render_detail

// Needs a current GL context, as does the destructor. The shadow map comes after the renderer's
// name is read, because Auto depends on whether a software rasteriser is running.
Renderer::Renderer(Log& log, RendererOptions options) : log_(log), options_(options), programs_(std::make_unique<Programs>()) {
    auto& p = *programs_;
    p.ui = link(log_, shaders::ui_vert, shaders::ui_frag, "", "interface");
    glUseProgram(p.ui);
    // glUniform1i writes to the program in use, hence the glUseProgram before it. The flat variant
    // is built from the same two sources with FLAT defined, and only its screen uniform is looked
    // up.
    glUniform1i(glGetUniformLocation(p.ui, "u_texture"), 0);
    p.ui_screen = glGetUniformLocation(p.ui, "u_screen");
    p.ui_flat = link(log_, shaders::ui_vert, shaders::ui_frag, "#define FLAT\n", "interface, flat");
    p.ui_flat_screen = glGetUniformLocation(p.ui_flat, "u_screen");

    // One opaque white texel, which gpu_texture() returns for a texture that is null, has no size
    // or holds too few bytes. Multiplying by it changes nothing.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_texture_);
    glBindTexture(GL_TEXTURE_2D, white_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    // Sampler objects override a texture's own filter and wrap settings, so one texture can be
    // sampled in different ways. The repeating sampler reads mipmaps, so a texture used with it
    // must have been requested with mipmaps, or GL treats it as incomplete.
    glGenSamplers(1, &sampler_repeat_);
    glSamplerParameteri(sampler_repeat_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler_repeat_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_repeat_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(sampler_repeat_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glGenSamplers(1, &sampler_clamp_);
    glSamplerParameteri(sampler_clamp_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_clamp_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_clamp_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_clamp_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenSamplers(1, &sampler_nearest_);
    glSamplerParameteri(sampler_nearest_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_nearest_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_nearest_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_nearest_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenBuffers(1, &instance_buffer_);
    glGenBuffers(1, &bone_buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, bone_buffer_);
    // Only reserves room for max_bones matrices; no bone data is written here.
    glBufferData(GL_UNIFORM_BUFFER, max_bones * sizeof(Mat4), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, bones_binding, bone_buffer_);
    GLint align = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Uniform buffer ranges must start at multiples of the device's alignment, here rounded up to
    // whole matrices of 64 bytes. An alignment of 256 gives (256 + 63) / 64 = 4 matrices, and 16
    // gives 1.
    bone_align_ = std::max<std::size_t>(1, (static_cast<std::size_t>(std::max(align, 1)) + sizeof(Mat4) - 1) / sizeof(Mat4));

    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string renderer = name ? reinterpret_cast<const char*>(name) : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                          renderer.find("SwiftShader") != std::string::npos;
    if (software) flush_every_ = 32;
    if (options_.shadows == RendererOptions::Shadows::Auto) {
        // The environment variable decides when it is set and not empty: "0" means off, anything
        // else on. Otherwise shadows are on unless the rasteriser is a software one. An explicit
        // On or Off in the options never gets here.
        const char* env = std::getenv("SCHOOLHERO_SHADOWS");
        const bool on = env && *env ? std::string(env) != "0" : !software;
        options_.shadows = on ? RendererOptions::Shadows::On : RendererOptions::Shadows::Off;
    }
    // What Auto means on this machine; the player's choice may differ later on.
    auto_shadows_ = options_.shadows == RendererOptions::Shadows::On;
    if (auto_shadows_) make_shadow_map();

    glGenVertexArrays(1, &vao_2d_);
    glGenBuffers(1, &vbo_2d_);
    glBindVertexArray(vao_2d_);
    // The attribute pointers below remember the buffer bound at this moment, so vbo_2d_ has to be
    // bound first. The offsets come from offsetof and follow Vertex2D if its members move.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_2d_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), reinterpret_cast<void*>(offsetof(Vertex2D, grey)));
    glBindVertexArray(0);
}

// The particle drawer and the caches are emptied here, while the rest of the renderer still
// exists. GL ignores the name 0 in its delete calls, so shadow objects that were never made need
// no test.
Renderer::~Renderer() {
    particles_.reset();
    meshes_.clear();
    textures_.clear();
    auto& p = *programs_;
    for (const auto& l : p.variants)
        if (l.id) glDeleteProgram(l.id);
    glDeleteProgram(p.ui);
    glDeleteProgram(p.ui_flat);
    glDeleteProgram(p.depth_copy);
    glDeleteVertexArrays(1, &p.no_vertices);
    glDeleteTextures(1, &white_texture_);
    glDeleteTextures(1, &shadow_texture_);
    glDeleteFramebuffers(1, &shadow_fbo_);
    glDeleteTextures(1, &static_texture_);
    glDeleteFramebuffers(1, &static_fbo_);
    for (GLuint s : {sampler_repeat_, sampler_clamp_, sampler_nearest_}) glDeleteSamplers(1, &s);
    glDeleteBuffers(1, &instance_buffer_);
    glDeleteBuffers(1, &bone_buffer_);
    glDeleteBuffers(1, &vbo_2d_);
    glDeleteVertexArrays(1, &vao_2d_);
    if (kept_fbo_) glDeleteFramebuffers(1, &kept_fbo_);
    if (kept_texture_) glDeleteTextures(1, &kept_texture_);
}

// Finds the mesh by id and uploads it again when its version has changed. Returns null for an
// invalid mesh; that verdict is cached with the version, so the error is logged once per version
// and not every frame.
Renderer::GpuMesh* Renderer::gpu_mesh(const std::shared_ptr<const Mesh>& mesh) {
    auto& slot = meshes_[mesh->id];
    if (slot && slot->version == mesh->version) return slot->broken ? nullptr : slot.get();
    if (!slot) {
        // The GL names are made once per id. A new version refills the same buffers and vertex
        // array.
        slot = std::make_unique<GpuMesh>();
        glGenVertexArrays(1, &slot->vao);
        glGenBuffers(1, &slot->vbo);
        glGenBuffers(1, &slot->ibo);
    }
    GpuMesh& g = *slot;
    g.version = mesh->version;
    // Does not keep the mesh alive; sweep_caches() drops the entry once the mesh has gone.
    g.source = mesh;
    std::string why;
    g.broken = !mesh->valid(&why);
    if (g.broken) {
        log_.error("renderer: mesh '" + mesh->name + "' is not drawn: " + why);
        return nullptr;
    }
    // Interleaved: position, normal, uv, then colour and skin when the mesh has them.
    const std::size_t n = mesh->vertex_count();
    // The flags, convexity and ranges are worked out again on every upload, since a new version
    // may differ in all of them.
    g.has_colors = !mesh->colors.empty();
    const bool skin = mesh->skinned();
    g.convex = !skin && convex(*mesh);
    g.ranges = mesh->draw_ranges();
    // A plain vertex takes 8 floats (32 bytes), a coloured one 12, a skinned one 14 and one with
    // both 18.
    const std::size_t floats = 8u + (g.has_colors ? 4u : 0u) + (skin ? 6u : 0u);   // joints take 2 floats' room
    std::vector<float> data(n * floats);
    for (std::size_t i = 0; i < n; ++i) {
        float* v = &data[i * floats];
        const Vec3 p = mesh->positions[i];
        // A mesh without normals gets straight up, one without uvs gets zero. The first 8 floats
        // therefore have the same layout in every mesh, and the offsets 0, 3 and 6 below hold for
        // all.
        const Vec3 nn = mesh->normals.empty() ? Vec3(0, 1, 0) : mesh->normals[i];
        const Vec2 uv = mesh->uvs.empty() ? Vec2(0) : mesh->uvs[i];
        std::size_t k = 0;
        for (float f : {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y}) v[k++] = f;
        if (g.has_colors)
            for (int c = 0; c < 4; ++c) v[k++] = mesh->colors[i][c];
        if (skin) {
            // Copies four 16-bit joint numbers as raw bytes into the room of two floats. They are
            // never converted to float; attribute 4 reads them back as integers.
            std::memcpy(&v[k], &mesh->joints[i], 8);
            k += 2;
            for (int c = 0; c < 4; ++c) v[k++] = mesh->weights[i][c];
        }
    }
    const auto stride = static_cast<GLsizei>(floats * sizeof(float));
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // This binding is recorded in the vertex array, so it must come after g.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * 4), mesh->indices.data(), GL_STATIC_DRAW);
    auto at = [](std::size_t floats_in) { return reinterpret_cast<void*>(floats_in * sizeof(float)); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(3));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(6));
    std::size_t next = 8;
    if (g.has_colors) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, at(next));
        next += 4;
    } else {
        // The vertex array may still have this attribute enabled from an earlier version that had
        // colours. Left on, it would read with the old layout from the new data.
        glDisableVertexAttribArray(3);
    }
    if (skin) {
        glEnableVertexAttribArray(4);
        glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, stride, at(next));
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, at(next + 2));
    } else {
        glDisableVertexAttribArray(4);
        glDisableVertexAttribArray(5);
    }
    // The per-copy placement comes from the shared instance buffer; draw_items points it.
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
    // Attributes 6 to 9 advance once per copy instead of once per vertex.
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(6 + c);
        glVertexAttribDivisor(6 + c, 1);
    }
    glBindVertexArray(0);
    return &g;
}

// Returns a texture name that can always be bound. The byte check keeps glTexImage2D from reading
// past the pixels: 64 by 32 needs 8192 bytes, and a shorter buffer gives the white texel.
unsigned Renderer::gpu_texture(const std::shared_ptr<const Texture>& texture, bool mipmaps) {
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4u)
        return white_texture_;
    auto& slot = textures_[texture->id];
    if (slot && slot->version == texture->version) {
        // A texture first requested without mipmaps can be requested with them later; they are
        // added then, without uploading the pixels again.
        if (mipmaps && !slot->mipmapped) {
            glBindTexture(GL_TEXTURE_2D, slot->id);
            glGenerateMipmap(GL_TEXTURE_2D);
            slot->mipmapped = true;
        }
        return slot->id;
    }
    if (!slot) {
        slot = std::make_unique<GpuTexture>();
        glGenTextures(1, &slot->id);
    }
    // glTexImage2D replaces the storage under the same name, so a new version may have another
    // size.
    slot->version = texture->version;
    slot->source = texture;
    slot->smooth = texture->smooth;
    glBindTexture(GL_TEXTURE_2D, slot->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->rgba.data());
    // The interface draws at one size and needs no smaller copies; making them
    // for every glyph atlas would slow the first frame.
    slot->mipmapped = mipmaps;
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    return slot->id;
}

// Runs every 300th frame, right after render() has advanced frame_. Meshes and textures go when
// their source no longer exists, poses when they are not stamped with the current frame.
void Renderer::sweep_caches() {
    std::erase_if(meshes_, [](const auto& kv) { return kv.second->source.expired(); });
    std::erase_if(textures_, [](const auto& kv) { return kv.second->source.expired(); });
    std::erase_if(poses_, [this](const auto& kv) { return kv.second.frame != frame_; });
}


// Made the first time shadows are wanted: a player who turns them on in the
// settings gets them at once, on a machine where Auto left them off.
void Renderer::make_shadow_map() {
    // Set before anything can fail, so a size of zero or an incomplete framebuffer is not tried
    // again every frame.
    shadow_map_made_ = true;
    if (options_.shadow_map_size <= 0) return;
    // 16 bits of depth: over the sun's box (about a hundred metres deep at the
    // usual shadow distance) a step is under 2 mm, far finer than the lookup's
    // bias, and a software rasteriser reads the smaller texels for every lit
    // pixel noticeably faster than 24-bit ones.
    const GLenum depth_format = GL_DEPTH_COMPONENT16;
    // The sun's view of what never moves is kept apart and copied in each
    // frame; only moving things are drawn into the shadow map every frame.
    glGenTextures(1, &static_texture_);
    glBindTexture(GL_TEXTURE_2D, static_texture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, depth_format, options_.shadow_map_size, options_.shadow_map_size);
    glGenFramebuffers(1, &static_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, static_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, static_texture_, 0);
    {
        // There is no colour attachment, so drawing and reading colour are switched off. This
        // setting belongs to the bound framebuffer, which is why it is repeated for the second one
        // below.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    auto& p = *programs_;
    p.depth_copy = link(log_, shaders::depth_copy_vert, shaders::depth_copy_frag, "", "shadow map copy");
    glUseProgram(p.depth_copy);
    // The copy program reads its depth texture from unit 2; units 0 and 1 are bound by render()
    // for the scene.
    glUniform1i(glGetUniformLocation(p.depth_copy, "u_depth"), 2);
    p.depth_copy_area = glGetUniformLocation(p.depth_copy, "u_area");
    p.depth_copy_size = glGetUniformLocation(p.depth_copy, "u_size");
    glGenVertexArrays(1, &p.no_vertices);
    glGenTextures(1, &shadow_texture_);
    glBindTexture(GL_TEXTURE_2D, shadow_texture_);
    glTexStorage2D(GL_TEXTURE_2D, 1, depth_format, options_.shadow_map_size, options_.shadow_map_size);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a lookup returns whether the reference depth is at or nearer than the
    // stored one, not the depth itself. OpenGL ES also needs it for linear filtering of a depth
    // texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    // While this is false render() keeps the shadow strength at 0 and skips the shadow pass, so an
    // unsupported device still draws the scene.
    shadow_ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!shadow_ready_) log_.warning("renderer: no shadow map on this device; the sun casts no shadows");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws one whole frame in a fixed order: shadow map, screen clear, each camera's objects and then
// particles, and last the overlays in 2D.
void Renderer::render(Engine& engine, int width, int height) {
    stats_ = {};
    if (++frame_ % 300 == 0) sweep_caches();
    // The world is drawn before the overlays run, so its dimming has to come from a value settled
    // before this frame. Without folding it is 1.
    world_dim_ = options_.fold_veils ? next_world_dim_ : 1.0f;
    veil_settled_ = false;
    screen_w_ = width;
    screen_h_ = height;
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Bound again each frame: whatever else draws in this context may have taken the binding point.
    glBindBufferBase(GL_UNIFORM_BUFFER, bones_binding, bone_buffer_);

    RenderWorld* world = engine.find_system<RenderWorld>();
    std::vector<Camera*> cameras;
    if (world) cameras = world->cameras();
    // Lower depths draw first, so later cameras land on top. The stable sort keeps cameras of
    // equal depth in the order RenderWorld lists them.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    const RenderSettings& settings = engine.system<RenderSettings>();

    // The sun: a scene without one still gets a soft light from above, so nothing renders flat.
    const Light* sun = world ? world->sun() : nullptr;
    // The light's direction is the way it travels; the sign is turned to point from the surface to
    // the sun.
    toward_sun_ = sun ? -glm::normalize(sun->direction()) : glm::normalize(Vec3(-0.3f, 1.0f, -0.4f));
    sun_color_ = sun ? sun->color * sun->intensity : Vec3(0.75f);
    const GraphicsQuality* quality = engine.find_system<GraphicsQuality>();
    const bool wanted = !quality || quality->shadows == GraphicsQuality::Shadows::Auto
                            ? auto_shadows_
                            : quality->shadows == GraphicsQuality::Shadows::On;
    // The map is made only when first wanted. The substitute light used without a sun never casts
    // shadows, because the next line requires a real one.
    if (wanted && !shadow_map_made_) make_shadow_map();
    const bool shadows = wanted && sun && sun->shadows && shadow_ready_ && settings.shadow_distance > 0;
    shadow_strength_ = shadows ? glm::clamp(sun->shadow_strength, 0.0f, 1.0f) : 0.0f;
    if (shadows && !cameras.empty()) {
        // The shadow map is drawn once per frame and shared by all cameras. The main camera is
        // passed to it, or the one with the lowest depth when there is no main one.
        Camera* main = Camera::main(engine);
        shadow_pass(engine, main ? *main : *cameras.front(), toward_sun_);
    }
    // The screen is cleared after the shadow map is drawn, not before: a
    // software rasteriser then clears each tile of the screen as it starts
    // drawing it, rather than all of it in a pass of its own ahead of the
    // shadow map's.
    glViewport(0, 0, width, height);
    // glClear obeys both the scissor box and the depth mask, so a leftover of either would leave
    // part of the old frame standing.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.06f * world_dim_, 0.07f * world_dim_, 0.09f * world_dim_, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);   // left-handed world: outward faces appear clockwise
    glCullFace(GL_BACK);
    std::vector<DrawItem> items;
    const ParticleWorld* particle_world = engine.find_system<ParticleWorld>();
    stats_.particles = particle_world ? static_cast<int>(particle_world->live()) : 0;
    for (Camera* camera : cameras) {
        const ViewportRect& vp = camera->viewport;
        // The viewport holds fractions of the screen. A camera whose area rounds to no pixels is
        // skipped, which also avoids dividing by a zero height for the aspect.
        const int x = static_cast<int>(std::lround(vp.x * static_cast<float>(width)));
        const int top = static_cast<int>(std::lround(vp.y * static_cast<float>(height)));
        const int w = static_cast<int>(std::lround(vp.width * static_cast<float>(width)));
        const int h = static_cast<int>(std::lround(vp.height * static_cast<float>(height)));
        if (w <= 0 || h <= 0) continue;
        ++stats_.cameras;
        // GL counts from the bottom, the viewport from the top: on a screen 720 high, a view with
        // top 0 and height 360 starts at y = 360.
        const int y = height - top - h;
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
        // The viewport does not limit glClear; the scissor does. Without it one camera's clear
        // would wipe the others' areas.
        glEnable(GL_SCISSOR_TEST);
        if (camera->clear == Camera::Clear::Color) {
            glClearColor(camera->clear_color.x * world_dim_, camera->clear_color.y * world_dim_, camera->clear_color.z * world_dim_,
                         1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (camera->clear == Camera::Clear::DepthOnly) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        // The player's draw distance shortens the far plane (culling follows),
        // and a fog into the sky hides where the world stops.
        const float reach = quality ? quality->draw_distance : camera->far_clip;
        const Mat4 projection = camera->projection_matrix(static_cast<float>(w) / static_cast<float>(h), reach);
        const Mat4 view_proj = projection * camera->view_matrix();
        // Dividing this by a distance gives pixels per metre there. With a vertical field of view
        // of 60 degrees and 720 pixels it is 1.732 * 360, about 624.
        pixels_per_metre_at_1m_ = projection[1][1] * static_cast<float>(h) * 0.5f;
        eye_ = camera->transform().position();

        // The first component is the mode: 0 off, 1 linear, 2 for the remaining kind. Start, end
        // and density follow.
        fog_ = Vec4(settings.fog == RenderSettings::Fog::Off ? 0.0f : settings.fog == RenderSettings::Fog::Linear ? 1.0f : 2.0f,
                    settings.fog_start, settings.fog_end, settings.fog_density);
        fog_color_ = settings.fog_color;
        // Steps in when the shortened view would end before the scene's own fog is full. A reach
        // of 300 gives a linear fog from 180 to 300; a linear fog that already ends by 300 is
        // kept. If fog was off, it takes the clear colour so the edge melts into the background.
        if (reach < camera->far_clip && (settings.fog != RenderSettings::Fog::Linear || settings.fog_end > reach)) {
            fog_ = Vec4(1.0f, reach * 0.6f, reach, 0.0f);
            if (settings.fog == RenderSettings::Fog::Off) fog_color_ = Vec3(camera->clear_color);
        }
        // Past the end of a linear fog a lit surface is the fog's colour
        // alone: where the sky behind is that colour too, it is not drawn.
        const bool fog_is_sky = camera->clear == Camera::Clear::Color &&
                                glm::all(glm::lessThan(glm::abs(fog_color_ - Vec3(camera->clear_color)), Vec3(0.5f / 255)));
        // Any other case gets a distance nothing reaches, so nothing is left out. The colours
        // count as equal within half a step of an 8-bit channel.
        fogged_from_ = fog_.x == 1.0f && fog_is_sky ? fog_.z : 1e30f;
        ambient_ = settings.ambient;
        ++pass_;
        // Unit 1 holds the shadow map. Sampler 0 there lets the texture's own comparison settings
        // apply, which a sampler object would override. Unit 0 is made active again for the
        // texture binds that follow.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow_texture_ ? shadow_texture_ : white_texture_);
        glBindSampler(1, 0);
        glActiveTexture(GL_TEXTURE0);

        // The few point lights nearest this camera light its view.
        const std::vector<const PointLight*> points =
            particle_world ? particle_world->nearest_lights(eye_, max_point_lights) : std::vector<const PointLight*>{};
        // All slots are written for every camera, so no light from the previous one stays behind.
        // Unused slots have no colour and a tiny reach far below the world.
        for (int i = 0; i < max_point_lights; ++i) {
            const PointLight* l = i < static_cast<int>(points.size()) ? points[static_cast<std::size_t>(i)] : nullptr;
            point_pos_[i] = l ? Vec4(l->transform().position(), l->range) : Vec4(0, -1e4f, 0, 0.001f);
            point_color_[i] = l ? Vec4(l->color * l->intensity, 0) : Vec4(0.0f);
        }
        // Records the most lights any one camera used, not their sum.
        stats_.point_lights = std::max(stats_.point_lights, static_cast<int>(points.size()));
        point_lights_ = !points.empty();

        // The list is reused between cameras to keep its memory, so it must be emptied first.
        items.clear();
        gather(engine, view_proj, camera->culling_mask, eye_, Casters::None, items);
        draw_items(items, view_proj, false);
        // Particles come after the objects because they are tested against the depth those leave.
        // The drawer is made on first use, when a context is sure to be current.
        if (particle_world) {
            if (!particles_) particles_ = std::make_unique<ParticleDrawer>(log_);
            stats_.draw_calls += particles_->draw(*particle_world, camera->view_matrix(), view_proj, world_dim_);
            glDisable(GL_BLEND);
        }
        // Hands the 3D work to the rasteriser now: a software one starts
        // filling pixels on its threads while this one lays out the interface.
        glFlush();
    }
    // The overlays are laid over the whole screen in call order, so the cameras' scissor, depth
    // test and culling must be off.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, width, height);

    // flush_2d() after the loop sends whatever 2D work the overlays have left pending.
    for (auto& overlay : overlays_) overlay(*this, engine, width, height);
    flush_2d();
}

// Reads the framebuffer that is bound at the time of the call. A width or height of zero gives an
// empty result without touching GL.
std::vector<std::uint8_t> Renderer::read_pixels(int width, int height) const {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    if (rows.empty()) return rows;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first; pictures go top row first.
    const std::size_t stride = static_cast<std::size_t>(width) * 4u;
    std::vector<std::uint8_t> out(rows.size());
    // With a height of 3, output row 0 is copied from row 2, row 1 from row 1 and row 2 from row
    // 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * stride], &rows[static_cast<std::size_t>(height - 1 - y) * stride], stride);
    // Blending leaves varying alpha in the framebuffer; it is set to opaque so the picture does
    // not come out see-through.
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

}  // namespace engine
