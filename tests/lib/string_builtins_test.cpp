// Tests of the string built-ins through the registry: the text form of every
// value kind, placeholders with and without escapes, string_format widths
// (one far past the 255-byte buffer), positions in characters over UTF-8
// text, searches with overlaps, deletes with negative positions and counts
// and their range warning, trimming with white space and with lists, case
// mapping under the process locale, joins, splits and string_foreach walks.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/lib/builtins_string.h"
#include "runner/lib/string_text.h"
#include "runner/vm/script_object.h"
#include "tests/vm/vm_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// The value holds its own string, so it must be released once, either by RValue_Free or by a call
// that takes its arguments.
RValue S(const char* text) {
    RValue value{};
    Value_SetString(&value, text);
    return value;
}
RValue R(double x) { return RValue_MakeReal(x); }
RValue B(bool flag) {
    RValue value{};
    RValue_InitBool(&value, flag);
    return value;
}
RValue U() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// The fixture registers the built-ins under a UTF-8 character locale, and its helpers run a call
// by name and turn the result into plain C++ data. The helpers take their arguments over, so a
// value that is still needed afterwards has to be copied with a hold of its own first.
class StringBuiltinsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // The runner's start-up sets the character locale the same way.
        savedLocale_ = std::setlocale(LC_CTYPE, nullptr);
        // Only the character category changes, so number formatting, and with it the decimal point
        // in texts such as "1.50", keeps the locale it had.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        ScriptObject_InstallValueHooks();
        Builtins_StringConvert_Register();
        Builtins_String_Register();
    }
    void TearDown() override {
        // The locale belongs to the whole process, so without this step the change would leak into
        // tests that run later in the same binary.
        std::setlocale(LC_CTYPE, savedLocale_.c_str());
        VMTest::TearDown();
    }

    // Calls a built-in with arguments of the call's own; the result is the caller's.
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltinTaking(name, std::move(args)); }
    // The text of a call's result (released).
    static std::string CallText(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        // The characters are copied into a std::string before the release, because the result may
        // hold the last reference to them.
        std::string text = Text(&result);
        RValue_Free(&result);
        return text;
    }
    // Reads a bool as well as a real, since both keep their number in the real field. Any other
    // kind gives -999, which no case expects, whereas -1 would clash with a real answer of
    // string_ord_at.
    static double CallReal(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        const double real = RValue_Kind(&result) == VALUE_REAL || RValue_Kind(&result) == VALUE_BOOL ? result.real : -999;
        RValue_Free(&result);
        return real;
    }
    static Texts CallElements(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        // The elements are copied out as texts before the release, for the same reason as in
        // CallText.
        Texts texts = Elements(&result);
        RValue_Free(&result);
        return texts;
    }
    // A new array holding the values (taken).
    static RValue Array(std::vector<RValue> values) {
        RValue array{};
        RValue_InitUndefined(&array);
        RValue first = R(0);
        // Storing one element turns the undefined value into an array, and the resize to 0 then
        // empties it. Without this pair Array({}) would stay undefined, and the tests of empty
        // lists would check the wrong kind.
        Array_SetElement(&array, &first, nullptr, 0);
        ValueArray_Resize(array.arr, 0);
        for (size_t i = 0; i < values.size(); ++i) {
            Array_SetElement(&array, &values[i], nullptr, int32_t(i));
            // The helper took the values over, so it drops its own hold once the element is
            // stored.
            RValue_Free(&values[i]);
        }
        return array;
    }

    // A copy rather than the pointer, because a later setlocale call may overwrite the storage
    // that the earlier call returned.
    std::string savedLocale_;
};

