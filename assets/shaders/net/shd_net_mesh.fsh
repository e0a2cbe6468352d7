#version 330 core
// The net's mesh over the quad that covers its box u_bbox (room pixels:
// left, top, width, height). u_nodes holds the chain as x, y pairs in room
// pixels: nodes 0 to 7 carry the mesh, u_mesh_width wide, with u_cell_count
// cells along it (x) and across it (y); nodes 7 to 12 are the tail, a thin
// cord. u_trail_nodes holds the chain of each of the last 16 steps (26
// numbers a slot, u_trail_head the newest); the tip's and the mesh end's
// paths through them leave a fading glow in u_glow_color. The cords flicker
// with u_time, u_speed, u_seed and u_intensity. u_pixelate_enable snaps the
// box to cells of u_pixel_size pixels; u_dither_enable turns the soft alpha
// into an ordered dither.
#include "common/pixel.glsl"
uniform vec4 u_bbox;
uniform float u_nodes[26];
uniform vec4 u_trail_nodes[104];
uniform float u_mesh_width;
uniform float u_time;
uniform float u_intensity;
uniform vec3 u_net_color;
uniform vec3 u_glow_color;
uniform vec2 u_cell_count;
uniform float u_speed;
uniform float u_seed;
uniform int u_trail_head;
uniform float u_pixelate_enable;
uniform float u_pixel_size;
uniform float u_dither_enable;

vec2 vn_Node(int i) { return vec2(u_nodes[i * 2], u_nodes[i * 2 + 1]); }

float vn_TrailAt(int k) { return u_trail_nodes[k / 4][k - (k / 4) * 4]; }

vec2 vn_TrailNode(int slot, int node) {
    int k = slot * 26 + node * 2;
    return vec2(vn_TrailAt(k), vn_TrailAt(k + 1));
}

// Distance from p to the segment a-b.
float vn_Segment(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
    return distance(p, a + ab * t);
}

void main() {
    vec2 p = u_bbox.xy + v_texcoord * u_bbox.zw;
    if (u_pixelate_enable > 0.5) {
        float cell = max(u_pixel_size, 1.0);
        p = (floor(p / cell) + 0.5) * cell;
    }
    // The mesh: the nearest point on the 7 mesh segments, as the distance
    // along the chain and the signed offset across it.
    float best = 1e6, along = 0.0, across = 0.0, walked = 0.0;
    for (int i = 0; i < 7; ++i) {
        vec2 a = vn_Node(i), b = vn_Node(i + 1);
        vec2 ab = b - a;
        float len = max(length(ab), 1e-4);
        vec2 dir = ab / len;
        float t = clamp(dot(p - a, dir), 0.0, len);
        vec2 onChain = a + dir * t;
        float dist = distance(p, onChain);
        if (dist < best) {
            best = dist;
            along = walked + t;
            across = dot(p - onChain, vec2(-dir.y, dir.x));
        }
        walked += len;
    }
    float s = clamp(along / max(walked, 1e-4), 0.0, 1.0);
    // A bag: narrow at the tip, widest past the middle.
    float halfWidth = 0.5 * u_mesh_width * (0.35 + 0.65 * sin(3.14159265 * min(s * 0.8 + 0.1, 1.0)));
    // Past the chain's ends the offset across it means nothing: the part of
    // the distance along the chain cuts the bag off there.
    float beyondEnds = max(best - abs(across), 0.0);
    float ends = 1.0 - smoothstep(0.4, 1.2, beyondEnds);
    float inside = (1.0 - smoothstep(halfWidth - 0.6, halfWidth + 0.6, abs(across))) * ends;
    float cellsAlong = max(u_cell_count.x, 1.0);
    float cellsAcross = max(u_cell_count.y, 1.0);
    vec2 g = vec2(s * cellsAlong, (across / max(halfWidth, 1e-3) * 0.5 + 0.5) * cellsAcross);
    vec2 cords = abs(fract(g) - 0.5);
    float knot = 1.0 - smoothstep(0.32, 0.46, max(cords.x, cords.y));
    float rim = (1.0 - smoothstep(0.4, 1.2, abs(abs(across) - halfWidth))) * ends;
    float flicker = 0.85 + 0.15 * sin(u_time * (6.0 + u_speed * 0.5) + u_seed + s * 9.0);
    float mesh = max(knot * inside, rim) * u_intensity * flicker;
    // The tail: a thin cord through nodes 7 to 12.
    float tail = 1e6;
    for (int i = 7; i < 12; ++i) tail = min(tail, vn_Segment(p, vn_Node(i), vn_Node(i + 1)));
    float cord = (1.0 - smoothstep(0.4, 1.1, tail)) * u_intensity;
    // The trail: the paths of the tip and of the mesh's end over the last
    // steps, older ones fainter; slots never written (all zero) are skipped.
    // The head kept within the ring: an index past the array reads whatever
    // the driver likes.
    int head = clamp(u_trail_head, 0, 15);
    float glow = 0.0;
    for (int age = 0; age < 15; ++age) {
        int newer = (head - age + 32) % 16;
        int older = (head - age + 31) % 16;
        vec2 a0 = vn_TrailNode(newer, 0), b0 = vn_TrailNode(older, 0);
        if (dot(b0, b0) == 0.0 || dot(a0, a0) == 0.0) break;
        vec2 a7 = vn_TrailNode(newer, 7), b7 = vn_TrailNode(older, 7);
        float dist = min(vn_Segment(p, a0, b0), vn_Segment(p, a7, b7));
        float fade = 1.0 - float(age) / 15.0;
        glow = max(glow, exp(-dist / 3.0) * fade * 0.5);
    }
    glow = max(glow, exp(-best / 4.0) * 0.25) * u_intensity;
    float solid = clamp(max(mesh, cord), 0.0, 1.0);
    vec3 colour = mix(u_glow_color, u_net_color, solid);
    float alpha = clamp(max(solid, glow), 0.0, 1.0) * texture(vn_BaseTexture, v_texcoord).a;
    if (u_dither_enable > 0.5) alpha = step(vn_Bayer4(gl_FragCoord.xy), alpha);
    o_colour = vec4(colour, alpha) * v_colour;
}
