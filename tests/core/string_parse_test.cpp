// Parsing of script text into numbers and bools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/core/value_ops_test_support.h"

namespace {

using StringParse = ValueOpsTest;

// Each row gives a text, the strict flag, and the expected result and number. An underscore run in
// hex joins on when a digit or capital follows, so 0x1F_FF reads as 0x1FFF = 8191, while 0x1F_ff
// stops at 0x1F = 31.
TEST_F(StringParse, Numbers) {
    const struct {
        const char* text;
        bool strict;
        // Not implied by value: strict 1_000 is refused, yet the 1 read before the underscore is
        // still stored.
        bool ok;
        double value;
    } cases[] = {
        {"12.5", false, true, 12.5},
        {"0x1F_FF", false, true, 8191},
        {"0x1f", false, true, 31},
        // A run after underscores must start with a digit or a capital.
        {"0x1F_ff", false, true, 31},
        {"0b101_1", false, true, 11},
        {"0x", false, false, 0},
        {"0b2", false, false, 0},
        {"1_000", false, true, 1},
        {"1_000", true, false, 1},
        {"ref 12", false, true, 12},
        {"ref x", false, false, 0},
        {"abc", false, false, 0},
        {"", false, false, 0},
        {" 7", true, true, 7},
    };
    for (const auto& c : cases) {
        String_StrictNumberParsing = c.strict;
        // Starting at -1 proves that a refused text such as "abc" stores 0 rather than leaving the
        // output alone.
        double value = -1;
        EXPECT_EQ(String_ParseNumber(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double value = -1;
    EXPECT_FALSE(String_ParseNumber(nullptr, &value));
}

// The two widths differ on leftovers and range. "12 " and "1.5" pass as 64-bit but fail as 32-bit,
// though 12 and 1 are still stored. For 32 bits, decimal 3000000000 clamps to INT32_MAX, while hex
// 0x7FFFFFFFFFFFFFFF keeps its low 32 bits, all ones, giving -1.
TEST_F(StringParse, Integers) {
    const struct {
        const char* text;
        bool ok64;
        int64_t value64;
        bool ok32;
        int32_t value32;
    } cases[] = {
        {"42", true, 42, true, 42},
        {"-1_5", true, -15, true, -15},
        {"12 ", true, 12, false, 12},
        {"1.5", true, 1, false, 1},
        {"0x7FFFFFFFFFFFFFFF", true, INT64_MAX, true, -1},
        {"0x1_0", true, 16, true, 16},
        {"3000000000", true, 3000000000, true, INT32_MAX},
        {"-3000000000", true, -3000000000, true, INT32_MIN},
        {"x", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        int64_t value64 = -1;
        int32_t value32 = -1;
        EXPECT_EQ(String_ParseInt64(c.text, &value64), c.ok64) << c.text;
        EXPECT_EQ(value64, c.value64) << c.text;
        EXPECT_EQ(String_ParseInt32(c.text, &value32), c.ok32) << c.text;
        EXPECT_EQ(value32, c.value32) << c.text;
    }
    // Strict mode turns the trailing space that the table accepted into a failure for the 64-bit
    // parser too.
    String_StrictNumberParsing = true;
    int64_t value = 0;
    EXPECT_FALSE(String_ParseInt64("12 ", &value));
}

TEST_F(StringParse, Bools) {
    const struct {
        const char* text;
        // Tells a readable false, such as "0.5", from unreadable text, which also returns false.
        bool ok;
        bool value;
    } cases[] = {
        {"TRUE", true, true}, {"False", true, false}, {"1.5", true, true},
        {"0.5", true, false}, {"yes", false, false},  {"", false, false},
    };
    for (const auto& c : cases) {
        bool failed = false;
        EXPECT_EQ(String_ToBoolReport(c.text, false, &failed), c.value) << c.text;
        EXPECT_EQ(failed, !c.ok) << c.text;
    }
    // The loop passed false for reporting, so its two unreadable texts must have raised nothing.
    EXPECT_EQ(TakeErrors(), "");
    bool failed = false;
    String_ToBoolReport("yes", true, &failed);
    EXPECT_EQ(TakeErrors(), "unable to convert string \"yes\" to bool");
}

// Blank text counts as 0. Hex gives a real unless want64 is set or the number needs more than 32
// bits: 0x100000000 becomes an int64 without being asked.
TEST_F(StringParse, NumberValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        bool want64;
        uint32_t kind;
        double real;  // or the int64, for kind int64
    } cases[] = {
        {" 12 ", false, VALUE_REAL, 12},
        {"", false, VALUE_REAL, 0},
        {"  ", false, VALUE_REAL, 0},
        {"0x1F", false, VALUE_REAL, 31},
        {"0X1F", true, VALUE_INT64, 31},
        {"0x100000000", false, VALUE_INT64, 4294967296.0},
        {"Infinity", false, VALUE_REAL, inf},
        {"-Infinity", false, VALUE_REAL, -inf},
        {"+Infinity ", false, VALUE_REAL, inf},
        {"-5", false, VALUE_REAL, -5},
        {".5", false, VALUE_REAL, 0.5},
        {"\xE3\x80\x80"
         "5\xEF\xBB\xBF",
         false, VALUE_REAL, 5},  // U+3000 before, U+FEFF after
    };
    for (const auto& c : cases) {
        RValue value;
        String_ToNumberValue(&value, c.text, c.want64);
        EXPECT_EQ(RValue_Kind(&value), c.kind) << c.text;
        if (c.kind == VALUE_INT64) {
            // The cast loses nothing here, since 31 and 2^32 are both exact as doubles.
            EXPECT_EQ(static_cast<double>(value.v64), c.real) << c.text;
        } else {
            EXPECT_EQ(value.real, c.real) << c.text;
        }
    }
    // Unreadable text is NaN with the bit pattern 0x7FFFFFFFFFFFFFFF.
    for (const char* text : {"12abc", "0xg", "abc", "Inf", "5\xC2\x85", "-", "."}) {
        RValue value;
        String_ToNumberValue(&value, text, false);
        EXPECT_EQ(RValue_Kind(&value), VALUE_REAL) << text;
        uint64_t bits;
        // NaN never compares equal, even to itself, so the bits are copied out and compared as an
        // integer, which also pins the sign and payload.
        std::memcpy(&bits, &value.real, sizeof bits);
        EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull) << text;
    }
}

}  // namespace
