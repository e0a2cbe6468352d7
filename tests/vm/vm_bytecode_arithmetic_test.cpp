// Byte-code arithmetic, comparison and conversion: results by operand type
// (raw items and 16-byte values), strings in add and mul, the divisions with
// their zero checks and the smallest integers divided by -1, shift counts
// and shr's sign clear, neg and not, set's rules with the epsilon, conv's
// table, and the operand errors of every handler with errors suppressed and
// as the process end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_ops.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_arithmetic_test {

// The values test_value hands out, one a call, and the strings of the run.
std::deque<RValue> g_values;
// String table of the code assembled last: the number patched into a push.s is an index into it.
// Code refills it on each call, so an entry made earlier must not be run after a later one has
// been assembled.
std::vector<std::string> g_texts;
// Counts the calls of test_after, which shows whether a run went on past an error. BadValue also
// uses its address as a pointer that is not null.
int32_t g_after = 0;

// Moves the front value out bit by bit and pops it without freeing, so its reference passes to the
// run. With an empty queue the result is left as it came in, which the comparison tests use to get
// an undefined value.
void F_Value(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (g_values.empty()) return;
    result = g_values.front();
    g_values.pop_front();
}
void F_After(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_after; }

// What a run gives back: the kind and the payload read as the kind says.
struct Outcome {
    // Stays undefined when a run ends before its ret, which is how the suppressed-error test tells
    // that the run was cut off.
    uint32_t kind = VALUE_UNDEFINED;
    // Also holds a bool, as 0 or 1.
    double real = 0;
    // Holds .i results widened to 64 bits as well as .l results; the kind tells them apart.
    int64_t integer = 0;
    std::string text;
};

// Turns a few lines of assembler text into one run and its Outcome. Code assembles the text and
// fills the string table, Run executes it and copies the result out, and Fatal and Raised wrap Run
// for the two ways an error can leave it. Values the assembler cannot write, such as arrays or
// pointers, go through Queue and are fetched in the code with call.i test_value 0.
class ByteCodeArithmeticTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        VM_RegisterInternalFunctions();
        Function_Add("test_value", F_Value, 0);
        Function_Add("test_after", F_After, 0);
        g_after = 0;
        ByteCodeSource source;
        // Returns null for an index outside the table, so a wrong operand does not read past its
        // end.
        source.stringAt = [](int32_t index) -> const char* {
            return index >= 0 && index < int32_t(g_texts.size()) ? g_texts[size_t(index)].c_str() : nullptr;
        };
        ByteCode_SetSource(&source);
        // One test sets the epsilon to 0.5, so both SetUp and TearDown put back the value that the
        // other comparisons count on.
        Math_Epsilon = 0.00001;
    }
    void TearDown() override {
        // Frees what no run fetched, for example when the code stopped before its call of
        // test_value. Fetched values have already left the queue.
        for (RValue& value : g_values) RValue_Free(&value);
        g_values.clear();
        g_texts.clear();
        ByteCode_SetSource(nullptr);
        codes_.clear();
        Math_Epsilon = 0.00001;
        VMTest::TearDown();
    }

    // The entry of the source, its strings numbered in order of use.
    CCode* Code(const std::string& source) {
        // The assembler needs function ids in its calls, so the two test functions are put in by
        // name first. They must be registered by then, as SetUp does.
        bytecode_test::Assembled assembled =
            bytecode_test::Assemble(bytecode_test::WithFunctionIds(source, {"test_value", "test_after"}));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error << "\n" << source;
        g_texts.clear();
        // Each use gets its own index, even when the same text comes twice: pushing "a" and then
        // "b" stores 0 and 1 at the two places. The copy goes through memcpy because the offset
        // lies in a plain byte array.
        for (const databuild::CodeUse& use : assembled.strings) {
            const uint32_t index = uint32_t(g_texts.size());
            std::memcpy(&assembled.bytes[use.offset], &index, 4);
            g_texts.push_back(use.name);
        }
        // The entry is kept until TearDown, so the returned pointer stays valid without the caller
        // owning it.
        codes_.push_back(bytecode_test::MakeCode("gml_arith", assembled.bytes));
        return codes_.back().get();
    }

    Outcome Run(const std::string& source) {
        RValue result{};
        // Undefined beforehand, so a run that never reaches ret gives that kind and not a leftover
        // number.
        RValue_InitUndefined(&result);
        VM_ExecuteCode(Code(source), nullptr, nullptr, &result, nullptr, 0, nullptr);
        Outcome out;
        out.kind = RValue_Kind(&result);
        switch (out.kind) {
            case VALUE_REAL:
            // A bool keeps its payload in the real field, so both kinds are read the same way.
            case VALUE_BOOL: out.real = result.real; break;
            case VALUE_INT32: out.integer = result.v32; break;
            case VALUE_INT64: out.integer = result.v64; break;
            case VALUE_STRING: out.text = Text(&result); break;
            default: break;
        }
        // Freed only after Text has copied the characters into the outcome.
        RValue_Free(&result);
        return out;
    }

    // Runs source, which must end the process through VM_Error; the report.
    std::string Fatal(const std::string& source) {
        SCOPED_TRACE(source);
        // Run is called inside the helper and its outcome dropped, since only the report matters.
        // A value the source fetches must be queued before this call.
        return FatalReport([&] { Run(source); });
    }

    // Runs source, which must raise a script error; its message.
    std::string Raised(const std::string& source) {
        return RaisedMessage([&] { Run(source); });
    }

    // Takes over the reference held by value. A caller that still needs the value must queue a
    // copy made with RValue_CopyConstruct, and must not free the one it queued.
    static void Queue(const RValue& value) { g_values.push_back(value); }

    struct ResultCase {
        const char* source;
        Outcome want;
    };
    // Defined after the class because it needs ExpectOutcome, which takes the Outcome and comes
    // later.
    void RunCases(const std::vector<ResultCase>& cases);

