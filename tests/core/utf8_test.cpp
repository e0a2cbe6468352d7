// Tests of the UTF-8 routines: decoding by lead-byte class (including
// malformed and truncated text), encoding, counting, white space, the two
// comparisons, the backwards search and the wide-to-narrow copy.
#include "runner/core/utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "runner/core/memory_manager.h"

namespace {

// The lead byte fixes how many bytes are wanted, and each byte after it gives its low six bits
// whether or not it is a continuation byte. For "\x9F" "A" that is 0x1F << 6 | 0x01 = 0x7C1.
TEST(Utf8Decode, ClassTable) {
    struct Case {
        const char* bytes;
        uint32_t code;
        int advance;
    };
    // A code of 0 does not prove that the terminator was reached: "\xC0\x80" yields 0 after two
    // bytes and a lone "\xF0" yields 0 after one, while the empty text yields 0 without moving. A
    // loop that runs until 0 ends early on such text.
    const Case cases[] = {
        {"", 0, 0},
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xED\xA0\x80", 0xD800, 3},
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},
        // Malformed text decodes by class, consuming whatever follows.
        {"\x80" "A", 0x01, 2},
        {"\x9F" "A", 0x7C1, 2},
        {"\xFF\x41\x42", 0xF042, 3},
        {"\xF8\x81\x82", 0x8042, 3},
        {"\xA5\x81\x82", 0x5042, 3},
        {"\xC0\x80", 0x00, 2},
        {"\xC3" "AB", 0xC1, 2},
        // A terminator inside a sequence stops the decoder on the terminator;
        // the missing bytes count as zero bits.
        {"\xC3", 0xC0, 1},
        {"\xE2", 0x2000, 1},
        {"\xE2\x82", 0x2080, 2},
        {"\xF0", 0x00, 1},
        {"\xF0\x9F", 0x1F000, 2},
        {"\xF0\x9F\x98", 0x1F600, 3},
        {"\xFF", 0xF000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes of length " << std::strlen(c.bytes) << ", code " << c.code);
        const char* text = c.bytes;
        EXPECT_EQ(UTF8_PeekChar(text), c.code);
        EXPECT_EQ(text, c.bytes);
        EXPECT_EQ(UTF8_DecodeChar(&text), c.code);
        EXPECT_EQ(text - c.bytes, c.advance);
        // The cursor may land on the terminator but not beyond it: "\xE2\x82" wants three bytes,
        // has two, and advances by 2.
        EXPECT_LE(text - c.bytes, static_cast<std::ptrdiff_t>(std::strlen(c.bytes)));
    }
}

TEST(Utf8Decode, WalkStopsAtTheTerminator) {
    // Truncated sequences at the end: the walk ends on the terminator and
    // further decodes stay there.
    const char* const texts[] = {"ab\xF0\x9F", "\xE2", "x\xC3", "\xF0\x9F\x98", "ok"};
    for (const char* start : texts) {
        SCOPED_TRACE(start);
        const char* end = start + std::strlen(start);
        const char* text = start;
        // The cap of 16 ends the loop even if the decoder never yields 0, so the checks below
        // still run. For "ab\xF0\x9F" the steps are 'a', 'b' and 0x1F000, then 0 with the cursor
        // at offset 4.
        int steps = 0;
        while (UTF8_DecodeChar(&text) != 0 && steps < 16) ++steps;
        EXPECT_EQ(text, end);
        EXPECT_EQ(UTF8_DecodeChar(&text), 0u);
        EXPECT_EQ(text, end);
    }
}

TEST(Utf8Encode, LengthsAndBytes) {
    struct Case {
        uint32_t code;
        const char* bytes;
        int length;
    };
    // The rows sit on both sides of each length change: 0x7F/0x80, 0x7FF/0x800 and 0xFFFF/0x10000.
    // The length is chosen before high bits are dropped, so 0x200041 keeps only 0x41 yet takes the
    // four-byte form. A surrogate such as 0xD800 is encoded like its neighbours.
    const Case cases[] = {
        {0x00, "\0", 1},
        {0x41, "A", 1},
        {0x7F, "\x7F", 1},
        {0x80, "\xC2\x80", 2},
        {0xE9, "\xC3\xA9", 2},
        {0x7FF, "\xDF\xBF", 2},
        {0x800, "\xE0\xA0\x80", 3},
        {0x20AC, "\xE2\x82\xAC", 3},
        {0xD800, "\xED\xA0\x80", 3},
        {0xFFFF, "\xEF\xBF\xBF", 3},
        {0x10000, "\xF0\x90\x80\x80", 4},
        {0x1F600, "\xF0\x9F\x98\x80", 4},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", 4},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF", 4},
        // Bits above bit 20 are dropped.
        {0x200041, "\xF0\x80\x81\x81", 4},
        {0xFFFFFFFF, "\xF7\xBF\xBF\xBF", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
        // The filler shows a write just behind the sequence, which is at most four bytes long, as
        // a changed '#'.
        char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        ASSERT_EQ(UTF8_EncodeChar(buffer, c.code), c.length);
        EXPECT_EQ(std::memcmp(buffer, c.bytes, static_cast<size_t>(c.length)), 0);
        EXPECT_EQ(buffer[c.length], '#') << "no terminator is written";
        // The round trip leaves out codes that cannot survive it: values above 0x1FFFFF lose bits,
        // and code 0 encodes to one byte but decodes without advancing, so the cursor check would
        // fail.
        if (c.code != 0 && c.code <= 0x1FFFFF) {
            buffer[c.length] = 0;
            const char* text = buffer;
            EXPECT_EQ(UTF8_DecodeChar(&text), c.code);
            EXPECT_EQ(text, buffer + c.length);
        }
    }
}

TEST(Utf8Encode, TextBuilderAppendsAndAdvances) {
    char buffer[32];
    TextBuilder builder{buffer};
    for (uint32_t code : {0x68u, 0xE9u, 0x20ACu, 0x1F600u}) builder.AppendCodePoint(code);
    EXPECT_EQ(builder.cursor - buffer, 10);
    // Appending code 0 writes a real zero byte and moves past it. The buffer starts uninitialised,
    // so this byte is what ends the string for the comparison below.
    builder.AppendCodePoint(0);
    EXPECT_EQ(builder.cursor - buffer, 11);
    EXPECT_STREQ(buffer, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(Utf8Length, CountsLeadBytes) {
    struct Case {
        const char* text;
        int length;
    };
    // Seven copies of a 10-byte unit with 4 code points make 28. The string has to outlive the
    // table, which keeps pointers into its storage.
    const std::string repeated = [] {
        std::string s;
        for (int i = 0; i < 7; ++i) s += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
        return s;
    }();
    // Bytes that are not continuation bytes are counted and no sequence is checked, so a lone
    // "\xC3" counts 1. Offset 5 is the last byte of a three-byte sequence: 1 for the rest of that
    // unit plus 6 * 4 gives 25.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"\x80\x80\xBF\x80\x80\x80\x80\x80\x80\xBF", 0},
        {"\xC3", 1},
        {"plain ascii text longer than a word or two", 42},
        {repeated.c_str(), 28},
        {repeated.c_str() + 1, 27},   // starts on a lead byte
        {repeated.c_str() + 2, 26},   // starts on a continuation byte
        {repeated.c_str() + 5, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UTF8_Length(c.text), c.length);
    }
}

// Malformed text gives no such agreement: "\xC3" "AB" has three bytes that count, yet the decoder
// swallows the 'A' and gives two code points.
TEST(Utf8Length, AgreesWithDecodingOnWellFormedText) {
    const char* const texts[] = {"", "abc", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5 \xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                                 "\xED\xA0\x80\xEF\xBF\xBF"};
    for (const char* start : texts) {
        SCOPED_TRACE(start);
        const char* text = start;
        int decoded = 0;
        while (UTF8_DecodeChar(&text) != 0) ++decoded;
        EXPECT_EQ(UTF8_Length(start), decoded);
    }
}

TEST(Utf8Whitespace, TheThirtyOneCodePoints) {
    const uint32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,
                               0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                               0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
    static_assert(sizeof(spaces) / sizeof(spaces[0]) == 31);
    // Many of these are direct neighbours of white space, such as 0x84 before 0x85 and 0x200E
    // after 0x200D, so a range that is one too wide is caught.
    const uint32_t others[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x41,   0x84,  0xAD,
                               0x167F, 0x180D, 0x1FFF, 0x200E, 0x2027, 0x2061, 0x3001, 0xFEFE, 0x1F600};
    auto check = [](uint32_t code, bool expected) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << code);
        // The zero fill terminates the sequence, which the encoder does not do. Code 0 thus
        // becomes an empty text, which must not count as white space.
        char buffer[8] = {};
        UTF8_EncodeChar(buffer, code);
        EXPECT_EQ(UTF8_IsWhitespace(buffer), expected);
    };
    for (uint32_t code : spaces) check(code, true);
    for (uint32_t code : others) check(code, false);
    // Only the code point at the position counts.
    EXPECT_FALSE(UTF8_IsWhitespace("x "));
    EXPECT_TRUE(UTF8_IsWhitespace("\xC2\xA0x"));
}

