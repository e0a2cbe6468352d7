#version 330 core
// A chain-lightning bolt over the quad that covers its box: a jagged line
// through the first u_pointCount points of u_points (box pixels, x then y),
// each stretch bent sideways by up to u_maxDisplacement pixels in a pattern
// that flickers with u_time and keeps its ends on the points; a hot core
// u_thickness wide in u_colorCore inside a softer u_colorGlow glow, the
// whole fading out with u_life (1 fresh, 0 gone). The glow ends a few widths
// from the path, so the additive draw leaves the rest of the box as it was.
// u_uvs is the canvas
// frame's rectangle on its page (left, top, width, height), which the box of
// u_boundsSize pixels fills.
#include "common/pixel.glsl"
uniform vec4 u_uvs;
uniform float u_time;
uniform float u_life;
uniform int u_pointCount;
uniform float u_points[64];
uniform vec2 u_boundsSize;
uniform float u_thickness;
uniform float u_maxDisplacement;
uniform vec3 u_colorCore;
uniform vec3 u_colorGlow;

// The sideways offset at t (0 to 1) along stretch i of the given length:
// two octaves of noise, pinned to 0 at both ends.
float vn_Jag(float t, float len, int i) {
    float flicker = floor(u_time * 20.0);
    float coarse = vn_ValueNoise(vec2(t * len / 14.0, float(i) * 7.0 + flicker)) * 2.0 - 1.0;
    float fine = vn_ValueNoise(vec2(t * len / 5.0, float(i) * 3.0 + flicker * 1.7)) * 2.0 - 1.0;
    return (coarse * 0.75 + fine * 0.25) * u_maxDisplacement * sin(3.14159265 * t);
}

void main() {
    vec2 p = (v_texcoord - u_uvs.xy) / max(u_uvs.zw, vec2(1e-6)) * u_boundsSize;
    int count = min(u_pointCount, 32);
    float nearest = 1e6;
    for (int i = 0; i < 31; ++i) {
        if (i + 1 >= count) break;
        vec2 a = vec2(u_points[i * 2], u_points[i * 2 + 1]);
        vec2 b = vec2(u_points[i * 2 + 2], u_points[i * 2 + 3]);
        float len = distance(a, b);
        if (len < 1e-4) {
            nearest = min(nearest, distance(p, a));
            continue;
        }
        vec2 dir = (b - a) / len;
        vec2 normal = vec2(-dir.y, dir.x);
        float t = clamp(dot(p - a, dir) / len, 0.0, 1.0);
        vec2 onBolt = a + dir * (t * len) + normal * vn_Jag(t, len, i);
        nearest = min(nearest, distance(p, onBolt));
    }
    float halfWidth = max(u_thickness * 0.5, 0.5);
    float core = 1.0 - smoothstep(halfWidth * 0.3, halfWidth, nearest);
    float reach = halfWidth * 6.0 + 4.0;
    float glow = exp(-nearest / (halfWidth * 1.5)) * (1.0 - smoothstep(reach * 0.5, reach, nearest));
    // A fresh bolt is white hot; it cools into its glow colour.
    float life = clamp(u_life, 0.0, 1.0);
    vec3 colour = mix(u_colorGlow, u_colorCore, core);
    colour = mix(colour, PAL_WHITE.rgb, core * smoothstep(0.6, 1.0, life) * 0.5);
    float alpha = clamp(max(core, glow * 0.7), 0.0, 1.0) * life * texture(vn_BaseTexture, v_texcoord).a;
    o_colour = vec4(colour, alpha) * v_colour;
}
