#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <numbers>

#include <GLES3/gl3.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/services/log.h"

namespace engine {

namespace {

constexpr int max_bones = 128;
constexpr GLuint bones_binding = 0;

// --- Shaders -------------------------------------------------------------------
// highp throughout: on the software rasteriser it is faster than mediump, and
// phones of this game's class all have it in fragment shaders.

// Light and fog are worked out per vertex: the software rasteriser pays for
// every instruction at every pixel, and the game's low-poly, flat-coloured
// look loses nothing by it. Only the shadow lookup stays per pixel.
const char* mesh_vertex = R"(
precision highp float;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
#ifdef SKINNED
layout(location = 4) in uvec4 a_joints;
layout(location = 5) in vec4 a_weights;
layout(std140) uniform Bones { mat4 u_bones[128]; };
#else
layout(location = 6) in vec4 a_model0;
layout(location = 7) in vec4 a_model1;
layout(location = 8) in vec4 a_model2;
layout(location = 9) in vec4 a_model3;
#endif
uniform mat4 u_view_proj;
#ifndef DEPTH_ONLY
uniform vec3 u_toward_sun;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec3 u_eye;
uniform vec4 u_fog;        // mode (0 off, 1 linear, 2 exponential), start, end, density
uniform float u_unlit;
uniform float u_two_sided;
uniform vec4 u_color;
uniform vec3 u_fog_color;
#ifdef TEXTURED
out vec3 v_ambient;
out vec3 v_sun;
out float v_fog;
#else
// Without a texture the whole colour is known here: what the sun adds, and the rest.
out vec4 v_rest;
out vec3 v_sunlight;
#endif
// Each varying costs every pixel its interpolation: only what the variant uses.
#ifdef TEXTURED
out vec2 v_uv;
#ifdef VERTEX_COLORS
out vec4 v_color;
#endif
#endif
#ifdef SHADOWS
uniform mat4 u_light_view_proj;
out vec3 v_shadow;
#endif
#endif
void main() {
#ifdef SKINNED
    mat4 model = a_weights.x * u_bones[int(a_joints.x)] + a_weights.y * u_bones[int(a_joints.y)]
               + a_weights.z * u_bones[int(a_joints.z)] + a_weights.w * u_bones[int(a_joints.w)];
#else
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
#endif
    vec4 world = model * vec4(a_position, 1.0);
    gl_Position = u_view_proj * world;
#ifndef DEPTH_ONLY
    vec3 n = normalize(mat3(model) * a_normal);
    float d = dot(n, u_toward_sun);
    float ndl = mix(max(d, 0.0), abs(d), u_two_sided);
    vec3 ambient = mix(u_ambient, vec3(1.0), u_unlit);
    vec3 sun = u_sun_color * ndl * (1.0 - u_unlit);
    float dist = distance(world.xyz, u_eye);
    float f = u_fog.x < 0.5 ? 1.0
            : u_fog.x < 1.5 ? clamp((u_fog.z - dist) / max(u_fog.z - u_fog.y, 0.001), 0.0, 1.0)
            : exp(-u_fog.w * dist);
    f = mix(f, 1.0, u_unlit);
#ifdef TEXTURED
    v_ambient = ambient;
    v_sun = sun;
    v_fog = f;
#else
    vec4 base = u_color;
#ifdef VERTEX_COLORS
    base *= a_color;
#endif
    v_rest = vec4(mix(u_fog_color, base.rgb * ambient, f), base.a);
    v_sunlight = base.rgb * sun * f;
#endif
#ifdef TEXTURED
    v_uv = a_uv;
#endif
#if defined(VERTEX_COLORS) && defined(TEXTURED)
    v_color = a_color;
#endif
#ifdef SHADOWS
    // The sun's view is orthographic, so its map coordinates interpolate exactly.
    vec3 p = (u_light_view_proj * world).xyz * 0.5 + 0.5;
    v_shadow = vec3(p.xy, p.z - max(0.0025 * (1.0 - max(d, 0.0)), 0.0006));
#endif
#endif
}
)";

const char* mesh_fragment = R"(
precision highp float;
precision highp sampler2DShadow;
#ifdef TEXTURED
in vec3 v_ambient;
in vec3 v_sun;
in float v_fog;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform vec3 u_fog_color;
#ifdef VERTEX_COLORS
in vec4 v_color;
#endif
#else
in vec4 v_rest;
in vec3 v_sunlight;
#endif
#ifdef SHADOWS
in vec3 v_shadow;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_strength;
#endif
uniform float u_alpha_cut;
out vec4 o_color;

void main() {
    float sunlit = 1.0;
#ifdef SHADOWS
    // One linear-filtered compare: the sampler blends four texels, soft enough.
    bool inside = all(lessThan(abs(v_shadow.xy - 0.5), vec2(0.5))) && v_shadow.z < 1.0;
    sunlit = inside ? 1.0 - u_shadow_strength * (1.0 - texture(u_shadow_map, v_shadow)) : 1.0;
#endif
    // The software rasteriser runs both sides of a branch, so what a material
    // lacks is left out of its shader rather than skipped at run time.
#ifdef TEXTURED
    vec4 base = u_color * texture(u_texture, v_uv);
#ifdef VERTEX_COLORS
    base *= v_color;
#endif
#ifdef CUTOUT
    // Only where needed: a shader that can discard loses the early depth test.
    if (base.a < u_alpha_cut) discard;
#endif
    vec3 lit = base.rgb * (v_ambient + v_sun * sunlit);
    o_color = vec4(mix(u_fog_color, lit, v_fog), base.a);
#else
#ifdef CUTOUT
    if (v_rest.a < u_alpha_cut) discard;
#endif
    o_color = vec4(v_rest.rgb + v_sunlight * sunlit, v_rest.a);
#endif
}
)";