private:
    // Owns each entry assembled in the test, as Code hands out plain pointers.
    std::vector<std::unique_ptr<CCode>> codes_;
};

void ExpectOutcome(const Outcome& got, const Outcome& want, const char* source) {
    SCOPED_TRACE(source);
    // Leaves this function at once on a wrong kind, as the payload of another kind says nothing.
    // The caller's loop still goes on to the next case.
    ASSERT_EQ(got.kind, want.kind);
    switch (want.kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // NaN is not equal to itself, so an expected NaN has to be checked by its class.
            if (std::isnan(want.real)) {
                EXPECT_TRUE(std::isnan(got.real));
            } else {
                EXPECT_EQ(got.real, want.real);
            }
            break;
        case VALUE_STRING: EXPECT_EQ(got.text, want.text); break;
        // Covers .i and .l. Other kinds leave the integer at 0 on both sides, so for them the kind
        // alone decides.
        default: EXPECT_EQ(got.integer, want.integer); break;
    }
}

void ByteCodeArithmeticTest::RunCases(const std::vector<ResultCase>& cases) {
    for (const ResultCase& c : cases) ExpectOutcome(Run(c.source), c.want, c.source);
}

// These five build the expected outcome, leaving the fields their kind does not use at 0 or empty
// so that a table row stays short.
Outcome Real(double x) { return {VALUE_REAL, x, 0, ""}; }
Outcome Bool(bool x) { return {VALUE_BOOL, x ? 1.0 : 0.0, 0, ""}; }
Outcome Int(int64_t x) { return {VALUE_INT32, 0, x, ""}; }
Outcome Long(int64_t x) { return {VALUE_INT64, 0, x, ""}; }
Outcome Str(const char* x) { return {VALUE_STRING, 0, 0, x}; }

// The instruction's items are type 1 (the right operand, pushed last) then type 2.
TEST_F(ByteCodeArithmeticTest, TheEdgeCasesOfTheInstructionsGiveTheirResults) {
    // Here rem is the whole quotient and mod the remainder: 7 rem 2 is 3, 7.5 mod 2 is 1.5. Adding
    // "2.7" to 1.5 gives 3.5, as the text counts as 2. A text times 0 or -2 is empty. With the
    // epsilon at 0.00001, 0.1 + 0.2 equals 0.3, and 1 is not less than 1.000001. A real becomes
    // true only above 0.5, so 0.5 is false and 0.51 true. Through a .v, "true" converts to true
    // but "True" does not.
    const std::vector<ResultCase> cases = {
        {"push.i 7\npush.i 2\nrem.i.i\nret.i", Int(3)},
        {"push.d 7.9\npush.i 2\nrem.i.d\nret.d", Real(3)},
        {"push.d 7.5\npush.d 2\nmod.d.d\nret.d", Real(1.5)},
        {"push.d 1.5\npush.s \"2.7\"\nadd.s.d\nret.d", Real(3.5)},
        {"push.s \"a\"\npush.s \"b\"\nadd.s.s\nret.s", Str("ab")},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\nret.s", Str("ababab")},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\nret.s", Str("")},
        {"push.d -2\npush.s \"ab\"\nmul.s.d\nret.s", Str("")},
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nret.b", Bool(true)},
        {"push.i 1\npush.d 1.000001\nset.d.i lt\nret.b", Bool(false)},
        {"push.s \"abc\"\npush.d 1\nset.d.s eq\nret.b", Bool(false)},
        {"push.s \"abc\"\npush.d 1\nset.d.s ne\nret.b", Bool(true)},
        {"push.d 0.5\nconv.d.b\nret.b", Bool(false)},
        {"push.d 0.51\nconv.d.b\nret.b", Bool(true)},
        {"push.s \"True\"\nconv.s.v\nconv.v.b\nret.b", Bool(false)},
        {"push.s \"true\"\nconv.s.v\nconv.v.b\nret.b", Bool(true)},
        {"push.f 1.5\nconv.f.d\nret.d", Real(1.5)},
        // The smallest integers by -1 wrap to themselves with remainder 0.
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i", Int(INT32_MIN)},
        {"push.i -2147483648\npush.i -1\nrem.i.i\nret.i", Int(INT32_MIN)},
        {"push.i -2147483648\npush.i -1\nmod.i.i\nret.i", Int(0)},
        {"push.l -9223372036854775808\npush.l -1\ndiv.l.l\nret.l", Long(INT64_MIN)},
        {"push.l -9223372036854775808\npush.i -1\nrem.i.l\nret.l", Long(INT64_MIN)},
        {"push.l -9223372036854775808\npush.l -1\nmod.l.l\nret.l", Long(0)},
    };
    RunCases(cases);
    // The rows that compare "abc" with 1 must give false and true quietly, although "abc" is no
    // number.
    EXPECT_EQ(output.text, "") << "no comparison of eq or ne reports";

    struct ErrorCase {
        const char* source;
        const char* message;
    };
    // The divisor is tested in the form the handler uses: rem takes 0.5 as the integer 0, and mod
    // refuses 1e-11 although it is not exactly zero. Each of these ends the process, so Fatal is
    // used.
    const ErrorCase errors[] = {
        {"push.i 7\npush.d 0.5\nrem.d.i\nret.d", "DoRem :: Divide by zero"},
        {"push.i 7\npush.i 0\nmod.i.i\nret.i", "DoMod :: Divide by zero"},
        {"push.d 7.5\npush.d 1e-11\nmod.d.d\nret.d", "DoMod :: Divide by zero"},
        {"push.i 7\npush.i 0\ndiv.i.i\nret.i", "DoDiv :: Divide by zero"},
        {"push.l 7\npush.i 0\nrem.i.l\nret.l", "DoRem :: Divide by zero"},
    };
    for (const ErrorCase& e : errors) {
        EXPECT_NE(Fatal(e.source).find(e.message), std::string::npos) << e.source;
    }
    // Unlike eq and ne, an ordering needs the number, so the same "abc" raises a script error
    // here.
    EXPECT_EQ(Raised("push.s \"abc\"\npush.d 1\nset.d.s lt\nret.b"), "unable to convert string \"abc\" to float");
}

