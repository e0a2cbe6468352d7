// Value conversions to C types, kind names, value text with its recursion
// guard, and string repetition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/core/value_ops_test_support.h"

namespace value_convert_tests {

namespace {

using Convert = ValueOpsTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kDsMap = 0x2000002;
constexpr uint32_t kSprite = 0x1000001;

template <typename T>
struct ConversionCase {
    RValue value;
    T expected;
    const char* error;  // joined raised messages, "" for none
};

// The template parameter hides the fixture alias of the same name. Errors are cleared before each
// conversion and joined with '|' afterwards, so a case expecting one message fails if two are
// raised. The runner also frees each value after its checks.
template <typename T, typename Convert>
void RunConversions(std::vector<ConversionCase<T>> cases, Convert convert,
                    std::vector<std::string>& errors) {
    for (size_t i = 0; i < cases.size(); ++i) {
        ConversionCase<T>& c = cases[i];
        errors.clear();
        T result = convert(&c.value);
        std::string raised;
        for (const std::string& e : errors) raised += (raised.empty() ? "" : "|") + e;
        EXPECT_EQ(result, c.expected) << "case " << i;
        EXPECT_EQ(raised, c.error) << "case " << i;
        RValue_Free(&c.value);
    }
}

TEST_F(Convert, ToBool) {
    FakeObject plain;
    // Numbers are true above 0.5, which makes 0.5 and -1 false, and numeric strings follow suit:
    // "2" is true, "0.4" is not. Undefined, null strings and null pointers are quietly false,
    // while arrays and unset values give false with an error.
    RunConversions<bool>(
        {
            {Real(0.5), false, ""},
            {Real(0.51), true, ""},
            {Bool(true), true, ""},
            {String("TRUE"), true, ""},
            {String("2"), true, ""},
            {String("0.4"), false, ""},
            {String("yes"), false, "unable to convert string \"yes\" to bool"},
            {NullString(), false, ""},
            {NewArray(), false, "bool argument is array"},
            {Ptr(&plain), true, ""},
            {Ptr(nullptr), false, ""},
            {Undefined(), false, ""},
            {Struct(&plain), true, ""},
            {Int32(1), true, ""},
            {Int32(-1), false, ""},
            // A reference is true by its index alone, whatever its type.
            {Ref(kDsMap, 0), false, ""},
            {Ref(kDsMap, 1), true, ""},
            {Int64(int64_t{1} << 40), true, ""},
            {Unset(), false, "bool argument is unset"},
            {OfKind(VALUE_VEC3), false, "bool argument incorrect type 4"},
        },
        RValue_ToBool, errors);
}

TEST_F(Convert, ToInt32) {
    FakeObject instance{OBJECT_KIND_INSTANCE, 100005};
    FakeObject plain;
    // Reals are cut towards zero, and 3e9 and NaN, which do not fit, give INT32_MIN. An int64
    // keeps its low 32 bits instead, so 0x100000005 becomes 5. A string with leftover characters
    // raises an error but still gives the number read so far, as "12 " does. An instance converts
    // to its id; a plain struct fails.
    RunConversions<int32_t>(
        {
            {Real(2.9), 2, ""},
            {Real(-2.9), -2, ""},
            {Real(3e9), INT32_MIN, ""},
            {Real(std::nan("")), INT32_MIN, ""},
            {Bool(true), 1, ""},
            {String("12"), 12, ""},
            {String("0x1F_FF"), 8191, ""},
            {String("12 "), 12, "unable to convert string \"12 \" to integer"},
            {String("abc"), 0, "unable to convert string \"abc\" to integer"},
            {NullString(), 0, ""},
            {NewArray(), 0, "I32 argument is array"},
            {Undefined(), 0, "I32 argument is undefined"},
            {Struct(&instance), 100005, ""},
            {Struct(&plain), 0, "I32 argument incorrect type 6"},
            {Int64(0x100000005), 5, ""},
            {Ref(kDsMap, -3), -3, ""},
            {Unset(), 0, "I32 argument is unset"},
            {OfKind(VALUE_NULL), 0, "I32 argument incorrect type 12"},
        },
        RValue_ToInt32, errors);
}

TEST_F(Convert, ToInt64) {
    FakeObject instance{OBJECT_KIND_INSTANCE, 7};
    // Unlike the 32-bit conversion, NaN gives 0 and the infinities go to the limit of their sign,
    // but a finite 1e19 gives INT64_MIN although it is positive. An underscore between digits is
    // skipped: "-1_5" is -15.
    RunConversions<int64_t>(
        {
            {Real(kInf), INT64_MAX, ""},
            {Real(-kInf), INT64_MIN, ""},
            {Real(std::nan("")), 0, ""},
            {Real(1e19), INT64_MIN, ""},
            {Real(-7.9), -7, ""},
            {String("0x100000000"), int64_t{1} << 32, ""},
            {String("-1_5"), -15, ""},
            {String("abc"), 0, "unable to convert string \"abc\" to int64"},
            {NewArray(), 0, "INT64 argument is array"},
            {Undefined(), 0, "I64 argument is undefined"},
            {Struct(&instance), 7, ""},
            {Int32(-5), -5, ""},
            {Ref(kDsMap, -1), -1, ""},
            {Unset(), 0, "I64 argument is unset"},
        },
        RValue_ToInt64, errors);
}

TEST_F(Convert, ToPointer) {
    FakeObject plain;
    // Strings are read as hexadecimal without needing a prefix, so "ff" is 255. A plain struct,
    // which the 32-bit conversion refuses, gives the address of its object.
    RunConversions<int64_t>(
        {
            {String("ff"), 255, ""},
            {NullString(), 0, ""},
            {Real(-3.5), -3, ""},
            {Struct(&plain), reinterpret_cast<int64_t>(&plain), ""},
            {Int32(-2), -2, ""},
            {Undefined(), 0, "PTR argument is undefined"},
            {Unset(), 0, "PTR argument is unset"},
            {OfKind(VALUE_ITERATOR), 0, "PTR argument incorrect type 14"},
        },
        RValue_ToPointer, errors);
}

TEST_F(Convert, ToReal) {
    FakeObject instance{OBJECT_KIND_INSTANCE, 100001};
    FakeObject method{OBJECT_KIND_METHOD};
    // "1_000" stops at the underscore and gives 1 without an error, whereas the integer
    // conversions read across it. Every integer up to 2^53 has an exact double, so that row comes
    // through unchanged.
    RunConversions<double>(
        {
            {String("1_000"), 1, ""},
            {String("0b101"), 5, ""},
            {String("ref 12"), 12, ""},
            {String("x"), 0, "unable to convert string \"x\" to number"},
            {Int64(int64_t{1} << 53), 9007199254740992.0, ""},
            {Ref(kDsMap, 3), 3, ""},
            {Struct(&instance), 100001, ""},
            {Struct(&method), 0, "REAL argument incorrect type method"},
            {NewArray(), 0, "REAL argument incorrect type array"},
            {Ptr(nullptr), 0, "REAL argument incorrect type ptr"},
            {Undefined(), 0, "REAL argument incorrect type undefined"},
            {Unset(), 0, "REAL argument is unset"},
        },
        RValue_ToReal, errors);

    // With strict parsing the left-over characters fail, and the number read
    // so far is still given.
    String_StrictNumberParsing = true;
    RunConversions<double>({{String("1_000"), 1, "unable to convert string \"1_000\" to number"}},
                           RValue_ToReal, errors);
}

TEST_F(Convert, TextParsersReportOnRequest) {
    bool failed = false;
    EXPECT_EQ(String_ToReal("2.5", true, &failed), 2.5);
    EXPECT_FALSE(failed);
    // Reporting and the flag are independent: this failure sets the flag and raises nothing.
    String_ToReal("nope", false, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TakeErrors(), "");
    // The flag is still true from the failed call above and would hide a parser that does not set
    // it.
    failed = false;
    String_ToInt64("nope", true, &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(TakeErrors(), "unable to convert string \"nope\" to int64");
    String_ToReal("nope", true, &failed);
    EXPECT_EQ(TakeErrors(), "unable to convert string \"nope\" to float");
}

TEST_F(Convert, KindNames) {
    // The position is the kind number, so the order has to follow the VALUE_ constants: entry 4 is
    // "vec3", the kind that the conversion errors call type 4.
    const char* names[] = {"number", "string", "array",    "ptr",   "vec3",  "undefined",
                           "struct", "int32",  "vec4",     "vec44", "int64", "accessor",
                           "null",   "bool",   "iterator", "ref"};
    for (uint32_t kind = 0; kind < 16; ++kind) {
        RValue v = OfKind(kind);
        EXPECT_STREQ(RValue_KindName(&v), names[kind]);
    }
    RValue unset = Unset();
    EXPECT_STREQ(RValue_KindName(&unset), "unknown");
    // A struct value that holds a method object is named after the object, not after its kind.
    FakeObject method{OBJECT_KIND_METHOD};
    RValue m = Struct(&method);
    EXPECT_STREQ(RValue_KindName(&m), "method");
}

TEST_F(Convert, TextOfScalars) {
    FakeObject plain;
    // Small whole reals print without decimals and others with two, rounded, so -0.126 becomes
    // "-0.13". 1e20 is whole but still gets ".00", and negative zero loses its sign. Sprite 4
    // prints its name, while sprite 5 falls back to its index.
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(3), "3"},
        {Real(2.5), "2.50"},
        {Real(-0.126), "-0.13"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(-0.0), "0"},
        {Real(std::nan("")), "NaN"},
        {Real(kInf), "inf"},
        {Real(-kInf), "-inf"},
        {Int32(-12), "-12"},
        {Int64(INT64_MIN), "-9223372036854775808"},
        {Bool(true), "1"},
        {Bool(false), "0"},
        {Undefined(), "undefined"},
        {Ptr(nullptr), "null"},
        {Struct(nullptr), "null"},
        {Struct(&plain), ""},
        {Ref(kDsMap, 3), "ref ds_map 3"},
        {Ref(kSprite, 4), "ref sprite spr_player"},
        {Ref(kSprite, 5), "ref sprite 5"},
        {Ref(kSprite, -1), "ref sprite -1"},
        {Ref(0x8000008, 2), "ref unknown 2"},
        {OfKind(VALUE_VEC3), ""},
        {OfKind(VALUE_ACCESSOR), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(&c.value), c.text);
    // The scalar kinds render the same without a growable buffer; the others
    // are left to it.
    for (const auto& c : cases) {
        // The marker text shows that a refused kind leaves the buffer unwritten, not merely that
        // false is returned.
        char scalar[512] = "untouched";
        const uint32_t kind = RValue_Kind(&c.value);
        const bool isScalar = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                              kind == VALUE_BOOL || kind == VALUE_UNDEFINED;
        EXPECT_EQ(RValue_ScalarText(&c.value, scalar, sizeof scalar), isScalar) << c.text;
        EXPECT_EQ(std::string(scalar), isScalar ? c.text : "untouched");
    }
    char largest[512];
    // The largest double divided by 3 has 308 digits before the point. With the sign and ".00"
    // that is 312 characters, which must fit in the 512.
    RValue huge = Real(-std::numeric_limits<double>::max() / 3);
    ASSERT_TRUE(RValue_ScalarText(&huge, largest, sizeof largest));
    EXPECT_EQ(std::string(largest), TextOf(&huge));

    RValue text = String("a");
    EXPECT_EQ(TextOf(&text), "a");
    RValue_Free(&text);

    RValue unset = Unset();
    EXPECT_EQ(TextOf(&unset), "");
    EXPECT_EQ(TakeErrors(), "STRING argument is unset");
}

TEST_F(Convert, TextOfArraysQuotesStringsAndGuardsRecursion) {
    RValue array = NewArray();
    RValue a = String("a");
    RValue one = Real(1);
    Array_SetElement(&array, &a, nullptr, 0);
    Array_SetElement(&array, &one, nullptr, 1);
    // A string is quoted inside an array, while the same "a" on its own renders bare.
    EXPECT_EQ(TextOf(&array), "[ \"a\",1 ]");

    RValue inner = NewArray();
    Array_SetElement(&inner, &a, nullptr, 0);
    Array_SetElement(&array, &inner, nullptr, 2);
    EXPECT_EQ(TextOf(&array), "[ \"a\",1,[ \"a\" ] ]");

    // An array that holds itself.
    RValue self = NewArray();
    Array_SetElement(&self, &one, nullptr, 0);
    Array_SetElement(&self, &self, nullptr, 1);
    // An array counts as visited while it is being rendered, so meeting it again puts the warning
    // in place of that element instead of recursing without end.
    EXPECT_EQ(TextOf(&self), "[ 1,\"Warning: recursive array found\" ]");
    EXPECT_EQ(ValueText_NestingLevel, 0);

    // A struct's own text is not quoted inside an array; a struct inside its
    // own rendering is reported.
    FakeObject shown{OBJECT_KIND_STRUCT, 0, "point(1,2)"};
    RValue structValue = Struct(&shown);
    RValue holder = NewArray();
    // Stored raw: the collector's write barrier reads real objects only.
    *Array_GetElementForWrite(&holder, 0) = structValue;
    EXPECT_EQ(TextOf(&holder), "[ point(1,2) ]");
    // This puts the struct in the state of being rendered already. The entry has to be removed
    // afterwards, or later texts of this struct would be reported as recursive too.
    VisitedSet_Insert(&shown);
    EXPECT_EQ(TextOf(&structValue), "\"Warning: recursive struct found\"");
    VisitedSet_Remove(&shown);

    RValue nullArray{};
    nullArray.kind = VALUE_ARRAY;
    EXPECT_EQ(TextOf(&nullArray), "\"Warning: recursive array found\"");
    // The recursion warnings are part of the text and raise no errors.
    EXPECT_EQ(TakeErrors(), "");
    for (RValue* v : {&array, &a, &inner, &self, &holder}) RValue_Free(v);
}

TEST_F(Convert, TextStateRecoversWhenAnErrorUnwinds) {
    RValue array = NewArray();
    RValue one = Real(1);
    RValue unset = Unset();
    Array_SetElement(&array, &one, nullptr, 0);
    Array_SetElement(&array, &unset, nullptr, 1);
    // From here a raised error is thrown as an exception. The unset element 1 triggers it in the
    // middle of the array's text, so the visited mark and the nesting level must be undone while
    // unwinding.
    ThrowOnRaise();
    EXPECT_THROW(TextOf(&array), RaisedError);
    EXPECT_EQ(ValueText_NestingLevel, 0);
    EXPECT_FALSE(VisitedSet_Contains(array.arr));

    Array_SetElement(&array, &one, nullptr, 1);
    // A mark left behind by the failed attempt would turn this text into a recursion warning.
    EXPECT_EQ(TextOf(&array), "[ 1,1 ]");
}

TEST_F(Convert, TextBuffersGrow) {
    std::string longText(1000, 'x');
    RValue text = String(longText.c_str());
    char* start = nullptr;
    char* position = nullptr;
    // These three variables describe one growable buffer and start as null, null and 0, so the
    // first append has to allocate. Each append may move the buffer, which is why all three are
    // passed by address.
    int32_t capacity = 0;
    TextBuffer_AppendString(&position, &start, &capacity, "<");
    RValue_AppendText(&position, &start, &capacity, &text);
    TextBuffer_AppendString(&position, &start, &capacity, ">");
    EXPECT_EQ(std::string(start), "<" + longText + ">");
    EXPECT_EQ(position - start, 1002);
    // The 1002 characters and their terminator need 1003 bytes.
    EXPECT_GE(capacity, 1003);
    VN_FREE(start);

    TextBuffer buffer{};
    RValue number = Real(2.5);
    TextBuffer_AppendValue(&buffer, &text);
    TextBuffer_AppendValue(&buffer, &number);
    EXPECT_EQ(std::string(buffer.data), longText + "2.50");
    // The length is the thousand letters plus the four characters of "2.50".
    EXPECT_EQ(buffer.length, 1004);
    TextBuffer_Free(&buffer);
    RValue_Free(&text);
}

TEST_F(Convert, VisitedSetKeepsOrderAndWarnsOnStrayRemoval) {
    int a = 0, b = 0, c = 0;
    int* low = &a < &b ? &a : &b;
    VisitedSet_Insert(&c);
    VisitedSet_Insert(low);
    EXPECT_TRUE(VisitedSet_Contains(&c));
    EXPECT_TRUE(VisitedSet_Contains(low));
    VisitedSet_Remove(&c);
    VisitedSet_Remove(low);
    EXPECT_EQ(debugText, "");
    // Removing an entry that is no longer there writes a debug line and does not fail.
    VisitedSet_Remove(&c);
    EXPECT_EQ(debugText, "This should not happen\n");
}

TEST_F(Convert, RepeatString) {
    // Zero and negative counts give an empty string, and so does a piece that is not a string:
    // twice the real 5 is "", not "55".
    const struct {
        RValue count;
        RValue piece;
        const char* text;
    } cases[] = {
        {Real(3), String("ab"), "ababab"}, {Real(-1), String("ab"), ""},
        {Int32(0), String("ab"), ""},      {Bool(true), String("ab"), "ab"},
        {Int64(2), Real(5), ""},           {Real(2), NullString(), ""},
    };
    for (const auto& c : cases) {
        // The value is the count going in and the string coming out, so a copy is used and the
        // constant table stays as it was.
        RValue value = c.count;
        RValue_RepeatString(&value, &c.piece);
        EXPECT_EQ(RValue_Kind(&value), VALUE_STRING);
        EXPECT_EQ(StringOf(&value), c.text);
        EXPECT_EQ(SharedString_Length(value.str), static_cast<int32_t>(std::strlen(c.text)));
        RValue_Free(&value);
        RValue piece = c.piece;
        RValue_Free(&piece);
    }

    // A result longer than the longest repetition is refused before any
    // allocation.
    RValue many = Real(2000000000);
    // The result would take 2000000000 * 2 = 4000000000 bytes, more than a signed 32-bit length
    // can hold. The refusal leaves the value as the real count it was.
    RValue piece = String("ab");
    RValue_RepeatString(&many, &piece);
    EXPECT_EQ(RValue_Kind(&many), VALUE_REAL);
    EXPECT_EQ(TakeErrors(),
              "string repeat :: 2000000000 copies of a text of 2 bytes are more than the 268435456 bytes a repeated "
              "text can hold");
    RValue_Free(&piece);
}

}  // namespace

// The recursion guard's order over 64-bit addresses.
TEST(VisitedSetOrder, CompareGivesTheSignOfTheAddressDifference) {
    // The third column is the expected sign, with -1 stored as a wrapped unsigned value that the
    // cast to int32_t turns back. The last pair differs by 0x7FFF00000000, whose low 32 bits are
    // zero, so a difference cut to 32 bits would report equality.
    const uint64_t cases[][3] = {
        {0x7FFF00001000u, 0x7FFF00001000u, 0},
        {0x7FFF00001008u, 0x7FFF00001000u, 1},
        {0x1000u, 0x7FFF00001000u, uint64_t(-1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VisitedSet_Compare(&c[0], &c[1]), int32_t(c[2])) << std::hex << c[0] << " " << c[1];
    }
}

}  // namespace value_convert_tests
