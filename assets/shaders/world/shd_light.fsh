#version 330 core
// One light's square: full strength at u_lightPos falling to nothing at
// u_lightRadius, the fall shaped by u_lightSoftness (1 even, higher keeps the
// light closer to its centre), inside a cone u_lightFOV wide (radians; a full
// turn lights every direction) around u_lightAngle (radians, y down), scaled
// by u_lightIntensity and tinted by u_lightColor. The alpha is how much of
// the darkness goes in the cut-out pass; colour times alpha is the glow added
// in the bloom pass.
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

void main() {
    vec2 d = v_lightSpace - u_lightPos;
    float reach = clamp(1.0 - length(d) / max(u_lightRadius, 1e-4), 0.0, 1.0);
    float strength = pow(reach, max(u_lightSoftness, 0.05));
    float cone = 1.0;
    if (u_lightFOV < TURN - 1e-3 && dot(d, d) > 1e-6) {
        float off = abs(mod(atan(d.y, d.x) - u_lightAngle + TURN * 1.5, TURN) - TURN * 0.5);
        float halfWidth = max(u_lightFOV * 0.5, 1e-4);
        cone = 1.0 - smoothstep(halfWidth * 0.8, halfWidth, off);
    }
    float alpha = clamp(strength * cone * u_lightIntensity, 0.0, 1.0);
    o_colour = vec4(u_lightColor * v_colour.rgb, alpha * v_colour.a);
}
