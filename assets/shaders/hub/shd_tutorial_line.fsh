#version 330 core
// The tutorial's guide line, drawn additively over the canvas sprite
// stretched to u_rect_pos, u_rect_size (room pixels): for now a plain bright
// line through the first u_point_count of the 32 points in u_path_points
// (x, y pairs in room pixels), fading out a few pixels to its sides; u_time
// is there for the line's look, which comes with the world's shader looks.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_rect_pos;
uniform vec2 u_rect_size;
uniform float u_path_points[64];
uniform int u_point_count;

// The distance from p to the segment a-b.
float segment(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-4), 0.0, 1.0);
    return length(p - a - ab * t);
}

void main() {
    vec2 room = u_rect_pos + v_texcoord * u_rect_size;
    int count = clamp(u_point_count, 0, 32);
    float d = 1e6;
    for (int i = 1; i < count; ++i) {
        vec2 a = vec2(u_path_points[2 * i - 2], u_path_points[2 * i - 1]);
        vec2 b = vec2(u_path_points[2 * i], u_path_points[2 * i + 1]);
        d = min(d, segment(room, a, b));
    }
    float line = 1.0 - smoothstep(1.5, 4.0, d);
    o_colour = vec4(vec3(1.0, 0.9, 0.6), line) * v_colour;
}