TEST_F(StringBuiltinsTest, TextFormOfEveryKind) {
    RValue int32 = RValue_MakeInt32(-7);
    // 2 to the power 40 does not fit in 32 bits, so a conversion that narrowed the value would
    // show a different text.
    RValue int64 = RValue_MakeInt64(int64_t{1} << 40);
    RValue nullPointer{};
    nullPointer.kind = VALUE_PTR;
    nullPointer.ptr = nullptr;
    // Whole reals print without decimals and others with two, as 1 and 1.50 show. Size matters
    // too: 1e15 prints as an integer, while the equally whole 1e20 gets ".00". Negative zero loses
    // its sign. None of these values owns storage, so the table needs no release.
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {R(1), "1"},
        {R(1.5), "1.50"},
        {R(2.0 / 3.0), "0.67"},
        {R(-0.0), "0"},
        {R(1e20), "100000000000000000000.00"},
        {R(0.001), "0.00"},
        {R(1e15), "1000000000000000"},
        {R(std::nan("")), "NaN"},
        {R(-INFINITY), "-inf"},
        {B(true), "1"},
        {B(false), "0"},
        {U(), "undefined"},
        {int32, "-7"},
        {int64, "1099511627776"},
        {nullPointer, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallText("string", {c.value}), c.text) << c.text;
    // Inside an array a string is quoted, while a string passed on its own comes back without
    // quotes.
    EXPECT_EQ(CallText("string", {Array({R(1), S("a")})}), "[ 1,\"a\" ]");
    // Further arguments are ignored when the first is not a string.
    EXPECT_EQ(CallText("string", {R(3), S("x")}), "3");
    // A call without arguments gives an empty text under both names and raises nothing.
    EXPECT_EQ(CallText("string", {}), "");
    EXPECT_EQ(CallText("@@string@@", {}), "");
    // The accessor renders numbers for every string built-in.
    EXPECT_EQ(CallReal("string_length", {R(1.5)}), 4);
}

TEST_F(StringBuiltinsTest, UnsetRaises) {
    RValue unset{};
    RValue_InitUnset(&unset);
    // RaisedMessage runs the lambda and hands back the message of the error raised in it. The
    // release inside matters just for a call that returns normally.
    EXPECT_EQ(RaisedMessage([&] { RValue r = Call("string", {unset}); RValue_Free(&r); }),
              "STRING argument is unset");
}

TEST_F(StringBuiltinsTest, Placeholders) {
    // Two rules depend on the name: "string" turns doubled braces into single ones, while
    // "@@string@@" replaces the inner {0} of "{{0}}" and leaves the outer braces, giving "{1}". A
    // number must be written exactly and must have a text: {10} with two texts is not read as {1}
    // followed by 0, and {00} is not {0}.
    const struct {
        const char* name;
        std::vector<const char*> texts;  // format first
        const char* expected;
    } cases[] = {
        {"string", {"{0} and {1}", "5", "x"}, "5 and x"},
        {"string", {"{{0}}", "1"}, "{0}"},
        {"@@string@@", {"{{0}}", "1"}, "{1}"},
        {"string", {"{2}", "1"}, "{2}"},
        {"string", {"{0}"}, "{0}"},
        {"string", {"{{0}}"}, "{{0}}"},  // no texts: escapes are not processed
        {"string", {"{1}{0}{1}", "a", "b"}, "bab"},
        {"string", {"{0}", "{0}"}, "{0}"},  // inserted texts are not scanned again
        {"string", {"}}{{", "z"}, "}{"},
        {"string", {"{10}", "a", "b"}, "{10}"},
        {"string", {"{00}", "a"}, "{00}"},
    };
    for (const auto& c : cases) {
        // The arguments are built anew for each case because the call takes them over.
        std::vector<RValue> args;
        for (const char* text : c.texts) args.push_back(S(text));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.expected) << c.texts[0];
    }
    // Number arguments fill placeholders with their text form.
    EXPECT_EQ(CallText("string", {S("{0}|{1}"), R(5), R(0.5)}), "5|0.50");
    // string_ext reads its texts from an array, so {1} is the element at index 1, here the number
    // 2.
    EXPECT_EQ(CallText("string_ext", {S("{1}-{0}"), Array({S("a"), R(2)})}), "2-a");
    EXPECT_EQ(RaisedMessage([] { CallText("string_ext", {R(1), Array({})}); }),
              "string_ext :: argument 0 is not a string");
    EXPECT_EQ(RaisedMessage([] { CallText("string_ext", {S("x"), R(1)}); }),
              "string_ext :: argument 1 is not an array");
    // A string alone is shared, not copied.
    RValue alone = S("same");
    // The vector holds a plain copy of the value without a hold of its own. That works because
    // CallBuiltinByName, unlike CallBuiltinTaking, leaves the arguments to the caller, so alone is
    // still released just once below.
    std::vector<RValue> args = {alone};
    RValue result = CallBuiltinByName("string", args);
    // Equal string pointers prove the sharing, which equal texts would not.
    EXPECT_EQ(result.str, alone.str);
    RValue_Free(&result);
    RValue_Free(&alone);
}

