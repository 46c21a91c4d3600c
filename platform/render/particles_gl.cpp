/*
 * Expands the live particles into camera-facing quads on the CPU and draws them from one vertex
 * buffer in at most two indexed calls. The constructor builds the program and a vertex array
 * holding the attribute layout and index buffer. draw() refills the vertices for the camera it is
 * given and rebuilds the index pattern only when it needs more quads than there is room for.
 * Blended quads are written ahead of additive ones, so one count splits the buffer between the two
 * blend modes. Blending is still enabled when draw() has drawn something; the caller turns it off.
 */
#include "platform/render/particles_gl.h"

#include <string>

#include <GLES3/gl3.h>

#include "platform/render/particles.h"
#include "platform/services/log.h"

namespace engine {

namespace {

const char* vertex_src = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_corner;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_corner;
out vec4 v_color;
void main() {
    gl_Position = u_view_proj * vec4(a_position, 1.0);
    v_corner = a_corner;
    v_color = a_color;
}
)";

// Soft round: full at the centre, gone at the edge of the square's circle.
const char* fragment_src = R"(#version 300 es
precision highp float;
in vec2 v_corner;
in vec4 v_color;
out vec4 o_color;
void main() {
    float r = dot(v_corner, v_corner);
    if (r > 1.0) discard;
    float soft = 1.0 - r;
    o_color = vec4(v_color.rgb, v_color.a * soft);
}
)";

// A failed compile is logged and the shader name is returned all the same, so the constructor has
// no error path of its own.
GLuint shader(Log& log, GLenum kind, const char* src) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log.error(std::string("particles: shader does not compile: ") + info);
    }
    return s;
}

}  // namespace

ParticleDrawer::ParticleDrawer(Log& log) {
    const GLuint v = shader(log, GL_VERTEX_SHADER, vertex_src);
    const GLuint f = shader(log, GL_FRAGMENT_SHADER, fragment_src);
    program_ = glCreateProgram();
    glAttachShader(program_, v);
    glAttachShader(program_, f);
    glLinkProgram(program_);
    // Deleting an attached shader only marks it; GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    view_proj_ = glGetUniformLocation(program_, "u_view_proj");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    // The offsets must follow Vertex: three floats of position, two of corner, four of colour, 36
    // bytes in all.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(5 * sizeof(float)));
    // The index buffer binding is stored in the vertex array, so it is made while vao_ is bound
    // and draw() gets it back by binding vao_ alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBindVertexArray(0);
}

ParticleDrawer::~ParticleDrawer() {
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

int ParticleDrawer::draw(const ParticleWorld& world, const Mat4& view, const Mat4& view_proj, float dim) {
    const auto& particles = world.particles();
    if (particles.empty()) return 0;
    // The camera's right and up in the world: every square faces the camera.
    const Vec3 right(view[0][0], view[1][0], view[2][0]);
    // Matrices are indexed column first, so this reads the second row of the view rotation.
    const Vec3 up(view[0][1], view[1][1], view[2][1]);
    vertices_.clear();
    vertices_.reserve(particles.size() * 4);
    std::size_t blended = 0;
    // Three smoke and five spark particles in mixed order become quads 0 to 2 and 3 to 7, with
    // blended = 3.
    for (int pass = 0; pass < 2; ++pass) {
        const bool additive = pass == 1;
        for (const Particle& p : particles) {
            if (p.additive != additive) continue;
            const Vec4 c = p.color() * Vec4(dim, dim, dim, 1.0f);
            // An alpha this low is less than one step of an 8-bit channel (1/255 is about 0.0039).
            // Dimming scales the colour but not the alpha, so it never causes a skip.
            if (c.w <= 0.003f) continue;
            const float h = p.size() * 0.5f;
            const Vec3 rx = right * h, uy = up * h;
            const Vec3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
            const float uv[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k)
                vertices_.push_back({corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], c.x, c.y, c.z, c.w});
        }
        if (!additive) blended = vertices_.size() / 4;
    }
    const std::size_t quads = vertices_.size() / 4;
    if (quads == 0) return 0;

    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STREAM_DRAW);
    // The pattern is the same whatever the particles are, so it is kept between calls. Capacity
    // counts indices: the first build has room for at least 1024 quads, and a later need of 1500
    // quads rebuilds it with 9000 indices.
    if (quads * 6 > index_capacity_) {
        index_capacity_ = std::max<std::size_t>(quads * 6, 6 * 1024);
        std::vector<std::uint32_t> idx(index_capacity_);
        for (std::size_t q = 0; q < index_capacity_ / 6; ++q) {
            const auto b = static_cast<std::uint32_t>(q * 4);
            // Quad 1 starts at vertex 4 and gives 4, 6, 5 and 4, 7, 6: two triangles sharing a
            // diagonal.
            const std::uint32_t quad[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
            for (int k = 0; k < 6; ++k) idx[q * 6 + static_cast<std::size_t>(k)] = quad[k];
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(), GL_STATIC_DRAW);
    }
    glUseProgram(program_);
    glUniformMatrix4fv(view_proj_, 1, GL_FALSE, &view_proj[0][0]);
    glEnable(GL_DEPTH_TEST);
    // Particles test depth but do not write it, otherwise a near quad would cut holes in those
    // drawn after it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    int calls = 0;
    if (blended > 0) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(blended * 6), GL_UNSIGNED_INT, nullptr);
        ++calls;
    }
    if (quads > blended) {
        // Adds light to the colour and leaves the target's alpha as it was. The index offset below
        // is in bytes: three blended quads put it at 3 * 6 * 4 = 72.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((quads - blended) * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(blended * 6 * sizeof(std::uint32_t)));
        ++calls;
    }
    // Puts back the blend function render() sets once per frame. Depth writes must return as well,
    // since a depth clear has no effect while they are masked off.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    return calls;
}

}  // namespace engine
