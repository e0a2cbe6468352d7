#version 330 core
// The wing-flap glow: the frame itself, brightened by u_glow_color (above 1,
// so the lit wing blooms), over a soft halo made from the coverage of the
// texels around each pixel at u_texel steps. Every sample, the frame's own
// included, stays inside the frame's rectangle on its page (u_uvs: left,
// top, right, bottom) less half a texel, so a neighbouring frame on the page
// never bleeds in, filtered or not; u_time makes the halo breathe.
#include "common/pixel.glsl"
uniform vec4 u_uvs;
uniform vec2 u_texel;
uniform vec4 u_glow_color;
uniform float u_time;

vec2 vn_Inside(vec2 uv) {
    vec2 half_texel = abs(u_texel) * 0.5;
    vec2 low = min(u_uvs.xy, u_uvs.zw) + half_texel;
    vec2 high = max(max(u_uvs.xy, u_uvs.zw) - half_texel, low);
    return clamp(uv, low, high);
}

float vn_Coverage(vec2 uv) { return texture(vn_BaseTexture, vn_Inside(uv)).a; }

void main() {
    vec4 base = texture(vn_BaseTexture, vn_Inside(v_texcoord));
    float halo = 0.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            float weight = 1.0 - length(vec2(dx, dy)) / 3.0;
            halo = max(halo, vn_Coverage(v_texcoord + vec2(dx, dy) * u_texel) * max(weight, 0.0));
        }
    }
    float breath = 0.75 + 0.25 * sin(u_time * 6.0);
    // A shimmer that runs up the wing.
    float shimmer = 0.85 + 0.15 * sin(u_time * 9.0 - v_texcoord.y / max(abs(u_texel.y), 1e-6) * 0.4);
    vec3 lit = base.rgb * u_glow_color.rgb * shimmer;
    vec3 glow = u_glow_color.rgb * 0.15 * halo * breath;
    float alpha = max(base.a, halo * 0.5 * breath) * u_glow_color.a;
    o_colour = vec4(mix(glow, lit, base.a), alpha) * v_colour;
}
