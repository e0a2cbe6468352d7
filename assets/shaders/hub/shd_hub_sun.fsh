#version 330 core
// The lighthouse sun: for now a warm glowing disc over the sprite's quad
// that breathes slowly with u_time (seconds); its look comes with the
// world's shader looks.
#include "common/pixel.glsl"
uniform float u_time;
void main() {
    float r = length(v_texcoord - 0.5) * 2.0;
    float glow = (1.0 - smoothstep(0.4, 1.0, r)) * (0.9 + 0.1 * sin(u_time));
    o_colour = vec4(vec3(1.0, 0.85, 0.55), glow) * v_colour;
}
