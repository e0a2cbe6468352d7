// Colour numbers (red in bits 0-7, green 8-15, blue 16-23, alpha in 24-31
// where a colour carries one), their hue/saturation/value form on 0..255,
// mixing, and the conversion of one surface pixel into a script value.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// Hue, saturation and value, each on 0..255 (hue 255 is a full turn).
struct HSVColour {
    float h = 0.0f, s = 0.0f, v = 0.0f;
    HSVColour() = default;
    // Each of the three clamped to 0..255.
    HSVColour(float hue, float saturation, float value);
};

// Hue, saturation and value of a colour, each on 0..255 with its fraction.
HSVColour Colour_ToHSV(uint32_t colour);
// The colour of a hue, saturation and value on 0..255 (hue 255 is red again).
uint32_t Colour_FromHSV(HSVColour hsv);
// Per channel c1 x (1 - amount) + c2 x amount, to the nearest (ties to
// even), low 8 bits kept; no alpha. The amount is not clamped.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount);
// The same mix, under the name the health bar uses.
inline uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, float amount) { return Colour_Merge(c1, c2, amount); }
// Per channel a x b / 255, truncated; no alpha.
uint32_t Colour_Multiply(uint32_t a, uint32_t b);
// The colour of three channels, each masked to a byte.
inline uint32_t Colour_FromChannelBytes(int32_t red, int32_t green, int32_t blue) {
    return (uint32_t(blue & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(red & 0xFF);
}
// The colour's low 24 bits under an alpha byte.
inline uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) {
    return (alphaByte << 24) | (colour & 0xFFFFFF);
}
// x clamped to 0..1, times 255, truncated.
uint32_t Colour_UnitToByte(float x);

// Direct calls of compiled scripts: blue x 65536 + green x 256 + red in
// 32-bit arithmetic without masking, and the channels of a colour.
inline int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
    return int32_t(uint32_t(blue) * 65536u + uint32_t(green) * 256u + uint32_t(red));
}
inline int32_t Colour_GetRed(int32_t colour) { return colour & 0xFF; }
inline int32_t Colour_GetGreen(int32_t colour) { return (colour >> 8) & 0xFF; }
inline int32_t Colour_GetBlue(int32_t colour) { return (colour >> 16) & 0xFF; }

// Surface pixel formats.
constexpr int32_t SURFACE_RGBA8UNORM = 6;
constexpr int32_t SURFACE_R16FLOAT = 9;
constexpr int32_t SURFACE_R32FLOAT = 10;
constexpr int32_t SURFACE_RGBA4UNORM = 11;
constexpr int32_t SURFACE_R8UNORM = 12;
constexpr int32_t SURFACE_RG8UNORM = 13;
constexpr int32_t SURFACE_RGBA16FLOAT = 14;
constexpr int32_t SURFACE_RGBA32FLOAT = 15;

// The script value of one pixel of a surface format: result set to real 0
// first; 1 converted, -1 unknown format, 0 without a pixel.
int32_t Surface_PixelToValue(RValue* result, const void* pixel, int32_t format);

// Registers the colour built-ins, each in both spellings.
void Builtins_Colour_Register();