TEST_F(ByteCodeArithmeticTest, ResultsKeepTheirOperandTypesOrBecomeValues) {
    // The wider operand sets the type: .i with .l gives .l, and either with .d gives .d. Integer
    // division drops the fraction (7 / 2 is 3), mod keeps the sign of the left side (-7 mod 2 is
    // -1), and 7 / 0.0 is infinity and no error. A count of 33 shifts an .i by 1, and 65 shifts an
    // .l by 1. Shifting -8 right by 1 gives -4, or 0x7FFFFFFC with the 0x8000 bit set. Bit
    // operations on reals use the whole part, so not 5.7 is -6.
    const std::vector<ResultCase> cases = {
        {"push.i 2\npush.i 3\nadd.i.i\nret.i", Int(5)},
        {"push.i 2147483647\npush.i 1\nadd.i.i\nret.i", Int(INT32_MIN)},
        {"push.i 2\npush.l 3\nsub.l.i\nret.l", Long(-1)},
        {"push.l 4\npush.d 0.5\nmul.d.l\nret.d", Real(2)},
        {"push.i 7\npush.i 2\ndiv.i.i\nret.i", Int(3)},
        {"push.i 7\npush.d 0\ndiv.d.i\nret.d", Real(HUGE_VAL)},
        {"push.i -7\npush.i 2\nmod.i.i\nret.i", Int(-1)},
        {"push.i 7\npush.l 4\nmod.l.i\nret.l", Long(3)},
        {"push.i 6\npush.d 3\nand.d.i\nret.d", Real(2)},
        {"push.i 6\npush.i 3\nor.i.i\nret.i", Int(7)},
        {"push.l 6\npush.i 3\nxor.i.l\nret.l", Long(5)},
        {"push.b true\npush.b false\nor.b.b\nret.b", Bool(true)},
        {"push.b true\npush.b true\nxor.b.b\nret.b", Bool(false)},
        {"push.d 3\npush.b true\nand.b.d\nret.d", Real(1)},
        // A string on the right of an integer is read as an int64.
        {"push.i 40\npush.s \"2\"\nadd.s.i\nret.i", Int(42)},
        // With a .v operand the result is a whole value of the result's kind.
        {"push.i 2\nconv.i.v\npush.i 3\nmul.i.v\nret.v", Real(6)},
        {"push.s \"x\"\npush.s \"y\"\nconv.s.v\nadd.v.s\nret.v", Str("xy")},
        {"push.i 5\nconv.i.v\nneg.v\nret.v", Real(-5)},
        // Shift counts are masked to the width; shr's sign clear and its
        // unsigned widening of real results.
        {"push.i 1\npush.i 33\nshl.i.i\nret.i", Int(2)},
        {"push.l 1\npush.i 65\nshl.i.l\nret.l", Long(2)},
        {"push.i -8\npush.i 1\nshr.i.i\nret.i", Int(-4)},
        {"push.i -8\npush.i 1\nshr.i.i 0x8000\nret.i", Int(0x7FFFFFFC)},
        {"push.d -8\npush.d 1\nshr.d.d\nret.d", Real(double(uint64_t(-4)))},
        {"push.d 1\npush.d -1\nshl.d.d\nret.d", Real(double(INT64_MIN))},
        {"push.d 2.5\nneg.d\nret.d", Real(-2.5)},
        {"push.f 2.5\nneg.f\nret.f", Real(-2.5)},
        {"push.i -2147483648\nneg.i\nret.i", Int(INT32_MIN)},
        {"push.l 9\nneg.l\nret.l", Long(-9)},
        {"push.s \"1.5\"\nneg.s\nret.v", Real(-1.5)},
        {"push.d 5.7\nnot.d\nret.d", Real(-6)},
        {"push.i 0\nnot.i\nret.i", Int(-1)},
        {"push.b true\nnot.b\nret.b", Bool(false)},
        {"push.s \"2\"\nnot.s\nret.v", Real(-3)},
        // A real past the int64 range truncates to the smallest int64, not
        // to what the processor's conversion leaves.
        {"push.d 1e300\npush.d 1\nor.d.d\nret.d", Real(double(INT64_MIN) + 0.0)},
    };
    RunCases(cases);
}

