#version 330 core
// A hit cell's flash over the stretched beam sprite: a soft square of
// u_color, brightest in the middle, fading out with u_life (1 fresh, 0 gone).
#include "common/pixel.glsl"
uniform float u_life;
uniform vec3 u_color;

void main() {
    vec2 p = abs(v_texcoord * 2.0 - 1.0);
    float edge = max(p.x, p.y);
    float glow = 1.0 - smoothstep(0.25, 1.0, edge);
    float life = clamp(u_life, 0.0, 1.0);
    float alpha = glow * life * life * texture(vn_BaseTexture, v_texcoord).a;
    o_colour = vec4(u_color, alpha) * v_colour;
}
