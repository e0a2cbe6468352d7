#version 330 core
// "gears_mesh": a toothed gear of u_teeth_count teeth turns out from the
// centre (u_mode 0) or two mesh in from the sides (1); its body (u_body_style
// 0 plain, 1 spoked, 2 rings) is metal of u_metal_color to u_metal_dark, or
// the metal texture at u_texture_scale when u_use_custom_texture is 1, with
// an echo u_echo_width wide behind its rim and heat (u_heat_intensity,
// u_heat_radius) at the hub; behind the echo the new room shows.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_mode;
uniform float u_teeth_count;
uniform vec3 u_metal_color;
uniform vec3 u_metal_dark;
uniform float u_echo_width;
uniform float u_body_style;
uniform float u_use_custom_texture;
uniform float u_texture_scale;
uniform float u_heat_intensity;
uniform float u_heat_radius;
uniform sampler2D u_texture_new;
uniform sampler2D u_texture_metal;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_texture_new, v_texcoord);
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    vec2 at = (v_texcoord - 0.5) * aspect;
    if (u_mode > 0.5) at.x = abs(at.x) - 0.5 * aspect.x;
    float r = length(at) / length(0.5 * aspect);
    float a = atan(at.y, at.x);
    float teeth = max(floor(u_teeth_count), 3.0);
    float spin = p * 6.2831853 * 0.5;
    float rim = r + 0.03 * step(0.0, sin((a + spin) * teeth));
    float echo = clamp(u_echo_width, 0.05, 1.0) * 0.4;
    // Gear front first, the room's change behind it at the echo's distance.
    float gear = 1.0 - step(0.0, rim - clamp(p / 0.95, 0.0, 1.0) * (1.3 + echo));
    float t = vn_TrSweep(p, clamp(rim / 1.3, 0.0, 1.0), echo);
    float body;
    if (u_body_style < 0.5) {
        body = 1.0;
    } else if (u_body_style < 1.5) {
        body = 0.6 + 0.4 * step(0.5, fract((a + spin) / 6.2831853 * 6.0));
    } else {
        body = 0.6 + 0.4 * step(0.5, fract(r * 8.0));
    }
    vec3 metal = mix(u_metal_dark, u_metal_color, body);
    if (u_use_custom_texture > 0.5 && u_use_custom_texture < 1.5) {
        metal *= texture(u_texture_metal, v_texcoord * max(u_texture_scale, 0.1)).rgb * 1.5;
    }
    metal += vec3(1.0, 0.4, 0.1) * u_heat_intensity * (1.0 - smoothstep(0.0, max(u_heat_radius, 0.01) * 0.3, r));
    float ring = gear * (1.0 - t);
    vec3 colour = mix(mix(base.rgb, fresh.rgb, t), metal, ring);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
