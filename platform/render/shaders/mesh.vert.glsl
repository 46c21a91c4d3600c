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
#ifdef POINT_LIGHTS
// Up to four short-lived point lights (muzzle flashes): xyz and reach, colour
// times intensity; an unused one is black. Lit per vertex, as the sun is,
// and never shadowed. Only while one is alive: the loop is half of what
// every vertex costs.
uniform vec4 u_point_pos[4];
uniform vec4 u_point_color[4];
#endif
// Each varying also costs every triangle's set-up: without shadows nothing
// changes the sun's share per pixel, so it is added in here.
#ifdef TEXTURED
#ifdef SHADOWS
out vec3 v_ambient;
out vec3 v_sun;
#else
out vec3 v_light;
#endif
out float v_fog;
#else
// Without a texture the whole colour is known here: what the sun adds, and the rest.
#ifdef CUTOUT
out vec4 v_rest;
#else
out vec3 v_rest;   // solid: no alpha to carry
#endif
#ifdef SHADOWS
out vec3 v_sunlight;
#endif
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
#ifdef POINT_LIGHTS
    for (int i = 0; i < 4; ++i) {
        vec3 to = u_point_pos[i].xyz - world.xyz;
        float reach = max(u_point_pos[i].w, 0.001);
        float fall = clamp(1.0 - length(to) / reach, 0.0, 1.0);
        float facing = max(dot(n, normalize(to + vec3(0.0, 0.0001, 0.0))), 0.0) * 0.75 + 0.25;
        ambient += u_point_color[i].rgb * (fall * fall * facing * (1.0 - u_unlit));
    }
#endif
    vec3 sun = u_sun_color * ndl * (1.0 - u_unlit);
    float dist = distance(world.xyz, u_eye);
    float f = u_fog.x < 0.5 ? 1.0
            : u_fog.x < 1.5 ? clamp((u_fog.z - dist) / max(u_fog.z - u_fog.y, 0.001), 0.0, 1.0)
            : exp(-u_fog.w * dist);
    f = mix(f, 1.0, u_unlit);
#ifdef TEXTURED
#ifdef SHADOWS
    v_ambient = ambient;
    v_sun = sun;
#else
    v_light = ambient + sun;
#endif
    v_fog = f;
#else
    vec4 base = u_color;
#ifdef VERTEX_COLORS
    base *= a_color;
#endif
#ifdef CUTOUT
    v_rest = vec4(mix(u_fog_color, base.rgb * ambient, f), base.a);
#else
    v_rest = mix(u_fog_color, base.rgb * ambient, f);
#endif
#ifdef SHADOWS
    v_sunlight = base.rgb * sun * f;
#else
    v_rest.rgb += base.rgb * sun * f;
#endif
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