TEST_F(StringBuiltinsTest, FormatWidthsAndTheBoundedBuffer) {
    // The arguments are the value, the total width and the number of decimals, so 1 in width 3 is
    // padded with two blanks on the left.
    EXPECT_EQ(CallText("string_format", {R(1), R(3), R(0)}), "  1");
    EXPECT_EQ(CallText("string_format", {R(3.14159), R(5), R(2)}), "    3.14");
    // A negative number of decimals counts as 0, and the tie -2.5 then rounds to the even -2.
    EXPECT_EQ(CallText("string_format", {R(-2.5), R(0), R(-3)}), "-2");
    // A string is returned as it is, with width and decimals ignored.
    EXPECT_EQ(CallText("string_format", {S("as is"), R(9), R(9)}), "as is");
    // Far wider than the buffer: cut, never written past.
    const std::string wide = CallText("string_format", {R(1), R(10000), R(0)});
    // The digit stands at the far right of the 10000 columns, so the cut leaves blanks alone: 254
    // of them, plus the closing NUL, fill the 255 bytes.
    EXPECT_EQ(wide, std::string(254, ' '));
    const std::string precise = CallText("string_format", {R(1), R(0), R(10000)});
    EXPECT_EQ(precise.size(), 254u);
    // With a wide fraction the number starts at the left, so the digits survive and the zeros
    // behind them are cut.
    EXPECT_EQ(precise.substr(0, 4), "1.00");
    // Both numbers are the largest int32, so adding them would overflow 32 bits. Just the length
    // is checked here, not the text.
    const std::string huge = CallText("string_format", {R(7), R(2147483647), R(2147483647)});
    EXPECT_EQ(huge.size(), 254u);
}

TEST_F(StringBuiltinsTest, CharactersAndBytes) {
    // One byte for h and two for the accented letter: 2 characters in 3 bytes. This is what lets
    // the checks below tell character positions from byte positions, both of which count from 1.
    const char* accented = "h\xC3\xA9";  // h, e-acute
    EXPECT_EQ(CallReal("string_length", {S(accented)}), 2);
    EXPECT_EQ(CallReal("string_byte_length", {S(accented)}), 3);
    EXPECT_EQ(CallText("string_char_at", {S(accented), R(2)}), "\xC3\xA9");
    // Position 0 is read as the first character, while a position past the end gives an empty
    // text.
    EXPECT_EQ(CallText("string_char_at", {S(accented), R(0)}), "h");
    EXPECT_EQ(CallText("string_char_at", {S(accented), R(3)}), "");
    EXPECT_EQ(CallReal("string_ord_at", {S(accented), R(2)}), 0xE9);
    // The position just after the last character answers 0, and one further answers -1.
    EXPECT_EQ(CallReal("string_ord_at", {S(accented), R(3)}), 0);
    EXPECT_EQ(CallReal("string_ord_at", {S(accented), R(4)}), -1);
    EXPECT_EQ(CallReal("string_byte_at", {S(accented), R(2)}), 0xC3);
    // Byte positions are clamped at both ends: -5 reads the first byte and 99 the last. An empty
    // text has no byte to clamp to and answers 0.
    EXPECT_EQ(CallReal("string_byte_at", {S(accented), R(-5)}), 'h');
    EXPECT_EQ(CallReal("string_byte_at", {S(accented), R(99)}), 0xA9);
    EXPECT_EQ(CallReal("string_byte_at", {S(""), R(1)}), 0);
    // Skipping the h leaves a text that starts with the two-byte letter, so ord has to decode both
    // bytes to reach 0xE9.
    EXPECT_EQ(CallReal("ord", {S(accented + 1)}), 0xE9);
    EXPECT_EQ(CallReal("ord", {S("")}), 0);
    EXPECT_EQ(CallText("chr", {R(0x416)}), "\xD0\x96");
    // Character 0 is the NUL that ends a text, so the result is empty.
    EXPECT_EQ(CallText("chr", {R(0)}), "");
    // The low eight bits are used: 0x1E9 gives the single byte E9, and 256 gives 0 and so an empty
    // text.
    EXPECT_EQ(CallText("ansi_char", {R(0x1E9)}), "\xE9");
    EXPECT_EQ(CallText("ansi_char", {R(256)}), "");
    EXPECT_EQ(CallText("string_set_byte_at", {S("abc"), R(2), R(0x5A)}), "aZc");
    // Writing a zero byte at position 2 ends the text there, which leaves "a".
    EXPECT_EQ(CallText("string_set_byte_at", {S("abc"), R(2), R(0)}), "a");
    // Position 4 lies one past the three bytes. The write raises here, where the read in
    // string_byte_at would clamp.
    EXPECT_EQ(RaisedMessage([] { CallText("string_set_byte_at", {S("abc"), R(4), R(65)}); }),
              "string_set_byte_at : index beyond end of string");
}

