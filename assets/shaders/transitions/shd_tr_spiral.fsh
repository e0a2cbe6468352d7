#version 330 core
// "spiral": a spiral arm of u_turns turns sweeps round the centre and wipes
// the old room away behind a coloured band (u_base_color to u_edge_color),
// its edge roughened by noise or by the noise texture.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform vec4 u_base_color;
uniform vec4 u_edge_color;
uniform float u_wave_width;
uniform float u_turns;
uniform float u_side_distort;
uniform float u_angle_factor;
uniform float u_use_texture_noise;
uniform sampler2D u_noise_tex;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 c = (v_texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    float angle = atan(c.y, c.x) / 6.2831853 + 0.5;
    float radius = length(c) / length(vec2(0.5 * size.x / size.y, 0.5));
    float noise = u_use_texture_noise > 0.5 ? texture(u_noise_tex, v_texcoord * 2.0 + u_time * 0.02).r
                                            : vn_ValueNoise(v_texcoord * 12.0 + u_time);
    float arm = fract(angle * max(u_angle_factor, 1.0) * 0.5 + radius * u_turns * 0.25);
    float order = clamp(radius * 0.6 + arm * 0.4 + (noise - 0.5) * u_side_distort * 4.0, 0.0, 1.0);
    float t = vn_TrSweep(p, order, max(u_wave_width, 0.05) * 0.5);
    float band = vn_TrBand(t);
    vec3 colour = mix(base.rgb, mix(u_base_color.rgb, u_edge_color.rgb, t), clamp(band * u_base_color.a, 0.0, 1.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), base.a * (1.0 - t) * mix(1.0, u_edge_color.a, band));
}
