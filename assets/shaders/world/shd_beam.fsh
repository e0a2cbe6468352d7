#version 330 core
// The lantern's beam over its quad, stretched from the lamp's tip (the left
// end) to where the ray stopped: a hot u_colorCore line along the middle in
// a u_colorGlow glow that flows with the wrapping noise of u_noiseTex as
// u_time runs; a beam that ends on a block (u_isHit 1) flares at its far end.
// The quad is one texel long on a page of its own, so v_texcoord runs 0..1
// along and across it.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec3 u_colorCore;
uniform vec3 u_colorGlow;
uniform float u_isHit;
uniform sampler2D u_noiseTex;

void main() {
    float along = clamp(v_texcoord.x, 0.0, 1.0);
    float across = abs(v_texcoord.y * 2.0 - 1.0);
    float flow = texture(u_noiseTex, vec2(along * 3.0 - u_time * 1.7, v_texcoord.y * 0.5 + u_time * 0.3)).r;
    float core = 1.0 - smoothstep(0.08, 0.3, across);
    float glow = (1.0 - smoothstep(0.2, 1.0, across)) * (0.55 + 0.45 * flow);
    float flare = u_isHit * smoothstep(0.85, 1.0, along) * (1.0 - across);
    vec3 colour = mix(u_colorGlow, u_colorCore, clamp(core + flare, 0.0, 1.0));
    float alpha = clamp(max(core, glow) + flare, 0.0, 1.0);
    o_colour = vec4(colour, alpha) * v_colour;
}
