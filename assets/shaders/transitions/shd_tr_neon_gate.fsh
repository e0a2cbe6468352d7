#version 330 core
// "neon_gate": a gate of u_blades_num grooved metal plates slides shut over
// the old room in u_mech_steps.x jerks, each plate up to u_max_delay late,
// by u_phase_timings.x; neon (u_neon_color, mode 0 along the seams, 1 on the
// edges) and smoke flare while it is shut; from u_phase_timings.y it opens
// in u_mech_steps.y jerks on the new room.
#include "common/pixel.glsl"
#include "transitions/blend.glsl"
uniform float u_progress;
uniform vec2 iResolution;
uniform float iTime;
uniform sampler2D u_new_room;
uniform float u_blades_num;
uniform vec3 u_metal_color;
uniform float u_plate_grooves;
uniform float u_max_delay;
uniform vec2 u_phase_timings;
uniform vec2 u_mech_steps;
uniform float u_neon_power;
uniform float u_smoke_power;
uniform float u_neon_mode;
uniform vec3 u_neon_color;

float Steps(float x, float n) { return n >= 1.0 ? floor(x * n + 0.5) / n : x; }

void main() {
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    float p = clamp(u_progress, 0.0, 1.0);
    if (p <= 0.0) {
        o_colour = base;
        return;
    }
    vec4 fresh = texture(u_new_room, v_texcoord);
    if (p >= 0.95) {
        o_colour = vec4(fresh.rgb, 1.0);
        return;
    }
    vec2 size = max(iResolution, vec2(1.0));
    float plates = max(floor(u_blades_num), 1.0);
    float plate = floor(v_texcoord.x * plates);
    float delay = vn_Hash(vec2(plate, 2.0)) * clamp(u_max_delay, 0.0, 0.9);
    float closeEnd = clamp(u_phase_timings.x, 0.05, 0.5);
    float openStart = clamp(u_phase_timings.y, closeEnd, 0.9);
    float closing = clamp((p / closeEnd - delay) / (1.0 - delay), 0.0, 1.0);
    float opening = clamp(((p - openStart) / (0.95 - openStart) - delay) / (1.0 - delay), 0.0, 1.0);
    float cover = Steps(closing, u_mech_steps.x) * (1.0 - Steps(opening, u_mech_steps.y));
    // Plates come down from the top: covered above their lower edge.
    float down = 1.0 - v_texcoord.y;
    float shut = step(1.0 - cover, down);
    float groove = step(0.8, fract(v_texcoord.y * max(u_plate_grooves, 0.0) * 2.0));
    vec3 metal = u_metal_color * (0.8 - 0.3 * groove + 0.2 * fract(v_texcoord.x * plates));
    float seam = u_neon_mode < 0.5 ? 1.0 - smoothstep(0.0, 0.02, abs(fract(v_texcoord.x * plates) - 0.5) - 0.46)
                                   : 1.0 - smoothstep(0.0, 0.02, abs(down - (1.0 - cover)));
    float hold = vn_TrPeak(p);
    vec3 neon = u_neon_color * seam * u_neon_power * hold;
    float smoke = vn_ValueNoise(v_texcoord * size / 40.0 + vec2(0.0, -iTime * 0.5)) * u_smoke_power * hold * 0.3;
    vec3 room = p < openStart ? base.rgb : fresh.rgb;
    vec3 colour = mix(room, metal + neon, shut) + vec3(smoke) * shut;
    o_colour = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
