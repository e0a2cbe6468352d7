#version 330 core
// "organic_roots": roots of u_color with a glow of u_glow grow across the
// old room from the side that u_angle (degrees) points from, branching at
// u_scale and wandering by u_distort, and close over it; where they have
// grown through, the new room shows. u_mode 0 grows them as a front, 1 from
// scattered seeds.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform sampler2D u_new_room;
uniform float u_mode;
uniform vec3 u_color;
uniform vec3 u_glow;
uniform float u_scale;
uniform float u_distort;
uniform float u_angle;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 q = v_texcoord * vec2(size.x / size.y, 1.0) * max(u_scale, 0.5);
    float wander = vn_ValueNoise(q) * 0.6 + vn_ValueNoise(q * 2.7 + 3.1) * 0.4;
    float order;
    if (u_mode < 0.5) {
        order = vn_TrAlong(v_texcoord, radians(u_angle));
    } else {
        order = vn_ValueNoise(q * 0.3 + 11.0);
    }
    order = clamp(order * 0.75 + wander * 0.25 * clamp(u_distort, 0.0, 2.0) * 0.5 + 0.125 * (1.0 - clamp(u_distort, 0.0, 2.0) * 0.5), 0.0, 1.0);
    float t = vn_TrSweep(p, order, 0.25);
    float vein = 1.0 - smoothstep(0.0, 0.08, abs(wander - 0.5));
    float band = vn_TrBand(t);
    float root = clamp(band * 1.4 + vein * band, 0.0, 1.0);
    vec4 fresh = texture(u_new_room, v_texcoord);
    vec3 colour = mix(mix(base.rgb, fresh.rgb, t), u_color, root);
    colour += u_glow * vein * band * (0.6 + 0.4 * sin(u_time * 3.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
