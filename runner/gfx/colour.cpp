// Colour conversions, mixing, the pixel-to-value conversion and the colour
// built-ins. Everything is computed in float, which the results depend on.
#include "runner/gfx/colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/function_registry.h"

// Limits each component to 0 to 255, so -5 becomes 0 and 300 becomes 255. NaN passes through,
// since both comparisons with it are false, and Colour_FromHSV has to cope with it.
HSVColour::HSVColour(float hue, float saturation, float value) {
    auto clamp = [](float x) { return std::min(std::max(x, 0.0f), 255.0f); };
    h = clamp(hue);
    s = clamp(saturation);
    v = clamp(value);
}

// Red is the low byte, then green, then blue; higher bits are ignored. Pure green, 0x00FF00, has
// max 1 and delta 1, so its hue is 0 + 120 degrees, stored as 120 * 255 / 360 = 85, with
// saturation and value 255.
HSVColour Colour_ToHSV(uint32_t colour) {
    const float r = float(colour & 0xFF) / 255.0f;
    const float g = float((colour >> 8) & 0xFF) / 255.0f;
    const float b = float((colour >> 16) & 0xFF) / 255.0f;
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float delta = max - min;
    float h = 0.0f, s = 0.0f;
    // Black has max 0 and would divide by zero, so it keeps hue and saturation 0.
    if (max != 0.0f) {
        s = delta / max;
        // A grey has delta 0, so the hue divisions must be skipped; its hue stays 0.
        if (s != 0.0f) {
            if (r == max) h = (g - b) * 60.0f / delta;
            else if (g == max) h = (b - r) * 60.0f / delta + 120.0f;
            else h = (r - g) * 60.0f / delta + 240.0f;
            // Only the red branch can go negative. Magenta has r = b = 1 and g = 0, which gives
            // -60 and becomes 300 degrees.
            if (h < 0.0f) h += 360.0f;
        }
    }
    return HSVColour(h * 255.0f / 360.0f, s * 255.0f, max * 255.0f);
}

uint32_t Colour_FromHSV(HSVColour hsv) {
    float h = hsv.h * 360.0f / 255.0f;
    // Hue 255 is the full circle and must equal hue 0. Left at 360 it would give sector 6, fall to
    // the default case and turn red into magenta.
    if (h == 360.0f) h = 0.0f;
    const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0.0f) {
        h /= 60.0f;
        // NaN or a hue far out of range takes the last sector; the channel
        // bytes below clamp what that gives.
        const int32_t i = Real_TruncateToInt32(double(h));
        // f is the position within the 60-degree sector. p is the lowest channel, q falls and t
        // rises across the sector. Hue 42.5 with full saturation and value is 60 degrees: i = 1, f
        // = 0, q = 1, p = 0, so red and green are full and the result is 0x00FFFF.
        const float f = h - float(i);
        const float p = (1.0f - s) * v;
        const float q = (1.0f - f * s) * v;
        const float t = (1.0f - (1.0f - f) * s) * v;
        switch (i) {
            case 0: r = v; g = t; b = p; break;
            case 1: r = q; g = v; b = p; break;
            case 2: r = p; g = v; b = t; break;
            case 3: r = p; g = q; b = v; break;
            case 4: r = t; g = p; b = v; break;
            default: r = v; g = p; b = q; break;
        }
    }
    auto byte = [](float channel) -> uint32_t {
        const float x = channel * 255.0f + 0.5f;
        // The test comes before the cast because converting NaN or a too large float to int is
        // undefined. A full channel gives 255.5 and is caught here; 0.5 gives 128.
        if (!(x < 255.0f)) return 255;  // also NaN
        const int n = int(x);
        return n < 0 ? 0u : uint32_t(n);
    };
    return (byte(b) << 16) | (byte(g) << 8) | byte(r);
}

// The amount is not limited to 0 to 1: 0 gives c1, 1 gives c2, and values outside extrapolate.
// Channels 0 and 255 at 0.5 give 127.5, rounded to 128; channels 0 and 200 at 2 give 400, which
// wraps to 144. The top byte of the result is 0.
uint32_t Colour_Merge(uint32_t c1, uint32_t c2, float amount) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float x = float((c1 >> shift) & 0xFF) * (1.0f - amount) + float((c2 >> shift) & 0xFF) * amount;
        // Nearest, ties to even; an extrapolated channel wraps within its byte.
        const float rounded = std::nearbyint(x);
        // Casting a non-finite or huge float to an integer is undefined, so such a channel becomes
        // 0 instead.
        const int64_t n = std::isfinite(rounded) && std::fabs(rounded) < 1e15f ? int64_t(rounded) : 0;
        result |= (uint32_t(n) & 0xFF) << shift;
    }
    return result;
}

// Dividing by 255 makes a full channel neutral: 255 * x / 255 is x. The division truncates, so 128
// * 128 / 255 gives 64.
uint32_t Colour_Multiply(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        result |= (((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) / 255u) << shift;
    }
    return result;
}

// Truncates where Colour_FromHSV rounds, so 0.5 gives 127 here. The negated comparison also sends
// NaN to 0.
uint32_t Colour_UnitToByte(float x) {
    if (!(x > 0.0f)) return 0;
    if (x > 1.0f) x = 1.0f;
    return uint32_t(x * 255.0f);
}

