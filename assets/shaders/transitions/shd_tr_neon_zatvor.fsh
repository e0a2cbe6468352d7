#version 330 core
// "neon_zatvor": an iris shutter of u_count metal blades (u_metal_color)
// with neon edges (u_color) closes over the old room while it turns by
// u_spin, and opens again on the new room.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 iResolution;
uniform float iTime;
uniform float u_count;
uniform float u_spin;
uniform vec3 u_color;
uniform sampler2D u_new_room;
uniform vec3 u_metal_color;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(iResolution, vec2(1.0));
    vec2 at = (v_texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    float blades = max(u_count, 3.0);
    float turn = u_spin * vn_TrPeak(p);
    float a = atan(at.y, at.x) + turn;
    float sector = 6.2831853 / blades;
    // Distance to the blades' polygon edge, rising along each blade.
    float local = mod(a, sector) - sector * 0.5;
    float polygon = length(at) * cos(local) / cos(sector * 0.5) + (mod(a, sector) / sector) * 0.05;
    float reach = length(vec2(0.5 * size.x / size.y, 0.5)) + 0.06;
    float open = abs(1.0 - smoothstep(0.0, 0.95, p) * 2.0) * reach;  // reach, 0 at the middle, reach again
    float shut = step(open, polygon);
    float edge = 1.0 - smoothstep(0.0, 0.015, abs(polygon - open));
    float seam = 1.0 - smoothstep(0.0, 0.01, abs(local) * length(at));
    vec3 metal = u_metal_color * (0.7 + 0.3 * sin(a * 3.0 + iTime)) + u_color * seam * 0.5;
    vec4 fresh = texture(u_new_room, v_texcoord);
    vec3 room = p < 0.475 ? base.rgb : fresh.rgb;
    vec3 colour = mix(room, metal, shut) + u_color * edge * vn_TrPeak(p) * 2.0;
    if (p >= 0.95) colour = fresh.rgb;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
