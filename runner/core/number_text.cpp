// Shortest round-trip number text and the character tests of the number
// parser. Digits come from the standard library's correctly rounded
// conversion; the layout around them is the script language's own.
#include "runner/core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// A double has at most 767 significant decimal digits; more are all zeros.
constexpr int kMaxDigits = 780;

// x = 0.d1d2…dn × 10^e, with no leading or trailing zeros in d.
struct DecimalDigits {
    // Not NUL-terminated; only the first count characters are meaningful.
    char digits[kMaxDigits + 1];
    int count;
    // For 123.45 the digits are 12345 and the exponent is 3; for 0.001 they are 1 and -2.
    int exponent;
};

// Expects a finite value above zero. With digits at 0 or below, to_chars picks the shortest text
// that reads back as the same double; otherwise it rounds to that many significant digits, capped
// at kMaxDigits.
void MakeDigits(double ax, int digits, DecimalDigits& out) {
    char text[kMaxDigits + 32];
    std::to_chars_result r =
        digits <= 0 ? std::to_chars(text, text + sizeof text, ax, std::chars_format::scientific)
                    : std::to_chars(text, text + sizeof text, ax, std::chars_format::scientific,
                                    std::min(digits, kMaxDigits) - 1);
    // The text is "d[.ddd]e±XX".
    const char* p = text;
    int n = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') out.digits[n++] = *p;
    }
    ++p;
    // The sign is handled by hand because from_chars accepts a minus but rejects the plus that
    // to_chars writes.
    bool negative = *p == '-';
    ++p;
    int exponent = 0;
    std::from_chars(p, r.ptr, exponent);
    while (n > 1 && out.digits[n - 1] == '0') --n;
    out.count = n;
    // Moving the point in front of the first digit raises the exponent by one: 2.5e+00 becomes
    // 0.25 × 10^1.
    out.exponent = (negative ? -exponent : exponent) + 1;
}

// Bounded writer that keeps one byte for the terminating NUL.
class TextWriter {
public:
    // size must be at least 1, otherwise last_ would lie before the buffer. NumberToText has
    // checked for 10 or more by then.
    TextWriter(char* buffer, std::size_t size) : pos_(buffer), last_(buffer + size - 1) {}
    void Put(char c) {
        // Characters that do not fit are dropped and the failure is remembered, so callers can
        // write on and test once in Finish.
        if (pos_ >= last_) {
            ok_ = false;
            return;
        }
        *pos_++ = c;
    }
    void Put(const char* text, int count) {
        for (int i = 0; i < count; ++i) Put(text[i]);
    }
    void PutRepeated(char c, int count) {
        for (int i = 0; i < count; ++i) Put(c);
    }
    // Gives the address of the NUL, so a caller can append there, or null when something was
    // dropped. In that case the buffer holds unterminated partial text.
    char* Finish() {
        if (!ok_) return nullptr;
        *pos_ = '\0';
        return pos_;
    }

private:
    char* pos_;
    char* last_;
    bool ok_ = true;
};

