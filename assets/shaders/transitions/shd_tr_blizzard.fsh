#version 330 core
// "blizzard": snow driven along u_wind_angle thickens over the old room,
// which fades into the new one in drifting patches across the middle of the
// blend (u_crossfade_width of it), then the snow thins out again.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_wind_angle;
uniform float u_density;
uniform float u_flake_scale;
uniform float u_whiteout_power;
uniform vec3 u_snow_color;
uniform float u_crossfade_width;
uniform sampler2D u_new_room;

float Flakes(vec2 q, float seed) {
    vec2 cell = floor(q);
    vec2 f = fract(q) - 0.5;
    vec2 jitter = vec2(vn_Hash(cell + seed), vn_Hash(cell + seed + 7.0)) - 0.5;
    float d = length(f - jitter * 0.6);
    float keep = step(vn_Hash(cell + seed + 3.0), 0.35 * u_density);
    return keep * (1.0 - smoothstep(0.05, 0.12, d));
}

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    vec2 wind = vec2(cos(u_wind_angle), sin(u_wind_angle));
    float storm = smoothstep(0.0, 0.25, p) * (1.0 - smoothstep(0.7, 0.92, p));
    float spread = clamp(u_crossfade_width, 0.05, 1.0) * 0.5;
    float fade = smoothstep(0.5 - spread, 0.5 + spread, p);
    float drift = vn_ValueNoise(v_texcoord * aspect * 4.0 + wind * u_time * 0.3) - 0.5;
    fade = clamp(fade + drift * fade * (1.0 - fade) * 2.0, 0.0, 1.0);
    vec3 colour = mix(base.rgb, texture(u_new_room, v_texcoord).rgb, fade);
    float snow = 0.0;
    vec2 q = v_texcoord * aspect * 12.0 / max(u_flake_scale, 0.1);
    for (int layer = 0; layer < 3; ++layer) {
        float depth = 1.0 + float(layer) * 0.7;
        snow += Flakes(q * depth - wind * u_time * (2.0 + float(layer)), float(layer) * 31.0);
    }
    vec3 flake = mix(vec3(1.0), clamp(u_snow_color, 0.0, 1.0), 0.5);
    colour = mix(colour, flake, clamp(snow, 0.0, 1.0) * storm);
    colour = mix(colour, vec3(1.0), clamp(u_whiteout_power, 0.0, 1.0) * storm * 0.6);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