TEST(Utf8Compare, FirstNCodePoints) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool equal;
    };
    // "Content-Type" and "Content-Length" part at the ninth character, so 8 is equal and 9 is not.
    // The accented texts differ in their third character but fifth byte, so a count of three bytes
    // would miss it. INT_MIN cannot be decremented without overflow.
    const Case cases[] = {
        {"Content-Type", "Content-Length", 8, true},
        {"Content-Type", "Content-Length", 9, false},
        {"abc", "abc", 10, true},   // both end before n
        {"abc", "abcd", 10, false},
        {"abcd", "abc", 10, false},
        {"abc", "abcd", 3, true},
        {"", "", 5, true},
        {"", "a", 5, false},
        {"ab", "ac", 1, true},
        {"ab", "ac", 0, true},      // n <= 0 still compares one code point
        {"a", "b", 0, false},
        {"a", "b", -7, false},
        {"a", "b", INT_MIN, false},
        {"aX", "aY", INT_MAX, false},
        // Code points, not bytes: n counts characters.
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8", 2, true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8", 3, false},
        {"\xC3\xA9", "e", 1, false},
        {"\xE2", "\xE2\x82", 4, false},   // truncated texts stay in bounds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " n=" << c.n);
        EXPECT_EQ(UTF8_CompareN(c.a, c.b, c.n) == 0, c.equal);
    }
    // The result is the difference of the first code points that differ, not just a sign: -1 here,
    // and 0x20AC - 0x61 = 8267 below.
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 5), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareN("\xE2\x82\xAC", "a", 1), 0x20AC - 'a');
}

