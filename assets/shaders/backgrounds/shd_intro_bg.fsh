#version 330 core
// The intro's sky over the 720 x 405 frame: for now a plain sky, a gradient
// from the zenith down to the horizon that darkens towards night with
// u_night_factor, and a pale disc, the orb, shown with u_orb_alpha. The
// camera (u_camPos, zoom u_stretch_int) moves the disc, iTime lets it glow
// slowly and u_pixelSettings (mode, rows, glow) pixelates the picture when
// its mode is on. Its look comes with the world's shader looks.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform vec3 u_pixelSettings;
uniform float u_night_factor;
uniform float u_orb_alpha;
void main() {
    vec2 uv = v_texcoord;
    if (u_pixelSettings.x > 0.5) uv = vn_Pixelate(uv, vec2(720.0, 405.0), max(u_pixelSettings.y, 1.0));
    float night = clamp(u_night_factor, 0.0, 1.0);
    vec3 dusk = mix(vec3(0.30, 0.36, 0.62), vec3(0.84, 0.64, 0.56), uv.y);
    vec3 dark = mix(vec3(0.02, 0.03, 0.08), vec3(0.08, 0.10, 0.22), uv.y);
    vec3 sky = mix(dusk, dark, night);
    vec2 orb = vec2(0.75, 0.28) - u_camPos / vec2(7200.0, 4050.0);
    vec2 d = (uv - orb) * vec2(720.0 / 405.0, 1.0) * max(u_stretch_int, 0.1);
    float radius = 0.06 + 0.004 * sin(iTime * (1.0 + u_pixelSettings.z));
    float disc = 1.0 - smoothstep(radius * 0.9, radius, length(d));
    sky = mix(sky, vec3(0.90, 0.94, 1.0), disc * clamp(u_orb_alpha, 0.0, 1.0));
    o_colour = vec4(sky, 1.0) * v_colour;
}
