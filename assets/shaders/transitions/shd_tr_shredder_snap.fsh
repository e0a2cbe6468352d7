#version 330 core
// "shredder_snap": the old room is cut into u_num_strips strips across
// u_angle; one after another they snap loose and blow away with the wind
// (u_mode 0 falling, 1 flying sideways), showing the new room behind.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_wind_strength;
uniform sampler2D u_texture_new;
uniform float u_mode;
uniform float u_angle;
uniform float u_num_strips;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_texture_new, v_texcoord);
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 along = vec2(cos(u_angle), sin(u_angle));
    vec2 across = vec2(-along.y, along.x);
    float strips = max(floor(u_num_strips), 1.0);
    float position = clamp(dot(v_texcoord - 0.5, across) + 0.5, 0.0, 0.9999);
    float strip = floor(position * strips);
    float order = clamp(strip / strips * 0.7 + vn_Hash(vec2(strip, 9.0)) * 0.3, 0.0, 1.0);
    float t = vn_TrSweep(p, order, 0.3);
    // The strip carries the pixel that moved here.
    vec2 drift = u_mode < 0.5 ? along * t * t * 1.5 : across * t * t * 1.5;
    drift += across * sin(t * 9.0 + strip) * u_wind_strength * 0.05 * t;
    vec2 uv = v_texcoord - drift;
    float same = step(abs(floor(clamp(dot(uv - 0.5, across) + 0.5, 0.0, 0.9999) * strips) - strip), 0.5);
    float inside = same * step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0) * step(t, 0.999);
    vec4 piece = texture(vn_BaseTexture, uv) * v_colour;
    vec3 colour = mix(fresh.rgb, piece.rgb * (1.0 - 0.3 * t), inside);
    o_colour = vec4(colour, 1.0);
}
