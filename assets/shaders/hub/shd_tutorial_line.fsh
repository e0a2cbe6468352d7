#version 330 core
// The tutorial's guide, drawn additively over the canvas sprite stretched to
// u_rect_pos, u_rect_size (room pixels): a glowing dotted path through the
// first u_point_count of the 32 points in u_path_points (x, y pairs in room
// pixels). Gold dots every 14 pixels of the path over a faint amber thread,
// brighter towards the goal; nothing is added more than a few pixels from
// the path (no constant term: the drawing is additive). The dots stand still
// (u_time is left unread): the guide changes only as its route does.
#include "common/pixel.glsl"
uniform float u_time;
uniform vec2 u_rect_pos;
uniform vec2 u_rect_size;
uniform float u_path_points[64];
uniform int u_point_count;

const float kSpacing = 14.0;  // room pixels between dots
const float kDotRadius = 2.5;
const float kReach = 7.0;     // beyond this nothing is added

void main() {
    vec2 room = u_rect_pos + v_texcoord * u_rect_size;
    int count = clamp(u_point_count, 0, 32);
    // The nearest point of the path: its distance and how far along the
    // path it lies.
    float best = 1e6;
    float along = 0.0;
    float walked = 0.0;
    for (int i = 1; i < count; ++i) {
        vec2 a = vec2(u_path_points[2 * i - 2], u_path_points[2 * i - 1]);
        vec2 b = vec2(u_path_points[2 * i], u_path_points[2 * i + 1]);
        vec2 ab = b - a;
        float len = length(ab);
        float t = clamp(dot(room - a, ab) / max(len * len, 1e-4), 0.0, 1.0);
        float d = length(room - a - ab * t);
        if (d < best) {
            best = d;
            along = walked + t * len;
        }
        walked += len;
    }
    if (best > kReach) {
        o_colour = vec4(0.0);
        return;
    }
    // The dots: the distance to the nearest dot centre along the path.
    float phase = mod(along, kSpacing);
    float toDot = length(vec2(min(phase, kSpacing - phase), best));
    float spot = 1.0 - smoothstep(kDotRadius - 0.75, kDotRadius + 0.75, toDot);
    float thread = (1.0 - smoothstep(0.5, 1.5, best)) * 0.25;
    float glow = (1.0 - smoothstep(0.0, kReach, best)) * 0.35;
    // Brighter towards the goal's end of the path.
    float toGoal = walked > 0.0 ? along / walked : 0.0;
    vec3 colour = mix(PAL_ORANGE.rgb, PAL_GOLD.rgb, max(spot, toGoal * 0.5));
    float strength = max(spot, max(thread, glow * glow));
    o_colour = vec4(colour * strength, strength) * v_colour;
}