TEST_F(StringBuiltinsTest, CopyInsertDelete) {
    EXPECT_EQ(CallText("string_copy", {S("hello"), R(2), R(3)}), "ell");
    EXPECT_EQ(CallText("string_copy", {S("hello"), R(0), R(2)}), "he");
    EXPECT_EQ(CallText("string_copy", {S("hello"), R(9), R(2)}), "");
    EXPECT_EQ(CallText("string_copy", {S("hello"), R(4), R(-1)}), "");
    // Position and count are in characters: the copy starts at the t, which is byte 3, and the
    // count of 9 stops at the end of the text.
    EXPECT_EQ(CallText("string_copy", {S("\xC3\xA9t\xC3\xA9"), R(2), R(9)}), "t\xC3\xA9");
    // The new text goes in front of the character at the position. Position 0 means the front, and
    // a position past the end appends.
    EXPECT_EQ(CallText("string_insert", {S("X"), S("ab"), R(0)}), "Xab");
    EXPECT_EQ(CallText("string_insert", {S("X"), S("ab"), R(2)}), "aXb");
    EXPECT_EQ(CallText("string_insert", {S("X"), S("ab"), R(9)}), "abX");

    // A negative position counts from the end, so -1 is the last character. A negative count
    // deletes backwards, the character at the position included: 4 with -2 removes d and c. Counts
    // are cut at the ends of the text, but a position outside it, such as 7 or -7 for six
    // characters, changes nothing and warns.
    const struct {
        const char* text;
        double pos, count;
        const char* expected;
        bool warns;
    } deletes[] = {
        {"abcdef", 2, 3, "aef", false},   {"abcdef", -1, 2, "abcde", false}, {"abcdef", 4, -2, "abef", false},
        {"abcdef", 0, 1, "bcdef", false}, {"abcdef", -6, 1, "bcdef", false}, {"abcdef", 1, -9, "bcdef", false},
        {"abcdef", 7, 1, "abcdef", true}, {"abcdef", -7, 1, "abcdef", true}, {"", 1, 1, "", true},
        {"\xC3\xA9" "a\xC3\xA9", 2, 1, "\xC3\xA9\xC3\xA9", false},
    };
    for (const auto& d : deletes) {
        // Emptied for each case, so that a warning from an earlier delete is not taken for one of
        // this delete.
        output.text.clear();
        EXPECT_EQ(CallText("string_delete", {S(d.text), R(d.pos), R(d.count)}), d.expected) << d.text << d.pos;
        const bool warned =
            output.text.find("string_delete :: index is not within the string bounds.\n") != std::string::npos;
        EXPECT_EQ(warned, d.warns) << d.text << " " << d.pos << " " << output.text;
    }
}