const char* depth_fragment = R"(
precision highp float;
void main() {}
)";

const char* ui_vertex = R"(
precision highp float;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_grey;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out float v_grey;
void main() {
    v_grey = a_grey;
    gl_Position = vec4(a_position.x / u_screen.x * 2.0 - 1.0, 1.0 - a_position.y / u_screen.y * 2.0, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

const char* ui_fragment = R"(
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in float v_grey;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    vec4 c = v_color * texture(u_texture, v_uv);
    c.rgb = mix(c.rgb, vec3(dot(c.rgb, vec3(0.3, 0.59, 0.11))), v_grey);
    o_color = c;
}
)";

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

// The six planes of a view volume, pointing inward.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const Vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const Vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const Vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool sees(const Bounds& b) const {
        if (b.empty()) return true;
        for (const Vec4& p : planes) {
            const Vec3 corner(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y, p.z >= 0 ? b.max.z : b.min.z);
            if (glm::dot(Vec3(p), corner) + p.w < 0) return false;
        }
        return true;
    }
};

const Material& default_material() {
    static const Material m;
    return m;
}

}  // namespace

// --- GPU resources -------------------------------------------------------------

struct Renderer::GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint32_t version = 0;
    std::weak_ptr<const Mesh> source;
    bool has_colors = false;
    bool broken = false;   // invalid arrays: reported once, never drawn
    ~GpuMesh() {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
    }
};

struct Renderer::GpuTexture {
    GLuint id = 0;
    std::uint32_t version = 0;
    bool mipmapped = false;
    std::weak_ptr<const Texture> source;
    bool smooth = true;
    ~GpuTexture() { glDeleteTextures(1, &id); }
};

