#version 330 core
// A skill node's icon: the sprite frame whose rectangle on its page is
// u_uvs (left, top, right, bottom), shown from its bottom edge up to the
// fraction u_fill_progress of its height (1 shows all of it, 0 none), so
// that a partly bought node's full frame fills over its empty one; nothing
// of the frame shows above that line. Where the icon's outline meets the
// clear around it, a rim glows in u_glow_color, pulsing with u_time (the
// tree's clock), and a filling node's edge line glows brightest. Every
// sample stays inside the rectangle less half a texel, since the frames
// share their page with others.
#include "common/pixel.glsl"
uniform vec4 u_uvs;
uniform vec3 u_glow_color;
uniform float u_time;
uniform float u_fill_progress;

void main() {
    vec2 low = min(u_uvs.xy, u_uvs.zw);
    vec2 high = max(u_uvs.xy, u_uvs.zw);
    float height = max(high.y - low.y, 1e-6);
    float fromBottom = 1.0 - clamp((v_texcoord.y - low.y) / height, 0.0, 1.0);
    float fill = clamp(u_fill_progress, 0.0, 1.0);
    if (fill <= 0.0 || fromBottom > fill) discard;

    vec2 texel = 1.0 / vec2(textureSize(vn_BaseTexture, 0));
    vec2 inLow = low + texel * 0.5;
    vec2 inHigh = max(high - texel * 0.5, inLow);
    vec4 base = texture(vn_BaseTexture, clamp(v_texcoord, inLow, inHigh));
    // The rim: opaque texels with a clearer neighbour.
    float least = base.a;
    least = min(least, texture(vn_BaseTexture, clamp(v_texcoord + vec2(texel.x, 0.0), inLow, inHigh)).a);
    least = min(least, texture(vn_BaseTexture, clamp(v_texcoord - vec2(texel.x, 0.0), inLow, inHigh)).a);
    least = min(least, texture(vn_BaseTexture, clamp(v_texcoord + vec2(0.0, texel.y), inLow, inHigh)).a);
    least = min(least, texture(vn_BaseTexture, clamp(v_texcoord - vec2(0.0, texel.y), inLow, inHigh)).a);
    float rim = clamp(base.a - least, 0.0, 1.0);
    float pulse = 0.55 + 0.45 * sin(u_time * 2.0);
    // The fill's edge line, while the node is only partly filled.
    float edgeLine = fill < 1.0 ? 1.0 - smoothstep(0.0, 0.06, fill - fromBottom) : 0.0;
    float glow = clamp(rim * pulse + edgeLine * 0.6, 0.0, 1.0) * base.a;
    vec4 colour = base * v_colour;
    colour.rgb = mix(colour.rgb, u_glow_color, glow * 0.7);
    o_colour = colour;
}
