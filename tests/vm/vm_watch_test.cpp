// The debugger's compiled expressions: the link data written into the
// expression's own code (variable slots under the kept high bits, callable
// ids, push.ds words and their strings), link offsets whose word lies
// outside the code leaving the expression not evaluable and writing nothing,
// layouts cut short, and runs that answer a value or fail with the runtime's
// flags restored.
#include "runner/vm/vm_watch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_error.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_watch_test {

// The expression layout from its text on, built word by word.
struct Layout {
    std::vector<uint8_t> bytes;
    // The word goes in low byte first whatever the host's byte order; U32(0x01020304) appends 04
    // 03 02 01. Returning the layout itself lets the fields be chained in the order in which they
    // lie.
    Layout& U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
        return *this;
    }
    // A text is its length in bytes, then its bytes with no closing zero. The length counts bytes
    // and not characters, so a Cyrillic letter in UTF-8 counts as two.
    Layout& Block(const std::string& text) {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // The code has the same shape as a text: its size in bytes, not in words, then the code
    // itself.
    Layout& Code(const std::vector<uint8_t>& code) {
        U32(uint32_t(code.size()));
        bytes.insert(bytes.end(), code.begin(), code.end());
        return *this;
    }
};

// Copied with memcpy because a byte vector promises no alignment for a uint32_t. There is no range
// check, so four bytes must exist from the offset on.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// An assembling error fails the test but does not end it; the bytes are returned either way.
std::vector<uint8_t> Assembled(const char* source) {
    const bytecode_test::Assembled code = bytecode_test::Assemble(source);
    EXPECT_TRUE(code.error.empty()) << code.error;
    return code.bytes;
}

class WatchTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // Registered after the base set-up, so that the link data below has a callable name that
        // resolves.
        Function_Add("test_watched", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_InitReal(&result, 1);
        }, 0);
    }
};

TEST_F(WatchTest, LinkDataIsWrittenIntoTheExpressionsOwnCode) {
    const int32_t slot = Variable_FindOrAddName("speed");
    ASSERT_GE(slot, 100000);
    int32_t called = -1;
    ASSERT_TRUE(Function_FindByName("test_watched", &called));
    // Word 0-1: a variable push; 2-3: a call; 4-5: a string push.
    std::vector<uint8_t> code(24, 0);
    // All 27 low bits start as ones, so the check below fails if the slot is merely or-ed in.
    // Linking has to clear them and keep 0xA0000000, the part under the top five bits.
    const uint32_t reference = 0xA0000000u | 0x07FFFFFFu;
    std::memcpy(code.data() + 4, &reference, 4);
    // The three kinds of offset count differently. The variable's offset 0 names its instruction,
    // and the word written is the next one, at 4. The call's 12 is the written word itself. The
    // string push's 20 names the operand, and the word written is the one before it, at 16.
    const Layout layout = Layout()
                              .Block("speed + test_watched()")
                              .Code(code)
                              .U32(1).Block("speed").U32(1).U32(0).U32(0)
                              .U32(1).Block("test_watched").U32(1).U32(12)
                              .U32(2).Block("привет").Block("second")
                              .U32(1).U32(20);
    VMWatchCode watch;
    size_t used = 0;
    ASSERT_TRUE(VMWatch_Read(layout.bytes.data(), layout.bytes.size(), &used, &watch));
    EXPECT_EQ(used, layout.bytes.size());
    EXPECT_TRUE(watch.evaluable);
    EXPECT_EQ(WordAt(watch.bytes, 4), 0xA0000000u | uint32_t(slot)) << "the top 5 bits kept";
    EXPECT_EQ(WordAt(watch.bytes, 12), uint32_t(called));
    EXPECT_EQ(WordAt(watch.bytes, 16), 0xC0070000u);
    EXPECT_EQ(watch.strings, (std::vector<std::string>{"привет", "second"}));
}

// A well-formed layout with a bad link is still read, so VMWatch_Read answers true and only the
// evaluable flag tells. The code is 8 bytes long: variable offset 4 means a word at 8, call offset
// 8 the same, push.ds offset 0 a word at -4 and offset 16 one at 12. Offset 0xFFFFFFFF plus 4
// would wrap to 3 in 32 bits and look as if it were inside.
TEST_F(WatchTest, AnUnresolvedNameOrAnOffsetOutsideTheCodeMakesItNotEvaluable) {
    Variable_FindOrAddName("speed");
    const std::vector<uint8_t> code(8, 0x11);
    struct Case {
        const char* what;
        Layout links;
    };
    const Case cases[] = {
        {"an unknown variable", Layout().U32(1).Block("no_such_name").U32(1).U32(0).U32(0).U32(0).U32(0).U32(0)},
        {"a variable word past the code", Layout().U32(1).Block("speed").U32(1).U32(0).U32(4).U32(0).U32(0).U32(0)},
        {"a huge variable offset", Layout().U32(1).Block("speed").U32(1).U32(0).U32(0xFFFFFFFFu).U32(0).U32(0).U32(0)},
        {"an unknown function", Layout().U32(0).U32(1).Block("no_such_function").U32(1).U32(0).U32(0).U32(0)},
        {"a call word past the code", Layout().U32(0).U32(1).Block("test_watched").U32(1).U32(8).U32(0).U32(0)},
        {"a push.ds word before the code", Layout().U32(0).U32(0).U32(0).U32(1).U32(0)},
        {"a push.ds word past the code", Layout().U32(0).U32(0).U32(0).U32(1).U32(16)},
    };
    for (const Case& c : cases) {
        // The empty text and the code are common to all cases; only the link tables behind them
        // differ.
        Layout layout = Layout().Block("").Code(code);
        layout.bytes.insert(layout.bytes.end(), c.links.bytes.begin(), c.links.bytes.end());
        VMWatchCode watch;
        size_t used = 0;
        EXPECT_TRUE(VMWatch_Read(layout.bytes.data(), layout.bytes.size(), &used, &watch)) << c.what;
        EXPECT_FALSE(watch.evaluable) << c.what;
        EXPECT_EQ(watch.bytes, code) << c.what << ": nothing written";
        RValue result{};
        // The result starts as the real 3, so the unset kind below shows that a refused evaluation
        // resets it and does not just leave it alone.
        RValue_InitReal(&result, 3);
        EXPECT_FALSE(VM_EvaluateWatch(watch, &result)) << c.what;
        EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_UNSET));
    }
}