struct Renderer::Programs {
    struct Lit {
        GLuint id = 0;
        GLint view_proj = -1, light_view_proj = -1, color = -1, two_sided = -1, unlit = -1, alpha_cut = -1;
        GLint toward_sun = -1, sun_color = -1, ambient = -1, shadow_strength = -1;
        GLint eye = -1, fog = -1, fog_color = -1;
        void locate() {
            view_proj = glGetUniformLocation(id, "u_view_proj");
            light_view_proj = glGetUniformLocation(id, "u_light_view_proj");
            color = glGetUniformLocation(id, "u_color");
            two_sided = glGetUniformLocation(id, "u_two_sided");
            unlit = glGetUniformLocation(id, "u_unlit");
            alpha_cut = glGetUniformLocation(id, "u_alpha_cut");
            toward_sun = glGetUniformLocation(id, "u_toward_sun");
            sun_color = glGetUniformLocation(id, "u_sun_color");
            ambient = glGetUniformLocation(id, "u_ambient");
            shadow_strength = glGetUniformLocation(id, "u_shadow_strength");
            eye = glGetUniformLocation(id, "u_eye");
            fog = glGetUniformLocation(id, "u_fog");
            fog_color = glGetUniformLocation(id, "u_fog_color");
            glUseProgram(id);
            glUniform1i(glGetUniformLocation(id, "u_texture"), 0);
            glUniform1i(glGetUniformLocation(id, "u_shadow_map"), 1);
            const GLuint block = glGetUniformBlockIndex(id, "Bones");
            if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, bones_binding);
        }
    };
    // Variants by what they draw, made on first use.
    enum : int { Skinned = 1, Depth = 2, Cutout = 4, Textured = 8, VertexColors = 16, Shadows = 32, Count = 64 };
    Lit variants[Count];
    std::uint64_t frame_uniforms_set[Count] = {};
    GLuint ui = 0;
    GLint ui_screen = -1;

    Lit& get(Log& log, int bits) {
        Lit& l = variants[bits];
        if (l.id) return l;
        std::string defines;
        if (bits & Skinned) defines += "#define SKINNED\n";
        if (bits & Depth) defines += "#define DEPTH_ONLY\n";
        if (bits & Cutout) defines += "#define CUTOUT\n";
        if (bits & Textured) defines += "#define TEXTURED\n";
        if (bits & VertexColors) defines += "#define VERTEX_COLORS\n";
        if (bits & Shadows) defines += "#define SHADOWS\n";
        l.id = link(log, mesh_vertex, (bits & Depth) ? depth_fragment : mesh_fragment, defines, "mesh");
        l.locate();
        return l;
    }
};

struct Renderer::DrawItem {
    GpuMesh* mesh;
    const Material* material;
    std::uint32_t first, count;
    Mat4 model;
    const SkinnedMeshRenderer* skinned;
    float distance;
};

Renderer::Renderer(Log& log, RendererOptions options) : log_(log), options_(options), programs_(std::make_unique<Programs>()) {
    auto& p = *programs_;
    p.ui = link(log_, ui_vertex, ui_fragment, "", "interface");
    glUseProgram(p.ui);
    glUniform1i(glGetUniformLocation(p.ui, "u_texture"), 0);
    p.ui_screen = glGetUniformLocation(p.ui, "u_screen");

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_texture_);
    glBindTexture(GL_TEXTURE_2D, white_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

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
    glBufferData(GL_UNIFORM_BUFFER, max_bones * sizeof(Mat4), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, bones_binding, bone_buffer_);

    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string renderer = name ? reinterpret_cast<const char*>(name) : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
                          renderer.find("SwiftShader") != std::string::npos;
    if (software) flush_every_ = 3;
    if (options_.shadows == RendererOptions::Shadows::Auto) {
        const char* env = std::getenv("SCHOOLHERO_SHADOWS");
        const bool on = env && *env ? std::string(env) != "0" : !software;
        options_.shadows = on ? RendererOptions::Shadows::On : RendererOptions::Shadows::Off;
    }
    if (options_.shadows == RendererOptions::Shadows::Off) options_.shadow_map_size = 0;
    if (options_.shadow_map_size > 0) {
        // The sun's view of what never moves is kept apart and copied in each
        // frame; only moving things are drawn into the shadow map every frame.
        glGenTextures(1, &static_texture_);
        glBindTexture(GL_TEXTURE_2D, static_texture_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, options_.shadow_map_size, options_.shadow_map_size);
        glGenFramebuffers(1, &static_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, static_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, static_texture_, 0);
        {
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            glReadBuffer(GL_NONE);
        }
        glGenTextures(1, &shadow_texture_);
        glBindTexture(GL_TEXTURE_2D, shadow_texture_);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, options_.shadow_map_size, options_.shadow_map_size);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadow_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_texture_, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        shadow_ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!shadow_ready_) log_.warning("renderer: no shadow map on this device; the sun casts no shadows");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    glGenVertexArrays(1, &vao_2d_);
    glGenBuffers(1, &vbo_2d_);
    glBindVertexArray(vao_2d_);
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

Renderer::~Renderer() {
    meshes_.clear();
    textures_.clear();
    auto& p = *programs_;
    for (const auto& l : p.variants)
        if (l.id) glDeleteProgram(l.id);
    glDeleteProgram(p.ui);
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
}

