#version 330 core
// The tree scene's backdrop over the whole room: for now a plain fill of the
// canvas, pixelated into u_pixelSize cells over iResolution when
// u_pixelEnabled is on, with a slow shimmer from iTime. Its look comes with
// the world's shader looks.
#include "common/pixel.glsl"
uniform float u_pixelEnabled;
uniform float u_pixelSize;
uniform float iTime;
uniform vec2 iResolution;
void main() {
    vec2 size = max(iResolution, vec2(1.0));
    vec2 uv = v_texcoord;
    if (u_pixelEnabled > 0.5) uv = vn_Pixelate(uv, size, size.y / max(u_pixelSize, 1.0));
    vec4 base = texture(vn_BaseTexture, uv) * v_colour;
    float shimmer = 0.97 + 0.03 * sin(iTime + uv.y * 6.2831);
    o_colour = vec4(base.rgb * shimmer, base.a);
}
