precision highp float;
in vec2 v_uv;
flat in vec4 v_color;
flat in float v_grey;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
#ifdef FLAT
    vec4 c = v_color;
#else
    vec4 c = v_color * texture(u_texture, v_uv);
#endif
    c.rgb = mix(c.rgb, vec3(dot(c.rgb, vec3(0.3, 0.59, 0.11))), v_grey);
    o_color = c;
}
