#version 330 core
// The hub's grass: for now the sprite's shape in u_grassColor (red, green,
// blue in 0..1), shading down towards u_groundColor at its foot. iTime,
// u_camPos, u_stretch_int, u_pixelMode, u_pixelSize, u_ditherAmount,
// u_colorSteps and u_resolution (the sprite's size in pixels) are there for
// the grass's look, which comes with the world's shader looks.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform float u_grassColor[3];
uniform float u_groundColor[3];
uniform float u_pixelMode;
uniform float u_pixelSize;
uniform float u_ditherAmount;
uniform float u_colorSteps;
uniform vec2 u_resolution;
void main() {
    vec2 uv = v_texcoord;
    if (u_pixelMode > 0.5 && u_pixelSize > 0.0) {
        vec2 cells = max(u_resolution / u_pixelSize, vec2(1.0));
        uv = (floor(uv * cells) + 0.5) / cells;
    }
    vec4 base = texture(vn_BaseTexture, uv);
    vec3 grass = vec3(u_grassColor[0], u_grassColor[1], u_grassColor[2]);
    vec3 ground = vec3(u_groundColor[0], u_groundColor[1], u_groundColor[2]);
    float steps = max(u_colorSteps, 1.0);
    float foot = floor(uv.y * steps) / steps;
    o_colour = vec4(mix(grass, ground, foot * 0.5), base.a) * v_colour;
}
