#version 330 core
// "fire_vortex": a whirl of fire turns in from the edges (mode 0), from the
// centre (1) or along u_angle (2) and burns the old room away; the burnt
// edge glows from u_color_edge through u_color_mid to u_color_core, with a
// heat haze ahead of it. Where it has burnt, the picture below shows.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_trail_length;
uniform float u_fire_scale;
uniform float u_fire_speed;
uniform float u_haze_strength;
uniform vec3 u_color_core;
uniform vec3 u_color_mid;
uniform vec3 u_color_edge;
uniform float u_vortex_mode;
uniform float u_angle;
uniform float u_char_width;

void main() {
    vec4 base0 = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base0;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 c = (v_texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    float radius = length(c) / length(vec2(0.5 * size.x / size.y, 0.5));
    float swirl = atan(c.y, c.x) / 6.2831853 + 0.5 + radius * 0.5;
    float order;
    if (u_vortex_mode < 0.5) {
        order = 1.0 - radius;
    } else if (u_vortex_mode < 1.5) {
        order = radius;
    } else {
        order = vn_TrAlong(v_texcoord, u_angle);
    }
    vec2 q = vec2(swirl * 6.0, radius) * max(u_fire_scale, 0.1) + vec2(0.0, -u_time * u_fire_speed * 10.0);
    float flame = vn_ValueNoise(q) * 0.6 + vn_ValueNoise(q * 2.3) * 0.4;
    order = clamp(order * 0.8 + flame * 0.2, 0.0, 1.0);
    float width = clamp(u_trail_length, 0.05, 1.0);
    float t = vn_TrSweep(p, order, width);
    float ahead = vn_TrBand(clamp(t + 0.25, 0.0, 1.0)) * u_haze_strength * 0.01 * (1.0 - t);
    vec4 base = texture(vn_BaseTexture, v_texcoord + vec2(flame - 0.5) * ahead) * v_colour;
    float heat = vn_TrBand(t);
    vec3 fire = heat > 0.66 ? mix(u_color_mid, u_color_core, (heat - 0.66) * 3.0) : mix(u_color_edge, u_color_mid, heat * 1.5);
    float charred = smoothstep(0.0, max(u_char_width, 1e-3) * 20.0, t);
    vec3 colour = mix(base.rgb * (1.0 - 0.7 * charred), fire, clamp(heat * 1.2, 0.0, 1.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), base.a * (1.0 - t));
}