Renderer::GpuMesh* Renderer::gpu_mesh(const std::shared_ptr<const Mesh>& mesh) {
    auto& slot = meshes_[mesh->id];
    if (slot && slot->version == mesh->version) return slot->broken ? nullptr : slot.get();
    if (!slot) {
        slot = std::make_unique<GpuMesh>();
        glGenVertexArrays(1, &slot->vao);
        glGenBuffers(1, &slot->vbo);
        glGenBuffers(1, &slot->ibo);
    }
    GpuMesh& g = *slot;
    g.version = mesh->version;
    g.source = mesh;
    std::string why;
    g.broken = !mesh->valid(&why);
    if (g.broken) {
        log_.error("renderer: mesh '" + mesh->name + "' is not drawn: " + why);
        return nullptr;
    }
    // Interleaved: position, normal, uv, then colour and skin when the mesh has them.
    const std::size_t n = mesh->vertex_count();
    g.has_colors = !mesh->colors.empty();
    const bool skin = mesh->skinned();
    const std::size_t floats = 8u + (g.has_colors ? 4u : 0u) + (skin ? 6u : 0u);   // joints take 2 floats' room
    std::vector<float> data(n * floats);
    for (std::size_t i = 0; i < n; ++i) {
        float* v = &data[i * floats];
        const Vec3 p = mesh->positions[i];
        const Vec3 nn = mesh->normals.empty() ? Vec3(0, 1, 0) : mesh->normals[i];
        const Vec2 uv = mesh->uvs.empty() ? Vec2(0) : mesh->uvs[i];
        std::size_t k = 0;
        for (float f : {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y}) v[k++] = f;
        if (g.has_colors)
            for (int c = 0; c < 4; ++c) v[k++] = mesh->colors[i][c];
        if (skin) {
            std::memcpy(&v[k], &mesh->joints[i], 8);
            k += 2;
            for (int c = 0; c < 4; ++c) v[k++] = mesh->weights[i][c];
        }
    }
    const auto stride = static_cast<GLsizei>(floats * sizeof(float));
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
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
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(6 + c);
        glVertexAttribDivisor(6 + c, 1);
    }
    glBindVertexArray(0);
    return &g;
}

unsigned Renderer::gpu_texture(const std::shared_ptr<const Texture>& texture, bool mipmaps) {
    if (!texture || texture->width <= 0 || texture->height <= 0 ||
        texture->rgba.size() < static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height) * 4u)
        return white_texture_;
    auto& slot = textures_[texture->id];
    if (slot && slot->version == texture->version) {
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

void Renderer::sweep_caches() {
    std::erase_if(meshes_, [](const auto& kv) { return kv.second->source.expired(); });
    std::erase_if(textures_, [](const auto& kv) { return kv.second->source.expired(); });
}

// --- 3D ---------------------------------------------------------------------------

void Renderer::gather(Engine& engine, const Mat4& view_proj, std::uint32_t mask, Vec3 eye, Casters casters,
                      std::vector<DrawItem>& out) {
    const bool shadow_pass = casters != Casters::None;
    RenderWorld* world = engine.find_system<RenderWorld>();
    if (!world) return;
    const Frustum frustum(view_proj);
    auto layer_visible = [&](const Component& c) { return (mask >> (c.game_object().layer() & 31)) & 1u; };
    auto material_of = [](const std::vector<std::shared_ptr<const Material>>& list, std::size_t i) -> const Material* {
        if (list.empty()) return &default_material();
        const auto& m = list[std::min(i, list.size() - 1)];
        return m ? m.get() : &default_material();
    };
    auto add = [&](GpuMesh* gpu, const Mesh& mesh, const std::vector<std::shared_ptr<const Material>>& materials, const Mat4& model,
                   const SkinnedMeshRenderer* skinned, Vec3 centre) {
        const auto ranges = mesh.draw_ranges();
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const Material* m = material_of(materials, i);
            if (shadow_pass && m->transparent) continue;
            out.push_back({gpu, m, ranges[i].first, ranges[i].count, model, skinned, glm::distance(centre, eye)});
        }
    };
    for (MeshRenderer* r : world->meshes()) {
        if (!r->mesh || !layer_visible(*r) || (shadow_pass && !r->cast_shadows)) continue;
        if ((casters == Casters::Static && !r->is_static) || (casters == Casters::Moving && r->is_static)) continue;
        const Mat4 model = r->transform().local_to_world();
        const Bounds b = r->mesh->bounds.transformed(model);
        if (!frustum.sees(b)) {
            if (!shadow_pass) ++stats_.culled;
            continue;
        }
        if (GpuMesh* g = gpu_mesh(r->mesh)) add(g, *r->mesh, r->materials, model, nullptr, b.center());
    }
    for (SkinnedMeshRenderer* r : world->skinned()) {
        if (!r->mesh || !layer_visible(*r) || (shadow_pass && !r->cast_shadows) || casters == Casters::Static) continue;
        const Bounds b = r->world_bounds();
        if (!frustum.sees(b)) {
            if (!shadow_pass) ++stats_.culled;
            continue;
        }
        if (GpuMesh* g = gpu_mesh(r->mesh)) add(g, *r->mesh, r->materials, Mat4(1.0f), r, b.empty() ? Vec3(0) : b.center());
    }
}

