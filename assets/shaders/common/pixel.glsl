// What every pixel stage starts with: the standard vertex stage's outputs,
// the base texture (the texture being drawn), the output colour, and the
// shared functions.
uniform sampler2D vn_BaseTexture;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
#include "common/palette.glsl"
#include "common/looks.glsl"
