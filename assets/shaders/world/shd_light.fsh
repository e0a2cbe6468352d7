#version 330 core
// One light's square: full strength at u_lightPos falling to nothing at
// u_lightRadius, the fall shaped by u_lightSoftness (1 even, higher keeps the
// light closer to its centre), inside a cone u_lightFOV wide (radians; a full
// turn lights every direction) around u_lightAngle (radians, y down), scaled
// by u_lightIntensity and tinted by u_lightColor. The alpha is how much of
// the darkness goes in the cut-out pass; colour times alpha is the glow added
// in the bloom pass. For the night look the strength steps in eight
// dithered bands, one band a room pixel's dither cell, and the cone's edge
// softens over a fixed few degrees, so a narrow beam keeps a crisp edge; the
// first few pixels round the centre glow in every direction, so a beam has a
// visible source.
#include "common/pixel.glsl"
in vec2 v_lightSpace;
uniform vec2 u_lightPos;
uniform vec3 u_lightColor;
uniform float u_lightIntensity;
uniform float u_lightRadius;
uniform float u_lightAngle;
uniform float u_lightFOV;
uniform float u_lightSoftness;

const float TURN = 6.283185307179586;
const float BANDS = 8.0;

void main() {
    vec2 d = v_lightSpace - u_lightPos;
    float radius = max(u_lightRadius, 1e-4);
    float along = length(d) / radius;
    float reach = clamp(1.0 - along, 0.0, 1.0);
    float strength = pow(reach, max(u_lightSoftness, 0.05));
    float cone = 1.0;
    if (u_lightFOV < TURN - 1e-3 && dot(d, d) > 1e-6) {
        float off = abs(mod(atan(d.y, d.x) - u_lightAngle + TURN * 1.5, TURN) - TURN * 0.5);
        float halfWidth = max(u_lightFOV * 0.5, 1e-4);
        float edge = min(halfWidth * 0.4, 0.12);
        cone = 1.0 - smoothstep(halfWidth - edge, halfWidth, off);
        cone = max(cone, 1.0 - smoothstep(0.02, 0.08, along));
    }
    float alpha = clamp(strength * cone * u_lightIntensity, 0.0, 1.0);
    alpha = clamp(floor(alpha * BANDS + vn_Bayer4(v_lightSpace)) / BANDS, 0.0, 1.0);
    o_colour = vec4(u_lightColor * v_colour.rgb, alpha * v_colour.a);
}
