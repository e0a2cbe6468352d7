#version 330 core
// "pattern_wave": the new room unfolds over the old one in a pattern: the
// pattern texture's brightness when u_use_sprite is 1, else a pattern of
// u_mode (0 stripes along u_angle, 1 rings, 2 diamonds, 3 checks), scaled
// by u_pattern_scale. u_unfold_mode sets how the pattern meets the front
// (0 pattern alone, 1 pattern with a straight front, 2 pattern with a
// front from the centre); u_direction 1 runs it forwards, else backwards.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform float u_mode;
uniform float u_direction;
uniform float u_angle;
uniform float u_use_sprite;
uniform vec2 u_pattern_scale;
uniform float u_unfold_mode;
uniform sampler2D u_pattern_texture;
uniform sampler2D u_texture_new;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 scale = max(abs(u_pattern_scale), vec2(0.05));
    vec2 q = v_texcoord * scale;
    float pattern;
    if (u_use_sprite > 0.5) {
        pattern = texture(u_pattern_texture, fract(q)).r;
    } else if (u_mode < 0.5) {
        pattern = fract(vn_TrAlong(fract(q), u_angle) * 4.0);
    } else if (u_mode < 1.5) {
        pattern = fract(length(fract(q) - 0.5) * 4.0);
    } else if (u_mode < 2.5) {
        vec2 d = abs(fract(q * 4.0) - 0.5);
        pattern = (d.x + d.y);
    } else {
        vec2 k = floor(q * 8.0);
        pattern = mod(k.x + k.y, 2.0) * 0.5 + 0.25;
    }
    float front;
    if (u_unfold_mode < 0.5) {
        front = 0.0;
    } else if (u_unfold_mode < 1.5) {
        front = vn_TrAlong(v_texcoord, u_angle);
    } else {
        front = length(v_texcoord - 0.5) * 1.41421356;
    }
    float order = u_unfold_mode < 0.5 ? pattern : front * 0.6 + pattern * 0.4;
    if (u_direction < 0.5) order = 1.0 - order;
    float t = vn_TrSweep(p, order, 0.2);
    vec4 fresh = texture(u_texture_new, v_texcoord);
    o_colour = vec4(mix(base.rgb, fresh.rgb, t), 1.0);
}
