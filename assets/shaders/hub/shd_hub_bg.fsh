#version 330 core
// The hub's night sky and far sea over the view: the sky deepens from a
// hazy band at the horizon to ink overhead (the gradient's height set by
// u_stretch_int), with sparse stars that twinkle with iTime and the moon,
// its halo and the sea's moon path. The canvas is stretched over the view
// at u_camPos; sky, moon and horizon move only a little with the camera,
// far as they are. With u_pixelSettings.x on the view is pixelated to
// u_pixelSettings.y lines and shades are dithered by u_pixelSettings.z.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec3 u_pixelSettings;
uniform vec2 u_camPos;
uniform float u_stretch_int;

const vec2 VIEW = vec2(720.0, 405.0);
// The horizon's room height, where the far sea meets the sky.
const float HORIZON = 1000.0;
const vec2 MOON = vec2(560.0, 90.0);
const float MOON_RADIUS = 16.0;

void main() {
    bool pixelated = u_pixelSettings.x > 0.5;
    vec2 uv = v_texcoord;
    if (pixelated) uv = vn_Pixelate(uv, VIEW, max(u_pixelSettings.y, 1.0));
    vec2 pixel = uv * VIEW;
    // The sky as the view sees it: the camera's motion a tenth as fast.
    vec2 sky = pixel + u_camPos * 0.1;
    float horizon = clamp((HORIZON - u_camPos.y) * 0.3 + 200.0, 40.0, 400.0);
    float height = clamp((horizon - pixel.y) / (horizon * max(u_stretch_int, 0.1) * 0.7), 0.0, 1.0);
    vec3 colour;
    if (pixel.y < horizon) {
        colour = mix(PAL_SLATE.rgb, PAL_DEEP.rgb, smoothstep(0.0, 0.25, height));
        colour = mix(colour, PAL_NIGHT.rgb, smoothstep(0.25, 0.6, height));
        colour = mix(colour, PAL_INK.rgb, smoothstep(0.6, 1.0, height));
        vec2 cell = floor(sky / 5.0);
        float star = step(0.988, vn_Hash(cell)) * (0.55 + 0.45 * sin(iTime * 1.5 + vn_Hash(cell + 2.0) * 6.28));
        colour = mix(colour, PAL_FOAM.rgb, star * smoothstep(0.15, 0.4, height));
        vec2 moon = MOON + u_camPos * 0.02;
        float d = distance(pixel, moon);
        colour = mix(colour, PAL_HAZE.rgb, exp(-max(d - MOON_RADIUS, 0.0) / 24.0) * 0.3);
        float disc = 1.0 - smoothstep(MOON_RADIUS - 1.0, MOON_RADIUS, d);
        // The moon is a crescent: the disc less one shifted towards the lower left.
        float shadow = 1.0 - smoothstep(MOON_RADIUS - 1.0, MOON_RADIUS, distance(pixel, moon + vec2(-6.0, 3.0)));
        colour = mix(colour, mix(PAL_FOAM.rgb, PAL_WHITE.rgb, 0.5), disc * (1.0 - shadow * 0.85));
    } else {
        float depth = pixel.y - horizon;
        float rows = floor(depth / (2.0 + depth * 0.05));
        float wave = sin(sky.x * 0.05 + rows * 2.3 + iTime * 0.9);
        colour = mix(PAL_DEEP.rgb, PAL_ABYSS.rgb, smoothstep(0.0, 120.0, depth));
        colour = mix(colour, PAL_SEA.rgb, step(0.8, wave) * 0.4);
        float path = 1.0 - smoothstep(8.0, 20.0 + depth * 0.3, abs(pixel.x - MOON.x - u_camPos.x * 0.02));
        colour = mix(colour, PAL_HAZE.rgb, path * step(0.3, wave) * 0.6);
    }
    if (pixelated && u_pixelSettings.z > 0.0) colour = vn_Dither(colour, floor(pixel), 1.0 / max(u_pixelSettings.z, 0.02));
    o_colour = vec4(colour, 1.0) * v_colour;
}
