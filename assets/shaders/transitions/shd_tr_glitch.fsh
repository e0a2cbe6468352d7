#version 330 core
// "glitch": the old room tears into slices that jump sideways (u_direction
// 0 horizontal slices, 1 vertical), split their colours and drop out one by
// one, leaving the picture below.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_direction;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    bool vertical = u_direction > 0.5 && u_direction < 1.5;
    vec2 uv = v_texcoord;
    float across = vertical ? uv.x : uv.y;
    float slices = floor(mix(8.0, 40.0, vn_Hash(vec2(floor(u_time * 12.0), 1.0))));
    float slice = floor(across * slices);
    float order = vn_Hash(vec2(slice, 5.0));
    float t = vn_TrSweep(p, order, 0.15);
    float shift = (vn_Hash(vec2(slice, floor(u_time * 20.0))) - 0.5) * 0.2 * vn_TrPeak(p);
    vec2 offset = vertical ? vec2(0.0, shift) : vec2(shift, 0.0);
    vec2 split = offset * 0.3 + (vertical ? vec2(0.0, 2.0 / size.y) : vec2(2.0 / size.x, 0.0)) * vn_TrPeak(p);
    vec4 mid = texture(vn_BaseTexture, uv + offset) * v_colour;
    float r = (texture(vn_BaseTexture, uv + offset + split) * v_colour).r;
    float b = (texture(vn_BaseTexture, uv + offset - split) * v_colour).b;
    o_colour = vec4(r, mid.g, b, mid.a * (1.0 - step(0.5, t)));
}