namespace {

// Splits the half into 1 sign, 5 exponent and 10 mantissa bits and rebuilds them as a 32-bit
// float. Each half value has an exact float, so nothing is rounded.
float HalfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half >> 15) << 31;
    const int exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: mantissa x 2^-24.
            const float value = float(mantissa) * (1.0f / 16777216.0f);
            return sign ? -value : value;
        }
    } else if (exponent == 31) {
        // The top exponent marks infinity when the mantissa is 0 and NaN otherwise; both carry
        // over with their sign.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        // The exponent bias moves from 15 to 127, and the mantissa shifts by 13 to fill 23 bits
        // instead of 10. For 0x3C00 the exponent 15 becomes 127, which is 1.0.
        bits = sign | (uint32_t(exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The index counts elements of T, not bytes. Copying with memcpy lets the pixel pointer have any
// alignment.
template <typename T>
T Load(const void* pixel, int index) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(pixel) + index * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

// Returns 1 when converted, 0 for a null pixel and -1 for a format not handled. The result is a
// real 0 in both failing cases, so it can be read whatever is returned.
int32_t Surface_PixelToValue(RValue* result, const void* pixel, int32_t format) {
    RValue_InitReal(result, 0.0);
    if (pixel == nullptr) return 0;
    switch (format) {
        case SURFACE_RGBA8UNORM: RValue_InitReal(result, double(Load<uint32_t>(pixel, 0))); return 1;
        case SURFACE_R8UNORM: RValue_InitReal(result, double(Load<uint8_t>(pixel, 0))); return 1;
        case SURFACE_RG8UNORM: RValue_InitReal(result, double(Load<uint16_t>(pixel, 0))); return 1;
        case SURFACE_RGBA4UNORM: {
            const uint16_t p = Load<uint16_t>(pixel, 0);
            auto channel = [p](int shift) {
                const uint32_t n = uint32_t(float((p >> shift) & 0xF) / 15.0f * 255.0f);
                return std::min(n, 255u);
            };
            // Reorders the nibbles as well as widening them: bits 12 to 15 go to the top byte, 0
            // to 3 to the next, 4 to 7 to the next and 8 to 11 to the lowest. Pixel 0xF00F becomes
            // 0xFFFF0000.
            const uint32_t value = (channel(12) << 24) | (channel(0) << 16) | (channel(4) << 8) | channel(8);
            RValue_InitReal(result, double(value));
            return 1;
        }
        case SURFACE_R16FLOAT:
        case SURFACE_R32FLOAT: {
            const float red = format == SURFACE_R16FLOAT ? HalfToFloat(Load<uint16_t>(pixel, 0)) : Load<float>(pixel, 0);
            // The missing channels are filled with 0, so scripts get a four-element array from
            // every float format.
            const double reals[4] = {red, 0.0, 0.0, 0.0};
            Array_FromReals(result, reals, 4);
            return 1;
        }
        case SURFACE_RGBA16FLOAT:
        case SURFACE_RGBA32FLOAT: {
            double reals[4];
            for (int i = 0; i < 4; ++i)
                reals[i] = format == SURFACE_RGBA16FLOAT ? HalfToFloat(Load<uint16_t>(pixel, i)) : Load<float>(pixel, i);
            Array_FromReals(result, reals, 4);
            return 1;
        }
        default: return -1;
    }
}

namespace {

void F_MakeRGB(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, double(Colour_MakeRGB(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1),
                                                   Arg_GetInt32(args, argc, 2))));
}
void F_MakeHSV(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The constructor limits the script's values, so out-of-range arguments are clamped and not
    // refused.
    const HSVColour hsv(Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1), Arg_GetFloat(args, argc, 2));
    RValue_InitReal(&result, double(Colour_FromHSV(hsv)));
}
void F_GetRed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Colour_GetRed(Arg_GetInt32(args, argc, 0)));
}
void F_GetGreen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Colour_GetGreen(Arg_GetInt32(args, argc, 0)));
}
void F_GetBlue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Colour_GetBlue(Arg_GetInt32(args, argc, 0)));
}
void F_GetHue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The hue is on the 0 to 255 scale, not in degrees, and keeps its fraction.
    RValue_InitReal(&result, Colour_ToHSV(uint32_t(Arg_GetInt32(args, argc, 0))).h);
}
void F_GetSaturation(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Colour_ToHSV(uint32_t(Arg_GetInt32(args, argc, 0))).s);
}
void F_GetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Colour_ToHSV(uint32_t(Arg_GetInt32(args, argc, 0))).v);
}
void F_Merge(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, double(Colour_Merge(uint32_t(Arg_GetInt32(args, argc, 0)),
                                                 uint32_t(Arg_GetInt32(args, argc, 1)), Arg_GetFloat(args, argc, 2))));
}

struct ColourBuiltin {
    const char* colourName;
    const char* colorName;  // registered first
    int32_t argc;
    BuiltinFunction function;
};

const ColourBuiltin kColourBuiltins[] = {
    {"make_colour_rgb", "make_color_rgb", 3, F_MakeRGB},
    {"make_colour_hsv", "make_color_hsv", 3, F_MakeHSV},
    {"colour_get_red", "color_get_red", 1, F_GetRed},
    {"colour_get_green", "color_get_green", 1, F_GetGreen},
    {"colour_get_blue", "color_get_blue", 1, F_GetBlue},
    {"colour_get_hue", "color_get_hue", 1, F_GetHue},
    {"colour_get_saturation", "color_get_saturation", 1, F_GetSaturation},
    {"colour_get_value", "color_get_value", 1, F_GetValue},
    {"merge_colour", "merge_color", 3, F_Merge},
};

}  // namespace

void Builtins_Colour_Register() {
    // Both spellings share one function and argument count, so they cannot drift apart.
    for (const ColourBuiltin& entry : kColourBuiltins) {
        Function_Add(entry.colorName, entry.function, entry.argc);
        Function_Add(entry.colourName, entry.function, entry.argc);
    }
}
