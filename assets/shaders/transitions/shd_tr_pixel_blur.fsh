#version 330 core
// "pixel_blur": the picture coarsens into large pixels, smears along
// u_direction (0 across, 1 down, 2 both), splits its colours and flashes,
// strongest at P = 0.5 and symmetric about it, where the base texture turns
// from the old room to the new one.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_direction;
uniform float u_max_pixel_size;
uniform float u_max_blur_amount;
uniform float u_flash_intensity;
uniform vec3 u_flash_color;
uniform float u_rgb_split;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float s = 1.0 - abs(2.0 * clamp(u_progress, 0.0, 1.0) - 1.0);
    float e = s * s * (3.0 - 2.0 * s);
    if (e <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    float cell = floor(1.0 + e * max(u_max_pixel_size - 1.0, 0.0));
    vec2 uv = v_texcoord;
    if (cell > 1.0) uv = (floor(uv * size / cell) + 0.5) * cell / size;
    vec2 stride = u_direction < 0.5 ? vec2(1.0, 0.0) : u_direction < 1.5 ? vec2(0.0, 1.0) : vec2(0.7071);
    stride *= e * u_max_blur_amount / 4.0;
    vec2 split = vec2(e * u_rgb_split * 0.02, 0.0);
    vec3 sum = vec3(0.0);
    for (int i = -2; i <= 2; ++i) {
        vec2 at = uv + stride * float(i);
        sum += vec3(texture(vn_BaseTexture, at + split).r, texture(vn_BaseTexture, at).g,
                    texture(vn_BaseTexture, at - split).b);
    }
    vec3 colour = sum / 5.0 + u_flash_color * u_flash_intensity * e;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
