#version 330 core
// The energy bar: drawn over a quad whose texture coordinates run 0..1
// across and down, it fills in u_color from the left edge up to u_progress
// and leaves the rest clear; the vertex colour carries the interface's fade.
// u_time, u_resolution (the bar's size in pixels), u_pixelate_enable and
// u_pixel_size are there for the bar's look.
#include "common/pixel.glsl"
uniform float u_time;
uniform float u_progress;
uniform vec3 u_color;
uniform float u_pixelate_enable;
uniform vec2 u_resolution;
uniform float u_pixel_size;
void main() {
    vec2 uv = v_texcoord;
    if (u_pixelate_enable > 0.5 && u_pixel_size > 0.0) {
        vec2 cells = max(u_resolution / u_pixel_size, vec2(1.0));
        uv = (floor(uv * cells) + 0.5) / cells;
    }
    float filled = step(uv.x, u_progress);
    o_colour = vec4(u_color, filled) * v_colour;
}
