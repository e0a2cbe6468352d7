#version 330 core
// "shatter": the old room breaks into a grid of panes that crack open from
// the epicentre, jump off along u_angles.x, fall along u_angles.y and turn
// while they fade; the new room below shows through where they were.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform vec2 u_grid;
uniform vec2 u_epicenter;
uniform vec3 u_physics;
uniform float u_crack_width;
uniform vec3 u_highlight;
uniform vec2 u_angles;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 grid = max(u_grid, vec2(1.0));
    vec2 cell = floor(v_texcoord * grid);
    vec2 centre = (cell + 0.5) / grid;
    float order = clamp(length(centre - u_epicenter) * 0.8 + vn_Hash(cell) * 0.2, 0.0, 1.0);
    float t = vn_TrSweep(p, order, 0.3);
    // The pane moves and turns about its centre; the pixel shows what the
    // pane carries there.
    vec2 jump = vec2(cos(u_angles.x), sin(u_angles.x)) * u_physics.x * t * 0.2;
    vec2 fall = vec2(cos(u_angles.y), sin(u_angles.y)) * u_physics.y * t * t * 0.05;
    float turn = (vn_Hash(cell + 7.0) - 0.5) * u_physics.z * t * 3.0;
    vec2 local = v_texcoord - centre - jump - fall;
    local = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * local;
    vec2 uv = centre + local;
    vec2 inCell = abs(uv - centre) * grid;
    float inside = step(max(inCell.x, inCell.y), 0.5);
    vec4 pane = texture(vn_BaseTexture, uv) * v_colour;
    vec2 edge = abs(fract(uv * grid) - 0.5) * 2.0;
    float crack = step(1.0 - u_crack_width * max(size.x, size.y) / max(grid.x, grid.y) * 0.02, max(edge.x, edge.y));
    vec3 colour = mix(pane.rgb, clamp(u_highlight, 0.0, 1.0), crack * vn_TrBand(min(p * 4.0, 1.0) * 0.5));
    o_colour = vec4(colour, inside * (1.0 - t));
}
