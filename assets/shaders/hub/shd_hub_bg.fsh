#version 330 core
// The hub's sky over the view: for now a gradient from a deep top to a
// hazy horizon down the quad; iTime, u_camPos, u_stretch_int and
// u_pixelSettings (mode, scale, dither) are there for the sky's look, which
// comes with the world's shader looks.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec3 u_pixelSettings;
uniform vec2 u_camPos;
uniform float u_stretch_int;
void main() {
    float t = clamp(v_texcoord.y * u_stretch_int / 1.5, 0.0, 1.0);
    vec3 sky = mix(vec3(0.12, 0.16, 0.32), vec3(0.62, 0.66, 0.78), t);
    o_colour = vec4(sky, 1.0) * v_colour;
}
