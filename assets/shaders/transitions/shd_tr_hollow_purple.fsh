#version 330 core
// "hollow_purple": two orbs, u_color_a from the left and u_color_b from the
// right, circled by u_orbit_count sparks, close in while the picture shakes,
// meet at the centre in u_color_merge and burst: a ring of distortion
// u_wave_width wide carries the new room outwards through noisy fog.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform sampler2D u_new_room;
uniform float u_shake_strength;
uniform float u_orbit_speed;
uniform float u_distort;
uniform float u_wave_width;
uniform vec3 u_color_a;
uniform vec3 u_color_b;
uniform vec3 u_color_merge;
uniform float u_ball_size;
uniform float u_orbit_count;
uniform float u_orbit_size;
uniform float u_orbit_radius;
uniform float u_spiral_mode;
uniform float u_spiral_turns;
uniform float u_trail_width;
uniform float u_fog_density;
uniform vec3 u_noise_ball_params;
uniform vec3 u_noise_fog_params;
uniform sampler2D u_noise_tex;

float Noise(vec2 uv, vec3 params) {
    float n = texture(u_noise_tex, uv * params.x).r * 0.5 + vn_ValueNoise(uv * params.x * 8.0) * 0.5;
    return clamp(pow(clamp(n + params.y - 0.5, 0.0, 1.0), max(params.z, 0.1)), 0.0, 1.0);
}

float Orb(vec2 at, vec2 centre, float size) { return 1.0 - smoothstep(size * 0.3, size, length(at - centre)); }

void main() {
    vec4 base0 = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base0;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    vec2 at = (v_texcoord - 0.5) * aspect;
    // The approach, up to P = 0.45; the burst after it.
    float come = smoothstep(0.0, 0.45, p);
    float burst = clamp((p - 0.45) / 0.5, 0.0, 1.0);
    float fade = 1.0 - smoothstep(0.8, 0.95, p);
    float shake = u_shake_strength * 0.02 * come * fade;
    vec2 jitter = vec2(sin(u_time * 53.0), cos(u_time * 47.0)) * shake;
    float spin = u_spiral_mode > 0.5 ? (1.0 - come) * u_spiral_turns * 6.2831853 : 0.0;
    vec2 offset = vec2(cos(spin), sin(spin)) * (1.0 - come) * 0.6 * aspect.x;
    vec2 left = -offset, right = offset;
    float ballSize = max(u_ball_size, 0.01) * 0.3;
    float noise = Noise(v_texcoord + u_time * 0.05, u_noise_ball_params);
    vec3 glow = u_color_a * Orb(at, left, ballSize) + u_color_b * Orb(at, right, ballSize);
    glow += u_color_merge * Orb(at, vec2(0.0), ballSize * (1.0 + burst * 4.0)) * come * noise * 1.5;
    for (int i = 0; i < 12; ++i) {
        if (float(i) >= u_orbit_count) break;
        float a = float(i) / max(u_orbit_count, 1.0) * 6.2831853 + u_time * u_orbit_speed;
        vec2 spark = vec2(cos(a), sin(a)) * u_orbit_radius * 0.5;
        glow += u_color_merge * Orb(at, left + spark, u_orbit_size * 0.3) * u_trail_width;
        glow += u_color_merge * Orb(at, right - spark, u_orbit_size * 0.3) * u_trail_width;
    }
    float radius = length(at) / length(0.5 * aspect);
    float t = vn_TrSweep(p, 0.45 + radius * 0.5, max(u_wave_width, 0.02));
    float ring = vn_TrBand(t);
    vec2 bend = normalize(at + 1e-5) * ring * u_distort * 0.05;
    vec4 base = texture(vn_BaseTexture, v_texcoord + jitter - bend) * v_colour;
    vec4 fresh = texture(u_new_room, v_texcoord - bend);
    float fog = Noise(v_texcoord * 0.7 - u_time * 0.02, u_noise_fog_params) * u_fog_density * vn_TrPeak(p) * 0.4;
    vec3 colour = mix(base.rgb, fresh.rgb, t) + (glow * (1.0 - t) + u_color_merge * ring) * fade;
    colour = mix(colour, u_color_merge * 0.3, clamp(fog, 0.0, 1.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
