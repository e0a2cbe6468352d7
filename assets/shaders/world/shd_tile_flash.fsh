#version 330 core
// A hit cell's flash over the beam's one-texel sprite stretched to the cell's
// square: a soft square of u_color, brightest and whitest in the middle, with
// a cross of rays along the cell's axes, fading out with u_life (1 fresh, 0
// gone) as the rays shrink towards the centre. Drawn additively, so it is
// nothing at life 0 and at the square's edges.
#include "common/pixel.glsl"
uniform float u_life;
uniform vec3 u_color;

void main() {
    vec2 p = abs(v_texcoord * 2.0 - 1.0);
    float edge = max(p.x, p.y);
    float life = clamp(u_life, 0.0, 1.0);
    float glow = 1.0 - smoothstep(0.2, 1.0, edge);
    // Rays along the axes, as long as the flash is fresh.
    float thin = min(p.x, p.y);
    float rays = (1.0 - smoothstep(0.0, 0.12, thin)) * (1.0 - smoothstep(0.2, 0.35 + 0.6 * life, edge));
    float hot = 1.0 - smoothstep(0.0, 0.35, edge);
    float burst = clamp(max(glow, rays), 0.0, 1.0) * (1.0 - smoothstep(0.9, 1.0, edge));
    vec3 colour = mix(u_color, PAL_WHITE.rgb, hot * life * 0.7);
    float alpha = burst * life * life * texture(vn_BaseTexture, v_texcoord).a;
    o_colour = vec4(colour, alpha) * v_colour;
}
