#version 330 core
// "hole": a hole opens in the old room and becomes a tunnel (u_styles.x
// picks the wall's look, u_styles.y the shape of the hole: 0 round, else
// square) with walls of u_color_wall1, edges u_color_edges and a glow
// u_color_glow on u_color_bg; through its far end, widening up to
// u_params.x and twisting by u_params.y, the new room comes. u_phases are
// the P at which the hole is fully open and the new room starts to fill it.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform float u_time;
uniform vec2 u_resolution;
uniform vec3 u_color_wall1;
uniform vec3 u_color_edges;
uniform vec3 u_color_glow;
uniform vec3 u_color_bg;
uniform vec2 u_params;
uniform vec2 u_phases;
uniform vec2 u_styles;
uniform sampler2D u_tex_live;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_tex_live, v_texcoord);
    if (p >= 0.95) {
        o_colour = vec4(fresh.rgb, 1.0);
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 at = (v_texcoord - 0.5) * vec2(size.x / size.y, 1.0);
    float r = u_styles.y < 0.5 ? length(at) : max(abs(at.x), abs(at.y));
    float open1 = clamp(u_phases.x, 0.05, 0.9);
    float open2 = clamp(u_phases.y, open1, 0.95);
    float reach = max(u_params.x, 0.1);
    float hole = smoothstep(0.0, open1, p) * reach * 0.5;
    float fill = smoothstep(open2 - 0.3, 0.95, p) * reach;
    float a = atan(at.y, at.x);
    float depth = 0.05 / max(r, 1e-3) + u_time;
    float rings = fract(depth * (1.0 + floor(mod(u_styles.x, 6.0))) * 0.5);
    float twist = sin(a * 6.0 + depth * u_params.y);
    vec3 wall = mix(u_color_wall1, u_color_bg, clamp(step(0.5, rings) * 0.5 + twist * 0.1, 0.0, 1.0));
    wall = mix(wall, u_color_edges, smoothstep(0.45, 0.5, abs(rings - 0.5)));
    wall += u_color_glow * (1.0 - smoothstep(0.0, max(hole, 1e-3), r)) * 0.5;
    float inHole = 1.0 - smoothstep(hole - 0.01, hole, r);
    float inFill = 1.0 - smoothstep(fill - 0.02, fill, r);
    vec3 colour = mix(base.rgb, wall, inHole);
    colour = mix(colour, fresh.rgb, inFill);
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
