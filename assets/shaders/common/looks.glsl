// Functions the looks share: palette ramps, pixelation, ordered dither and
// noise. The palette's colours (PAL_<NAME>, and PALETTE with PALETTE_SIZE
// entries) come from palette.glsl, which the build writes from palette.txt.

// The palette colour nearest to c (the clear entry left out).
vec3 vn_PaletteNearest(vec3 c) {
    vec3 best = PALETTE[0].rgb;
    float bestDistance = 1e9;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        if (PALETTE[i].a < 1.0) continue;
        vec3 d = PALETTE[i].rgb - c;
        float distance = dot(d, d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = PALETTE[i].rgb;
        }
    }
    return best;
}

// Four-step ramps of the palette, dark to light.
const vec3 RAMP_NIGHT[4] = vec3[4](PAL_INK.rgb, PAL_NIGHT.rgb, PAL_DEEP.rgb, PAL_SLATE.rgb);
const vec3 RAMP_SKY[4] = vec3[4](PAL_MIST.rgb, PAL_HAZE.rgb, PAL_FOAM.rgb, PAL_WHITE.rgb);
const vec3 RAMP_SEA[4] = vec3[4](PAL_ABYSS.rgb, PAL_SEA.rgb, PAL_TEAL.rgb, PAL_AQUA.rgb);
const vec3 RAMP_GREEN[4] = vec3[4](PAL_MOSS.rgb, PAL_GRASS.rgb, PAL_LEAF.rgb, PAL_CREAM.rgb);
const vec3 RAMP_EARTH[4] = vec3[4](PAL_BARK.rgb, PAL_WOOD.rgb, PAL_SAND.rgb, PAL_CREAM.rgb);
const vec3 RAMP_FIRE[4] = vec3[4](PAL_EMBER.rgb, PAL_RED.rgb, PAL_ORANGE.rgb, PAL_GOLD.rgb);
const vec3 RAMP_VIOLET[4] = vec3[4](PAL_PLUM.rgb, PAL_VIOLET.rgb, PAL_ORCHID.rgb, PAL_PINK.rgb);
const vec3 RAMP_STONE[4] = vec3[4](PAL_IRON.rgb, PAL_STONE.rgb, PAL_PEBBLE.rgb, PAL_SILVER.rgb);

// The step of a ramp for t in 0..1, in hard bands. Chosen by comparison,
// not by a computed index, which some drivers turn into a slow local copy.
vec3 vn_Ramp(vec3 ramp[4], float t) {
    float step_at = clamp(floor(t * 4.0), 0.0, 3.0);
    return step_at < 0.5 ? ramp[0] : step_at < 1.5 ? ramp[1] : step_at < 2.5 ? ramp[2] : ramp[3];
}

// uv snapped to the centres of square cells, rows of them from top to
// bottom of a picture size pixels large.
vec2 vn_Pixelate(vec2 uv, vec2 size, float rows) {
    vec2 cells = max(floor(size / max(size.y / max(rows, 1.0), 1e-4)), vec2(1.0));
    return (floor(uv * cells) + 0.5) / cells;
}

// The 2 x 2 ordered-dither rank (0, 2 / 3, 1) of a cell 0 or 1 each way.
float vn_Bayer2(vec2 v) {
    return v.y * (3.0 - 2.0 * v.x) + 2.0 * v.x * (1.0 - v.y);
}

// The 4 x 4 ordered-dither threshold at a pixel, in 0..1: rows 0 8 2 10,
// 12 4 14 6, 3 11 1 9, 15 7 13 5 (in sixteenths, less half a step), worked
// out from the 2 x 2 rank at both scales rather than read from a table.
float vn_Bayer4(vec2 pixel) {
    vec2 p = mod(floor(pixel), 4.0);
    return (4.0 * vn_Bayer2(mod(p, 2.0)) + vn_Bayer2(floor(p * 0.5)) + 0.5) / 16.0;
}

// c reduced to levels steps per channel, dithered at the pixel.
vec3 vn_Dither(vec3 c, vec2 pixel, float levels) {
    float steps = max(levels - 1.0, 1.0);
    return floor(c * steps + vn_Bayer4(pixel)) / steps;
}

// A hash of a point into 0..1.
float vn_Hash(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Smooth value noise in 0..1.
float vn_ValueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = vn_Hash(i);
    float b = vn_Hash(i + vec2(1.0, 0.0));
    float c = vn_Hash(i + vec2(0.0, 1.0));
    float d = vn_Hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
