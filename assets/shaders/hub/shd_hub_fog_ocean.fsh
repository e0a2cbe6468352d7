#version 330 core
// The hub's fog and sea: for now a flat sea colour over the part of the fog
// area that the sprite covers (u_uvRect: left, top, right, bottom of that
// part in area coordinates), fading towards a lighter inside look with
// u_fade_int, with a clear hole of u_holeRadius (scaled to a tenth of the
// area's height) around u_playerPos, stretched along u_playerVel by
// u_stretch_int and kept round by u_aspectRatio. iTime, u_camPos and
// u_pixelSettings are there for the look, which comes with the world's
// shader looks.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform float u_fade_int;
uniform vec2 u_playerPos;
uniform vec2 u_playerVel;
uniform float u_holeRadius;
uniform float u_aspectRatio;
uniform vec4 u_uvRect;
uniform vec3 u_pixelSettings;
void main() {
    vec2 uv = mix(u_uvRect.xy, u_uvRect.zw, v_texcoord);
    vec2 d = uv - u_playerPos + u_playerVel * u_stretch_int;
    d.x *= u_aspectRatio;
    float hole = u_holeRadius * 0.1;
    float open = hole > 0.0 ? 1.0 - smoothstep(hole * 0.7, hole, length(d)) : 0.0;
    vec3 sea = mix(vec3(0.1, 0.22, 0.3), vec3(0.3, 0.42, 0.5), u_fade_int);
    float wave = 0.97 + 0.03 * sin(iTime + uv.x * 40.0);
    o_colour = vec4(sea * wave, 0.85 * (1.0 - open)) * v_colour;
}
