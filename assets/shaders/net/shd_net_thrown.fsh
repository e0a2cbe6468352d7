#version 330 core
// A thrown net over its 70 by 80 quad (the quad's texture coordinate runs 0
// to 1 across it): a round rim and a grid of cords inside it, the cords
// rippling with u_time as the net spins through the air; knots where the
// cords cross catch the light.
#include "common/pixel.glsl"
uniform float u_time;

void main() {
    vec2 q = v_texcoord * 2.0 - 1.0;
    float r = length(q);
    float rim = 1.0 - smoothstep(0.05, 0.11, abs(r - 0.82));
    vec2 wave = vec2(sin(q.y * 6.0 + u_time * 9.0), sin(q.x * 6.0 - u_time * 7.0)) * 0.04;
    vec2 grid = abs(fract((q + wave) * 3.5) - 0.5);
    float cord = 1.0 - smoothstep(0.03, 0.09, min(grid.x, grid.y));
    float inside = 1.0 - smoothstep(0.78, 0.84, r);
    float knot = (1.0 - smoothstep(0.05, 0.12, max(grid.x, grid.y))) * inside;
    float alpha = max(max(rim, cord * inside * 0.8), knot) * texture(vn_BaseTexture, v_texcoord).a;
    vec3 colour = mix(PAL_HAZE.rgb, PAL_FOAM.rgb, max(rim, cord * 0.7));
    colour = mix(colour, PAL_WHITE.rgb, knot);
    o_colour = vec4(colour, alpha) * v_colour;
}
