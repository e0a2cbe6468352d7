#version 330 core
// The hub's grass over its sprite: the sprite's shape bent by the wind, the
// blades' tips swaying most and their roots (the sprite's foot) held still,
// in gusts that travel along the ground with iTime, as strong as
// u_stretch_int. Its colour runs from u_grassColor at the tips to
// u_groundColor at the foot, lit by the sprite's own brightness, in
// u_colorSteps steps, dithered by u_ditherAmount. With u_pixelMode on the
// sprite (u_resolution pixels) is pixelated into u_pixelSize-pixel cells.
// The gusts' phase follows the view (u_camPos), so neighbouring clumps
// never sway in step.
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
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 uv = v_texcoord;
    bool pixelated = u_pixelMode > 0.5 && u_pixelSize > 0.0;
    vec2 cells = pixelated ? max(size / u_pixelSize, vec2(1.0)) : size;
    if (pixelated) uv = (floor(uv * cells) + 0.5) / cells;
    // The height over the foot, 0 at the foot and 1 at the top.
    float height = 1.0 - uv.y;
    float phase = (uv.x * size.x - u_camPos.x * 0.02) * 0.05;
    float gust = sin(iTime * 1.7 + phase) * 0.6 + sin(iTime * 0.63 + phase * 0.37) * 0.4;
    float bend = gust * height * height * 3.0 * max(u_stretch_int, 0.0) / size.x;
    vec2 half_texel = 0.5 / vec2(textureSize(vn_BaseTexture, 0));
    vec2 at = clamp(vec2(uv.x - bend, uv.y), half_texel, 1.0 - half_texel);
    vec4 base = texture(vn_BaseTexture, at);
    vec3 grass = vec3(u_grassColor[0], u_grassColor[1], u_grassColor[2]);
    vec3 ground = vec3(u_groundColor[0], u_groundColor[1], u_groundColor[2]);
    float light = dot(base.rgb, vec3(0.299, 0.587, 0.114));
    float t = clamp(height * 0.8 + light * 0.4, 0.0, 1.0);
    t += (vn_Bayer4(floor(uv * cells)) - 0.5) * u_ditherAmount;
    float steps = max(u_colorSteps, 1.0);
    t = clamp(floor(t * steps + 0.5) / steps, 0.0, 1.0);
    o_colour = vec4(mix(ground, grass, t), base.a) * v_colour;
}
