// Tests of the colour routines and built-ins: packing, hue/saturation/value
// in both directions, mixing with its rounding and wrap, and pixel values of
// each surface format.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/colour.h"

namespace {

// Red is the lowest byte and blue the third, so full blue is 255 x 65536 = 16711680.
TEST(Colour, MakeAndTakeApart) {
    EXPECT_EQ(Colour_MakeRGB(255, 0, 0), 255);
    EXPECT_EQ(Colour_MakeRGB(0, 0, 255), 16711680);
    // No clamping: 256 red carries into green.
    EXPECT_EQ(Colour_MakeRGB(256, 0, 0), 256);
    EXPECT_EQ(Colour_GetRed(256), 0);
    EXPECT_EQ(Colour_GetGreen(256), 1);
    EXPECT_EQ(Colour_GetBlue(0x123456), 0x12);
    // Unlike Colour_MakeRGB this keeps the low byte of each channel: 0x1FF becomes 0xFF, 0x180
    // becomes 0x80 and -1 becomes 0xFF, with no carry between them.
    EXPECT_EQ(Colour_FromChannelBytes(0x1FF, 0x180, -1), 0xFF80FFu);
    EXPECT_EQ(Colour_WithAlpha(0xAB123456, 0x7F), 0x7F123456u);
}

TEST(Colour, FromHSV) {
    struct Case {
        float h, s, v;
        uint32_t colour;
    };
    // Hue spreads the full circle over 0 to 255, so 85 is 120 degrees (green), 170 is 240 (blue)
    // and 42.5 is 60 (yellow). With saturation 0 the hue has no effect: 17 and 200 give the same
    // grey.
    const Case cases[] = {
        {0, 255, 255, 255},       {255, 255, 255, 255},  // 360 degrees is 0
        {85, 255, 255, 65280},    {170, 255, 255, 16711680},
        {42.5f, 255, 255, 65535}, {17, 0, 128, 8421504},  {200, 0, 128, 8421504},
        {-40, 300, 999, 255},  // clamped first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Colour_FromHSV(HSVColour(c.h, c.s, c.v)), c.colour) << c.h << " " << c.s << " " << c.v;
    }
}

TEST(Colour, ToHSV) {
    EXPECT_FLOAT_EQ(Colour_ToHSV(255).h, 0.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(65280).h, 85.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(16711680).h, 170.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(65535).h, 42.5f);
    // The float result, not rounded.
    EXPECT_EQ(Colour_ToHSV(1193046).h, 21.249998f);
    EXPECT_EQ(double(Colour_ToHSV(1193046).h), 21.249998092651367);
    EXPECT_EQ(Colour_ToHSV(8421504).s, 0.0f);
    EXPECT_EQ(Colour_ToHSV(8421504).v, 128.0f);
    EXPECT_EQ(Colour_ToHSV(0).v, 0.0f);
}

TEST(Colour, Merge) {
    EXPECT_EQ(Colour_Merge(0, 16777215, 0.5f), 8421504u);  // 127.5 rounds to even 128
    // Red is 255 x 0.75 = 191.25, giving 191, and blue 255 x 0.25 = 63.75, giving 64: 64 x 65536 +
    // 191 = 4194495.
    EXPECT_EQ(Colour_Merge(255, 16711680, 0.25f), 4194495u);
    // The top byte is dropped even when the amount is 0 and the first colour is otherwise returned
    // unchanged.
    EXPECT_EQ(Colour_Merge(0xFF123456, 0x00ABCDEF, 0.0f), 0x123456u);
    EXPECT_EQ(Colour_Merge(0xFF123456, 0xEEABCDEF, 1.0f), 0xABCDEFu);
    // Outside 0..1 extrapolates and wraps within each byte: 2 x 200 = 400.
    EXPECT_EQ(Colour_Merge(0, 200, 2.0f), uint32_t(400 & 0xFF));
    EXPECT_EQ(Colour_Lerp(0, 16777215, 0.5f), 8421504u);
}

// The stated cases of the conversions the colour built-ins, health bars,
// text and particles share.
TEST(Colour, SharedConversionCases) {
    struct HsvCase {
        uint32_t colour;
        float h, s, v;
    };
    // Black and grey have no spread between channels, and black has no largest channel to divide
    // by either; hue and saturation are 0 there.
    const HsvCase toHsv[] = {
        {0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255}, {0x000000, 0, 0, 0}, {0x808080, 0, 0, 128}};
    for (const HsvCase& c : toHsv) {
        const HSVColour hsv = Colour_ToHSV(c.colour);
        EXPECT_FLOAT_EQ(hsv.h, c.h) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.s, c.s) << std::hex << c.colour;
        EXPECT_FLOAT_EQ(hsv.v, c.v) << std::hex << c.colour;
    }
    EXPECT_EQ(Colour_FromHSV(HSVColour(0, 255, 255)), 0x0000FFu);
    EXPECT_EQ(Colour_FromHSV(HSVColour(255, 255, 255)), 0x0000FFu);
    // No clamping and no carry: 510 keeps its low byte in each channel.
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 2.0f), 0xFEFEFEu);
    for (uint32_t colour : {0x000000u, 0x123456u, 0xFFFFFFu, 0x80FF01u}) {
        // White is neutral on either side, since c x 255 / 255 is c and truncation loses nothing.
        EXPECT_EQ(Colour_Multiply(0xFFFFFF, colour), colour);
        EXPECT_EQ(Colour_Multiply(colour, 0xFFFFFF), colour);
    }
    // Truncated: 128 x 128 / 255 = 64.25.
    EXPECT_EQ(Colour_Multiply(0x808080, 0x808080), 0x404040u);
    // The top bytes are left out of the product: multiplied like the others, 0xFF by 0xFF would
    // leave 0xFF there.
    EXPECT_EQ(Colour_Multiply(0xFF000000, 0xFF0000FF), 0u);
}

