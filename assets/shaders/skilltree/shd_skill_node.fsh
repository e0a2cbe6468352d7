#version 330 core
// A skill node's icon: the sprite frame whose rectangle on its page is
// u_uvs (left, top, right, bottom), shown from its bottom edge up to the
// fraction u_fill_progress of its height (1 shows all of it), so that a
// partly bought node's full frame fills over its empty one. u_glow_color
// and u_time (the tree's clock) are there for its look, which comes with
// the effect shader looks.
#include "common/pixel.glsl"
uniform vec4 u_uvs;
uniform vec3 u_glow_color;
uniform float u_time;
uniform float u_fill_progress;
void main() {
    float height = max(u_uvs.w - u_uvs.y, 1e-6);
    float fromBottom = 1.0 - clamp((v_texcoord.y - u_uvs.y) / height, 0.0, 1.0);
    float shown = step(fromBottom, u_fill_progress);
    o_colour = texture(vn_BaseTexture, v_texcoord) * v_colour * vec4(1.0, 1.0, 1.0, shown);
}
