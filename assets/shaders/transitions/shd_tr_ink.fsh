#version 330 core
// "ink": ink spreads over the old room (along u_angle for mode 0, from the
// centre for 1, from the edges for 2, in blots for 3) and then drains away,
// leaving the picture transparent so that the new room below shows.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_mode;
uniform float u_angle;
uniform float u_ink_scale;
uniform vec4 u_ink_color;

const float SOFT = 0.05;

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
    float a = radians(u_angle);
    vec2 dir = vec2(cos(a), sin(a));
    float order;  // 0..1: when the ink reaches the pixel
    if (u_mode < 0.5) {
        order = dot(c, dir) / max(0.5 * (abs(dir.x) + abs(dir.y)), 1e-4) * 0.5 + 0.5;
    } else if (u_mode < 1.5) {
        order = length(c * aspect) / length(0.5 * aspect);
    } else if (u_mode < 2.5) {
        order = 1.0 - max(abs(c.x), abs(c.y)) * 2.0;
    } else {
        vec2 q = v_texcoord * aspect * max(u_ink_scale, 0.1);
        order = vn_ValueNoise(q + u_time * 0.05) * 0.7 + vn_ValueNoise(q * 3.0) * 0.3;
    }
    order = clamp(order * 0.9 + 0.05, 0.0, 1.0);
    float inked = smoothstep(order - SOFT, order + SOFT, p * 1.8);
    float drained = smoothstep(order - SOFT, order + SOFT, (p - 0.35) * 1.8);
    vec3 ink = clamp(u_ink_color.rgb, 0.0, 1.0);
    float strength = clamp(u_ink_color.a, 0.0, 1.0);
    vec3 colour = mix(base.rgb, ink, inked * strength);
    o_colour = vec4(colour, 1.0 - drained);
}
