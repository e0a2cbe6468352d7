#version 330 core
// "matrix": columns of glyphs from the font atlas rain over the old room
// (u_direction 0 up, 1 left, 2 down, 3 right) and wash it away; their heads
// glow, their trails fade to u_bg_fade_color, and behind them the new room,
// laid underneath, shows.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_grid_scale;
uniform float u_trail_length;
uniform vec3 u_matrix_color;
uniform vec3 u_glow_color;
uniform float u_direction;
uniform vec3 u_bg_fade_color;
uniform sampler2D u_font_atlas;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    int dir = int(mod(floor(u_direction + 0.5), 4.0));
    vec2 uv = v_texcoord;
    vec2 flow = dir == 0 ? vec2(uv.x, 1.0 - uv.y) : dir == 1 ? vec2(uv.y, 1.0 - uv.x) : dir == 2 ? uv : vec2(uv.y, uv.x);
    float cells = max(u_grid_scale, 1.0);
    vec2 cell = floor(uv * vec2(cells, cells * size.y / size.x));
    float column = floor(flow.x * cells);
    float order = clamp(flow.y * 0.6 + vn_Hash(vec2(column, 3.0)) * 0.4, 0.0, 1.0);
    float t = vn_TrSweep(p, order, clamp(u_trail_length, 0.05, 1.0) * 0.3);
    vec2 glyphCell = vec2(floor(vn_Hash(cell + floor(u_time * 8.0)) * 16.0), 0.0);
    vec2 inGlyph = fract(uv * vec2(cells, cells * size.y / size.x));
    float glyph = texture(u_font_atlas, (vec2(mod(glyphCell.x, 4.0), floor(glyphCell.x / 4.0)) + inGlyph) / 4.0).a;
    float band = vn_TrBand(t);
    vec3 rain = mix(u_matrix_color, u_glow_color, smoothstep(0.6, 1.0, band)) * glyph;
    vec3 colour = mix(base.rgb, mix(u_bg_fade_color, rain, glyph), clamp(band * 1.5, 0.0, 1.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), base.a * (1.0 - t));
}
