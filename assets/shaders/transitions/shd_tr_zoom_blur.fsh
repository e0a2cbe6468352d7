#version 330 core
// "zoom_blur": the picture zooms and smears towards u_blur_center, most at
// P = 0.5 where the drawing turns from the old room to the new one fading in
// over it, and not at all at either end.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_max_blur;
uniform float u_zoom_power;
uniform vec2 u_blur_center;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float k = vn_TrPeak(clamp(u_progress, 0.0, 1.0));
    if (k <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 towards = v_texcoord - u_blur_center;
    vec2 uv = u_blur_center + towards / (1.0 + u_zoom_power * k);
    vec2 step1 = towards * u_max_blur * k / 8.0;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i) sum += texture(vn_BaseTexture, uv - step1 * float(i));
    sum /= 8.0;
    // Keep the smear whole-pixel stable on the smallest pictures.
    sum = mix(sum, texture(vn_BaseTexture, uv), step(max(size.x, size.y), 1.0));
    o_colour = sum * v_colour;
}
