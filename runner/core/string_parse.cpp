// Parsers of script text into numbers and bools.
#include "runner/core/string_parse.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/number_text.h"
#include "runner/core/rvalue.h"

// Turns script text into reals, integers and bools, with digit loops for prefixed and underscored
// numbers and the C library for the rest. Functions with an out argument write zero there first,
// so a failed read still leaves a defined value. The integer parsers share one core that builds
// the value in 64 unsigned bits and reports where reading stopped; each caller then judges the
// leftover characters. Bool conversion tries the number parser first and compares words only when
// that fails. Conversion to a script value has its own rules for hexadecimal, infinity and white
// space.
bool String_StrictNumberParsing = false;

namespace {

// The 99 lies above every base used here (2, 10 and 16), so loops that test for a digit below the
// base also stop at the NUL.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Appends the run of base digits at *p to value (wrapping); answers how many
// digits were read.
int ReadRun(const char*& p, int base, uint64_t& value) {
    int count = 0;
    while (DigitValue(*p) < base) {
        // Overflow wraps modulo 2^64, since the arithmetic is unsigned.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
        ++p;
        ++count;
    }
    return count;
}

// A run after underscores starts with a digit, or in hexadecimal with an
// upper-case letter.
bool StartsRun(char c, int base) {
    // Only the first digit is tested this way: "0x1_Ff" reads as 0x1FF, but "0x1_ff" stops before
    // the first f with the value 1.
    if (base == 16) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    return DigitValue(c) < base;
}

// Skips "_" runs, each followed by a run of digits that is appended.
void ReadUnderscoreRuns(const char*& p, int base, uint64_t& value, bool negative) {
    while (*p == '_') {
        while (*p == '_') ++p;
        // The underscores are already passed at this point, so "12_" counts as read to its end.
        if (!StartsRun(*p, base)) break;
        uint64_t run = 0;
        uint64_t scale = 1;
        while (DigitValue(*p) < base) {
            run = run * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
            scale *= static_cast<uint64_t>(base);
            ++p;
        }
        // The scale keeps leading zeros in place: "1_05" has run 5 and scale 100, giving 105. A
        // negative value grows away from zero: "-1_234" gives -1 * 1000 - 234 = -1234.
        value = value * scale + (negative ? 0 - run : run);
    }
}

// "0b" and "0x" prefixes: base, or 0 when the text has none.
int PrefixBase(const char* text) {
    if (text[0] != '0') return 0;
    if (text[1] == 'b') return 2;
    if (text[1] == 'x') return 16;
    return 0;
}

// The integer forms shared by the 64- and 32-bit parsers; *rest is where
// reading stopped. Answers whether anything was read.
bool ParseInteger(const char* text, uint64_t& value, const char*& rest) {
    value = 0;
    rest = text;
    int base = PrefixBase(text);
    if (base != 0) {
        const char* p = text + 2;
        // A prefix without digits fails outright; its "0" is not read as a decimal number instead.
        if (ReadRun(p, base, value) == 0) return false;
        ReadUnderscoreRuns(p, base, value, false);
        rest = p;
        return true;
    }
    char* end = nullptr;
    long long whole = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = static_cast<uint64_t>(whole);
    // The sign comes from the text because the value can lose it: for "-0_5" strtoll gives 0, yet
    // the run must make -5.
    const char* sign = text;
    while (std::isspace(static_cast<unsigned char>(*sign))) ++sign;
    const char* p = end;
    ReadUnderscoreRuns(p, 10, value, *sign == '-');
    rest = p;
    return true;
}

// Decodes one UTF-8 code point at p; malformed bytes read as U+FFFD.
unsigned int DecodeUtf8(const char* p, int& length) {
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    unsigned int c = b(0);
    int extra = c < 0x80             ? 0
                : (c & 0xE0) == 0xC0 ? 1
                : (c & 0xF0) == 0xE0 ? 2
                : (c & 0xF8) == 0xF0 ? 3
                                     : -1;
    length = 1;
    if (extra < 0) return 0xFFFD;
    if (extra == 0) return c;
    // The mask keeps the lead byte's 5, 4 or 3 payload bits. Bytes E3 80 80 give 3, then 0xC0,
    // then 0x3000.
    unsigned int code = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        // A NUL fails this test too, so a sequence cut short is not read past the end; length is
        // still 1 and the caller resumes at the next byte.
        if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
        code = (code << 6) | (b(i) & 0x3F);
    }
    length = extra + 1;
    return code;
}

const char* SkipSpace(const char* p) {
    while (*p != '\0') {
        int length = 0;
        if (!Unicode_IsSpace(DecodeUtf8(p, length))) break;
        p += length;
    }
    return p;
}

