precision highp float;
precision highp sampler2DShadow;
#ifdef TEXTURED
#ifdef SHADOWS
in vec3 v_ambient;
in vec3 v_sun;
#else
in vec3 v_light;
#endif
in float v_fog;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform vec4 u_color;
uniform vec3 u_fog_color;
#ifdef VERTEX_COLORS
in vec4 v_color;
#endif
#else
#ifdef CUTOUT
in vec4 v_rest;
#else
in vec3 v_rest;
#endif
#ifdef SHADOWS
in vec3 v_sunlight;
#endif
#endif
#ifdef SHADOWS
in vec3 v_shadow;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_strength;
#endif
uniform float u_alpha_cut;
#ifdef DIMMED
// How bright the view is drawn under a veil that is folded in here, after
// the colour is held to what the screen can show, as the screen would have
// held it before the veil darkened it.
uniform float u_dim;
#endif
out vec4 o_color;

void main() {
#ifdef SEE_THROUGH
    // A checkerboard of holes, one pixel each: what lies behind shows through
    // half the pixels, with no sorting and nothing blended.
    if (mod(gl_FragCoord.x + gl_FragCoord.y, 2.0) < 1.0) discard;
#endif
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
#ifdef SHADOWS
    vec3 lit = base.rgb * (v_ambient + v_sun * sunlit);
#else
    vec3 lit = base.rgb * v_light;
#endif
    o_color = vec4(mix(u_fog_color, lit, v_fog), base.a);
#else
#ifdef CUTOUT
    if (v_rest.a < u_alpha_cut) discard;
#endif
#ifdef CUTOUT
    float alpha = v_rest.a;
#else
    float alpha = 1.0;
#endif
#ifdef SHADOWS
    o_color = vec4(v_rest.rgb + v_sunlight * sunlit, alpha);
#else
    o_color = vec4(v_rest.rgb, alpha);
#endif
#endif
#ifdef DIMMED
    o_color.rgb = min(o_color.rgb, vec3(1.0)) * u_dim;
#endif
}
