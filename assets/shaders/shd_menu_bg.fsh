#version 330 core
// The menus' background over one quad covering the view (v_texcoord 0 at
// its top-left to 1 at its bottom-right): a dark night sky with slowly
// twinkling stars and a faint moving haze, a few butterflies fluttering
// across it (the current frame of their sprite, which lies within
// u_butterfly_uvs, left, top, right, bottom, on u_butterfly_texture), and the
// baked title (u_title_texture, the view's size) over everything, glowing
// softly around its letters. u_time is in seconds; u_resolution is the
// view's size in room pixels. The butterfly frame shares its page with
// others, so its samples stay inside u_butterfly_uvs less half a texel.
//
// The software renderer runs both sides of an `if` for a block of pixels,
// and a loop's body once more than the most turns any pixel of the block
// takes: so the lookups only some pixels need are turns of a loop, one a
// lookup a pixel needs, and a block that needs none pays for one instead of
// ten. Outside a flock's box and away from the title a lookup adds exactly
// nothing. The textures have one level, filtered alike both ways, so a
// level-0 lookup gives what an implicit one would.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_resolution;
uniform vec4 u_butterfly_uvs;
uniform sampler2D u_title_texture;
uniform sampler2D u_butterfly_texture;

// The title's place on its surface, left, top, right, bottom (0 to 1):
// obj_menu_bg bakes it centred on (960, 200) of 1920 x 1080 at 3.5 times
// the title font, and the surface is clear outside it.
const vec4 TITLE_BOX = vec4(0.36, 0.125, 0.64, 0.24);
// The title's lookups in reach units: the glow's four diagonals, then itself.
const vec2 GLOW_SIDES[5] = vec2[](vec2(1.0), vec2(-1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(0.0));

// One when `p` lies within the box `low` to `high` (edges included), else 0.
int vn_Within(vec2 p, vec2 low, vec2 high) {
    return int(all(greaterThanEqual(p, low)) && all(lessThanEqual(p, high)));
}

void main() {
    vec2 res = max(u_resolution, vec2(1.0));
    vec2 pixel = v_texcoord * res;
    float depth = v_texcoord.y;
    vec3 sky = mix(RAMP_NIGHT[2], RAMP_NIGHT[0], depth);
    float haze = vn_ValueNoise(pixel / 90.0 + vec2(u_time * 0.05, 0.0));
    sky = mix(sky, RAMP_NIGHT[3], haze * 0.12 * (1.0 - depth));
    vec2 cell = floor(pixel / 6.0);
    float star = step(0.985, vn_ValueNoise(cell * 1.37));
    float twinkle = 0.5 + 0.5 * sin(u_time * 2.0 + cell.x * 3.1 + cell.y * 1.7);
    sky += vec3(star * twinkle * 0.6 * (1.0 - depth));
    vec4 colour = vec4(sky, 1.0);
    // Five flocks at their own heights and speeds, at one or two view pixels
    // to an art pixel, so the small butterflies keep every pixel; the bit of
    // each flock whose box holds this pixel, drawn in the flocks' order.
    vec2 page = vec2(textureSize(u_butterfly_texture, 0));
    vec2 frame = abs(u_butterfly_uvs.zw - u_butterfly_uvs.xy) * page;
    vec2 halfTexel = 0.5 / page;
    vec2 low = min(u_butterfly_uvs.xy, u_butterfly_uvs.zw) + halfTexel;
    vec2 high = max(max(u_butterfly_uvs.xy, u_butterfly_uvs.zw) - halfTexel, low);
    vec2 locals[5];
    int flocks = 0;
    for (int i = 0; i < 5; ++i) {
        float fi = float(i);
        float along = fract(u_time * (0.025 + fi * 0.007) + fi * 0.37);
        float scale = 1.0 + mod(fi, 2.0);
        vec2 centre = vec2(along * (res.x + 160.0 * scale) - 80.0 * scale,
                           res.y * (0.2 + fi * 0.15) + sin(u_time * 1.3 + fi * 2.0) * 18.0);
        vec2 box = clamp(frame, vec2(1.0), vec2(256.0)) * scale;
        locals[i] = (pixel - centre) / box + 0.5;
        flocks |= vn_Within(locals[i], vec2(0.0), vec2(1.0)) << i;
    }
    while (flocks != 0) {
        int bit = flocks & -flocks;
        flocks -= bit;
        int i = bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : bit == 8 ? 3 : 4;
        vec4 b = textureLod(u_butterfly_texture, clamp(mix(u_butterfly_uvs.xy, u_butterfly_uvs.zw, locals[i]), low, high),
                            0.0);
        colour.rgb = mix(colour.rgb, b.rgb, b.a);
    }
    // The title's glow: its coverage a few pixels away on four diagonals
    // (the first four lookups), then the title itself (the fifth). Only
    // pixels whose lookups (and their filters' neighbours) can reach the
    // title's box make them.
    vec2 reach = 3.0 / res;
    vec2 margin = reach + 2.0 / vec2(textureSize(u_title_texture, 0));
    int lookups = 5 * vn_Within(v_texcoord, TITLE_BOX.xy - margin, TITLE_BOX.zw + margin);
    float near = 0.0;
    vec4 title = vec4(0.0);
    for (int k = 0; k < lookups; ++k) {
        vec4 seen = textureLod(u_title_texture, v_texcoord + reach * GLOW_SIDES[k], 0.0);
        near += k < 4 ? seen.a : 0.0;
        title = k < 4 ? title : seen;
    }
    float pulse = 0.7 + 0.3 * sin(u_time * 1.5);
    colour.rgb += PAL_AQUA.rgb * near * 0.12 * pulse;
    colour.rgb = mix(colour.rgb, title.rgb, title.a);
    o_colour = colour * v_colour;
}