// Copying the bits gives exactly this pattern: a quiet NaN with a clear sign bit and all fraction
// bits set.
double NotANumber() {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

}  // namespace

// Underscores count only after a prefix: "1_000" reads as 1, and fails in strict mode because
// "_000" is left over.
bool String_ParseNumber(const char* text, double* out) {
    *out = 0;
    if (text == nullptr) return false;
    const char* rest = text;
    int base = PrefixBase(text);
    if (base != 0) {
        uint64_t value = 0;
        const char* p = text + 2;
        if (ReadRun(p, base, value) == 0) return false;
        // The value stays unsigned here: sixteen F digits give about 1.8e19, where
        // String_ParseInt64 gives -1.
        ReadUnderscoreRuns(p, base, value, false);
        *out = static_cast<double>(value);
        rest = p;
    } else {
        char* end = nullptr;
        double value = std::strtod(text, &end);
        if (end == text) {
            if (std::strncmp(text, "ref ", 4) != 0) return false;
            value = std::strtod(text + 4, &end);
            if (end == text + 4) return false;
        }
        *out = value;
        rest = end;
    }
    return !(String_StrictNumberParsing && *rest != '\0');
}

bool String_ParseInt64(const char* text, int64_t* out) {
    *out = 0;
    if (text == nullptr) return false;
    uint64_t value = 0;
    const char* rest = nullptr;
    bool read = ParseInteger(text, value, rest);
    *out = static_cast<int64_t>(value);
    return read && !(String_StrictNumberParsing && *rest != '\0');
}

bool String_ParseInt32(const char* text, int32_t* out) {
    *out = 0;
    if (text == nullptr) return false;
    uint64_t value = 0;
    const char* rest = nullptr;
    bool read = ParseInteger(text, value, rest);
    int64_t wide = static_cast<int64_t>(value);
    // Prefixed text keeps its low 32 bits instead: "0xFFFFFFFF" gives -1, while decimal
    // "3000000000" gives 2147483647.
    if (PrefixBase(text) == 0) {
        // Decimal text saturates at the 32-bit range, as the C conversion does.
        wide = wide < INT32_MIN ? INT32_MIN : wide > INT32_MAX ? INT32_MAX : wide;
    }
    *out = static_cast<int32_t>(wide);
    // The strict flag plays no part here. "12abc" fails, although out already holds 12.
    return read && *rest == '\0';
}

bool String_ToBool(const char* text, int32_t* out) {
    *out = 0;
    if (text == nullptr) return false;
    double number = 0;
    if (String_ParseNumber(text, &number)) {
        *out = number > 0.5 ? 1 : 0;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = 1;
        return true;
    }
    return strcasecmp(text, "false") == 0;
}

// The failed flag is set but not cleared here, so the caller must start it at false.
bool String_ToBoolReport(const char* text, bool report, bool* failed) {
    int32_t flag = 0;
    if (String_ToBool(text, &flag)) return flag != 0;
    *failed = true;
    if (report)
        Core_RaiseError("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
    return false;
}

void String_ToNumberValue(RValue* out, const char* text, bool want64) {
    // This 0 is the result for null, empty and blank text.
    RValue_InitReal(out, 0);
    if (text == nullptr) return;
    const char* p = SkipSpace(text);
    if (*p == '\0') return;

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        uint64_t value = 0;
        if (ReadRun(p, 16, value) == 0) {
            RValue_InitReal(out, NotANumber());
            return;
        }
        // Sixteen F digits become -1, which fits the int32 range and so gives a real unless want64
        // is set; "0xFFFFFFFF" is 4294967295 and gives an int64.
        int64_t number = static_cast<int64_t>(value);
        if (want64 || number < INT32_MIN || number > INT32_MAX) {
            RValue_InitInt64(out, number);
        } else {
            RValue_InitReal(out, static_cast<double>(number));
        }
    } else {
        const char c = *p;
        const bool signedInfinity =
            (c == '-' || c == '+') && std::strncmp(p + 1, "Infinity", 8) == 0;
        if (c == 'I' || signedInfinity) {
            if (std::strncmp(c == 'I' ? p : p + 1, "Infinity", 8) != 0) {
                RValue_InitReal(out, NotANumber());
                return;
            }
            RValue_InitReal(out, c == '-' ? -HUGE_VAL : HUGE_VAL);
            p += c == 'I' ? 8 : 9;
        } else if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
            char* end = nullptr;
            // No test for an empty read is needed: with "-abc" p stays on the sign, and the last
            // line turns the result into NaN.
            RValue_InitReal(out, std::strtod(p, &end));
            p = end;
        } else {
            RValue_InitReal(out, NotANumber());
            return;
        }
    }
    if (*SkipSpace(p) != '\0') RValue_InitReal(out, NotANumber());
}