TEST(Colour, UnitToByte) {
    EXPECT_EQ(Colour_UnitToByte(-1.0f), 0u);
    // 127.5 is truncated to 127 here, whereas Colour_Merge rounds the same half to 128.
    EXPECT_EQ(Colour_UnitToByte(0.5f), 127u);
    EXPECT_EQ(Colour_UnitToByte(7.0f), 255u);
    // 0 / 0 is NaN, which passes ordinary range comparisons as false and has no defined conversion
    // to an integer, so it needs an answer of its own.
    EXPECT_EQ(Colour_UnitToByte(0.0f / 0.0f), 0u);
}

// Answers -999 for a missing element, a number that no pixel in these tests holds.
double Element(const RValue& array, int index) {
    const RValue* e = Array_GetElement(&array, index);
    return e == nullptr ? -999.0 : e->real;
}

TEST(Colour, PixelToValue) {
    RValue value;
    const uint32_t red = 0xFF0000FF;
    EXPECT_EQ(Surface_PixelToValue(&value, &red, SURFACE_RGBA8UNORM), 1);
    // The pixel is read as unsigned: as a signed 32-bit number it would be negative.
    EXPECT_EQ(value.real, 4278190335.0);
    const uint8_t byte = 200;
    EXPECT_EQ(Surface_PixelToValue(&value, &byte, SURFACE_R8UNORM), 1);
    EXPECT_EQ(value.real, 200.0);
    const uint16_t rg = 0x1234;
    EXPECT_EQ(Surface_PixelToValue(&value, &rg, SURFACE_RG8UNORM), 1);
    EXPECT_EQ(value.real, double(0x1234));
    // Blue 0xF, green 0, red 0x8, alpha 0xF.
    const uint16_t rgba4 = 0xF80F;
    EXPECT_EQ(Surface_PixelToValue(&value, &rgba4, SURFACE_RGBA4UNORM), 1);
    // Each 4-bit channel is widened by repeating its digit, so 0x8 becomes 0x88 and 0xF becomes
    // 0xFF, and red moves to the lowest byte.
    EXPECT_EQ(value.real, double(0xFFFF0088u));

    const float quarter = 0.25f;
    EXPECT_EQ(Surface_PixelToValue(&value, &quarter, SURFACE_R32FLOAT), 1);
    // Float formats answer an array, with absent channels as 0. It has to be freed before value is
    // used for the next pixel.
    EXPECT_EQ(Element(value, 0), 0.25);
    EXPECT_EQ(Element(value, 3), 0.0);
    RValue_Free(&value);
    const uint16_t halves[4] = {0x3C00, 0x3800, 0xC000, 0x0000};  // 1, 0.5, -2, 0
    EXPECT_EQ(Surface_PixelToValue(&value, halves, SURFACE_RGBA16FLOAT), 1);
    EXPECT_EQ(Element(value, 0), 1.0);
    EXPECT_EQ(Element(value, 1), 0.5);
    EXPECT_EQ(Element(value, 2), -2.0);
    RValue_Free(&value);
    // Reads only the first of the four halves.
    EXPECT_EQ(Surface_PixelToValue(&value, halves, SURFACE_R16FLOAT), 1);
    EXPECT_EQ(Element(value, 0), 1.0);
    RValue_Free(&value);

    // An unknown format answers -1 but still sets the value to a real 0; a null pixel answers 0
    // instead.
    EXPECT_EQ(Surface_PixelToValue(&value, &red, 7), -1);
    EXPECT_EQ(value.kind, VALUE_REAL);
    EXPECT_EQ(value.real, 0.0);
    EXPECT_EQ(Surface_PixelToValue(&value, nullptr, SURFACE_RGBA8UNORM), 0);
}

}  // namespace
