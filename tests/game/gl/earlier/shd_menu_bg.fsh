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
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_resolution;
uniform vec4 u_butterfly_uvs;
uniform sampler2D u_title_texture;
uniform sampler2D u_butterfly_texture;

// The butterfly frame's colour at a point of the frame drawn `scale` view
// pixels to its texel and centred on `centre` (nothing outside it).
vec4 vn_Butterfly(vec2 pixel, vec2 centre, float scale) {
    vec2 frame = abs(u_butterfly_uvs.zw - u_butterfly_uvs.xy) * vec2(textureSize(u_butterfly_texture, 0));
    vec2 box = clamp(frame, vec2(1.0), vec2(256.0)) * scale;
    vec2 local = (pixel - centre) / box + 0.5;
    if (any(lessThan(local, vec2(0.0))) || any(greaterThan(local, vec2(1.0)))) return vec4(0.0);
    vec2 halfTexel = 0.5 / vec2(textureSize(u_butterfly_texture, 0));
    vec2 low = min(u_butterfly_uvs.xy, u_butterfly_uvs.zw) + halfTexel;
    vec2 high = max(max(u_butterfly_uvs.xy, u_butterfly_uvs.zw) - halfTexel, low);
    return texture(u_butterfly_texture, clamp(mix(u_butterfly_uvs.xy, u_butterfly_uvs.zw, local), low, high));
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
    // to an art pixel, so the small butterflies keep every pixel; each costs
    // a box test where it is not.
    for (int i = 0; i < 5; ++i) {
        float fi = float(i);
        float along = fract(u_time * (0.025 + fi * 0.007) + fi * 0.37);
        float scale = 1.0 + mod(fi, 2.0);
        vec2 centre = vec2(along * (res.x + 160.0 * scale) - 80.0 * scale,
                           res.y * (0.2 + fi * 0.15) + sin(u_time * 1.3 + fi * 2.0) * 18.0);
        vec4 b = vn_Butterfly(pixel, centre, scale);
        colour.rgb = mix(colour.rgb, b.rgb, b.a);
    }
    // The title's glow: its coverage a few pixels away on four diagonals.
    vec2 reach = 3.0 / res;
    float near = texture(u_title_texture, v_texcoord + reach).a + texture(u_title_texture, v_texcoord - reach).a +
                 texture(u_title_texture, v_texcoord + vec2(reach.x, -reach.y)).a +
                 texture(u_title_texture, v_texcoord + vec2(-reach.x, reach.y)).a;
    float pulse = 0.7 + 0.3 * sin(u_time * 1.5);
    colour.rgb += PAL_AQUA.rgb * near * 0.12 * pulse;
    vec4 title = texture(u_title_texture, v_texcoord);
    colour.rgb = mix(colour.rgb, title.rgb, title.a);
    o_colour = colour * v_colour;
}