TEST_F(ByteCodeArithmeticTest, SetComparesByItsSevenRules) {
    RValue structValue{};
    Value_NewScriptStruct(&structValue);
    ObjectContainer_Add(structValue.obj);
    // Queues two references to the same struct, one for each side of a comparison. Both are copies
    // because a run uses up what it fetches, while structValue has to last until the end of the
    // test.
    auto twice = [&] {
        RValue a{}, b{};
        RValue_CopyConstruct(&a, &structValue);
        RValue_CopyConstruct(&b, &structValue);
        Queue(a);
        Queue(b);
    };
    // Numbers: the epsilon, int64 differences, and integers far apart.
    Math_Epsilon = 0.5;
    // 1 and 1.4 differ by 0.4, which is within 0.5, so they compare equal. This shows that the
    // instruction reads the current epsilon.
    EXPECT_EQ(Run("push.d 1\npush.d 1.4\nset.d.d eq\nret.b").real, 1);
    // Must be back before the table runs, since its rows expect the small epsilon.
    Math_Epsilon = 0.00001;
    // The first two rows catch a comparison by plain subtraction: 2147483647 minus -1 does not fit
    // in 32 bits and would come out negative, and the .l row does the same in 64 bits. Dividing 0
    // by 0 gives NaN, for which ne holds and le does not. The first byte of the accented letter is
    // 0xC3, or 195, above the 122 of "z"; as a signed character it would be -61 and sort below.
    const std::vector<ResultCase> cases = {
        {"push.i 2147483647\npush.i -1\nset.i.i gt\nret.b", Bool(true)},
        {"push.l 9223372036854775807\npush.l -1\nset.l.l gt\nret.b", Bool(true)},
        {"push.i 3\npush.b true\nset.b.i ge\nret.b", Bool(true)},
        {"push.d 0\npush.d 0\ndiv.d.d\npush.d 0\nset.d.d ne\nret.b", Bool(true)},
        {"push.d 0\npush.d 0\ndiv.d.d\npush.d 0\nset.d.d le\nret.b", Bool(false)},
        // A string against a number, and against a bool.
        {"push.s \"10\"\npush.i 9\nset.i.s gt\nret.b", Bool(true)},
        {"push.f 2.5\npush.s \"2.5\"\nset.s.f eq\nret.b", Bool(true)},
        {"push.s \"true\"\npush.b true\nset.b.s eq\nret.b", Bool(true)},
        // Strings byte by byte, as unsigned characters.
        {"push.s \"\xc3\xa9\"\npush.s \"z\"\nset.s.s gt\nret.b", Bool(true)},
        {"push.s \"ab\"\npush.s \"abc\"\nset.s.s lt\nret.b", Bool(true)},
        // A .f against a number is no listed pair: only ne holds.
        {"push.f 1\npush.d 1\nset.d.f eq\nret.b", Bool(false)},
        {"push.f 1\npush.d 1\nset.d.f ne\nret.b", Bool(true)},
    };
    RunCases(cases);
    twice();
    // Both sides are the same object, so eq holds. The two calls also empty the queue, which the
    // undefined comparisons after this need.
    EXPECT_EQ(Run("call.i test_value 0\ncall.i test_value 0\nset.v.v eq\nret.b").real, 1);
    // Undefined against undefined by payload; against a number only ne.
    EXPECT_EQ(Run("call.i test_value 0\ncall.i test_value 0\nset.v.v eq\nret.b").real, 1);
    // Nothing is queued, so test_value leaves its result as it was.
    EXPECT_EQ(Run("call.i test_value 0\npush.d 0\nset.d.v ne\nret.b").real, 1);
    EXPECT_EQ(Run("call.i test_value 0\npush.d 0\nset.d.v eq\nret.b").real, 0);
    // A null string record counts as the empty text.
    EXPECT_EQ(Run("word 0xC0070000 0\npush.s \"\"\nset.s.s eq\nret.b").real, 1);

    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    RValue copy{};
    // The second operand needs its own reference to the array, as both go into the queue and
    // neither is freed here.
    RValue_CopyConstruct(&copy, &array);
    Queue(array);
    Queue(copy);
    // Arrays have no order, so lt ends the process even when both sides are the same array.
    EXPECT_NE(Fatal("call.i test_value 0\ncall.i test_value 0\nset.v.v lt\nret.b").find("illegal array use"),
              std::string::npos);
    RValue unset{};
    RValue_InitUnset(&unset);
    Queue(unset);
    // The unset value is pushed last and is therefore the right operand, reported as :1:.
    EXPECT_NE(Fatal("push.d 1\ncall.i test_value 0\nset.v.d eq\nret.b").find("DoSet :1: Malformed variable"),
              std::string::npos);
    // Set up again because the earlier value was given away to the queue.
    RValue_InitUnset(&unset);
    Queue(unset);
    // Now the unset value is pushed first, so the same fault is reported as :2:.
    EXPECT_NE(Fatal("call.i test_value 0\npush.d 1\nset.d.v eq\nret.b").find("DoSet :2: Malformed variable"),
              std::string::npos);
    // Releases the reference the test kept for itself; the two copies went to the run.
    RValue_Free(&structValue);
}

