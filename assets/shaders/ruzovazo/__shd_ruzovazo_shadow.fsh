#version 330 core
// The library's bake program for shadowed fonts: an uncovered pixel takes
// the shadow colour (u_vShadowColor: red, green, blue in 0 to 1, then the
// alpha), its alpha scaled by the page's coverage at the pixel less
// u_vShadowDelta.
#include "ruzovazo/bake.glsl"
uniform vec2 u_vShadowDelta;
uniform vec4 u_vShadowColor;
void main() {
    vec4 page = texture(vn_BaseTexture, v_texcoord);
    if (page.a > 0.0) {
        o_colour = page;
        return;
    }
    float shadow = bake_coverage(bake_shadow_source(v_texcoord, u_vShadowDelta));
    o_colour = shadow > 0.0 ? vec4(u_vShadowColor.rgb, u_vShadowColor.a * shadow) : page;
}
