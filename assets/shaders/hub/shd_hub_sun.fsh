#version 330 core
// The lighthouse sun over its sprite's quad (texture coordinates 0..1 across
// it): a warm core, a glow that fades to nothing at the quad's edge, and
// twelve soft rays that turn slowly and breathe with u_time (seconds). The
// sprite's own alpha is not used: the look is drawn whole from the quad.
#include "common/pixel.glsl"
uniform float u_time;

const float RAYS = 12.0;

void main() {
    vec2 d = (v_texcoord - 0.5) * 2.0;
    float r = length(d);
    float angle = atan(d.y, d.x);
    float breathe = 0.9 + 0.1 * sin(u_time * 1.2);
    float core = 1.0 - smoothstep(0.12, 0.2, r);
    float glow = pow(clamp(1.0 - r, 0.0, 1.0), 2.0) * breathe;
    float rays = pow(0.5 + 0.5 * cos(angle * RAYS + u_time * 0.3), 6.0);
    rays += 0.5 * pow(0.5 + 0.5 * cos(angle * RAYS * 0.5 - u_time * 0.2 + 1.0), 10.0);
    rays *= smoothstep(0.15, 0.3, r) * (1.0 - smoothstep(0.5, 1.0, r)) * breathe;
    float strength = clamp(max(glow * 0.8 + rays * 0.5, core), 0.0, 1.0);
    vec3 colour = mix(PAL_ORANGE.rgb, PAL_GOLD.rgb, smoothstep(0.2, 0.7, strength));
    colour = mix(colour, PAL_CREAM.rgb, core);
    o_colour = vec4(colour, strength) * v_colour;
}
