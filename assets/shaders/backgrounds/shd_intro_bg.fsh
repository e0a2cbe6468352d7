#version 330 core
// The intro's sky over the 720 x 405 frame: a dusk sky, warm at the horizon,
// that turns to night with u_night_factor as stars come out, the orb (a
// pale moon with its halo) shown by u_orb_alpha, and the sea below the
// horizon with waves that catch the sky and the orb's path. The camera
// (u_camPos, zoom u_stretch_int) looks over a sky whose horizon lies at
// y 90: the intro starts high up at y -2000 and glides down to it. iTime
// moves the waves and the stars' twinkle; u_pixelSettings (mode, lines,
// dither) pixelates the picture to that many lines when its mode is on and
// steps its shades in dithered bands, more of them the smaller the dither.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform vec3 u_pixelSettings;
uniform float u_night_factor;
uniform float u_orb_alpha;

const vec2 FRAME = vec2(720.0, 405.0);
const float HORIZON = 90.0;
const vec2 ORB = vec2(480.0, -40.0);
const float ORB_RADIUS = 24.0;

// The sky's colour at a height above the horizon (0 at it, 1 high up).
vec3 vn_Sky(float height, float night) {
    vec3 dusk = mix(PAL_ORANGE.rgb, PAL_PINK.rgb, smoothstep(0.0, 0.12, height));
    dusk = mix(dusk, PAL_MIST.rgb, smoothstep(0.08, 0.4, height));
    dusk = mix(dusk, PAL_SLATE.rgb, smoothstep(0.4, 1.0, height));
    vec3 dark = mix(PAL_DEEP.rgb, PAL_NIGHT.rgb, smoothstep(0.0, 0.35, height));
    dark = mix(dark, PAL_INK.rgb, smoothstep(0.35, 1.0, height));
    return mix(dusk, dark, night);
}

void main() {
    bool pixelated = u_pixelSettings.x > 0.5;
    vec2 uv = v_texcoord;
    if (pixelated) uv = vn_Pixelate(uv, FRAME, max(u_pixelSettings.y, 1.0));
    float night = clamp(u_night_factor, 0.0, 1.0);
    float zoom = max(u_stretch_int, 0.1);
    vec2 world = vec2(u_camPos.x * 0.5, u_camPos.y * 0.25) + (uv * FRAME - FRAME * 0.5) / zoom;
    float orb_shown = clamp(u_orb_alpha, 0.0, 1.0);
    vec3 colour;
    if (world.y < HORIZON) {
        float height = clamp((HORIZON - world.y) / 700.0, 0.0, 1.0);
        colour = vn_Sky(height, night);
        // Stars: one in a few 8-pixel sky cells, each a dot of about one
        // frame pixel whatever the zoom.
        vec2 cell = floor(world / 8.0);
        vec2 star_at = (cell + 0.2 + 0.6 * vec2(vn_Hash(cell + 7.0), vn_Hash(cell + 11.0))) * 8.0;
        float dot_size = 1.0 - smoothstep(0.6, 1.4, length(world - star_at) * zoom);
        float star = step(0.97, vn_Hash(cell)) * dot_size * (0.6 + 0.4 * sin(iTime * 2.0 + vn_Hash(cell + 3.0) * 6.28));
        colour = mix(colour, PAL_FOAM.rgb, star * smoothstep(0.3, 0.9, night) * smoothstep(0.05, 0.2, height));
        float d = length(world - ORB);
        if (orb_shown > 0.0 && d < ORB_RADIUS * 6.0) {
            float halo = exp(-max(d - ORB_RADIUS, 0.0) / 30.0) * 0.35;
            colour = mix(colour, PAL_HAZE.rgb, halo * orb_shown);
            if (d < ORB_RADIUS) {
                float disc = 1.0 - smoothstep(ORB_RADIUS - 1.5, ORB_RADIUS, d);
                float craters = vn_ValueNoise((world - ORB) / 7.0);
                vec3 face = mix(PAL_WHITE.rgb, PAL_FOAM.rgb, step(0.62, craters));
                colour = mix(colour, face, disc * orb_shown);
            }
        }
    } else {
        float depth = world.y - HORIZON;
        float rows = depth * 0.25 + iTime * 0.3;
        float wave = sin(world.x * 0.04 / (1.0 + depth * 0.02) + floor(rows) * 1.7 + iTime);
        vec3 sea = mix(mix(PAL_SEA.rgb, PAL_MIST.rgb, 0.3), PAL_ABYSS.rgb, smoothstep(0.0, 200.0, depth));
        sea = mix(sea, mix(PAL_ABYSS.rgb, PAL_INK.rgb, smoothstep(0.0, 200.0, depth)), night);
        vec3 caught = vn_Sky(0.05, night);
        sea = mix(sea, caught, step(0.75, wave) * 0.45);
        float path = 1.0 - smoothstep(ORB_RADIUS * 0.6, ORB_RADIUS * 1.6 + depth * 0.1, abs(world.x - ORB.x));
        sea = mix(sea, PAL_FOAM.rgb, path * step(0.4, wave) * orb_shown * 0.7);
        colour = sea;
    }
    if (pixelated) colour = vn_Dither(colour, floor(uv * FRAME), 1.0 / max(u_pixelSettings.z, 0.02));
    o_colour = vec4(colour, 1.0) * v_colour;
}
