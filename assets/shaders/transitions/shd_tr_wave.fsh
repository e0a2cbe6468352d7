#version 330 core
// "wave": a water front sweeps over the old room (straight along u_angle, or
// as a ring from the centre for mode 1); inside its band the picture is
// pixelated, refracted and split, with a glow on the leading edge; behind it
// lies the new room.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_pixel_size;
uniform float u_mode;
uniform float u_angle;
uniform float u_enable_aberration;
uniform float u_water_distort;
uniform vec3 u_glow_color;
uniform float u_splash_type;
uniform float u_lens_strength;
uniform sampler2D u_texture_new;

const float BAND = 0.18;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 dir = vec2(cos(u_angle), sin(u_angle));
    vec2 c = v_texcoord - 0.5;
    float along;
    if (u_mode < 0.5) {
        along = dot(c, dir) / max(0.5 * (abs(dir.x) + abs(dir.y)), 1e-4) * 0.5 + 0.5;
    } else {
        vec2 aspect = vec2(size.x / size.y, 1.0);
        along = length(c * aspect) / length(0.5 * aspect);
    }
    // The front wobbles: smooth swell, or droplets for the splash type 1.
    float amplitude = 0.004 * clamp(u_water_distort, 0.0, 10.0);
    float across = dot(c, vec2(-dir.y, dir.x)) * 10.0;
    float swell = sin(across * 2.0 + u_time * 3.0);
    float drops = u_splash_type > 0.5 ? vn_ValueNoise(vec2(across * 3.0, u_time * 2.0)) * 2.0 - 1.0 : 0.0;
    float wobble = amplitude * mix(swell, drops, 0.5);
    float reach = BAND + 0.05;
    float front = mix(-reach, 1.0 + reach, smoothstep(0.0, 0.92, p));
    float d = front - (along + wobble);  // > 0: passed by the front
    if (d <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_texture_new, v_texcoord);
    if (d >= BAND) {
        o_colour = fresh;
        return;
    }
    float t = d / BAND;  // 0 at the edge, 1 where the water has passed
    float cell = max(u_pixel_size, 1.0) * (1.0 - t);
    vec2 uv = v_texcoord;
    if (cell > 1.0) uv = (floor(uv * size / cell) + 0.5) * cell / size;
    uv += dir * u_lens_strength * sin(t * 3.14159265) * 0.2;
    float split = u_enable_aberration > 0.5 ? 0.004 * (1.0 - t) : 0.0;
    vec3 old = vec3(texture(vn_BaseTexture, uv + dir * split).r, texture(vn_BaseTexture, uv).g,
                    texture(vn_BaseTexture, uv - dir * split).b);
    vec3 now = vec3(texture(u_texture_new, uv + dir * split).r, texture(u_texture_new, uv).g,
                    texture(u_texture_new, uv - dir * split).b);
    vec3 colour = mix(old, now, smoothstep(0.2, 0.8, t));
    colour += u_glow_color * pow(1.0 - t, 3.0);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
