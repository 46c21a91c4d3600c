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
