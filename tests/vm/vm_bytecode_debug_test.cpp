// The interpreter's debugger loop: patched breakpoint words break, run the
// instruction they stand on and are patched again; conditions that are false
// let the run go on; a requested break stops at once; steps stop at the next
// line of the line table; the debugger is serviced by instruction count and
// time; "VM Init" empties the breakpoint table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "runner/core/rvalue.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_debug_test {

// One global record ties these tests together: the hooks in kDebugger are plain function pointers
// that can capture nothing, so they and the test built-ins write what happened into g_seen. Each
// test assembles a short program, sets a breakpoint, break request or step in the debug link, and
// runs it with the hooks installed. The paused loop returns at once, so a pause is only counted
// and the run goes on by itself. Tests with several cases in a loop clear the record before each,
// because the call count is also the value the programs return.
struct Seen {
    int32_t calls = 0;
    int32_t pauses = 0;
    std::vector<int32_t> pausedAt;  // instruction offsets
    uint32_t wordAtPause = 0;
    const uint8_t* watched = nullptr;  // the code word the pause reads
    int32_t services = 0;
    int64_t clock = 0;
    int32_t rounds = 0;
};
Seen g_seen;

const VMInterpreterHooks kDebugger = {
    .byteCodeTrace = nullptr,
    .pumpMessages = nullptr,
    .debuggerPresent = [] { return true; },
    .debuggerActive = [] { return true; },
    .now = [] { return g_seen.clock += 300000; },
    .serviceDebugger = [] {
        ++g_seen.services;
        // Reads the clock field directly, since going through the now hook would move time on by
        // another step.
        Debug_Link().lastServiceTime = g_seen.clock;
    },
    .pausedLoop =
        [] {
            ++g_seen.pauses;
            if (g_VMState.current) g_seen.pausedAt.push_back(g_VMState.current->instructionStart);
            // Copied during the pause itself, because the word is patched again before the run
            // returns to the test.
            if (g_seen.watched) std::memcpy(&g_seen.wordAtPause, g_seen.watched, 4);
        },
};

class ByteCodeDebugTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_seen = Seen{};
        Debug_ResetLink();
        Debug_InstructionCount() = 0;
        Function_Add("test_count", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_InitReal(&result, ++g_seen.calls);
        }, 0);
        Function_Add("test_more", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            // True for calls 1 to 14,999 and false on call 15,000, so a loop that tests it last
            // makes exactly 15,000 rounds.
            RValue_InitBool(&result, ++g_seen.rounds < 15000);
        }, 0);
        VM_SetInterpreterHooks(&kDebugger);
    }
    void TearDown() override {
        VM_SetInterpreterHooks(nullptr);
        // Breakpoint records hold addresses inside the codes' bytes, so the link is reset before
        // the codes are freed.
        Debug_ResetLink();
        codes_.clear();
        VMTest::TearDown();
    }

    // The fixture owns the code and the caller borrows the pointer until TearDown. Later calls
    // don't invalidate it, as the vector moves only the owning pointers. An assembly error is
    // reported but does not stop the test here, because a fatal assertion needs a function that
    // returns void.
    CCode* Code(const std::string& source) {
        const bytecode_test::Assembled assembled =
            bytecode_test::Assemble(bytecode_test::WithFunctionIds(source, {"test_count", "test_more"}));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        codes_.push_back(bytecode_test::MakeCode("gml_debug", assembled.bytes));
        return codes_.back().get();
    }
    static RValue Run(CCode* code) {
        RValue result{};
        RValue_InitUndefined(&result);
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        return result;
    }
    // A breakpoint on the instruction at offset, patched in.
    static DebugBreakpoint& SetBreakpoint(CCode* code, int32_t offset, const std::vector<uint8_t>* condition = nullptr) {
        // Always the first slot, so a second call replaces the earlier breakpoint.
        DebugBreakpoint& record = Debug_Link().breakpoints[0];
        const uint8_t* at = code->byteCode->bytes + offset;
        // The original word must be saved before the patching below overwrites it.
        std::memcpy(&record.savedWord, at, 4);
        record.address = reinterpret_cast<intptr_t>(at);
        if (condition) {
            // Only the pointer is kept: the caller's vector must outlive every run that can reach
            // this breakpoint.
            record.condition = condition->data();
            record.conditionLength = int32_t(condition->size());
        }
        Breakpoints_PatchCode();
        return record;
    }
    static uint32_t WordAt(const uint8_t* at) {
        uint32_t word;
        std::memcpy(&word, at, 4);
        return word;
    }