TEST_F(ByteCodeArithmeticTest, ConvFollowsItsTable) {
    // Reals are cut toward zero, so -7.9 becomes -7. An .l going to .i keeps its low 32 bits:
    // 4294967297 is 2^32 + 1 and gives 1. An .l of -1 is false as a bool. Here "TRUE" converts to
    // true, as conv.s.b takes capitals that the way through .v does not. An .i turns into a real
    // value in a .v, while an .l stays an int64. NaN, infinity and 3e9 have no matching integer
    // and give the smallest one of the target type.
    const std::vector<ResultCase> cases = {
        {"push.i -3\nconv.i.d\nret.d", Real(-3)},
        {"push.l 1099511627776\nconv.l.d\nret.d", Real(1099511627776.0)},
        {"push.b true\nconv.b.d\nret.d", Real(1)},
        {"push.s \"2.25\"\nconv.s.d\nret.d", Real(2.25)},
        {"push.d 0.1\nconv.d.f\nret.f", Real(double(0.1f))},
        {"push.d 1e300\nconv.d.f\nret.f", Real(HUGE_VAL)},
        {"push.d -7.9\nconv.d.i\nret.i", Int(-7)},
        {"push.l 4294967297\nconv.l.i\nret.i", Int(1)},
        {"push.s \"0x10\"\nconv.s.i\nret.i", Int(16)},
        {"push.i -5\nconv.i.l\nret.l", Long(-5)},
        {"push.d 9.9\nconv.d.l\nret.l", Long(9)},
        {"push.i 1\nconv.i.b\nret.b", Bool(true)},
        {"push.l -1\nconv.l.b\nret.b", Bool(false)},
        {"push.s \"TRUE\"\nconv.s.b\nret.b", Bool(true)},
        {"push.i 4\nconv.i.v\nret.v", Real(4)},
        {"push.l 4\nconv.l.v\nret.v", Long(4)},
        {"push.b true\nconv.b.v\nret.v", Bool(true)},
        {"push.d 2.5\nconv.d.s\nret.s", Str("2.5")},
        {"push.i -12\nconv.i.s\nret.s", Str("-12")},
        {"push.l 1099511627776\nconv.l.s\nret.s", Str("1099511627776")},
        {"push.b false\nconv.b.s\nret.s", Str("false")},
        {"push.s \"same\"\nconv.s.s\nret.s", Str("same")},
        // Reals that no int holds are checked, not cast.
        {"push.d 0\npush.d 0\ndiv.d.d\nconv.d.i\nret.i", Int(INT32_MIN)},
        {"push.d 1\npush.d 0\ndiv.d.d\nconv.d.l\nret.l", Long(INT64_MIN)},
        {"push.d 3e9\nconv.d.i\nret.i", Int(INT32_MIN)},
    };
    RunCases(cases);

    // .v sources: undefined only to .b, a pointer as an address.
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    Queue(undefined);
    EXPECT_EQ(Run("call.i test_value 0\nconv.v.b\nret.b").real, 0);
    RValue pointer{};
    // An arbitrary address. As .i it comes back as 0x1234, as .s in decimal (4 * 1024 + 512 + 52 =
    // 4660), and as .b it is true.
    pointer.ptr = reinterpret_cast<void*>(uintptr_t(0x1234));
    pointer.kind = VALUE_PTR;
    Queue(pointer);
    EXPECT_EQ(Run("call.i test_value 0\nconv.v.i\nret.i").integer, 0x1234);
    Queue(pointer);
    EXPECT_EQ(Run("call.i test_value 0\nconv.v.s\nret.s").text, "4660");
    Queue(pointer);
    EXPECT_EQ(Run("call.i test_value 0\nconv.v.b\nret.b").real, 1);

    // Each row of the error table queues its value once, so one reference to the array is enough.
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    RValue unset{};
    RValue_InitUnset(&unset);
    RValue vec{};
    // Only the kind is set: the conversion has to refuse the value by its kind.
    vec.kind = VALUE_VEC3;
    // A fresh value, as the first undefined one was handed to the queue.
    RValue undefinedAgain{};
    RValue_InitUndefined(&undefinedAgain);
    struct ErrorCase {
        RValue value;
        const char* source;
        const char* message;
    };
    // All but the last row are refused for the kind of the value. A pointer has conversions to .i,
    // .s and .b, as tested before, but none to .l, so it ends in the general error without an
    // operand number.
    const ErrorCase errors[] = {
        {undefinedAgain, "call.i test_value 0\nconv.v.d\nret.d", "DoConv :1: illegal undefined/null use"},
        {array, "call.i test_value 0\nconv.v.d\nret.d", "DoConv :1: illegal array use"},
        {unset, "call.i test_value 0\nconv.v.i\nret.i", "DoConv :1: Could not find variable"},
        {vec, "call.i test_value 0\nconv.v.i\nret.i", "DoConv :1: Malformed variable"},
        {pointer, "call.i test_value 0\nconv.v.l\nret.l", "DoConv :: Execution Error"},
    };
    for (const ErrorCase& e : errors) {
        Queue(e.value);
        EXPECT_NE(Fatal(e.source).find(e.message), std::string::npos) << e.source;
    }
    // The source type is fine here; it is the target .e that conv has no entry for.
    EXPECT_NE(Fatal("push.d 1\nconv.d.e\nret.d").find("DoConv :: Execution Error"), std::string::npos);
    // Text that is no number raises a script error instead of ending the process, and the message
    // names the target: float for .d, int64 for .l.
    EXPECT_EQ(Raised("push.s \"zz\"\nconv.s.d\nret.d"), "unable to convert string \"zz\" to float");
    EXPECT_EQ(Raised("push.s \"zz\"\nconv.s.l\nret.l"), "unable to convert string \"zz\" to int64");
}

