#version 330 core
// The tree scene's backdrop over the whole room: a slow night sky, ink at
// the top to deep blue below, with sparse twinkling stars, a few of them
// joined into faint constellations, drifting slowly with iTime. The canvas
// covers iResolution pixels; with u_pixelEnabled on the sky is pixelated
// into u_pixelSize-pixel cells and its shades step in dithered bands.
#include "common/pixel.glsl"
uniform float u_pixelEnabled;
uniform float u_pixelSize;
uniform float iTime;
uniform vec2 iResolution;

const float CELL = 48.0;

// The star of a sky cell: its point in the cell (0..1) and its brightness,
// 0 for a cell without one.
vec3 vn_Star(vec2 cell) {
    float here = vn_Hash(cell);
    vec2 at = vec2(vn_Hash(cell + 17.1), vn_Hash(cell + 43.7)) * 0.7 + 0.15;
    return vec3(at, step(0.55, here) * (0.4 + 0.6 * vn_Hash(cell + 5.3)));
}

// Distance from p to the segment a-b.
float vn_Segment(vec2 p, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-4), 0.0, 1.0);
    return length(p - a - ab * t);
}

void main() {
    vec2 size = max(iResolution, vec2(1.0));
    vec2 uv = v_texcoord;
    bool pixelated = u_pixelEnabled > 0.5;
    if (pixelated) uv = vn_Pixelate(uv, size, size.y / max(u_pixelSize, 1.0));
    vec2 pixel = uv * size;
    vec3 sky = mix(PAL_INK.rgb, PAL_DEEP.rgb, smoothstep(0.0, 1.0, uv.y) * 0.8);
    sky = mix(sky, PAL_NIGHT.rgb, 0.3 * vn_ValueNoise(pixel / 220.0 + vec2(iTime * 0.01, 0.0)));

    vec2 sky_at = pixel + vec2(iTime * 2.0, 0.0);
    vec2 cell = floor(sky_at / CELL);
    vec2 in_cell = fract(sky_at / CELL);
    vec3 star = vn_Star(cell);
    float twinkle = 0.7 + 0.3 * sin(iTime * (1.0 + 2.0 * vn_Hash(cell + 9.0)) + vn_Hash(cell) * 6.28);
    float shine = (1.0 - smoothstep(0.0, 2.5, length((in_cell - star.xy) * CELL))) * star.z * twinkle;
    // Lines to the stars of the cells either side, where both cells hold
    // one and the pair is chosen to be joined; each pair is chosen by its
    // left cell, so both cells draw their halves of the same line.
    vec3 next = vn_Star(cell + vec2(1.0, 0.0));
    vec3 previous = vn_Star(cell - vec2(1.0, 0.0));
    float to_next = step(0.6, vn_Hash(cell + 71.0)) * step(0.01, star.z * next.z);
    float to_previous = step(0.6, vn_Hash(cell - vec2(1.0, 0.0) + 71.0)) * step(0.01, star.z * previous.z);
    vec2 p = in_cell * CELL;
    float line = to_next * (1.0 - smoothstep(0.3, 1.2, vn_Segment(p, star.xy * CELL, (next.xy + vec2(1.0, 0.0)) * CELL)));
    line = max(line, to_previous * (1.0 - smoothstep(0.3, 1.2, vn_Segment(p, (previous.xy - vec2(1.0, 0.0)) * CELL, star.xy * CELL))));
    sky = mix(sky, PAL_HAZE.rgb, line * 0.12);
    sky = mix(sky, PAL_FOAM.rgb, clamp(shine, 0.0, 1.0));
    if (pixelated) sky = vn_Dither(sky, floor(pixel / max(u_pixelSize, 1.0)), 24.0);
    vec4 base = texture(vn_BaseTexture, v_texcoord) * v_colour;
    o_colour = vec4(sky * base.rgb, base.a);
}
