#version 330 core
// "black_hole": the old room swirls into a hole at u_center (in GUI pixels),
// pulled by u_force and twisted by u_swirl, behind a ring of plasma; then
// the new room opens out from the hole to the corners.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform vec2 u_center;
uniform float u_force;
uniform float u_swirl;
uniform vec4 u_color_plasma;
uniform sampler2D u_texture_new;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    float unit = size.y;
    vec2 here = v_texcoord * size;
    vec2 rel = (here - u_center) / unit;
    float r = length(rel);
    float far = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 corner = vec2(float(i & 1), float(i >> 1)) * size;
        far = max(far, length(corner - u_center) / unit);
    }
    float pull = smoothstep(0.0, 0.55, p);
    float open = smoothstep(0.45, 0.92, p);
    // The old room: twisted and drawn inward.
    float twist = u_swirl * pull * exp(-r * 3.0) * 0.3;
    float s = sin(twist), co = cos(twist);
    vec2 bent = mat2(co, s, -s, co) * rel * (1.0 + pull * u_force * 1.5);
    vec3 old = texture(vn_BaseTexture, (u_center + bent * unit) / size).rgb;
    float horizon = pull * 0.12;
    old *= smoothstep(horizon, horizon + 0.05, r);
    float ring = exp(-abs(r - horizon - 0.02) * 40.0) * pull * (0.8 + 0.2 * sin(u_time * 6.0 + r * 30.0));
    vec3 colour = old + clamp(u_color_plasma.rgb, 0.0, 1.0) * clamp(u_color_plasma.a, 0.0, 1.0) * ring;
    // The new room, from the hole out past the farthest corner.
    float reach = open * (far + 0.2);
    float shown = 1.0 - smoothstep(reach - 0.1, reach, r);
    vec3 fresh = texture(u_texture_new, v_texcoord).rgb;
    colour = mix(colour * (1.0 - open), fresh, shown);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
