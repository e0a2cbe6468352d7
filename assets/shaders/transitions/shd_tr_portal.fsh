#version 330 core
// "portal": a ragged portal opens onto the new room and grows past the
// corners. Movement type 0 brings it in from the side u_movement_angle
// points to, 1 keeps it at the centre, 2 carries it across the screen along
// the angle; its rim is torn by the noise texture and its inside glows.
#include "common/pixel.glsl"
uniform float u_progress;
uniform vec2 u_resolution;
uniform float u_time;
uniform vec4 u_color_edge;
uniform vec4 u_color_inner;
uniform int u_movement_type;
uniform float u_movement_angle;
uniform sampler2D u_texture_new;
uniform sampler2D u_noise_texture;

const float RIM = 0.05;

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec2 size = max(u_resolution, vec2(1.0));
    vec2 aspect = vec2(size.x / size.y, 1.0);
    vec2 dir = vec2(cos(u_movement_angle), sin(u_movement_angle));
    float travel = smoothstep(0.0, 0.8, p);
    vec2 centre = vec2(0.5);
    if (u_movement_type == 0) {
        centre += dir * 0.35 * (1.0 - travel);
    } else if (u_movement_type == 2) {
        centre += dir * mix(-0.3, 0.3, travel);
    }
    vec2 rel = (v_texcoord - centre) * aspect;
    float r = length(rel);
    float angle = atan(rel.y, rel.x);
    float tear = texture(u_noise_texture, vec2(angle / 6.2831853 * 3.0, r * 2.0 - u_time * 0.2)).r - 0.5;
    float reach = smoothstep(0.02, 0.9, p) * (length(aspect) + RIM * 2.0 + 0.1);
    float edge = r + tear * 0.06 * (1.0 - travel * 0.5);
    if (edge > reach + RIM) {
        o_colour = base;
        return;
    }
    vec3 fresh = texture(u_texture_new, v_texcoord).rgb;
    vec3 colour = fresh;
    float glow = (1.0 - smoothstep(0.0, 0.25, reach - edge)) * (1.0 - smoothstep(0.6, 0.9, p));
    colour = mix(colour, clamp(u_color_inner.rgb, 0.0, 1.0), clamp(u_color_inner.a, 0.0, 1.0) * glow * 0.5);
    if (edge > reach) {
        float onRim = 1.0 - (edge - reach) / RIM;
        colour = mix(base.rgb, clamp(u_color_edge.rgb, 0.0, 1.0), clamp(u_color_edge.a, 0.0, 1.0) * onRim);
    }
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
