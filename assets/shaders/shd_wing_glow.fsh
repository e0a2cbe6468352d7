#version 330 core
// The wing-flap glow: the frame itself, brightened by u_glow_color, over a
// soft halo made from the coverage of the texels around each pixel. Samples
// stay inside the frame's rectangle on its page (u_uvs: left, top, right,
// bottom), so neighbouring frames never bleed in; u_time makes the halo
// breathe.
#include "common/pixel.glsl"
uniform vec4 u_uvs;
uniform vec2 u_texel;
uniform vec4 u_glow_color;
uniform float u_time;

float vn_Coverage(vec2 uv) {
    vec2 inside = clamp(uv, u_uvs.xy, u_uvs.zw);
    return texture(vn_BaseTexture, inside).a;
}

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord);
    float halo = 0.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            float weight = 1.0 - length(vec2(dx, dy)) / 3.0;
            halo = max(halo, vn_Coverage(v_texcoord + vec2(dx, dy) * u_texel) * max(weight, 0.0));
        }
    }
    float breath = 0.75 + 0.25 * sin(u_time * 6.0);
    vec3 lit = base.rgb * u_glow_color.rgb;
    vec3 glow = u_glow_color.rgb * 0.15 * halo * breath;
    float alpha = max(base.a, halo * 0.5 * breath) * u_glow_color.a;
    o_colour = vec4(mix(glow, lit, base.a), alpha) * v_colour;
}