// One operand error: the handler's mnemonic and the texts it gives for the
// right operand (":1:") and the left (":2:") by kind.
struct OperandErrorRow {
    const char* mnemonic;
    // Indexed by the same number as BadValue, so the order of the texts must match its switch.
    const char* right[4];  // array, pointer, undefined, malformed
    const char* left[4];
};

// The texts are written out in full because they follow no single pattern: mul gives neither its
// name nor the operand, and shl leaves out the 1 for its right operand.
const OperandErrorRow kOperandErrors[] = {
    {"add",
     {"DoAdd :1: illegal array use", "DoAdd :1: illegal pointer use", "DoAdd :1: undefined value",
      "DoAdd :1: Malformed variable"},
     {"DoAdd :2: illegal array use", "DoAdd :2: illegal pointer use", "DoAdd :2: undefined value",
      "DoAdd :2: Malformed variable"}},
    {"sub",
     {"DoSub :1: illegal array use", "DoSub :1: illegal pointer use", "DoSub :1: undefined value",
      "DoSub :1: Malformed variable"},
     {"DoSub :2: illegal array use", "DoSub :2: illegal pointer use", "DoSub :2: undefined value",
      "DoSub :2: Malformed variable"}},
    {"mul",
     {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
     {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"}},
    {"div",
     {"DoDiv :1: illegal array use", "DoDiv :1: illegal pointer use", "DoDiv :1: undefined value",
      "DoDiv :1: Malformed variable"},
     {"DoDiv :2: illegal array use", "DoDiv :2: illegal pointer use", "DoDiv :2: undefined value",
      "DoDiv :2: Malformed variable"}},
    {"rem",
     {"DoRem :1: illegal array use", "DoRem :1: illegal pointer use", "DoRem :1: undefined value",
      "DoRem :1: Malformed variable"},
     {"DoRem :2: illegal array use", "DoRem :2: illegal pointer use", "DoRem :2: undefined value",
      "DoRem :2: Malformed variable"}},
    {"mod",
     {"DoMod :1: illegal array use", "DoMod :1: illegal pointer use", "DoMod :1: undefined value",
      "DoMod :1: Malformed variable"},
     {"DoMod :2: illegal array use", "DoMod :2: illegal pointer use", "DoMod :2: undefined value",
      "DoMod :2: Malformed variable"}},
    {"and",
     {"DoAnd :1: illegal array use", "DoAnd :1: illegal pointer use", "DoAnd :1: undefined value",
      "DoAnd :1: Malformed variable"},
     {"DoAnd :2: illegal array use", "DoAnd :2: illegal pointer use", "DoAnd :2: undefined value",
      "DoAnd :2: Malformed variable"}},
    {"or",
     {"DoOr :1: illegal array use", "DoOr :1: illegal pointer use", "DoOr :1: undefined value",
      "DoOr :1: Malformed variable"},
     {"DoOr :2: illegal array use", "DoOr :2: illegal pointer use", "DoOr :2: undefined value",
      "DoOr :2: Malformed variable"}},
    {"xor",
     {"DoXor :1: illegal array use", "DoXor :1: illegal pointer use", "DoXor :1: undefined value",
      "DoXor :1: Malformed variable"},
     {"DoXor :2: illegal array use", "DoXor :2: illegal pointer use", "DoXor :2: undefined value",
      "DoXor :2: Malformed variable"}},
    {"shl",
     {"DoShl :: illegal array use", "DoShl :: illegal pointer use", "DoShl :: undefined value",
      "DoShl :: Malformed variable"},
     {"DoShl :2: illegal array use", "DoShl :2: illegal pointer use", "DoShl :2: undefined value",
      "DoShl :2: Malformed variable"}},
    {"shr",
     {"DoShr :1: illegal array use", "DoShr :1: illegal pointer use", "DoShr :1: undefined value",
      "DoShr :1: Malformed variable"},
     {"DoShr :2: illegal array use", "DoShr :2: illegal pointer use", "DoShr :2: undefined value",
      "DoShr :2: Malformed variable"}},
};

// A fresh value of the nth bad kind: array, pointer, undefined, a reference
// (no arithmetic takes one).
RValue BadValue(int32_t n) {
    // Each call makes a new value, since the run that fetches it uses it up. A caller that does
    // not queue the result has to free it.
    RValue value{};
    switch (n) {
        case 0:
            value.kind = VALUE_ARRAY;
            value.arr = ValueArray_Create();
            break;
        case 1:
            value.kind = VALUE_PTR;
            // Points to a variable that lives as long as the program, so there is nothing to free.
            value.ptr = &g_after;
            break;
        case 2: RValue_InitUndefined(&value); break;
        // The payload stays zero; only the kind matters to the handlers.
        default: value.kind = VALUE_REF; break;
    }
    return value;
}

// Builds code with one good operand, the real 1, and one bad value from the queue. For "add" on
// the right it pushes 1, calls test_value and runs add.v.d; on the left the order is reversed and
// the instruction is add.d.v. The call of test_after behind the instruction counts any run that
// gets past the error.
std::string OperandSource(const char* mnemonic, bool right) {
    const std::string op = std::string(mnemonic) + (right ? ".v.d" : ".d.v");
    const char* const rightFirst = "push.d 1\ncall.i test_value 0\n";
    const char* const leftFirst = "call.i test_value 0\npush.d 1\n";
    return std::string(right ? rightFirst : leftFirst) + op + "\ncall.i test_after 0\nret.v";
}

TEST_F(ByteCodeArithmeticTest, OperandErrorsNameTheHandlerAndTheOperand) {
    for (const OperandErrorRow& row : kOperandErrors) {
        // Eleven handlers, two sides and four kinds make 88 combinations, each run once as a
        // process end and once with errors suppressed.
        for (bool right : {true, false}) {
            for (int32_t n = 0; n < 4; ++n) {
                const std::string source = OperandSource(row.mnemonic, right);
                Queue(BadValue(n));
                const std::string report = Fatal(source);
                // The line breaks on both sides make the text match a whole line. Without them
                // mul's bare "illegal array use" would also be found inside a message that starts
                // with another handler's name.
                const std::string want = std::string(":\n") + (right ? row.right[n] : row.left[n]);
                EXPECT_NE(report.find(want + "\n"), std::string::npos) << source << " kind " << n << "\n"
                                                                       << report;
                // Suppressed, the run ends at the error: nothing after it runs.
                g_VMErrorState.suppressed = true;
                Queue(BadValue(n));
                // Calls Run directly, because a suppressed error does not end the process but only
                // stops the code.
                const Outcome ended = Run(source);
                EXPECT_TRUE(g_VMErrorState.pending);
                EXPECT_EQ(ended.kind, VALUE_UNDEFINED);
                // The counter is not reset in the loop, so this covers all runs up to here, the
                // fatal ones included.
                EXPECT_EQ(g_after, 0) << source;
                // Clears both the suppression and the pending error. Otherwise the next Fatal
                // would run with errors still suppressed and get no report.
                g_VMErrorState = VMErrorState{};
            }
        }
    }
}

TEST_F(ByteCodeArithmeticTest, StringsAndPairsNoHandlerTakes) {
    struct Case {
        const char* source;
        const char* message;
    };
    // "2" would convert to a number, yet sub, shl, div and rem refuse it for being a string. The
    // order of types counts: add.s.d works in the first test, while add.d.s has no entry here. In
    // the same way a bool goes with a real on the left, as and.b.d, but not with an integer as
    // and.i.b. The texts must be copied exactly, as DoSub:: has no space before its colons.
    const Case cases[] = {
        {"push.d 1\npush.s \"2\"\nsub.s.d\nret.d", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.s \"2\"\npush.d 1\nshl.d.s\nret.d", "DoShl :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.s \"2\"\nconv.s.v\ndiv.v.d\nret.d",
         "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.s \"2\"\ndiv.s.d\nret.d", "DoDiv :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.s \"2\"\nconv.s.v\nrem.v.d\nret.d",
         "DoRem :1: Execution Engine - Cannot operate on string type"},
        {"push.s \"2\"\npush.d 1\nadd.d.s\nret.d", "DoAdd :: Execution Error"},
        {"push.f 1\npush.d 1\nsub.d.f\nret.d", "DoSub:: Execution Error"},
        {"push.l 2\npush.s \"ab\"\nmul.s.l\nret.s", "DoMul :: Execution Error"},
        {"push.b true\npush.i 1\nand.i.b\nret.i", "DoAnd :: Execution Error"},
        {"push.b true\npush.d 1\nxor.d.b\nret.d", "DoXor :: Execution Error"},
        {"push.b true\npush.b true\nshr.b.b\nret.b", "DoShr :: Execution Error"},
        {"push.d 1\npush.d 1\nword 0x0C0F0000\nret.d", "DoAdd :: Execution Error"},
    };
    for (const Case& c : cases) {
        const std::string report = Fatal(c.source);
        // Matches a whole line again, so a longer message that only contains this text does not
        // pass.
        EXPECT_NE(report.find(std::string(":\n") + c.message + "\n"), std::string::npos)
            << c.source << "\n"
            << report;
    }
    // A text that is no number is reported before the handler refuses it.
    EXPECT_EQ(Raised("push.d 1\npush.s \"two\"\nsub.s.d\nret.d"), "unable to convert string \"two\" to float");
    EXPECT_EQ(Raised("push.s \"two\"\nnot.s\nret.v"), "unable to convert string \"two\" to float");
    // An empty text is no number either and is not read as 0.
    EXPECT_EQ(Raised("push.s \"\"\nneg.s\nret.v"), "unable to convert string \"\" to float");
    // A repetition too long to make is refused before anything is made;
    // with errors suppressed the run goes on with the empty text.
    const char* const huge = "push.d 1e12\npush.s \"ab\"\nmul.s.d\nret.s";
    // 1e12 copies of 2 bytes would be 2e12 bytes, far over the limit of 268435456 (256 * 1024 *
    // 1024). It is a script error and not a process end, so Raised is used.
    EXPECT_EQ(Raised(huge),
              "DoMul :: 1000000000000 copies of a text of 2 bytes are more than the 268435456 bytes a repeated "
              "text can hold");
    g_VMErrorState.suppressed = true;
    // Differs from a suppressed operand error, which cuts the run off and gives undefined: here
    // the code reaches its ret.s.
    const Outcome empty = Run(huge);
    EXPECT_TRUE(g_VMErrorState.pending);
    g_VMErrorState = VMErrorState{};
    EXPECT_EQ(empty.kind, VALUE_STRING);
    EXPECT_EQ(empty.text, "");
    // Unary operands of the wrong kind.
    const std::pair<int32_t, const char*> unary[] = {
        {0, "DoNeg :1: illegal array use"}, {1, "DoNeg :1: illegal pointer use"},
        {2, "DoNeg :1: undefined value"}, {3, "DoNeg :1: illegal reference use"},
    };
    for (const auto& [n, message] : unary) {
        Queue(BadValue(n));
        EXPECT_NE(Fatal("call.i test_value 0\nneg.v\nret.v").find(message), std::string::npos) << message;
    }
    // The two unary handlers differ: not gives no operand number and reports an undefined value as
    // malformed, while neg says "undefined value".
    Queue(BadValue(0));
    EXPECT_NE(Fatal("call.i test_value 0\nnot.v\nret.v").find("DoNot :: illegal array use"), std::string::npos);
    Queue(BadValue(2));
    EXPECT_NE(Fatal("call.i test_value 0\nnot.v\nret.v").find("DoNot :: Malformed variable"), std::string::npos);
}

TEST_F(ByteCodeArithmeticTest, AnOperandStackThatRunsShortIsMalformedByteCode) {
    // One item is there but add needs two; the lines after it try a comparison, neg and conv with
    // nothing pushed at all. The raw word is refused even with two .i items on the stack.
    EXPECT_NE(Fatal("push.d 1\nadd.d.d\nret.d").find("Malformed byte code"), std::string::npos);
    EXPECT_NE(Fatal("set.i.i lt\nret.b").find("Malformed byte code"), std::string::npos);
    EXPECT_NE(Fatal("push.i 1\npush.i 1\nword 0x15220000\nret.b").find("Malformed byte code"), std::string::npos);
    EXPECT_NE(Fatal("neg.v\nret.v").find("Malformed byte code"), std::string::npos);
    EXPECT_NE(Fatal("conv.i.v\nret.v").find("Malformed byte code"), std::string::npos);
}

// Without a process-end hook, an operand error ends the process with status
// 255 and its report.
using ByteCodeArithmeticDeathTest = ByteCodeArithmeticTest;

TEST_F(ByteCodeArithmeticDeathTest, AnOperandErrorEndsTheProcess) {
    // In this style the child process starts the test program anew and runs only this test, so it
    // does not inherit threads in an unknown state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the changed console and hooks do not reach the other tests.
    // The report has to go to stderr, because that is the stream EXPECT_EXIT searches for the
    // text.
    EXPECT_EXIT(
        {
            static StderrConsole console;
            g_pOutputConsole = &console;
            VM_SetRunnerHooks(nullptr);
            Queue(BadValue(0));
            Run("push.d 1\ncall.i test_value 0\nsub.v.d\nret.v");
        },
        testing::ExitedWithCode(255), "DoSub :1: illegal array use");
}

}  // namespace vm_bytecode_arithmetic_test
