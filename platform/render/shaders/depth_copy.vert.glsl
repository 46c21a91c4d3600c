precision highp float;
// A rectangle of the shadow map, in texels (x0, y0, x1, y1), as a strip of
// four corners drawn with no vertex data.
uniform vec4 u_area;
uniform vec2 u_size;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(mix(u_area.xy, u_area.zw, corner) / u_size * 2.0 - 1.0, 0.0, 1.0);
}
