#version 330 core
// The skill tree's links, drawn additively without a texture: for now each
// quad in its vertex colour and alpha. The texture coordinate runs along the
// filled part (u) and across the line (v); u_time (the tree's clock) and
// u_pixelated (the pixel-art switch) are there for its look, which comes
// with the effect shader looks.
#include "common/pixel.glsl"
uniform float u_time;
uniform float u_pixelated;
void main() {
    o_colour = v_colour;
}