TEST(Utf8Compare, IgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"HOST", "host", true},
        {"Content-Type", "cONTENT-tYPE", true},
        {"", "", true},
        {"host", "hosts", false},
        {"hosts", "host", false},
        {"", "a", false},
        {"a", "", false},
        {"abc", "abd", false},
        {"\xC3\xA9", "\xC3\xA9", true},
        // A code point whose low 16 bits are zero (U+10000) is not taken for
        // the end of the other text, and no walk runs past that end.
        {"\xF0\x90\x80\x80", "", false},
        {"a\xF0\x90\x80\x80", "A", false},
        // Characters beyond U+FFFF do not alias their low 16 bits.
        {"\xF0\x9F\x98\x80", "\xEF\x98\x80", false},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(UTF8_CompareNoCase(c.a, c.b) == 0, c.equal);
    }
    // The raw code points where the texts part, first minus second.
    EXPECT_EQ(UTF8_CompareNoCase("host", "hosts"), -'s');
    EXPECT_EQ(UTF8_CompareNoCase("Hx", "hy"), 'x' - 'y');
}

TEST(Utf8FindLastOf, LeadBytesOnly) {
    struct Case {
        const char* text;
        char first;
        char second;
        int offset;  // -1: none
    };
    // Whichever of the two characters stands later wins, and passing the same one twice searches
    // for a single character. Offsets are bytes: in "\xC3\x80o.txt" the dot is the third character
    // but sits at offset 3.
    const Case cases[] = {
        {"dir\\sub/file.txt", '\\', '/', 7},
        {"dir/sub\\file.txt", '\\', '/', 7},
        {"\xC3\x80o.txt", '\\', '/', -1},
        {"\xC3\x80o.txt", '.', '.', 3},
        {"archive.tar.gz", '.', '.', 11},
        {"name", '.', '.', -1},
        {"", '\\', '/', -1},
        {"/", '\\', '/', 0},
        {"/\xE2\x82\xAC", '\\', '/', 0},
        {"\xC3\xA9/\xC3\xA9", '\\', '/', 2},
        // Leading continuation bytes: the walk stops at the first byte.
        {"\x80\x80", '\\', '/', -1},
        {"\x80/", '\\', '/', 1},
        {"\xBF\xBFx", 'x', 'x', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* found = UTF8_FindLastOf(c.text, c.first, c.second);
        if (c.offset < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            EXPECT_EQ(found, c.text + c.offset);
        }
    }
}

TEST(StringWideToNarrow, KeepsTheLowByteOfEachUnit) {
    struct Case {
        const char16_t* wide;
        const char* narrow;
    };
    // U+20AC keeps 0xAC and U+00E9 keeps 0xE9, so the result has one byte per unit and is not
    // UTF-8.
    const Case cases[] = {
        {u"", ""},
        {u"C:\\game\\data.win", "C:\\game\\data.win"},
        {u"\u00E9\u20AC", "\xE9\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        char* narrow = String_WideToNarrow(c.wide);
        // The result is an allocation of its own, even for the empty text, and the caller releases
        // it with MemoryManager_Free. A null input gives null instead.
        ASSERT_NE(narrow, nullptr);
        EXPECT_STREQ(narrow, c.narrow);
        MemoryManager_Free(narrow);
    }
    EXPECT_EQ(String_WideToNarrow(nullptr), nullptr);
}

}  // namespace
