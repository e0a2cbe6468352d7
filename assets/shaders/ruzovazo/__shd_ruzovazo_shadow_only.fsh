#version 330 core
// The library's bake program for fonts with their effects baked in: a drop
// shadow offset by u_vShadowDelta (pixels) with no outline,
// both in fixed black (the baker sets no colour).
#include "ruzovazo/bake.glsl"
uniform vec2 u_vShadowDelta;
void main() {
    vec4 page = texture(vn_BaseTexture, v_texcoord);
    if (page.a > 0.0) {
        o_colour = page;
        return;
    }
    float shadow = bake_coverage(bake_shadow_source(v_texcoord, u_vShadowDelta));
    o_colour = shadow > 0.0 ? vec4(0.0, 0.0, 0.0, shadow) : page;
}