TEST_F(StringBuiltinsTest, Searches) {
    // Results are positions counted from 1, with 0 for not found. A start position does not shift
    // the answer: "b" in "abab" from 3 is found at 4. A backward search looks at or before its
    // start, so from 3 the "b" of "abcb" is found at 2. Counting includes overlaps: "aa" starts at
    // 1, 2 and 3 in "aaaa". An empty search text counts characters, not bytes.
    const struct {
        const char* name;
        const char* sub;
        const char* text;
        double start;  // NaN: no start argument
        double expected;
    } cases[] = {
        {"string_pos", "", "abc", NAN, 1},
        {"string_pos", "c", "abc", NAN, 3},
        {"string_pos", "abcd", "abc", NAN, 0},
        {"string_pos", "\xC3\xA9", "h\xC3\xA9h\xC3\xA9", NAN, 2},
        {"string_pos_ext", "b", "abab", 3, 4},
        {"string_pos_ext", "b", "abab", 0, 2},
        {"string_pos_ext", "b", "abab", -1, 0},
        {"string_last_pos", "b", "abcb", NAN, 4},
        {"string_last_pos", "", "abcb", NAN, 4},
        {"string_last_pos", "b", "", NAN, 0},
        {"string_last_pos", "x", "abcb", NAN, 0},
        {"string_last_pos_ext", "b", "abcb", 3, 2},
        {"string_last_pos_ext", "c", "abc", 10, 3},
        {"string_last_pos_ext", "a", "abc", 0, 0},
        {"string_last_pos_ext", "a", "abc", -2, 0},
        {"string_count", "aa", "aaaa", NAN, 3},
        {"string_count", "", "h\xC3\xA9", NAN, 2},
        {"string_count", "x", "aaaa", NAN, 0},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args = {S(c.sub), S(c.text)};
        // The test has to be isnan, because NaN compares unequal even to itself.
        if (!std::isnan(c.start)) args.push_back(R(c.start));
        EXPECT_EQ(CallReal(c.name, std::move(args)), c.expected) << c.name << " " << c.sub << " " << c.text;
    }
    // These two take the text first and the searched part second, the reverse of string_pos.
    EXPECT_EQ(CallReal("string_starts_with", {S("abc"), S("ab")}), 1);
    EXPECT_EQ(CallReal("string_starts_with", {S("abc"), S("")}), 1);
    EXPECT_EQ(CallReal("string_ends_with", {S("abc"), S("bc")}), 1);
    // The part is longer than the text, so the answer is 0 even though the text is the end of the
    // part.
    EXPECT_EQ(CallReal("string_ends_with", {S("c"), S("abc")}), 0);
}

TEST_F(StringBuiltinsTest, ReplaceRepeatAndFilters) {
    // Replacing goes on behind the inserted text, so "a" to "aa" in "aaa" ends after three steps
    // with six letters. Matches do not overlap here: "aa" occurs twice in "aaaa", where
    // string_count finds three. The filters keep ASCII characters and drop the accented letter. A
    // # becomes CR LF unless a backslash stands before it, and that backslash is then dropped.
    const struct {
        const char* name;
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {"string_replace_all", {"aaa", "a", "aa"}, "aaaaaa"},
        {"string_replace_all", {"abcabc", "bc", ""}, "aa"},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},
        {"string_replace_all", {"abc", "", "x"}, "abc"},
        {"string_replace", {"abab", "b", "\xD0\x96"}, "a\xD0\x96" "ab"},
        {"string_replace", {"abab", "zz", "y"}, "abab"},
        {"string_digits", {"a1\xC3\xA9" "2 3"}, "123"},
        {"string_letters", {"a1\xC3\xA9" "Bz"}, "aBz"},
        {"string_lettersdigits", {"a1-\xC3\xA9_B"}, "a1B"},
        {"string_hash_to_newline", {"a#b\\#c"}, "a\r\nb#c"},
        {"string_hash_to_newline", {"\\n#"}, "\\n\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (const char* text : c.args) args.push_back(S(text));
        EXPECT_EQ(CallText(c.name, std::move(args)), c.expected) << c.name << " " << c.args[0];
    }
    EXPECT_EQ(CallText("string_repeat", {S("ab"), R(3)}), "ababab");
    // A negative count repeats nothing and raises no error.
    EXPECT_EQ(CallText("string_repeat", {S("ab"), R(-1)}), "");
}

