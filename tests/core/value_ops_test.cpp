// Value operators: arithmetic over the kind pairs with their wrapping and
// errors, increment, binary and specialised forms, integer division, bitwise
// operators and the three-way comparison with its operators.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/core/value_ops_test_support.h"

namespace value_ops_tests {

namespace {

using Ops = ValueOpsTest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kDsList = 0x2000001;
constexpr uint32_t kDsMap = 0x2000002;

// Same kind and payload (strings by text, NaN equal to NaN).
::testing::AssertionResult SameValue(const RValue* actual, const RValue* expected) {
    // The kind is checked before the payload, so Int32(3) does not pass for Real(3). This lets the
    // tables pin down the kind of a result as well as its number.
    uint32_t kind = RValue_Kind(expected);
    if (RValue_Kind(actual) != kind) {
        return ::testing::AssertionFailure()
               << "kind " << RValue_Kind(actual) << ", expected " << kind << " ("
               << ValueOpsTest::StringOf(actual) << ")";
    }
    bool same = true;
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
            same = actual->real == expected->real ||
                   (std::isnan(actual->real) && std::isnan(expected->real));
            break;
        case VALUE_INT32:
            same = actual->v32 == expected->v32;
            break;
        case VALUE_STRING:
            same = ValueOpsTest::StringOf(actual) == ValueOpsTest::StringOf(expected);
            break;
        default:
            // Int64, pointers, undefined and the other remaining kinds compare the whole 64-bit
            // payload, so unused bits must be equal on both sides.
            same = actual->v64 == expected->v64;
            break;
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "value " << ValueOpsTest::TextOf(actual)
                                         << ", expected " << ValueOpsTest::TextOf(expected);
}

using AssignOp = RValue* (*)(RValue*, const RValue*);

// One row: op runs in place on left, then left must match expected. Where the operator refuses its
// operands, expected repeats the old left value. error is the exact raised text, or empty when
// nothing may be raised.
struct ArithmeticCase {
    const char* op;
    RValue left;
    RValue right;
    RValue expected;
    const char* error;
};

// Names other than the four tested here fall through to modulo, so a misspelt op in a table row
// would run %= instead of being rejected.
AssignOp OperatorOf(const std::string& op) {
    if (op == "+=") return RValue_AddAssign;
    if (op == "-=") return RValue_SubAssign;
    if (op == "*=") return RValue_MulAssign;
    if (op == "/=") return RValue_DivAssign;
    return RValue_ModAssign;
}

// The left kind steers the result. Int32 with int64 widens and an integer with a real becomes
// real, but Int32(1) += String("2") stays int32 and gives 3. A numeric string on the left turns
// real for -=, /= and %=, whereas += refuses to add a number to it. Multiplication repeats a
// string on the right, so Real(3) with "ab" gives "ababab"; the swapped order raises an error.
TEST_F(Ops, ArithmeticTable) {
    // Integer overflow wraps: 65536 * 65536 is 2^32, whose low 32 bits are 0. The smallest integer
    // divided by -1 has a quotient one past the largest, so the rows expect the same value back
    // and a remainder of 0; plain C++ division is undefined there. Integer division by zero raises
    // an error and keeps left, while Real(1) / Real(0) is infinity. A real modulo by zero or NaN
    // does raise.
    std::vector<ArithmeticCase> cases = {
        {"+=", Int32(INT32_MAX), Int32(1), Int32(INT32_MIN), ""},
        {"+=", Int32(-1), Int64(1), Int64(0), ""},
        {"+=", Int32(1), Real(0.5), Real(1.5), ""},
        {"+=", Int32(1), String("2"), Int32(3), ""},
        {"+=", Int32(1), Bool(true), Int32(2), ""},
        {"+=", Int32(1), Undefined(), Int32(1), "I32 argument is undefined"},
        {"+=", Int64(INT64_MAX), Int32(1), Int64(INT64_MIN), ""},
        {"+=", Int64(1), Real(0.5), Real(1.5), ""},
        {"+=", Real(1), String("2"), Real(3), ""},
        {"+=", String("2"), Real(1), String("2"), "unable to add a number to string"},
        {"+=", String("ab"), String("cd"), String("abcd"), ""},
        {"+=", NullString(), String("cd"), String("cd"), ""},
        {"+=", Bool(true), Real(1), Real(2), ""},
        {"+=", Undefined(), Real(1), Undefined(),
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {"+=", Ptr(nullptr), Int32(1), Ptr(nullptr),
         "invalid type for += lhs=null (type=3), rhs=1 (type=7)"},

        {"-=", Int32(-1), Int64(1), Int64(-2), ""},
        {"-=", Int32(INT32_MIN), Int32(1), Int32(INT32_MAX), ""},
        {"-=", Int64(INT64_MIN), Int64(1), Int64(INT64_MAX), ""},
        {"-=", String("5"), Real(2), Real(3), ""},
        {"-=", String("x"), Real(1), Real(-1), "unable to convert string \"x\" to number"},
        {"-=", Bool(false), Real(1), Real(-1), ""},

        {"*=", Int32(-1), Int64(3), Int64(-3), ""},
        {"*=", Int32(65536), Int32(65536), Int32(0), ""},
        {"*=", Int32(2), Real(1.5), Real(3), ""},
        {"*=", Int64(INT64_MAX), Int32(2), Int64(-2), ""},
        {"*=", Real(3), String("ab"), String("ababab"), ""},
        {"*=", Int32(2), String("xy"), String("xyxy"), ""},
        {"*=", String("ab"), Real(3), String("ab"),
         "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
        {"*=", Bool(true), Real(4), Real(4), ""},

        {"/=", Int32(7), Int32(2), Int32(3), ""},
        {"/=", Int32(-7), Int32(2), Int32(-3), ""},
        {"/=", Int32(7), Real(2), Real(3.5), ""},
        {"/=", Int32(-1), Int64(1), Int64(-1), ""},
        {"/=", Int32(INT32_MIN), Int32(-1), Int32(INT32_MIN), ""},
        {"/=", Int64(INT64_MIN), Int64(-1), Int64(INT64_MIN), ""},
        {"/=", Int64(INT64_MIN), Int32(-1), Int64(INT64_MIN), ""},
        {"/=", Int32(7), Int32(0), Int32(7), "divide by zero"},
        {"/=", Int64(7), Int64(0), Int64(7), "divide by zero"},
        {"/=", Real(1), Real(0), Real(kInf), ""},
        {"/=", Real(1), Ptr(nullptr), Real(1),
         "invalid type for /= lhs=1 (type=0), rhs=null (type=3)"},
        {"/=", Int64(1), Ptr(nullptr), Int64(1),
         "invalid type for /= lhs=1 (type=10), rhs=null (type=3)"},
        {"/=", String("9"), Real(2), Real(4.5), ""},

        {"%=", Int32(-7), Int32(2), Int32(-1), ""},
        {"%=", Int32(-1), Int64(1), Int64(0), ""},
        {"%=", Int32(INT32_MIN), Int32(-1), Int32(0), ""},
        {"%=", Int64(INT64_MIN), Int64(-1), Int64(0), ""},
        {"%=", Int64(INT64_MIN), Int32(-1), Int64(0), ""},
        {"%=", Int32(7), Int32(0), Int32(7), "unable to mod by 0"},
        {"%=", Int64(7), Int32(0), Int64(7), "unable to mod by 0"},
        {"%=", Real(7.5), Real(2), Real(1.5), ""},
        {"%=", Real(-7.5), Real(2), Real(-1.5), ""},
        {"%=", Int32(7), Real(2.5), Real(2), ""},
        {"%=", Real(1), Real(0), Real(1), "unable to mod by 0"},
        {"%=", Real(1), Real(std::nan("")), Real(1), "unable to mod by 0"},
        {"%=", Int32(1), Ptr(nullptr), Int32(1),
         "invalid type for %= lhs=1 (type=7), rhs=null (type=3)"},
        {"%=", String("7"), Real(4), Real(3), ""},
        {"%=", Undefined(), Real(1), Undefined(),
         "invalid type for %= lhs=undefined (type=5), rhs=1 (type=0)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ArithmeticCase& c = cases[i];
        RValue* result = OperatorOf(c.op)(&c.left, &c.right);
        EXPECT_EQ(result, &c.left);
        EXPECT_TRUE(SameValue(&c.left, &c.expected)) << "case " << i << " " << c.op;
        // TakeErrors also empties the list, so an error from one row can't show up in the next.
        EXPECT_EQ(TakeErrors(), c.error) << "case " << i << " " << c.op;
        for (RValue* v : {&c.left, &c.right, &c.expected}) RValue_Free(v);
    }
}

// Int32 and int64 wrap and keep their kind, while a bool or numeric string becomes real. Unlike
// +=, ++ accepts a string on the left, so "2" turns into Real(3). For a refused kind the message
// names the single operand on both sides.
TEST_F(Ops, IncrementAndDecrement) {
    const struct {
        bool increment;
        RValue value;
        RValue expected;
        const char* error;
    } cases[] = {
        {true, String("2"), Real(3), ""},
        {true, Int32(INT32_MAX), Int32(INT32_MIN), ""},
        {false, Int32(INT32_MIN), Int32(INT32_MAX), ""},
        {true, Int64(INT64_MAX), Int64(INT64_MIN), ""},
        {true, Bool(true), Real(2), ""},
        {false, Real(0.5), Real(-0.5), ""},
        {true, Undefined(), Undefined(),
         "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
        {false, NewArray(), NewArray(), ""},
    };
    for (const auto& c : cases) {
        RValue value = c.value;
        if (c.increment) {
            RValue_Increment(&value);
        } else {
            RValue_Decrement(&value);
        }
        // The expected column of this row comes from a second NewArray call, so comparing payloads
        // would not work. The check is that the value still points to its own array, with the
        // message spelled out here and not in the row.
        if (RValue_Kind(&value) == VALUE_ARRAY) {
            EXPECT_EQ(value.arr, c.value.arr);
            EXPECT_EQ(TakeErrors(), "invalid type for -- lhs=[  ] (type=2), rhs=[  ] (type=2)");
            continue;
        }
        EXPECT_TRUE(SameValue(&value, &c.expected));
        EXPECT_EQ(TakeErrors(), c.error);
        RValue_Free(&value);
    }

    RValue counter = Int32(4);
    RValue old = RValue_PostIncrement(&counter);
    EXPECT_EQ(old.v32, 4);
    EXPECT_EQ(counter.v32, 5);
    old = RValue_PostDecrement(&counter);
    EXPECT_EQ(old.v32, 5);
    EXPECT_EQ(counter.v32, 4);
}

// A real operand turns either integer kind into a real, whereas an integer operand keeps int32 and
// int64 as they are. A bool becomes real with both sorts of operand in mind: true plus the integer
// 2 is Real(3).
TEST_F(Ops, AddAssignRealAndInt) {
    RValue value = Int32(1);
    RValue_AddAssignReal(&value, 0.5);
    RValue expected = Real(1.5);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Int64(int64_t{1} << 40);
    RValue_AddAssignReal(&value, 1);
    expected = Real(1099511627777.0);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Int32(INT32_MAX);
    RValue_AddAssignInt(&value, 1);
    expected = Int32(INT32_MIN);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Int64(5);
    RValue_AddAssignInt(&value, -6);
    expected = Int64(-1);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Bool(true);
    RValue_AddAssignInt(&value, 2);
    expected = Real(3);
    EXPECT_TRUE(SameValue(&value, &expected));
    EXPECT_EQ(TakeErrors(), "");

    RValue text = String("a");
    RValue_AddAssignReal(&text, 1);
    RValue_AddAssignInt(&text, 1);
    EXPECT_EQ(StringOf(&text), "a");
    EXPECT_EQ(TakeErrors(), "unable to add a number to string|unable to add a number to string");
    RValue_Free(&text);

    // The second message still says lhs=undefined, which shows that the first refused call did not
    // alter the value. The double is reported as type 0 and the integer as type 7.
    value = Undefined();
    RValue_AddAssignReal(&value, 0.5);
    RValue_AddAssignInt(&value, 2);
    EXPECT_EQ(TakeErrors(),
              "invalid type for += lhs=undefined (type=5), rhs=0.50 (type=0)|"
              "invalid type for += lhs=undefined (type=5), rhs=2 (type=7)");
}

// The binary forms return a new value, which the caller must free when it holds a string. Their
// operands keep both value and reference count.
TEST_F(Ops, BinaryFormsLeaveTheirOperands) {
    RValue ab = String("ab");
    RValue cd = String("cd");
    RValue sum = RValue_Add(&ab, &cd);
    EXPECT_EQ(StringOf(&sum), "abcd");
    EXPECT_EQ(StringOf(&ab), "ab");
    EXPECT_EQ(ab.str->refcount, 1);
    RValue_Free(&sum);

    // A string shared with another value is not changed by +=.
    RValue shared;
    // Both values now refer to one string. The += below passes ab as both operands, so the right
    // text has to stay readable while the result is built. ab then has a string of its own, and
    // shared is the single owner of the old one.
    RValue_CopyConstruct(&shared, &ab);
    RValue_AddAssign(&ab, &ab);
    EXPECT_EQ(StringOf(&ab), "abab");
    EXPECT_EQ(StringOf(&shared), "ab");
    EXPECT_EQ(shared.str->refcount, 1);

    RValue three = Int32(3);
    // Operand order decides the kind: the integer on the left of an int32 gives a real, while
    // RValue_AddInt, with the integer on the right, stays int32 and wraps.
    RValue result = RValue_IntAdd(2, &three);
    RValue expected = Real(5);
    EXPECT_TRUE(SameValue(&result, &expected));
    result = RValue_AddInt(&three, INT32_MAX);
    expected = Int32(INT32_MIN + 2);
    EXPECT_TRUE(SameValue(&result, &expected));
    result = RValue_DivReal(&three, 2);
    expected = Real(1.5);
    EXPECT_TRUE(SameValue(&result, &expected));
    result = RValue_RealAdd(0.5, &three);
    expected = Real(3.5);
    EXPECT_TRUE(SameValue(&result, &expected));
    result = RValue_IntMul(3, &cd);
    EXPECT_EQ(StringOf(&result), "cdcdcd");
    RValue_Free(&result);
    EXPECT_EQ(three.v32, 3);
    EXPECT_EQ(TakeErrors(), "");

    // A raised error releases the copy (the leak check of the sanitizer build
    // would report it otherwise).
    ThrowOnRaise();
    // Errors throw from here on instead of being collected, so this step follows the last
    // TakeErrors check. The operands still belong to the test after the throw.
    RValue one = Real(1);
    EXPECT_THROW(RValue_Add(&ab, &one), RaisedError);
    for (RValue* v : {&ab, &cd, &shared}) RValue_Free(v);
}

// The divisor is an int64, yet the value decides the result kind: int32 and int64 keep theirs, and
// a bool, real or numeric string gives a real. Quotients are cut toward zero, so -7 / 2 is -3.
TEST_F(Ops, IntegerDivision) {
    // Real(5.5) by 0 yields Real(5), so a real loses its fraction even when the division is
    // refused.
    const struct {
        RValue value;
        int64_t divisor;
        RValue expected;
        const char* error;
    } cases[] = {
        {Int32(7), 2, Int32(3), ""},
        {Int32(-7), 2, Int32(-3), ""},
        {Int32(INT32_MIN), -1, Int32(INT32_MIN), ""},
        {Int64(INT64_MIN), -1, Int64(INT64_MIN), ""},
        {Real(7.9), 2, Real(3), ""},
        {Real(-7.9), 2, Real(-3), ""},
        {Bool(true), 1, Real(1), ""},
        {Int32(5), 0, Int32(5), "divide by zero"},
        {Real(5.5), 0, Real(5), "divide by zero"},
    };
    for (const auto& c : cases) {
        RValue result = RValue_IntDivInt64(&c.value, c.divisor);
        EXPECT_TRUE(SameValue(&result, &c.expected));
        EXPECT_EQ(TakeErrors(), c.error);
    }
    RValue text = String("9");
    RValue result = RValue_IntDivInt64(&text, 2);
    RValue expected = Real(4);
    EXPECT_TRUE(SameValue(&result, &expected));
    RValue_Free(&text);
}

// Int32 and int64 keep their kind, while a real or bool is worked on as an integer and stored back
// as a real.
TEST_F(Ops, BitwiseWithIntegerOperand) {
    RValue value = Int32(0xF0);
    RValue_OrAssignInt(&value, 1);
    RValue expected = Int32(0xF1);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Int64(int64_t{1} << 40);
    // Bit 40 is set on both sides and cancels, leaving 1. An operand cut to 32 bits would leave
    // that bit standing.
    RValue_XorAssignInt(&value, (int64_t{1} << 40) | 1);
    expected = Int64(1);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Real(6.7);
    // 6.7 is cut to 6, not rounded to 7: 6 & 3 is 2, where 7 & 3 would be 3.
    RValue_AndAssignInt(&value, 3);
    expected = Real(2);
    EXPECT_TRUE(SameValue(&value, &expected));

    value = Bool(true);
    RValue_XorAssignInt(&value, 3);
    expected = Real(2);
    EXPECT_TRUE(SameValue(&value, &expected));
    EXPECT_EQ(TakeErrors(), "");

    RValue text = String("a");
    RValue_OrAssignInt(&text, 1);
    EXPECT_EQ(StringOf(&text), "a");
    EXPECT_EQ(TakeErrors(), "invalid type for |= lhs=a (type=1), rhs=1 (type=10)");
    RValue_Free(&text);
}

// One row for RValue_Compare. expected is -1, 0 or 1 for less, equal and greater, or -2 when the
// operands have no order. 1 also stands for a plain "not equal", so swapping operands need not
// flip the sign.
struct CompareCase {
    RValue left;
    RValue right;
    // Can decide whether an error is raised: "abc" against Real(1) gives 1 either way, but the
    // failed conversion is reported only when this is set.
    bool ordering;
    int32_t expected;
    const char* error;
};

TEST_F(Ops, CompareTable) {
    // Two cells with a known address order. The first against the second gives 1 though its
    // address is lower, so pointers are tested for identity and not ranked.
    int cells[2] = {};
    FakeObject object;
    RValue array = NewArray();
    RValue other = NewArray();
    // An array kind with a null array. It does not equal itself, yet undefined on the left
    // compares equal to it.
    RValue nullArray = OfKind(VALUE_ARRAY);
    // With the epsilon of 0.00001 from SetUp, 1 equals 1.000001 but not 1.0001. Some rows turn on
    // precision: 16777217 has no exact single-precision form and must equal Int32(16777216), and
    // 9007199254740993 has no exact double. "4294967301" is 2^32 + 5, so its low 32 bits match
    // Int32(5). INT32_MIN against 1 must be -1, which the sign of a wrapped subtraction would get
    // wrong. The byte 0xC3 ranks above "a", as it does when bytes compare as unsigned.
    std::vector<CompareCase> cases = {
        {Real(0.1 + 0.2), Real(0.3), false, 0, ""},
        {Real(1), Real(1.000001), true, 0, ""},
        {Real(1), Real(1.0001), true, -1, ""},
        {Real(std::nan("")), Real(1), true, -2, ""},
        {Real(kInf), Real(kInf), true, 0, ""},
        {Real(kInf), Real(-kInf), true, 1, ""},
        {Bool(true), Real(1), false, 0, ""},
        {Real(16777217), Int32(16777216), false, 0, ""},
        {Real(16777220), Int32(16777216), false, 1, ""},
        {Int32(5), Real(4), false, 1, ""},
        {Real(3), Ref(kDsMap, 3), false, 0, ""},
        {Real(1e40), Int32(1), true, 1, ""},
        {Real(9007199254740992.0), Int64(9007199254740993), false, 0, ""},
        {Int64(2), Real(3), true, -1, ""},
        {Real(std::nan("")), Int64(1), true, 1, ""},

        {String("10"), Real(9), true, 1, ""},
        {Real(9), String("10"), true, -1, ""},
        {String("abc"), Real(1), true, 1, "unable to convert string \"abc\" to float"},
        {String("abc"), Real(1), false, 1, ""},
        {String("inf"), Real(kInf), false, 0, ""},
        {Real(kInf), String("-inf"), true, 1, ""},
        {String("abc"), String("abd"), true, -1, ""},
        {String("b"), String("a"), true, 1, ""},
        {String("\xC3"), String("a"), true, 1, ""},
        {String(""), NullString(), false, 0, ""},
        {NullString(), String("a"), true, 1, ""},
        {String("a"), NullString(), true, 1, ""},
        {String("5"), Int32(5), false, 0, ""},
        {String("4294967301"), Int32(5), false, 0, ""},
        {Int32(1), String("x"), true, 1, "unable to convert string \"x\" to int64"},
        {String("5"), Int64(6), true, -1, ""},
        {Int64(6), String("5"), true, 1, ""},
        {String("true"), Bool(true), false, 0, ""},
        {Bool(false), String("yes"), true, 1, "unable to convert string \"yes\" to bool"},
        {Bool(true), String("0"), true, 1, ""},

        {Int32(1), Int32(2), true, -1, ""},
        {Int32(INT32_MIN), Int32(1), true, -1, ""},
        {Int32(INT32_MAX), Int32(-1), true, 1, ""},
        {Ref(kDsMap, 3), Ref(kDsList, 3), false, 1, ""},
        {Ref(kDsMap, 3), Ref(kDsMap, 3), false, 0, ""},
        {Ref(kDsMap, 3), Int32(3), false, 0, ""},
        {Int32(-1), Int64(-1), false, 0, ""},
        {Int64(INT64_MIN), Int64(1), true, -1, ""},
        {Ref(kDsMap, -1), Int64(-1), false, 0, ""},
        {Bool(true), Int32(1), false, 0, ""},
        {Int32(1), Bool(true), false, 0, ""},
        {Bool(true), Int64(2), true, -1, ""},

        {Ptr(&cells[0]), Ptr(&cells[0]), false, 0, ""},
        {Ptr(&cells[0]), Ptr(&cells[1]), true, 1, ""},
        {Struct(&object), Struct(&object), false, 0, ""},
        {array, array, false, 0, ""},
        {array, other, false, 1, ""},
        {nullArray, nullArray, false, 1, ""},
        {array, Undefined(), false, 1, ""},
        {Undefined(), nullArray, false, 0, ""},
        {Undefined(), Undefined(), false, 0, ""},
        {array, Real(1), false, 1, ""},
        {Real(1), array, true, 1, "Illegal array use"},
        {Undefined(), Real(0), true, -2, ""},
        {Struct(&object), Undefined(), false, -2, ""},
        {Unset(), Real(1), false, 0, "Cannot compare unset variables"},
        {Unset(), Unset(), false, 0, "Cannot compare unset variables"},
        {Unset(), String("a"), false, 1, ""},
        {Undefined(), Unset(), false, 1, ""},
        {Real(1), Ptr(nullptr), false, -1, ""},
        {Ptr(nullptr), Real(1), false, 1, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        CompareCase& c = cases[i];
        EXPECT_EQ(RValue_Compare(&c.left, &c.right, Math_Epsilon, c.ordering), c.expected)
            << "case " << i;
        EXPECT_EQ(TakeErrors(), c.error) << "case " << i;
        for (RValue* v : {&c.left, &c.right}) {
            // Strings belong to their row and are freed with it. array is used by several rows, so
            // the arrays are freed once, after the loop.
            if (RValue_Kind(v) == VALUE_STRING) RValue_Free(v);
        }
    }
    for (RValue* v : {&array, &other}) RValue_Free(v);
}

TEST_F(Ops, ComparisonOperators) {
    RValue undefined = Undefined();
    RValue zero = Real(0);
    // Undefined against zero has no order (-2 in the table), so of these six operators NotEqual
    // alone holds. Less being false does not imply that GreaterEqual is true.
    EXPECT_FALSE(RValue_Equal(&undefined, &zero));
    EXPECT_TRUE(RValue_NotEqual(&undefined, &zero));
    EXPECT_FALSE(RValue_Less(&undefined, &zero));
    EXPECT_FALSE(RValue_LessEqual(&undefined, &zero));
    EXPECT_FALSE(RValue_Greater(&undefined, &zero));
    EXPECT_FALSE(RValue_GreaterEqual(&undefined, &zero));

    RValue array = NewArray();
    RValue one = Real(1);
    EXPECT_FALSE(RValue_Equal(&array, &one));
    EXPECT_EQ(TakeErrors(), "");
    // Equality with an array is silent, but ordering raises. The returned bool is ignored because
    // the error is what is checked.
    RValue_Less(&array, &one);
    EXPECT_EQ(TakeErrors(), "Illegal array use");

    // The forms ending in _2 treat 16777217 and 16777216 as equal, as the table does for a real
    // against an int32, while the plain forms tell them apart. One family can't stand in for the
    // other.
    RValue big = Real(16777217);
    EXPECT_FALSE(RValue_EqualInt(&big, 16777216));
    EXPECT_TRUE(RValue_EqualInt_2(&big, 16777216));
    EXPECT_TRUE(RValue_NotEqualInt(&big, 16777216));
    EXPECT_FALSE(RValue_GreaterInt_2(&big, 16777216));
    EXPECT_TRUE(RValue_GreaterInt(&big, 16777216));
    EXPECT_TRUE(RValue_LessEqualInt_2(&big, 16777216));
    EXPECT_TRUE(RValue_GreaterEqualInt(&big, 16777217));
    EXPECT_TRUE(RValue_LessInt(&big, 16777218));

    // The low 32 bits of 2^40 are 0, so a comparison cut to 32 bits would find it equal to 0.
    RValue wide = Int64(int64_t{1} << 40);
    EXPECT_TRUE(RValue_EqualInt64(&wide, int64_t{1} << 40));
    EXPECT_TRUE(RValue_NotEqualInt64(&wide, 0));

    // The epsilon is a setting.
    RValue a = Real(1);
    RValue b = Real(1.4);
    EXPECT_FALSE(RValue_Equal(&a, &b));
    // The gap of 0.4 is now below the epsilon, so 1 counts as equal to 1.4 and therefore also as
    // greater or equal. SetUp and TearDown put the default back.
    Math_Epsilon = 0.5;
    EXPECT_TRUE(RValue_Equal(&a, &b));
    EXPECT_TRUE(RValue_GreaterEqual(&a, &b));
    RValue_Free(&array);
}

}  // namespace

}  // namespace value_ops_tests
