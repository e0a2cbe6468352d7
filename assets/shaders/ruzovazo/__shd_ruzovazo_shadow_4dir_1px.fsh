#version 330 core
// The library's bake program for fonts with their effects baked in: a drop
// shadow offset by u_vShadowDelta (pixels) with a one-pixel outline to the four sides,
// both in fixed black (the baker sets no colour).
#include "ruzovazo/bake.glsl"
uniform vec2 u_vShadowDelta;
void main() {
    vec4 page = texture(vn_BaseTexture, v_texcoord);
    if (page.a > 0.0) {
        o_colour = page;
        return;
    }
    if (bake_reach_4dir_1px(v_texcoord)) {
        o_colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    // The shadow is the outlined glyph's: opaque where the outline would be.
    vec2 source = bake_shadow_source(v_texcoord, u_vShadowDelta);
    float shadow = bake_reach_4dir_1px(source) ? 1.0 : bake_coverage(source);
    o_colour = shadow > 0.0 ? vec4(0.0, 0.0, 0.0, shadow) : page;
}
