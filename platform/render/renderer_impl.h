#pragma once
// The GL renderer's insides, shared by its parts and by nothing else:
//   renderer.cpp     GPU resources (programs, meshes, textures) and the frame
//   renderer_3d.cpp  the 3D passes: gathering, the shadow map, drawing
//   renderer_2d.cpp  the interface's batched quads and text
//   shaders/*.glsl   the shaders, built into the program (shaders.h)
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
#include "platform/render/shaders.h"

namespace engine {

namespace render_detail {

inline constexpr int max_bones = 128;
inline constexpr GLuint bones_binding = 0;

// A program from a vertex and a fragment shader with `defines` ahead of both;
// a failure is logged and leaves a program that draws nothing.
GLuint link(Log& log, const char* vs, const char* fs, const std::string& defines, const char* label);

}  // namespace render_detail

using namespace render_detail;

struct Renderer::GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::uint32_t version = 0;
    std::weak_ptr<const Mesh> source;
    bool has_colors = false;
    bool broken = false;   // invalid arrays: reported once, never drawn
    bool convex = false;   // no part of it can stand between the sun and another part
    std::vector<SubMesh> ranges;   // what each material draws, as uploaded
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
        GLint eye = -1, fog = -1, fog_color = -1, dim = -1;
        GLint point_pos = -1, point_color = -1;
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
            dim = glGetUniformLocation(id, "u_dim");
            point_pos = glGetUniformLocation(id, "u_point_pos");
            point_color = glGetUniformLocation(id, "u_point_color");
            glUseProgram(id);
            glUniform1i(glGetUniformLocation(id, "u_texture"), 0);
            glUniform1i(glGetUniformLocation(id, "u_shadow_map"), 1);
            const GLuint block = glGetUniformBlockIndex(id, "Bones");
            if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, bones_binding);
        }
    };
    // Variants by what they draw, made on first use.
    // Dimmed: drawn darker under a folded veil. SeeThrough: every other pixel left out.
    enum : int {
        Skinned = 1, Depth = 2, Cutout = 4, Textured = 8, VertexColors = 16, Shadows = 32, PointLights = 64, Dimmed = 128,
        SeeThrough = 256, Count = 512
    };
    Lit variants[Count];
    std::uint64_t frame_uniforms_set[Count] = {};
    GLuint ui = 0, ui_flat = 0;   // ui_flat: flat colour, no texture to sample
    GLint ui_screen = -1, ui_flat_screen = -1;
    GLuint depth_copy = 0;   // made with the shadow map
    GLuint no_vertices = 0;  // a vertex array with nothing in it, for the copy's strip
    GLint depth_copy_area = -1, depth_copy_size = -1;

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
        if (bits & PointLights) defines += "#define POINT_LIGHTS\n";
        if (bits & Dimmed) defines += "#define DIMMED\n";
        if (bits & SeeThrough) defines += "#define SEE_THROUGH\n";
        l.id = link(log, shaders::mesh_vert, (bits & Depth) ? shaders::depth_frag : shaders::mesh_frag, defines, "mesh");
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
    Bounds bounds;   // in the world; empty when not known
    bool shaded = true;   // may lie in a caster's shadow (only then is the map read)
    const void* owner = nullptr;   // the renderer component it comes from
    bool see_through = false;
};

}  // namespace engine
