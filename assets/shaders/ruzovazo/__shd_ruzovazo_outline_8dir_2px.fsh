#version 330 core
// The library's bake program for outlined fonts. A two-pixel outline in eight directions, at one and two texels: an
// uncovered pixel with a covered one within reach takes the outline colour
// (u_vOutlineColor, red, green and blue in 0 to 1), opaque.
#include "ruzovazo/bake.glsl"
uniform vec3 u_vOutlineColor;
void main() {
    vec4 page = texture(vn_BaseTexture, v_texcoord);
    if (page.a > 0.0) {
        o_colour = page;
    } else if (bake_reach_8dir_2px(v_texcoord)) {
        o_colour = vec4(u_vOutlineColor, 1.0);
    } else {
        o_colour = page;
    }
}
