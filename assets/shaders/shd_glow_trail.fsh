#version 330 core
// The cursor's glow trail over one rectangle that covers the GUI: a soft
// glow along the chain of ten points in u_trail (GUI pixels, x then y, the
// head first), brightest at the head and thinning towards the tail. Its
// width is u_radius of the GUI's height (u_resolution), u_glow sharpens the
// fall-off, u_color tints it. Drawn additively; the rectangle's own colour
// is black, so only its alpha is used. The glow ends at a few radii from the
// chain, so the rest of the GUI gets nothing added.
#include "common/pixel.glsl"
in vec2 v_gui;
uniform vec2 u_resolution;
uniform float u_trail[20];
uniform float u_radius;
uniform float u_glow;
uniform float u_color[3];

// Distance from p to the segment a-b.
float vn_Segment(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float len2 = dot(ab, ab);
    float t = len2 > 1e-6 ? clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return distance(p, a + ab * t);
}

void main() {
    float scale = max(u_resolution.y, 1.0);
    float glow = 0.0;
    for (int i = 0; i < 9; ++i) {
        vec2 a = vec2(u_trail[i * 2], u_trail[i * 2 + 1]);
        vec2 b = vec2(u_trail[i * 2 + 2], u_trail[i * 2 + 3]);
        float d = vn_Segment(v_gui, a, b) / scale;
        float taper = 1.0 - float(i) / 10.0;
        float radius = max(u_radius * taper, 1e-4);
        float fade = 1.0 - smoothstep(radius * 3.0, radius * 6.0, d);
        glow = max(glow, pow(radius / max(d, radius * 0.25), max(u_glow, 0.1)) * taper * fade);
    }
    glow = clamp(glow * 0.5, 0.0, 1.0);
    vec3 colour = vec3(u_color[0], u_color[1], u_color[2]);
    o_colour = vec4(colour * glow, glow * v_colour.a);
}