private:
    std::vector<std::unique_ptr<CCode>> codes_;
};

// A condition as the debugger sends it: an empty text block, the code, and
// empty link lists.
std::vector<uint8_t> ConditionBlock(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> block;
    auto word = [&](uint32_t value) {
        // Lowest byte first. With the two leading words and the four closing ones, a condition of
        // n bytes gives a block of n + 24.
        for (int shift = 0; shift < 32; shift += 8) block.push_back(uint8_t(value >> shift));
    };
    word(0);
    word(uint32_t(code.size()));
    block.insert(block.end(), code.begin(), code.end());
    for (int list = 0; list < 4; ++list) word(0);
    return block;
}

// Two counting calls; the second (at offset 12) carries the breakpoint.
const char* const kTwoCalls = "call.i test_count 0\npopz.v\ncall.i test_count 0\nret.v\n";

TEST_F(ByteCodeDebugTest, ABreakpointBreaksRunsItsInstructionAndIsPatchedAgain) {
    CCode* code = Code(kTwoCalls);
    const DebugBreakpoint& record = SetBreakpoint(code, 12);
    const uint8_t* at = code->byteCode->bytes + 12;
    ASSERT_EQ(WordAt(at), DEBUG_BREAKPOINT_WORD);
    g_seen.watched = at;
    for (int32_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        RValue result = Run(code);
        // The call count carries over between the runs: calls 1 and 2 return 2, calls 3 and 4
        // return 4.
        EXPECT_EQ(result.real, 2 * run);
        EXPECT_EQ(g_seen.pauses, run);
        EXPECT_EQ(g_seen.pausedAt.back(), 12);
        EXPECT_EQ(g_seen.wordAtPause, record.savedWord) << "the code reads as built while paused";
        EXPECT_EQ(WordAt(at), DEBUG_BREAKPOINT_WORD);
    }
    // The record is a reference into the live table, so the word is copied out before the removal
    // changes the slot.
    const uint32_t saved = record.savedWord;
    Breakpoint_Remove(at);
    EXPECT_EQ(WordAt(at), saved);
    EXPECT_EQ(Breakpoint_Find(at), nullptr);
}

// The error leaves the instruction before it completes, so the patching has to happen on that path
// too.
TEST_F(ByteCodeDebugTest, ABreakpointOnAnInstructionThatRaisesIsPatchedAgain) {
    Function_Add("test_raise", [](RValue&, CInstance*, CInstance*, int, RValue*) { VM_RaiseError("stop"); }, 0);
    CCode* code = Code(bytecode_test::WithFunctionIds("call.i test_raise 0\nret.v\n", {"test_raise"}));
    SetBreakpoint(code, 0);
    EXPECT_EQ(RaisedMessage([&] { Run(code); }), "stop");
    EXPECT_EQ(g_seen.pauses, 1);
    EXPECT_EQ(WordAt(code->byteCode->bytes), DEBUG_BREAKPOINT_WORD);
}

