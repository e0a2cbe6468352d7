#version 330 core
// The skill-tree entry in the hub: for now its sprite as it is, tinted by
// the vertex colour. u_time (seconds), u_resolution (the drawn size in
// pixels), u_pixel_size and u_pixel_mode are there for its look, which
// comes with the effect shader looks.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_resolution;
uniform float u_pixel_size;
uniform float u_pixel_mode;
void main() {
    o_colour = texture(vn_BaseTexture, v_texcoord) * v_colour;
}