TEST_F(WatchTest, ALayoutCutShortIsRefused) {
    const Layout whole = Layout().Block("x").Code(std::vector<uint8_t>(8, 0)).U32(0).U32(0).U32(1).Block("s").U32(0);
    // The whole layout is 38 bytes, and every shorter length is tried. That includes cuts on a
    // field border, such as 34, where only the last count is missing.
    for (size_t size = 0; size < whole.bytes.size(); ++size) {
        VMWatchCode watch;
        size_t used = 0;
        EXPECT_FALSE(VMWatch_Read(whole.bytes.data(), size, &used, &watch)) << size;
        EXPECT_LE(used, size);
        EXPECT_FALSE(watch.evaluable);
    }
    // Counts that announce more than the bytes hold are refused before any loop.
    const Layout greedy = Layout().Block("").Code(std::vector<uint8_t>(8, 0)).U32(0x40000000u);
    VMWatchCode watch;
    size_t used = 0;
    EXPECT_FALSE(VMWatch_Read(greedy.bytes.data(), greedy.bytes.size(), &used, &watch));
    // The code announces 0xFFFFFFF0 bytes and has none. Read as a signed number that size is -16,
    // which would pass a plain check against an upper limit.
    const Layout longCode = Layout().Block("").U32(0xFFFFFFF0u);
    EXPECT_FALSE(VMWatch_Read(longCode.bytes.data(), longCode.bytes.size(), &used, &watch));
}

TEST_F(WatchTest, AWatchAnswersItsValueOrFailsWithTheFlagsRestored) {
    // "текст" through push.ds: the push.s word becomes one.
    const Layout text =
        Layout().Block("").Code(Assembled("push.s \"x\"\nconv.s.v\nret.v\n")).U32(0).U32(0).U32(1).Block("текст").U32(1).U32(4);
    VMWatchCode watch;
    size_t used = 0;
    ASSERT_TRUE(VMWatch_Read(text.bytes.data(), text.bytes.size(), &used, &watch));
    RValue result{};
    RValue_InitUndefined(&result);
    // The push.s word lies at 0 and its operand at 4, so link offset 4 turns the word at 0 into
    // push.ds. The operand then picks string 0 of the layout in place of the "x" that was
    // assembled.
    ASSERT_TRUE(VM_EvaluateWatch(watch, &result));
    ASSERT_EQ(RValue_Kind(&result), uint32_t(VALUE_STRING));
    EXPECT_STREQ(result.str->text, "текст");
    // The returned string belongs to the caller and is released here, before the same result is
    // used for the next run.
    RValue_Free(&result);
    EXPECT_EQ(VM_DebugExpressionString(0), nullptr) << "only while the expression runs";

    // An expression that raises: no line printed, the flags as they were.
    const Layout failing = Layout().Block("").Code(Assembled("push.d 1\npush.d 1\nword 0x0C0F0000\nret.v\n"))
                               .U32(0).U32(0).U32(0).U32(0);
    ASSERT_TRUE(VMWatch_Read(failing.bytes.data(), failing.bytes.size(), &used, &watch));
    // There is no name to resolve, so linking succeeds; the failure comes only when the code runs.
    EXPECT_TRUE(watch.evaluable);
    // Set by hand so that the check after the run compares with a known value.
    g_VMErrorState.badRefsIgnored = false;
    // The output is compared with its state before the run, since earlier steps may have written
    // to it.
    const std::string before = output.text;
    EXPECT_FALSE(VM_EvaluateWatch(watch, &result));
    EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_UNSET));
    EXPECT_EQ(output.text, before) << "nothing printed";
    EXPECT_FALSE(g_VMErrorState.suppressed);
    EXPECT_FALSE(g_VMErrorState.badRefsIgnored);
    EXPECT_FALSE(g_VMErrorState.pending);
    EXPECT_EQ(g_VMState.current, nullptr);

    // As a breakpoint condition a failed run stops the game.
    EXPECT_TRUE(VM_EvaluateCondition(failing.bytes.data(), int32_t(failing.bytes.size())));
    const Layout falseCondition =
        Layout().Block("").Code(Assembled("push.d 0.25\nconv.d.v\nret.v\n")).U32(0).U32(0).U32(0).U32(0);
    // 0.25 is not zero and still counts as false, so the condition follows the runtime's rule for
    // reals as booleans and not a test against zero.
    EXPECT_FALSE(VM_EvaluateCondition(falseCondition.bytes.data(), int32_t(falseCondition.bytes.size())));
}

}  // namespace vm_watch_test