TEST_F(StringBuiltinsTest, CaseMappingUnderTheProcessLocale) {
    // The literals are split because a hex escape runs on over following hex digits: without the
    // split, B would be read as part of \x80.
    EXPECT_EQ(CallText("string_lower", {S("\xC3\x80" "B")}), "\xC3\xA0" "b");
    EXPECT_EQ(CallText("string_upper", {S("\xC3\xA0" "b")}), "\xC3\x80" "B");
    // Cyrillic: "Привет" and "ПРИВЕТ".
    EXPECT_EQ(CallText("string_upper", {S("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")}),
              "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2");
    EXPECT_EQ(CallText("string_lower", {S("\xD0\x9F\xD0\xA0\xD0\x98")}), "\xD0\xBF\xD1\x80\xD0\xB8");
    // Sharp s has no single upper-case code point: kept.
    EXPECT_EQ(CallText("string_upper", {S("stra\xC3\x9F" "e")}), "STRA\xC3\x9F" "E");
    // Beyond U+FFFF: copied unchanged.
    EXPECT_EQ(CallText("string_upper", {S("\xF0\x90\x90\xA8x")}), "\xF0\x90\x90\xA8X");
    // Malformed sequences (an overlong NUL, a lead byte cut short by the
    // end) stay as they are instead of becoming NUL bytes.
    const char* const malformed[][2] = {
        {"a\xC0\x80" "b", "A\xC0\x80" "B"}, {"ab\xE0", "AB\xE0"}, {"ab\xC3", "AB\xC3"}};
    // The ASCII letters around a malformed sequence are still mapped, which shows that the walk
    // goes on behind it. A NUL in its place would cut the text short and fail the comparison.
    for (const auto& m : malformed) EXPECT_EQ(CallText("string_upper", {S(m[0])}), m[1]) << m[0];
}

TEST_F(StringBuiltinsTest, Trims) {
    // A blank, a no-break space, "x y", a zero-width space and a blank.
    const char* spaced = " \xC2\xA0x y\xE2\x80\x8B ";
    // The no-break space and the zero-width space count as white space, while the blank between x
    // and y stays because trimming works from the ends.
    EXPECT_EQ(CallText("string_trim", {S(spaced)}), "x y");
    EXPECT_EQ(CallText("string_trim_start", {S(spaced)}), "x y\xE2\x80\x8B ");
    EXPECT_EQ(CallText("string_trim_end", {S(spaced)}), " \xC2\xA0x y");
    EXPECT_EQ(CallText("string_trim", {S(" \t\n ")}), "");
    // A list replaces the white space as the thing to trim, and repeated matches are removed, here
    // both dashes at one end.
    EXPECT_EQ(CallText("string_trim_start", {S("--x--"), Array({S("-")})}), "x--");
    EXPECT_EQ(CallText("string_trim_end", {S("--x--"), Array({S("-")})}), "--x");
    // The entries are tried again after each removal, so a, b and the dash go in whatever order
    // they stand. The empty entry is skipped, as it would match without shortening the text.
    EXPECT_EQ(CallText("string_trim", {S("ab-x-ba"), Array({S(""), S("a"), S("b"), S("-")})}), "x");
    EXPECT_EQ(CallText("string_trim", {S("aaa"), Array({S("a")})}), "");

    const struct {
        const char* name;
        std::string message;
    } raised[] = {
        {"string_trim", "string_trim :: argument1 should be an array of strings"},
        {"string_trim_start", "string_trim_start :: argument1 should be an array of strings"},
        {"string_trim_end", "string_trim_end :: argument1 should be an array of strings"},
    };
    for (const auto& r : raised) {
        // The number in the list raises an error under the name of the called function instead of
        // being converted to text.
        EXPECT_EQ(RaisedMessage([&] { CallText(r.name, {S("ab"), Array({R(1)})}); }), r.message);
    }
    EXPECT_EQ(RaisedMessage([] { CallText("string_trim", {S("a"), S("b"), S("c")}); }),
              "string_trim :: function expects either 1 or 2 arguments");
    EXPECT_EQ(RaisedMessage([] { CallText("string_trim_start", {}); }),
              "string_trim_start:: function expects either 1 or 2 arguments");
}