void Renderer::draw_items(std::vector<DrawItem>& items, const Mat4& view_proj, bool shadow_pass) {
    // Solid things grouped so that copies of one mesh in one material go in one
    // instanced draw; see-through things after them, farthest first.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.material->transparent != b.material->transparent) return !a.material->transparent;
        if (a.material->transparent) return a.distance > b.distance;
        if ((a.skinned != nullptr) != (b.skinned != nullptr)) return a.skinned == nullptr;
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.first != b.first) return a.first < b.first;
        return a.distance < b.distance;
    });
    struct Batch {
        std::size_t item, instances, offset;
    };
    std::vector<Batch> batches;
    instance_data_.clear();
    for (std::size_t i = 0; i < items.size();) {
        std::size_t j = i + 1;
        const DrawItem& a = items[i];
        if (!a.skinned && !a.material->transparent)
            while (j < items.size() && !items[j].skinned && items[j].material == a.material && items[j].mesh == a.mesh &&
                   items[j].first == a.first && items[j].count == a.count)
                ++j;
        batches.push_back({i, j - i, instance_data_.size()});
        for (std::size_t k = i; k < j; ++k) instance_data_.push_back(items[k].model);
        i = j;
    }
    if (batches.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data_.size() * sizeof(Mat4)), instance_data_.data(), GL_STREAM_DRAW);

    // Nearest first, so the depth test spares the shading of what is hidden.
    std::stable_sort(batches.begin(), batches.end(), [&](const Batch& a, const Batch& b) {
        const DrawItem& x = items[a.item];
        const DrawItem& y = items[b.item];
        if (x.material->transparent != y.material->transparent) return !x.material->transparent;
        if (x.material->transparent) return false;
        return x.distance < y.distance;
    });

    auto& p = *programs_;
    const Programs::Lit* current = nullptr;
    const Material* bound_material = nullptr;
    for (const Batch& batch : batches) {
        const DrawItem& item = items[batch.item];
        const Material& mat = *item.material;
        int bits = item.skinned ? Programs::Skinned : 0;
        if (shadow_pass) {
            bits |= Programs::Depth;
        } else {
            if (mat.transparent || mat.cutout) bits |= Programs::Cutout;
            if (mat.texture) bits |= Programs::Textured;
            if (mat.vertex_colors && item.mesh->has_colors) bits |= Programs::VertexColors;
            if (shadow_strength_ > 0 && !mat.unlit) bits |= Programs::Shadows;
        }
        const Programs::Lit* want = &p.get(log_, bits);
        if (want != current) {
            current = want;
            bound_material = nullptr;
            glUseProgram(current->id);
            glUniformMatrix4fv(current->view_proj, 1, GL_FALSE, &view_proj[0][0]);
            if (!shadow_pass && p.frame_uniforms_set[bits] != pass_) {
                p.frame_uniforms_set[bits] = pass_;
                set_pass_uniforms(bits);
            }
        }
        if (!shadow_pass && item.material != bound_material) {
            const Material& m = *item.material;
            bound_material = &m;
            glUniform4fv(current->color, 1, &m.color[0]);
            glUniform1f(current->two_sided, m.double_sided ? 1.0f : 0.0f);
            glUniform1f(current->unlit, m.unlit ? 1.0f : 0.0f);
            glUniform1f(current->alpha_cut, m.transparent ? 0.004f : 0.5f);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, gpu_texture(m.texture, true));
            glBindSampler(0, m.texture && !m.texture->smooth ? sampler_nearest_ : sampler_repeat_);
            if (m.double_sided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            if (m.transparent) {
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
        glBindVertexArray(item.mesh->vao);
        if (item.skinned) {
            item.skinned->bone_matrices(bones_);
            if (bones_.size() > static_cast<std::size_t>(max_bones)) {
                if (!warned_bones_) log_.error("renderer: a skinned mesh has more than 128 bones; the rest are not moved");
                warned_bones_ = true;
                bones_.resize(max_bones);
            }
            glBindBuffer(GL_UNIFORM_BUFFER, bone_buffer_);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bones_.size() * sizeof(Mat4)), bones_.data());
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttribPointer(6 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                                      reinterpret_cast<void*>(batch.offset * sizeof(Mat4) + c * sizeof(Vec4)));
        }
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(item.count), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(std::size_t{item.first} * 4u), static_cast<GLsizei>(batch.instances));
        // A software rasteriser fills pixels only once work is handed over;
        // handing it over every few draws lets its threads run alongside this one.
        if (flush_every_ > 0 && ++draws_since_flush_ >= flush_every_) {
            glFlush();
            draws_since_flush_ = 0;
        }
        ++stats_.draw_calls;
        if (!shadow_pass) stats_.instances += static_cast<int>(batch.instances);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::shadow_pass(Engine& engine, const Camera& camera, Vec3 toward_sun) {
    const float distance = std::max(engine.system<RenderSettings>().shadow_distance, 1.0f);
    const Vec3 centre = camera.transform().position() + camera.transform().forward() * (distance * 0.45f);
    const float radius = distance * 0.6f;
    std::size_t statics = 0;
    if (RenderWorld* world = engine.find_system<RenderWorld>())
        for (const MeshRenderer* r : world->meshes()) statics += r->is_static && r->cast_shadows ? 1u : 0u;

    // The box the sun sees moves only when the view has moved well inside it,
    // so the picture of what stands still can be kept for many frames.
    const bool rebuild = !static_valid_ || statics != static_count_ || distance != static_distance_ ||
                         glm::dot(toward_sun, static_sun_) < 0.99999f || glm::distance(centre, static_centre_) > radius * 0.2f;
    if (rebuild) {
        const Vec3 up = std::abs(toward_sun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Mat4 rotation = glm::lookAtLH(Vec3(0.0f), -toward_sun, up);
        Vec3 c = Vec3(rotation * Vec4(centre, 1.0f));
        const float texel = 2.0f * radius / static_cast<float>(options_.shadow_map_size);
        c.x = std::floor(c.x / texel) * texel;
        c.y = std::floor(c.y / texel) * texel;
        const float reach_toward_sun = 60.0f;   // tall things behind the view still cast into it
        const Mat4 projection =
            glm::orthoLH_NO(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - radius - reach_toward_sun, c.z + radius);
        light_view_proj_ = projection * rotation;
        static_valid_ = true;
        static_count_ = statics;
        static_distance_ = distance;
        static_sun_ = toward_sun;
        static_centre_ = centre;
    }

    glViewport(0, 0, options_.shadow_map_size, options_.shadow_map_size);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);   // without the test GL writes no depth at all
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glDisable(GL_CULL_FACE);   // thin props (planes, leaves) cast from both sides
    std::vector<DrawItem> items;
    if (rebuild && statics > 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_fbo_);
        glClear(GL_DEPTH_BUFFER_BIT);
        gather(engine, light_view_proj_, camera.culling_mask, centre, Casters::Static, items);
        draw_items(items, light_view_proj_, true);
        items.clear();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    if (statics > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_fbo_);
        const GLint size = options_.shadow_map_size;
        glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    gather(engine, light_view_proj_, camera.culling_mask, centre, statics > 0 ? Casters::Moving : Casters::All, items);
    draw_items(items, light_view_proj_, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::set_pass_uniforms(int bits) {
    const Programs::Lit& l = programs_->variants[bits];
    glUniformMatrix4fv(l.light_view_proj, 1, GL_FALSE, &light_view_proj_[0][0]);
    glUniform3fv(l.toward_sun, 1, &toward_sun_[0]);
    glUniform3fv(l.sun_color, 1, &sun_color_[0]);
    glUniform3fv(l.ambient, 1, &ambient_[0]);
    glUniform1f(l.shadow_strength, shadow_strength_);
    glUniform3fv(l.eye, 1, &eye_[0]);
    glUniform4fv(l.fog, 1, &fog_[0]);
    glUniform3fv(l.fog_color, 1, &fog_color_[0]);
}

void Renderer::render(Engine& engine, int width, int height) {
    stats_ = {};
    if (++frame_ % 300 == 0) sweep_caches();
    screen_w_ = width;
    screen_h_ = height;
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0.06f, 0.07f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    RenderWorld* world = engine.find_system<RenderWorld>();
    std::vector<Camera*> cameras;
    if (world) cameras = world->cameras();
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    const RenderSettings& settings = engine.system<RenderSettings>();

    // The sun: a scene without one still gets a soft light from above, so nothing renders flat.
    const Light* sun = world ? world->sun() : nullptr;
    toward_sun_ = sun ? -glm::normalize(sun->direction()) : glm::normalize(Vec3(-0.3f, 1.0f, -0.4f));
    sun_color_ = sun ? sun->color * sun->intensity : Vec3(0.75f);
    const bool shadows = sun && sun->shadows && shadow_ready_ && settings.shadow_distance > 0;
    shadow_strength_ = shadows ? glm::clamp(sun->shadow_strength, 0.0f, 1.0f) : 0.0f;
    if (shadows && !cameras.empty()) {
        Camera* main = Camera::main(engine);
        shadow_pass(engine, main ? *main : *cameras.front(), toward_sun_);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);   // left-handed world: outward faces appear clockwise
    glCullFace(GL_BACK);
    std::vector<DrawItem> items;
    for (Camera* camera : cameras) {
        const ViewportRect& vp = camera->viewport;
        const int x = static_cast<int>(std::lround(vp.x * static_cast<float>(width)));
        const int top = static_cast<int>(std::lround(vp.y * static_cast<float>(height)));
        const int w = static_cast<int>(std::lround(vp.width * static_cast<float>(width)));
        const int h = static_cast<int>(std::lround(vp.height * static_cast<float>(height)));
        if (w <= 0 || h <= 0) continue;
        ++stats_.cameras;
        const int y = height - top - h;
        glViewport(x, y, w, h);
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        if (camera->clear == Camera::Clear::Color) {
            glClearColor(camera->clear_color.x, camera->clear_color.y, camera->clear_color.z, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (camera->clear == Camera::Clear::DepthOnly) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        const Mat4 view_proj = camera->projection_matrix(static_cast<float>(w) / static_cast<float>(h)) * camera->view_matrix();
        eye_ = camera->transform().position();

        fog_ = Vec4(settings.fog == RenderSettings::Fog::Off ? 0.0f : settings.fog == RenderSettings::Fog::Linear ? 1.0f : 2.0f,
                    settings.fog_start, settings.fog_end, settings.fog_density);
        fog_color_ = settings.fog_color;
        ambient_ = settings.ambient;
        ++pass_;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadow_texture_ ? shadow_texture_ : white_texture_);
        glBindSampler(1, 0);
        glActiveTexture(GL_TEXTURE0);

        items.clear();
        gather(engine, view_proj, camera->culling_mask, eye_, Casters::None, items);
        draw_items(items, view_proj, false);
        // Hands the 3D work to the rasteriser now: a software one starts
        // filling pixels on its threads while this one lays out the interface.
        glFlush();
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, width, height);

    for (auto& overlay : overlays_) overlay(*this, engine, width, height);
    flush_2d();
}

std::vector<std::uint8_t> Renderer::read_pixels(int width, int height) const {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    if (rows.empty()) return rows;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first; pictures go top row first.
    const std::size_t stride = static_cast<std::size_t>(width) * 4u;
    std::vector<std::uint8_t> out(rows.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * stride], &rows[static_cast<std::size_t>(height - 1 - y) * stride], stride);
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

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
