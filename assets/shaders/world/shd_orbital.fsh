#version 330 core
// The orbital beam over the whole view (a one-texel quad stretched over it,
// v_texcoord 0..1): a column between u_start_pos and u_end_pos (view pixels
// of a u_iResolution view), u_width wide, with a u_color_core core inside
// u_color_plasma plasma and a wider u_color_aura aura that ripple with
// u_iTime; it flashes in and fades out as u_phase runs from 0 to 1, scaled by
// u_alpha. With u_pixel_enable set the picture is cut into u_pixel_scale
// pixel blocks and its colours into u_color_depth dithered steps, mixed in
// by u_dither_strength. Drawn additively over the whole view, so away from
// the column the aura ends at nothing and the pass returns early there.
#include "common/pixel.glsl"
uniform float u_iTime;
uniform vec2 u_iResolution;
uniform float u_alpha;
uniform float u_phase;
uniform vec2 u_start_pos;
uniform vec2 u_end_pos;
uniform float u_width;
uniform vec3 u_color_core;
uniform vec3 u_color_plasma;
uniform vec3 u_color_aura;
uniform float u_pixel_enable;
uniform float u_pixel_scale;
uniform float u_dither_strength;
uniform float u_color_depth;

void main() {
    vec2 p = v_texcoord * u_iResolution;
    bool pixelated = u_pixel_enable > 0.5;
    float block = max(u_pixel_scale, 1.0);
    if (pixelated) p = (floor(p / block) + 0.5) * block;
    vec2 seg = u_end_pos - u_start_pos;
    float len2 = max(dot(seg, seg), 1e-6);
    float t = clamp(dot(p - u_start_pos, seg) / len2, 0.0, 1.0);
    vec2 nearest = u_start_pos + seg * t;
    float halfWidth = max(u_width * 0.5, 1.0);
    float ripple = 0.85 + 0.15 * sin(t * 40.0 - u_iTime * 18.0);
    float d = distance(p, nearest) / (halfWidth * ripple);
    float phase = clamp(u_phase, 0.0, 1.0);
    float life = smoothstep(0.0, 0.08, phase) * (1.0 - smoothstep(0.45, 1.0, phase));
    float strength = life * clamp(u_alpha, 0.0, 1.0);
    if (d > 4.0 || strength <= 0.0) {
        o_colour = vec4(0.0);
        return;
    }
    // The strike arrives narrow and bright, then the plasma spreads as it fades.
    float spread = 1.0 + 0.35 * smoothstep(0.1, 0.8, phase);
    d /= spread;
    float core = 1.0 - smoothstep(0.15, 0.45, d);
    float plasma = (1.0 - smoothstep(0.3, 1.0, d)) * (0.8 + 0.2 * sin(p.y * 0.15 + u_iTime * 11.0));
    float aura = exp(-d * 1.6) * 0.6 * (1.0 - smoothstep(2.5, 4.0, d * spread));
    // A flash where the column meets the ground.
    float ground = exp(-distance(p, u_end_pos) / (halfWidth * 2.0)) * (1.0 - smoothstep(0.0, 0.5, phase));
    core = max(core, ground);
    vec3 colour = u_color_aura * aura;
    colour = mix(colour, u_color_plasma, plasma);
    colour = mix(colour, u_color_core, core);
    float alpha = clamp(max(max(core, plasma), aura), 0.0, 1.0) * strength;
    if (pixelated) {
        vec3 stepped = vn_Dither(colour, p / block, max(u_color_depth, 2.0));
        colour = mix(colour, stepped, clamp(u_dither_strength, 0.0, 1.0));
    }
    o_colour = vec4(colour, alpha) * v_colour;
}