TEST_F(StringBuiltinsTest, JoinAndConcat) {
    EXPECT_EQ(CallText("string_join", {S(","), R(1), R(2.5), S("x")}), "1,2.50,x");
    // With nothing to join, the separator does not appear.
    EXPECT_EQ(CallText("string_join", {S(",")}), "");
    // The bool gives "1", so the two ones come from different kinds.
    EXPECT_EQ(CallText("string_concat", {S("a"), R(1), B(true)}), "a11");
    EXPECT_EQ(RaisedMessage([] { CallText("string_concat", {}); }),
              "string_concat :: needs at least 1 argument to operate on");
    EXPECT_EQ(CallText("string_join_ext", {S("-"), Array({S("a"), S("b"), S("c")})}), "a-b-c");
    // Offsets into the array count from 0, or from the end when negative, and a negative length
    // walks backwards: -1 with -2 takes c and then b.
    EXPECT_EQ(CallText("string_join_ext", {S("-"), Array({S("a"), S("b"), S("c")}), R(-1), R(-2)}), "c-b");
    EXPECT_EQ(CallText("string_concat_ext", {Array({S("a"), S("b"), S("c")}), R(1)}), "bc");
    // Without an offset an empty array is fine and gives an empty text. With an explicit offset,
    // as below, it is out of bounds.
    EXPECT_EQ(CallText("string_concat_ext", {Array({})}), "");

    output.text.clear();
    // An offset outside the array gives undefined and a line of output, whereas a wrong argument
    // kind raises an error.
    RValue outside = Call("string_join_ext", {S("-"), Array({S("a")}), R(3)});
    EXPECT_EQ(RValue_Kind(&outside), VALUE_UNDEFINED);
    EXPECT_NE(output.text.find("string_join_ext :: index is not within the array bounds.\n"), std::string::npos);
    output.text.clear();
    RValue empty = Call("string_concat_ext", {Array({}), R(1)});
    EXPECT_EQ(RValue_Kind(&empty), VALUE_UNDEFINED);
    EXPECT_NE(output.text.find("string_concat_ext :: index is not within the array bounds.\n"), std::string::npos);
    EXPECT_EQ(RaisedMessage([] { CallText("string_join_ext", {S("-"), S("a")}); }),
              "string_join_ext :: argument 1 is not an array");
    EXPECT_EQ(RaisedMessage([] { CallText("string_concat_ext", {S("a")}); }),
              "string_concat_ext :: argument 0 is not an array");
}

TEST_F(StringBuiltinsTest, Splits) {
    // The third argument drops empty pieces and the fourth limits the number of cuts: with 1,
    // "a,b,c" gives "a" and the uncut rest "b,c", and with 0 the text stays whole. An empty
    // delimiter cuts nothing. An empty text gives one empty piece, or none when empty pieces are
    // dropped.
    const struct {
        std::vector<RValue> args;
        Texts expected;
    } cases[] = {
        {{S("a,b,,c"), S(",")}, {"a", "b", "", "c"}},
        {{S("a,b,,c"), S(","), B(true)}, {"a", "b", "c"}},
        {{S("a,b,c"), S(","), B(false), R(1)}, {"a", "b,c"}},
        {{S("a,"), S(",")}, {"a", ""}},
        {{S(",a,"), S(","), B(true)}, {"a"}},
        {{S("abc"), S("")}, {"abc"}},
        {{S("a,b"), S(","), B(false), R(0)}, {"a,b"}},
        {{S("a<>b<>"), S("<>")}, {"a", "b", ""}},
        {{S(""), S(",")}, {""}},
        {{S(""), S(","), B(true)}, {}},
    };
    for (const auto& c : cases) {
        // This copies the values without new holds, and the call then takes them over, so a table
        // entry can be used for one call and must not be released again.
        std::vector<RValue> args = c.args;
        EXPECT_EQ(CallElements("string_split", std::move(args)), c.expected);
    }
    // Any of the delimiters cuts, the empty one is skipped, and the empty piece between the two
    // semicolons is dropped.
    EXPECT_EQ(CallElements("string_split_ext", {S("a b,c;;d"), Array({S(""), S(" "), S(","), S(";")}), B(true)}),
              (Texts{"a", "b", "c", "d"}));
    EXPECT_EQ(CallElements("string_split_ext", {S("a-b"), Array({})}), (Texts{"a-b"}));
    EXPECT_EQ(RaisedMessage([] { CallElements("string_split_ext", {S("a"), S(",")}); }),
              "string_split_ext :: argument 1 is not an array");
}

