#version 330 core
// "fire_tornado": a column of fire twists up through the middle, widens
// until it fills the screen and burns down again onto the new room.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 iResolution;
uniform float iTime;
uniform sampler2D u_texture_new;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(iResolution, vec2(1.0));
    vec2 uv = v_texcoord;
    float twist = sin(uv.y * 9.0 - iTime * 4.0) * 0.04;
    float across = abs(uv.x - 0.5 + twist) * 2.0;
    vec2 q = vec2(across * 3.0, uv.y * 4.0 - iTime * 2.5) * vec2(1.0, size.y / size.x * 1.8);
    float flame = vn_ValueNoise(q * 2.0) * 0.6 + vn_ValueNoise(q * 5.0) * 0.4;
    float width = vn_TrPeak(p) * 1.4;
    float fire = 1.0 - smoothstep(width - 0.35, width, across + (flame - 0.5) * 0.4);
    float t = smoothstep(0.4, 0.6, p);
    vec4 fresh = texture(u_texture_new, uv);
    vec3 hot = mix(vec3(0.8, 0.15, 0.02), vec3(1.0, 0.85, 0.3), flame * fire);
    vec3 colour = mix(mix(base.rgb, fresh.rgb, t), hot, fire * clamp(width * 2.0, 0.0, 1.0));
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
