#version 330 core
// The hub's lower fog over the sea. The sprite covers the part of the fog
// area given by u_uvRect (left, top, right, bottom of that part in area
// coordinates, 0..1 across the area), so the area's point is the texture
// coordinate mapped into that rectangle. Below a wavy top edge the sea
// rolls in bands of its four shades, and two layers of fog drift over it
// with iTime (the nearer one scrolled a little with u_camPos). Around the
// keeper (u_playerPos, area coordinates) the fog opens in a clear hole
// whose radius is u_holeRadius tenths of the area's height, kept round by
// u_aspectRatio and stretched along the keeper's motion u_playerVel by
// u_stretch_int. u_fade_int (0 outside, 1 inside) turns the fog towards its
// inside look: thinner, darker and bluer, the sea lit from within. With
// u_pixelSettings.x on the area is snapped to blocks of u_pixelSettings.y
// lines of the view and shades dithered by u_pixelSettings.z.
#include "common/pixel.glsl"
uniform float iTime;
uniform vec2 u_camPos;
uniform float u_stretch_int;
uniform float u_fade_int;
uniform vec2 u_playerPos;
uniform vec2 u_playerVel;
uniform float u_holeRadius;
uniform float u_aspectRatio;
uniform vec4 u_uvRect;
uniform vec3 u_pixelSettings;

const float VIEW_HEIGHT = 405.0;

void main() {
    vec2 uv = mix(u_uvRect.xy, u_uvRect.zw, v_texcoord);
    bool pixelated = u_pixelSettings.x > 0.5;
    // One room pixel of the area in its coordinates, from the rectangle's
    // rate of change over the drawn pixels.
    vec2 per_pixel = max(vec2(abs(dFdx(uv.x)), abs(dFdy(uv.y))), vec2(1e-6));
    if (pixelated) {
        vec2 block = per_pixel * max(VIEW_HEIGHT / max(u_pixelSettings.y, 1.0), 1.0);
        uv = (floor(uv / block) + 0.5) * block;
    }
    float aspect = max(u_aspectRatio, 1e-3);
    // The area in fog pixels, square: x across scaled by the aspect ratio.
    vec2 area = vec2(uv.x * aspect, uv.y);
    float fade = clamp(u_fade_int, 0.0, 1.0);

    float sea_shade = 0.35 + 0.25 * sin(area.x * 60.0 + floor(uv.y * 40.0) * 1.9 + iTime * 0.8)
                      - 0.3 * smoothstep(0.0, 0.8, uv.y);
    vec3 sea = vn_Ramp(RAMP_SEA, clamp(sea_shade + fade * 0.15, 0.0, 1.0));
    sea = mix(sea, PAL_NIGHT.rgb, 0.35 * (1.0 - fade));

    vec2 drift = vec2(iTime * 0.01, 0.0);
    float far_fog = vn_ValueNoise(area * vec2(6.0, 10.0) + drift);
    float near_fog = vn_ValueNoise(area * vec2(12.0, 18.0) - drift * 1.7 + u_camPos * vec2(0.00002, 0.0));
    float thick = clamp(0.55 + 0.35 * far_fog + 0.25 * near_fog - 0.2 * fade, 0.0, 1.0);
    vec3 fog = mix(mix(PAL_MIST.rgb, PAL_HAZE.rgb, near_fog), mix(PAL_DEEP.rgb, PAL_SLATE.rgb, near_fog), fade);
    // The fog's top edge thins out in wisps.
    thick *= smoothstep(0.0, 0.06 + 0.04 * far_fog, uv.y);

    // The hole: the keeper's offset measured along and across the motion,
    // the along part shrunk by the speed so the hole trails the keeper.
    vec2 d = vec2((uv.x - u_playerPos.x) * aspect, uv.y - u_playerPos.y);
    vec2 motion = vec2(u_playerVel.x * aspect, u_playerVel.y);
    float speed = length(motion);
    if (speed > 1e-5) {
        vec2 along_dir = motion / speed;
        float along = dot(d, along_dir);
        vec2 across = d - along_dir * along;
        along /= 1.0 + min(speed * max(u_stretch_int, 0.0) * 300.0, 3.0);
        d = along_dir * along + across;
    }
    float radius = max(u_holeRadius, 0.0) * 0.1;
    float open = radius > 0.0 ? 1.0 - smoothstep(radius * 0.6, radius, length(d)) : 0.0;
    float edge = radius > 0.0 ? smoothstep(radius * 0.6, radius, length(d)) * (1.0 - smoothstep(radius, radius * 1.3, length(d))) : 0.0;

    float cover = thick * (1.0 - open);
    vec3 colour = mix(sea, fog, cover);
    colour = mix(colour, PAL_FOAM.rgb, edge * 0.25 * thick);
    float alpha = mix(0.75 + 0.25 * cover, 0.0, open);
    if (pixelated) colour = vn_Dither(colour, floor(uv / per_pixel), 1.0 / max(u_pixelSettings.z, 0.02));
    o_colour = vec4(colour, alpha) * v_colour;
}