// Global because the callback is a plain function and has no other place to leave what it saw.
std::vector<std::pair<std::string, double>> g_visits;

void RecordVisit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The "?" and the -1 below mark a missing text or position, so a wrong call shows up as a
    // failed comparison and not as a crash.
    const char* text = argc > 0 && args[0].str != nullptr && args[0].str->text ? args[0].str->text : "?";
    g_visits.emplace_back(text, argc > 1 ? args[1].real : -1);
    RValue_InitReal(&result, 1);
}

TEST_F(StringBuiltinsTest, ForeachWalksForwardsAndBackwards) {
    auto* method = new CScriptRef();
    // A method object can carry a native function, which lets the test pass RecordVisit where a
    // script would pass a function.
    method->builtin = RecordVisit;
    RValue callback{};
    RValue_InitObject(&callback, method);
    using Visits = std::vector<std::pair<std::string, double>>;
    // The range is a start position and a length. Reported positions refer to the whole text and
    // count characters, so {2, 1} visits the accented letter as 2. A start of -1 with length -2
    // visits b and then a, 0 starts at the first character, and a length of 9 stops at the end.
    const struct {
        const char* text;
        std::vector<double> range;
        Visits expected;
    } cases[] = {
        {"ab", {}, {{"a", 1}, {"b", 2}}},
        {"ab", {-1, -2}, {{"b", 2}, {"a", 1}}},
        {"h\xC3\xA9!", {2, 1}, {{"\xC3\xA9", 2}}},
        {"abc", {0, 9}, {{"a", 1}, {"b", 2}, {"c", 3}}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        g_visits.clear();
        std::vector<RValue> args = {S(c.text), callback};
        // The list above copied the callback without a hold. Giving the argument one of its own
        // lets the call release it while the original serves the next case.
        RValue_CopyConstruct(&args[1], &callback);
        for (double x : c.range) args.push_back(R(x));
        RValue result = Call("string_foreach", std::move(args));
        EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
        EXPECT_EQ(g_visits, c.expected) << c.text;
    }
    output.text.clear();
    g_visits.clear();
    // Position 3 lies outside the two characters, so the callback is not called and the warning is
    // written.
    std::vector<RValue> args = {S("ab"), callback, R(3)};
    RValue_CopyConstruct(&args[1], &callback);
    RValue result = Call("string_foreach", std::move(args));
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
    EXPECT_TRUE(g_visits.empty());
    EXPECT_NE(output.text.find("string_foreach :: index is not within the string bounds.\n"), std::string::npos);
    RValue_Free(&callback);
}

TEST(PlaceholderCache, TextsAreBuiltOnceAndKept) {
    const char* ten = PlaceholderCache_Get(10);
    EXPECT_STREQ(ten, "{10}");
    EXPECT_STREQ(PlaceholderCache_Get(0), "{0}");
    // EXPECT_EQ compares the pointers here, not the characters, so this proves that asking for
    // index 0 in between did not rebuild or move the text.
    EXPECT_EQ(PlaceholderCache_Get(10), ten);
    // The pointer in ten must not be read after this.
    PlaceholderCache_Free();
}

}  // namespace
