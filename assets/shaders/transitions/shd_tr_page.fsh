#version 330 core
// "page_flip" and "page_peel": the picture is a page turned from a corner
// (u_corner 0 top left, 1 top right, 2 bottom right, 3 bottom left); the
// turned part shows its back (u_back_color_1 and _2 in pattern u_pattern:
// 0 plain, 1 stripes, 2 checks, 3 dots, else a gradient, at
// u_pattern_scale) and uncovers u_texture_new, with a shadow on the page
// ahead of the fold and one behind it. P = 0 shows the page as it is, P = 1
// the picture below it.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_corner;
uniform float u_pattern;
uniform float u_pattern_scale;
uniform vec3 u_back_color_1;
uniform vec3 u_back_color_2;
uniform sampler2D u_texture_new;
uniform float u_shadow_back_w;
uniform float u_shadow_back_a;
uniform float u_shadow_front_w;
uniform float u_shadow_front_a;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = u_progress;
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 below = texture(u_texture_new, v_texcoord);
    if (p >= 1.0) {
        o_colour = vec4(below.rgb, 1.0);
        return;
    }
    int corner = int(mod(floor(u_corner + 0.5), 4.0));
    vec2 uv = v_texcoord;
    vec2 local = corner == 0 ? uv : corner == 1 ? vec2(1.0 - uv.x, uv.y) : corner == 2 ? 1.0 - uv : vec2(uv.x, 1.0 - uv.y);
    float along = (local.x + local.y) * 0.5;  // 0 at the corner, 1 at the far one
    const float FOLD = 0.12;
    float back = max(u_shadow_back_w, 1e-3) * FOLD * 2.0;
    // The fold and the shadow behind it have left the page by P = 0.95.
    float front = clamp(p / 0.95, 0.0, 1.0) * (1.0 + 2.0 * FOLD + back) - FOLD;
    float past = along - front;
    if (past < -FOLD) {
        // Turned away: the picture below, darkened by the page's shadow.
        float shade = smoothstep(-FOLD - back, -FOLD, past);
        o_colour = vec4(below.rgb * (1.0 - shade * u_shadow_back_a * 0.5), 1.0);
        return;
    }
    if (past < 0.0) {
        // The page's back, folded over.
        vec2 q = local * max(u_pattern_scale, 0.1) * 4.0;
        float mark;
        if (u_pattern < 0.5) {
            mark = 0.0;
        } else if (u_pattern < 1.5) {
            mark = step(0.5, fract(q.x + q.y));
        } else if (u_pattern < 2.5) {
            mark = mod(floor(q.x) + floor(q.y), 2.0);
        } else if (u_pattern < 3.5) {
            mark = step(length(fract(q) - 0.5), 0.25);
        } else {
            mark = fract(along * max(u_pattern_scale, 0.1));
        }
        vec3 side = mix(u_back_color_1, u_back_color_2, mark);
        side *= 0.6 + 0.4 * (-past / FOLD);
        o_colour = vec4(clamp(side, 0.0, 1.0), 1.0);
        return;
    }
    float shade = 1.0 - smoothstep(0.0, max(u_shadow_front_w, 1e-3) * FOLD * 2.0, past);
    o_colour = vec4(base.rgb * (1.0 - shade * u_shadow_front_a), base.a);
}
