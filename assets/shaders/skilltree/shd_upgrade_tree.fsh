#version 330 core
// The skill-tree entry in the hub over its own sprite (alone on its page,
// so v_texcoord runs 0..1 over it): the tree as drawn, tinted by the vertex
// colour, its leaves (the pixels greener than they are red) shimmering with
// a slow wave and a few glints of light that come and go with u_time
// (seconds), and a faint glow breathing through the whole crown. With
// u_pixel_mode set the picture and its shimmer are cut into blocks of
// u_pixel_size drawn pixels over u_resolution (the drawn size in pixels);
// samples stay half a texel inside the page.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_resolution;
uniform float u_pixel_size;
uniform float u_pixel_mode;

void main() {
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 uv = v_texcoord;
    if (u_pixel_mode > 0.5) {
        vec2 cells = max(floor(size / max(u_pixel_size, 1.0)), vec2(1.0));
        uv = (floor(uv * cells) + 0.5) / cells;
    }
    vec2 halfTexel = 0.5 / vec2(textureSize(vn_BaseTexture, 0));
    vec4 base = texture(vn_BaseTexture, clamp(uv, halfTexel, 1.0 - halfTexel));
    vec2 pixel = uv * size;
    float leaf = smoothstep(0.02, 0.15, base.g - base.r) * base.a;
    float wave = 0.5 + 0.5 * sin(pixel.x * 0.12 + pixel.y * 0.07 - u_time * 2.2);
    vec2 glintCell = floor(pixel / 6.0);
    float glintSeed = vn_Hash(glintCell + floor(u_time * 1.5) * 17.0);
    float glint = step(0.93, glintSeed) * (0.5 + 0.5 * sin(u_time * 9.0 + glintSeed * 40.0));
    float breath = 0.5 + 0.5 * sin(u_time * 1.3);
    vec3 colour = base.rgb;
    colour += leaf * (wave * 0.18 + breath * 0.08) * PAL_AQUA.rgb;
    colour = mix(colour, PAL_FOAM.rgb, leaf * glint * 0.6);
    o_colour = vec4(clamp(colour, 0.0, 1.0), base.a) * v_colour;
}
