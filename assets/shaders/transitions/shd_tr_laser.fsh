#version 330 core
// "laser": a laser line crosses the picture along u_angle (degrees) and cuts
// the old room away behind it (u_direction 0 forwards, 1 backwards); its
// shape is a straight line (u_shape_mode 0), a ring (1) or a zigzag (2), it
// glows with u_laser_color, and the glow sits on the cut (u_glow_pos 0) or
// trails it (1).
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_angle;
uniform vec3 u_laser_color;
uniform float u_shape_mode;
uniform float u_glow_intensity;
uniform float u_glow_pos;
uniform float u_direction;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    float a = radians(u_angle);
    float order;
    if (u_shape_mode < 0.5) {
        order = vn_TrAlong(v_texcoord, a);
    } else if (u_shape_mode < 1.5) {
        order = length((v_texcoord - 0.5) * vec2(size.x / size.y, 1.0)) / length(vec2(0.5 * size.x / size.y, 0.5));
    } else {
        float across = vn_TrAlong(v_texcoord, a + 1.5707963);
        order = vn_TrAlong(v_texcoord, a) * 0.9 + abs(fract(across * 6.0) - 0.5) * 0.2;
    }
    if (u_direction > 0.5) order = 1.0 - order;
    float t = vn_TrSweep(p, order, 0.02);
    float q = clamp(p / 0.95, 0.0, 1.0) * 1.02;
    float distance = abs(order - q + (u_glow_pos > 0.5 ? 0.03 : 0.0));
    float flicker = 0.85 + 0.15 * sin(u_time * 40.0);
    float glow = exp(-distance * 60.0) * max(u_glow_intensity, 0.0) * flicker * (1.0 - smoothstep(0.9, 1.0, q));
    vec3 colour = base.rgb + u_laser_color * glow;
    o_colour = vec4(clamp(colour, 0.0, 1.0), base.a * (1.0 - t));
}
