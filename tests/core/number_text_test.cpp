// Number text: layout of shortest and fixed-digit forms, the words for the
// non-finite values, buffer limits and the parser's character tests.
#include "runner/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Turns doubles into text with NumberToText and compares the result with exact strings, then
// checks the buffer limits and the character tests. A digit count of 0 asks for the shortest text
// that reads back as the same double; other counts fix the significant digits. NumberToText
// returns the address of the closing NUL, or null when the buffer is too small, and Text checks
// that this end agrees with strlen.
std::string Text(double x, int digits = 0) {
    char buffer[256];
    char* end = NumberToText(buffer, &x, digits, sizeof buffer);
    EXPECT_NE(end, nullptr) << x;
    if (!end) return "<null>";
    EXPECT_EQ(static_cast<std::size_t>(end - buffer), std::strlen(buffer));
    return buffer;
}

struct TextCase {
    double value;
    int digits;
    const char* text;
};

TEST(NumberText, LayoutTable) {
    const double inf = std::numeric_limits<double>::infinity();
    // The switch to an exponent depends on the number of digits as well as the size: 1e21 becomes
    // "1e+21", yet the larger 1.5e21 is written out in full. For small values, 1e-6 stays plain
    // and 1e-7 does not. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal
    // itself is already 9007199254740992.
    const TextCase cases[] = {
        {0.1, 0, "0.1"},
        {1.0 / 3.0, 0, "0.3333333333333333"},
        {100, 0, "100"},
        {1, 0, "1"},
        {123.456, 0, "123.456"},
        {1e21, 0, "1e+21"},
        {1.5e21, 0, "1500000000000000000000"},
        {1e20, 0, "100000000000000000000"},
        {1.2345e25, 0, "1.2345e+25"},
        {1e-6, 0, "0.000001"},
        {1.5e-6, 0, "0.0000015"},
        {1e-7, 0, "1e-7"},
        {1.25e-7, 0, "1.25e-7"},
        {-2.5, 0, "-2.5"},
        {-0.0, 0, "-0"},
        {0.0, 0, "0"},
        {std::nan(""), 0, "NaN"},
        {inf, 0, "Infinity"},
        {-inf, 0, "-Infinity"},
        {9007199254740992.0, 0, "9007199254740992"},
        {9007199254740993.0, 0, "9007199254740992"},
        {9007199254740994.0, 0, "9007199254740994"},
        {-9007199254740991.0, 0, "-9007199254740991"},
        {std::numeric_limits<double>::max(), 0, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), 0, "5e-324"},
        {std::numeric_limits<double>::min(), 0, "2.2250738585072014e-308"},
        // Fixed significant digits, correctly rounded, trailing zeros dropped.
        {1.0 / 3.0, 3, "0.333"},
        {2.0 / 3.0, 3, "0.667"},
        {1234567, 3, "1230000"},
        {0.5, 5, "0.5"},
        {0.1, 20, "0.10000000000000000555"},
        {-1e-7, 2, "-1e-7"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Text(c.value, c.digits), c.text) << "digits " << c.digits;
    }
}

TEST(NumberText, ShortestTextReadsBack) {
    const double values[] = {0.1 + 0.2,     1e-300, 4.35,          2.0 / 7.0,
                             6.02214076e23, -1e-5,  123456789012.5};
    for (double x : values) {
        std::string text = Text(x);
        // The comparison is exact on purpose. 0.1 + 0.2 must print as 0.30000000000000004, because
        // "0.3" would read back as a different double.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    }
}

TEST(NumberText, BufferLimits) {
    char buffer[64];
    double x = 1;
    // Even the text "1", which needs two bytes, is refused below a size of 10, so callers cannot
    // size a buffer by the text they expect.
    EXPECT_EQ(NumberToText(buffer, &x, 0, 9), nullptr);
    EXPECT_NE(NumberToText(buffer, &x, 0, 10), nullptr);
    // Fixed digits need room for them first.
    EXPECT_EQ(NumberToText(buffer, &x, 20, 29), nullptr);
    // A text that passes the end in the middle of its zeros is refused.
    double big = 1.5e21;
    EXPECT_EQ(NumberToText(buffer, &big, 0, 20), nullptr);
    // The text has 22 digits, so 23 bytes is an exact fit with the NUL.
    EXPECT_NE(NumberToText(buffer, &big, 0, 23), nullptr);
    EXPECT_STREQ(buffer, "1500000000000000000000");
    // Sixteen digits ask for 22 bytes, although the text "-0.333…" with its
    // NUL needs only 20.
    double third = -1.0 / 3.0;
    EXPECT_EQ(NumberToText(buffer, &third, 0, 21), nullptr);
    EXPECT_NE(NumberToText(buffer, &third, 0, 22), nullptr);
}

TEST(NumberText, NonFiniteTest) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double big = std::numeric_limits<double>::max();
    EXPECT_TRUE(Double_IsNonFinite(&inf));
    EXPECT_TRUE(Double_IsNonFinite(&nan));
    // The largest finite double is the closest neighbour of infinity and must still count as
    // finite.
    EXPECT_FALSE(Double_IsNonFinite(&big));
}

TEST(NumberText, UnicodeSpace) {
    const struct {
        unsigned int c;
        bool space;
    } cases[] = {
        {0x20, true},    {0x09, true},     {0x0D, true},      {0x08, false},  {0x0E, false},
        {'a', false},    {0x85, false},    {0xA0, true},      {0xAD, true},   {0x1680, true},
        {0x2000, true},  {0x200B, true},   {0x2028, true},    {0x2029, true}, {0x3000, true},
        {0xFEFF, true},  {0x0903, true},   {0x0901, false},   {0xD800, true}, {0xE000, true},
        {0x4E00, false}, {0x10FFFD, true}, {0x110000, false},
    };
    // The set is not the usual white space. The soft hyphen 0xAD, the sign 0x0903, the surrogate
    // 0xD800 and private-use characters count as space, while the control 0x85 does not, so a
    // standard library test cannot replace this function.
    for (const auto& c : cases) EXPECT_EQ(Unicode_IsSpace(c.c), c.space) << std::hex << c.c;
}

TEST(NumberText, RadixDigits) {
    EXPECT_TRUE(Char_IsRadixDigit('f', 16));
    EXPECT_TRUE(Char_IsRadixDigit('F', 16));
    EXPECT_TRUE(Char_IsRadixDigit('9', 16));
    EXPECT_FALSE(Char_IsRadixDigit('g', 16));
    EXPECT_FALSE(Char_IsRadixDigit('2', 2));
    EXPECT_TRUE(Char_IsRadixDigit('z', 36));
    // In ASCII the underscore lies between 'Z' and 'a', so a single range from 'A' to 'z' would
    // wrongly accept it.
    EXPECT_FALSE(Char_IsRadixDigit('_', 36));
}

}  // namespace