// Code points above U+00A0 whose general category is Zs, Zl, Zp, Cc, Cf, Cs,
// Co or Mc (Unicode 14.0), as inclusive ranges in ascending order.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};
// Unicode_IsSpace does a binary search here, so new entries must keep the ascending order and must
// not overlap.
constexpr CodeRange kSpaceRanges[] = {
    {0xAD, 0xAD},       {0x600, 0x605},       {0x61C, 0x61C},     {0x6DD, 0x6DD},
    {0x70F, 0x70F},     {0x890, 0x891},       {0x8E2, 0x8E2},     {0x903, 0x903},
    {0x93B, 0x93B},     {0x93E, 0x940},       {0x949, 0x94C},     {0x94E, 0x94F},
    {0x982, 0x983},     {0x9BE, 0x9C0},       {0x9C7, 0x9C8},     {0x9CB, 0x9CC},
    {0x9D7, 0x9D7},     {0xA03, 0xA03},       {0xA3E, 0xA40},     {0xA83, 0xA83},
    {0xABE, 0xAC0},     {0xAC9, 0xAC9},       {0xACB, 0xACC},     {0xB02, 0xB03},
    {0xB3E, 0xB3E},     {0xB40, 0xB40},       {0xB47, 0xB48},     {0xB4B, 0xB4C},
    {0xB57, 0xB57},     {0xBBE, 0xBBF},       {0xBC1, 0xBC2},     {0xBC6, 0xBC8},
    {0xBCA, 0xBCC},     {0xBD7, 0xBD7},       {0xC01, 0xC03},     {0xC41, 0xC44},
    {0xC82, 0xC83},     {0xCBE, 0xCBE},       {0xCC0, 0xCC4},     {0xCC7, 0xCC8},
    {0xCCA, 0xCCB},     {0xCD5, 0xCD6},       {0xD02, 0xD03},     {0xD3E, 0xD40},
    {0xD46, 0xD48},     {0xD4A, 0xD4C},       {0xD57, 0xD57},     {0xD82, 0xD83},
    {0xDCF, 0xDD1},     {0xDD8, 0xDDF},       {0xDF2, 0xDF3},     {0xF3E, 0xF3F},
    {0xF7F, 0xF7F},     {0x102B, 0x102C},     {0x1031, 0x1031},   {0x1038, 0x1038},
    {0x103B, 0x103C},   {0x1056, 0x1057},     {0x1062, 0x1064},   {0x1067, 0x106D},
    {0x1083, 0x1084},   {0x1087, 0x108C},     {0x108F, 0x108F},   {0x109A, 0x109C},
    {0x1680, 0x1680},   {0x1715, 0x1715},     {0x1734, 0x1734},   {0x17B6, 0x17B6},
    {0x17BE, 0x17C5},   {0x17C7, 0x17C8},     {0x180E, 0x180E},   {0x1923, 0x1926},
    {0x1929, 0x192B},   {0x1930, 0x1931},     {0x1933, 0x1938},   {0x1A19, 0x1A1A},
    {0x1A55, 0x1A55},   {0x1A57, 0x1A57},     {0x1A61, 0x1A61},   {0x1A63, 0x1A64},
    {0x1A6D, 0x1A72},   {0x1B04, 0x1B04},     {0x1B35, 0x1B35},   {0x1B3B, 0x1B3B},
    {0x1B3D, 0x1B41},   {0x1B43, 0x1B44},     {0x1B82, 0x1B82},   {0x1BA1, 0x1BA1},
    {0x1BA6, 0x1BA7},   {0x1BAA, 0x1BAA},     {0x1BE7, 0x1BE7},   {0x1BEA, 0x1BEC},
    {0x1BEE, 0x1BEE},   {0x1BF2, 0x1BF3},     {0x1C24, 0x1C2B},   {0x1C34, 0x1C35},
    {0x1CE1, 0x1CE1},   {0x1CF7, 0x1CF7},     {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},     {0x3000, 0x3000},   {0x302E, 0x302F},
    {0xA823, 0xA824},   {0xA827, 0xA827},     {0xA880, 0xA881},   {0xA8B4, 0xA8C3},
    {0xA952, 0xA953},   {0xA983, 0xA983},     {0xA9B4, 0xA9B5},   {0xA9BA, 0xA9BB},
    {0xA9BE, 0xA9C0},   {0xAA2F, 0xAA30},     {0xAA33, 0xAA34},   {0xAA4D, 0xAA4D},
    {0xAA7B, 0xAA7B},   {0xAA7D, 0xAA7D},     {0xAAEB, 0xAAEB},   {0xAAEE, 0xAAEF},
    {0xAAF5, 0xAAF5},   {0xABE3, 0xABE4},     {0xABE6, 0xABE7},   {0xABE9, 0xABEA},
    {0xABEC, 0xABEC},   {0xD800, 0xF8FF},     {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x11000, 0x11000}, {0x11002, 0x11002},   {0x11082, 0x11082}, {0x110B0, 0x110B2},
    {0x110B7, 0x110B8}, {0x110BD, 0x110BD},   {0x110CD, 0x110CD}, {0x1112C, 0x1112C},
    {0x11145, 0x11146}, {0x11182, 0x11182},   {0x111B3, 0x111B5}, {0x111BF, 0x111C0},
    {0x111CE, 0x111CE}, {0x1122C, 0x1122E},   {0x11232, 0x11233}, {0x11235, 0x11235},
    {0x112E0, 0x112E2}, {0x11302, 0x11303},   {0x1133E, 0x1133F}, {0x11341, 0x11344},
    {0x11347, 0x11348}, {0x1134B, 0x1134D},   {0x11357, 0x11357}, {0x11362, 0x11363},
    {0x11435, 0x11437}, {0x11440, 0x11441},   {0x11445, 0x11445}, {0x114B0, 0x114B2},
    {0x114B9, 0x114B9}, {0x114BB, 0x114BE},   {0x114C1, 0x114C1}, {0x115AF, 0x115B1},
    {0x115B8, 0x115BB}, {0x115BE, 0x115BE},   {0x11630, 0x11632}, {0x1163B, 0x1163C},
    {0x1163E, 0x1163E}, {0x116AC, 0x116AC},   {0x116AE, 0x116AF}, {0x116B6, 0x116B6},
    {0x11720, 0x11721}, {0x11726, 0x11726},   {0x1182C, 0x1182E}, {0x11838, 0x11838},
    {0x11930, 0x11935}, {0x11937, 0x11938},   {0x1193D, 0x1193D}, {0x11940, 0x11940},
    {0x11942, 0x11942}, {0x119D1, 0x119D3},   {0x119DC, 0x119DF}, {0x119E4, 0x119E4},
    {0x11A39, 0x11A39}, {0x11A57, 0x11A58},   {0x11A97, 0x11A97}, {0x11C2F, 0x11C2F},
    {0x11C3E, 0x11C3E}, {0x11CA9, 0x11CA9},   {0x11CB1, 0x11CB1}, {0x11CB4, 0x11CB4},
    {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94},   {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6},
    {0x13430, 0x13438}, {0x16F51, 0x16F87},   {0x16FF0, 0x16FF1}, {0x1BCA0, 0x1BCA3},
    {0x1D165, 0x1D166}, {0x1D16D, 0x1D17A},   {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

}  // namespace

// Writes the number and returns the end of the text, or null when the buffer is too small. The
// digits argument works as in MakeDigits.
char* NumberToText(char* buffer, const double* x, int digits, std::size_t size) {
    // Applies to every value, even 0: digits 15 needs a size of 25. The constant 10 is just enough
    // for "-Infinity" with its NUL.
    if (size < static_cast<std::size_t>(std::max(digits, 0)) + 10) return nullptr;
    TextWriter out(buffer, size);
    double value = *x;
    if (Double_IsNonFinite(x)) {
        if (std::isnan(value)) {
            out.Put("NaN", 3);
        } else {
            if (value < 0) out.Put('-');
            out.Put("Infinity", 8);
        }
        return out.Finish();
    }
    if (value == 0) {
        // A negative zero compares equal to 0, so only signbit can tell it apart; it is written as
        // "-0".
        if (std::signbit(value)) out.Put('-');
        out.Put('0');
        return out.Finish();
    }

    DecimalDigits d;
    // Non-finite values and zero have returned by now, which meets what MakeDigits expects.
    MakeDigits(std::fabs(value), digits, d);
    const int n = d.count;
    const int e = d.exponent;
    // An early exit for long digit strings. Padding zeros and exponents are not fully covered by
    // it, so the bound inside TextWriter decides the rest.
    if (size < static_cast<std::size_t>(n) + 6) return nullptr;
    if (value < 0) out.Put('-');
    // Chooses scientific form. 0.000001 has e = -5 and stays plain, while 0.0000001 has e = -6 and
    // becomes 1e-7. At the upper end 1e20 (n = 1, e = 21) is written out in full, and 1e21 (e =
    // 22) becomes 1e+21.
    if (e < -5 || e > n + 20) {
        out.Put(d.digits[0]);
        if (n > 1) {
            out.Put('.');
            out.Put(d.digits + 1, n - 1);
        }
        out.Put('e');
        // The printed form has one digit before the point, so its exponent is e - 1. The sign is
        // written here and the magnitude below.
        out.Put(e - 1 < 0 ? '-' : '+');
        char exponent[8];
        std::to_chars_result r =
            std::to_chars(exponent, exponent + sizeof exponent, std::abs(e - 1));
        out.Put(exponent, static_cast<int>(r.ptr - exponent));
    } else if (e > 0) {
        // 123.45 has e = 3 and n = 5, giving "123", a point and "45". 1200 has the digits 12 and e
        // = 4, so two zeros are added and no point.
        int whole = std::min(e, n);
        out.Put(d.digits, whole);
        if (e < n) {
            out.Put('.');
            out.Put(d.digits + e, n - e);
        } else {
            out.PutRepeated('0', e - n);
        }
    } else {
        out.Put("0.", 2);
        // e is 0 or negative here: 0.5 has e = 0 and needs no zeros, 0.05 has e = -1 and gets one.
        out.PutRepeated('0', -e);
        out.Put(d.digits, n);
    }
    return out.Finish();
}

bool Double_IsNonFinite(const double* x) {
    std::uint64_t bits;
    std::memcpy(&bits, x, sizeof bits);
    // All eleven exponent bits are set for infinities and NaNs of either sign, and for no finite
    // value.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool Unicode_IsSpace(unsigned int codePoint) {
    // Settles the low range completely, so other controls such as 0x85 are not spaces here. The
    // table begins above it.
    if (codePoint <= 0xA0) {
        return codePoint == 0x20 || (codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0xA0;
    }
    if (codePoint == 0x2028) return true;
    if (codePoint > 0x10FFFF) return false;
    const CodeRange* end = std::end(kSpaceRanges);
    // Finds the first range that starts after the code point, so only the range before it can
    // match. 0x604 lands on 0x61C and fits the previous range 0x600 to 0x605; 0x606 lands there
    // too but exceeds 0x605. Without a previous range the answer is false.
    const CodeRange* it =
        std::upper_bound(std::begin(kSpaceRanges), end, codePoint,
                         [](unsigned int c, const CodeRange& range) { return c < range.first; });
    return it != std::begin(kSpaceRanges) && codePoint <= (it - 1)->last;
}

// With radix 16, both f and F pass and g does not.
bool Char_IsRadixDigit(int c, int radix) {
    static constexpr char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Keeps the index inside the 36 digits. A radix of 0 or less accepts nothing, and one above 36
    // acts as 36.
    radix = std::clamp(radix, 0, 36);
    for (int i = 0; i < radix; ++i) {
        if (c == kLower[i] || c == kUpper[i]) return true;
    }
    return false;
}
