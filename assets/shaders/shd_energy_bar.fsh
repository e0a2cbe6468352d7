#version 330 core
// The energy bar: drawn over a quad whose texture coordinates run 0..1
// across and down, it fills in u_color from the left edge up to u_progress
// and leaves the rest clear; the vertex colour carries the interface's fade.
// The filled part is lit from above, carries a sheen that sweeps along it
// with u_time (seconds) and a brighter lip at its end. With
// u_pixelate_enable set the bar is cut into blocks of u_pixel_size pixels
// of its u_resolution and its shading into hard steps.
#include "common/pixel.glsl"
uniform float u_time;
uniform float u_progress;
uniform vec3 u_color;
uniform float u_pixelate_enable;
uniform vec2 u_resolution;
uniform float u_pixel_size;

void main() {
    vec2 uv = v_texcoord;
    bool pixelated = u_pixelate_enable > 0.5 && u_pixel_size > 0.0;
    vec2 size = max(u_resolution, vec2(1.0));
    if (pixelated) {
        vec2 cells = max(size / u_pixel_size, vec2(1.0));
        uv = (floor(uv * cells) + 0.5) / cells;
    }
    float progress = clamp(u_progress, 0.0, 1.0);
    float filled = step(uv.x, progress) * step(1e-6, progress);
    // Light from above, a darker underside.
    float shade = mix(1.2, 0.7, uv.y);
    // The sheen: a slanted band that sweeps the filled part every two seconds.
    float sweep = fract(u_time * 0.5) * 1.6 - 0.3;
    float slant = (uv.x - sweep) * size.x / size.y + (uv.y - 0.5) * 0.4;
    float sheen = 1.0 - smoothstep(0.0, 0.18, abs(slant));
    // The lip at the end of the fill, a few pixels wide.
    float lip = 1.0 - smoothstep(0.0, 4.0, (progress - uv.x) * size.x);
    if (pixelated) {
        shade = floor(shade * 4.0 + 0.5) / 4.0;
        sheen = step(0.5, sheen);
        lip = step(0.5, lip);
    }
    vec3 colour = u_color * shade;
    colour = mix(colour, PAL_WHITE.rgb, max(sheen * 0.35, lip * 0.5));
    o_colour = vec4(clamp(colour, 0.0, 1.0), filled) * v_colour;
}
