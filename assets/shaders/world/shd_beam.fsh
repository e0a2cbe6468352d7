#version 330 core
// The lantern's beam over its quad, stretched from the lamp's tip (the left
// end) to where the ray stopped: a hot u_colorCore line along the middle in
// a u_colorGlow glow that flows with the wrapping noise of u_noiseTex as
// u_time runs; a beam that ends on a block (u_isHit 1) flares at its far end.
// The quad is one texel long on a page of its own, so v_texcoord runs 0..1
// along and across it. Drawn additively: the glow falls to nothing at the
// quad's long edges, so the beam's sides add nothing.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec3 u_colorCore;
uniform vec3 u_colorGlow;
uniform float u_isHit;
uniform sampler2D u_noiseTex;

void main() {
    float along = clamp(v_texcoord.x, 0.0, 1.0);
    float across = clamp(abs(v_texcoord.y * 2.0 - 1.0), 0.0, 1.0);
    // The noise keeps its grain in screen pixels however long the beam is:
    // how far u moves per pixel gives the beam's length in pixels.
    float perPixel = max(length(vec2(dFdx(v_texcoord.x), dFdy(v_texcoord.x))), 1e-5);
    float pixelsAlong = along / perPixel;
    vec2 flowAt = vec2(pixelsAlong / 96.0 - u_time * 1.7, v_texcoord.y * 0.35 + u_time * 0.3);
    float flow = texture(u_noiseTex, flowAt).r;
    float core = 1.0 - smoothstep(0.06, 0.28, across);
    float glow = (1.0 - smoothstep(0.15, 1.0, across)) * (0.45 + 0.55 * flow);
    // The flare at a hit: the last part of the beam swells and whitens.
    float tip = smoothstep(0.8, 1.0, along);
    float flare = clamp(u_isHit, 0.0, 1.0) * tip * (1.0 - smoothstep(0.0, 0.9, across)) * (0.75 + 0.25 * flow);
    vec3 colour = mix(u_colorGlow, u_colorCore, clamp(core + flare, 0.0, 1.0));
    colour = mix(colour, PAL_WHITE.rgb, flare * 0.6);
    float alpha = clamp(max(core, glow) + flare, 0.0, 1.0) * (1.0 - smoothstep(0.97, 1.0, across));
    o_colour = vec4(colour, alpha) * v_colour;
}