TEST_F(ByteCodeDebugTest, AConditionalBreakpointBreaksOnlyWhenItsConditionHolds) {
    struct Case {
        const char* condition;
        int32_t pauses;
    };
    // 0.75 would become 0 if cut to an integer, so its pause shows that the fraction counts.
    const Case cases[] = {
        {"push.d 0\nconv.d.v\nret.v\n", 0},
        {"push.d 0.75\nconv.d.v\nret.v\n", 1},
        {"push.i 2\nconv.i.v\nret.v\n", 1},
        // A condition that fails breaks.
        {"word 0xFF0FFFF4\nexit.i\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        g_seen = Seen{};
        Debug_ResetLink();
        CCode* code = Code(kTwoCalls);
        // Lives until the end of the loop body, past the run that reads it through the breakpoint.
        const std::vector<uint8_t> condition = ConditionBlock(bytecode_test::Assemble(c.condition).bytes);
        SetBreakpoint(code, 12, &condition);
        RValue result = Run(code);
        EXPECT_EQ(result.real, 2) << "the instruction under the breakpoint runs either way";
        EXPECT_EQ(g_seen.pauses, c.pauses);
        // An error raised inside a condition must not stay pending for the program being debugged.
        EXPECT_FALSE(g_VMErrorState.pending);
        Breakpoint_Remove(code->byteCode->bytes + 12);
    }
}

TEST_F(ByteCodeDebugTest, ARequestedBreakStopsBeforeTheNextInstruction) {
    CCode* code = Code(kTwoCalls);
    Debug_Link().breakRequest = true;
    RValue result = Run(code);
    EXPECT_EQ(result.real, 2);
    EXPECT_EQ(g_seen.pauses, 1);
    // One pause, at offset 0: the request is used up there, so the later instructions run freely.
    EXPECT_EQ(g_seen.pausedAt, std::vector<int32_t>{0});
    EXPECT_FALSE(Debug_Link().breakRequest);
}

TEST_F(ByteCodeDebugTest, AStepByLineStopsAtTheNextLineOfTheLineTable) {
    // Three instructions (offsets 0, 8, 12), one a line.
    CCode* code = Code(kTwoCalls);
    static const char kSource[] = "первая\nвторая\nтретья";
    // The count of numbers that follow, then pairs of instruction offset and position in the
    // source. Positions count characters, not UTF-8 bytes: six letters and a line break put the
    // second line at 7, where bytes would give 13.
    static const int32_t kLines[] = {6, 0, 0, 8, 7, 12, 14};
    code->text = kSource;
    code->debugByteCode = new VMBuffer(reinterpret_cast<const uint8_t*>(kLines), int32_t(sizeof kLines), false);
    // The program calls only built-ins, so both modes stop at the same place.
    for (const int32_t mode : {DEBUG_STEP_INTO, DEBUG_STEP_OVER}) {
        SCOPED_TRACE(mode);
        g_seen = Seen{};
        Debug_Link().step = DebugStepState{};
        Debug_Link().step.mode = mode;
        RValue result = Run(code);
        EXPECT_EQ(result.real, 2);
        // The start of the first line is no stop, and the step is spent at offset 8, so offset 12
        // does not pause.
        EXPECT_EQ(g_seen.pausedAt, std::vector<int32_t>{8});
        EXPECT_EQ(Debug_Link().step.mode, DEBUG_STEP_NONE);
    }
}

TEST_F(ByteCodeDebugTest, TheDebuggerIsServicedByInstructionCountOnceItsServiceIsOld) {
    // 15,000 rounds of three instructions: counts 20,000 and 40,000 look at
    // the clock (300,000 and 600,000 microseconds); only the second is late.
    CCode* code = Code("start:\ncall.i test_more 0\nconv.v.b\nbt start\nexit.i\n");
    Run(code);
    EXPECT_EQ(g_seen.rounds, 15000);
    EXPECT_EQ(g_seen.services, 1);
    // 15,000 rounds of three instructions make 45,000, and the final exit adds one.
    EXPECT_EQ(Debug_InstructionCount(), 45001);
}

TEST_F(ByteCodeDebugTest, VMInitEmptiesTheBreakpointTable) {
    CCode* code = Code(kTwoCalls);
    SetBreakpoint(code, 12);
    // Puts the saved word back first, since VM_Init clears the record that holds it.
    Breakpoints_RestoreCode();
    // Any value but 0 would do, so that the reset can be seen.
    Debug_InstructionCount() = 5;
    VM_Init();
    for (const DebugBreakpoint& record : Debug_Link().breakpoints) {
        EXPECT_EQ(record.address, -1);
        EXPECT_EQ(record.savedWord, 0u);
    }
    EXPECT_EQ(Debug_InstructionCount(), 0);
}

}  // namespace vm_bytecode_debug_test
