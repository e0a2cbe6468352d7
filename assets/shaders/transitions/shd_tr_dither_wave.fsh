#version 330 core
// "dither_wave": a dithered front crosses the old room (straight along
// u_wave_angle for mode 0, a ring from the centre for 1, a diamond for 2);
// inside its band an ordered (pattern 0), fine (1) or noise (2) threshold
// decides pixel by pixel, in cells u_dither_scale pixels wide, and the old
// side of the band glows.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_wave_width;
uniform vec3 u_glow_color;
uniform float u_glow_power;
uniform float u_dither_scale;
uniform float u_dither_pattern;
uniform float u_wave_mode;
uniform float u_wave_angle;
uniform sampler2D u_texture_new;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    vec2 c = v_texcoord - 0.5;
    vec2 dir = vec2(cos(u_wave_angle), sin(u_wave_angle));
    float along;
    if (u_wave_mode < 0.5) {
        along = dot(c, dir) / max(0.5 * (abs(dir.x) + abs(dir.y)), 1e-4) * 0.5 + 0.5;
    } else if (u_wave_mode < 1.5) {
        along = length(c * aspect) / length(0.5 * aspect);
    } else {
        along = abs(c.x) + abs(c.y);
    }
    float width = clamp(u_wave_width, 0.01, 1.0);
    float front = mix(-width, 1.0 + width, smoothstep(0.0, 0.92, p));
    float t = (front - along) / width;  // 0 at the leading edge, 1 past the band
    if (t <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_texture_new, v_texcoord);
    if (t >= 1.0) {
        o_colour = fresh;
        return;
    }
    vec2 cell = floor(v_texcoord * size / max(u_dither_scale, 1.0));
    float threshold;
    if (u_dither_pattern < 0.5) {
        threshold = vn_Bayer4(cell);
    } else if (u_dither_pattern < 1.5) {
        ivec2 k = ivec2(mod(cell, 2.0));
        threshold = (float(k.x * 2 + (k.x ^ k.y)) + 0.5) / 4.0;
    } else {
        threshold = vn_Hash(cell);
    }
    vec3 colour = t > threshold ? fresh.rgb : base.rgb;
    colour += u_glow_color * u_glow_power * 4.0 * (1.0 - t) * step(t, threshold);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
