// Running byte code: the constant pushes and their results, popz, the
// branches, the arguments a run sees, calls of built-ins, the message pump of
// the branches, runtime errors and try records across nested runs, and the
// machine-stack guard of nested runs.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_run_test {

using bytecode_test::Assemble;
using bytecode_test::MakeCode;

// What the test built-ins saw.
struct Seen {
    int32_t calls = 0;
    int32_t argumentCount = -1;
    std::vector<uint32_t> kinds;
    std::vector<double> reals;
    int32_t pumps = 0;
    int32_t failAt = 0;
    int32_t stackSize = 0;  // of the running context at the last count
};
Seen g_seen;
CCode* g_nested = nullptr;

const char* TestString(int32_t index) {
    static const char* const kTexts[] = {"zero", "one"};
    return index >= 0 && index < 2 ? kTexts[index] : nullptr;
}

// Counts its calls; the call numbered failAt raises an error.
void F_Count(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_seen.calls;
    if (g_VMState.current) g_seen.stackSize = g_VMState.current->stackSize;
    RValue_InitReal(&result, g_seen.calls);
    if (g_seen.calls == g_seen.failAt) VM_RaiseError("stop at %d", g_seen.calls);
}
// Records the arguments of the byte-code call that runs it.
void F_SeeArguments(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_seen.argumentCount = g_VMState.argumentCount;
    g_seen.kinds.clear();
    g_seen.reals.clear();
    for (int32_t i = 0; i < g_VMState.argumentCount; ++i) {
        g_seen.kinds.push_back(RValue_Kind(&g_VMState.arguments[i]));
        g_seen.reals.push_back(g_VMState.arguments[i].real);
    }
}
// Runs the nested entry again: a run inside a run.
void F_Nest(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_seen.calls;
    VM_ExecuteCode(g_nested, nullptr, nullptr, &result, nullptr, 0, nullptr);
}
void F_Raise(RValue&, CInstance*, CInstance*, int, RValue*) { VM_RaiseError("inner failure"); }
int32_t g_catchOffset = -1;
void F_CatchOffset(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, g_catchOffset); }
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1); }

class ByteCodeRunTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        g_seen = Seen{};
        VM_RegisterInternalFunctions();
        Function_Add("test_count", F_Count, 0);
        Function_Add("test_see_arguments", F_SeeArguments, 0);
        Function_Add("test_nest", F_Nest, 0);
        Function_Add("test_raise", F_Raise, 0);
        Function_Add("test_catch_offset", F_CatchOffset, 0);
        Function_Add("test_minus_one", F_MinusOne, 0);
        ByteCodeSource source;
        source.stringAt = TestString;
        ByteCode_SetSource(&source);
        VM_ResetBranchCount();
    }
    void TearDown() override {
        ByteCode_SetSource(nullptr);
        VM_SetInterpreterHooks(nullptr);
        g_nested = nullptr;
        VMTest::TearDown();
    }

    // The source with each "name" of a built-in replaced by its id (#n).
    static std::string Resolve(const std::string& source) {
        return bytecode_test::WithFunctionIds(source, {"test_count", "test_see_arguments", "test_nest", "test_raise",
                                                       "test_catch_offset", "test_minus_one", "@@try_hook@@",
                                                       "@@try_unhook@@"});
    }

    friend struct ByteCodeRunTestAccess;
    static std::unique_ptr<CCode> Code(const std::string& source, int32_t arguments = 0) {
        const bytecode_test::Assembled assembled = Assemble(Resolve(source));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        return MakeCode("gml_test", assembled.bytes, arguments);
    }

    static RValue Run(CCode* code, int32_t argc = 0, RValue* args = nullptr) {
        RValue result{};
        RValue_InitUndefined(&result);
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, argc, args);
        return result;
    }
};

struct ByteCodeRunTestAccess {
    static std::unique_ptr<CCode> Make(const std::string& source, int32_t arguments) {
        return ByteCodeRunTest::Code(source, arguments);
    }
};

TEST_F(ByteCodeRunTest, ConstantPushesGiveTheirValues) {
    struct Case {
        const char* source;
        uint32_t kind;
        double real;
        int64_t integer;
    };
    const Case cases[] = {
        {"push.d 2.5\nret.d", VALUE_REAL, 2.5, 0},
        {"push.f 1.25\nret.f", VALUE_REAL, 1.25, 0},
        {"push.i -123456\nret.i", VALUE_INT32, 0, -123456},
        {"push.l 0x123456789\nret.l", VALUE_INT64, 0, 0x123456789},
        {"push.b true\nret.b", VALUE_BOOL, 1, 0},
        {"push.b false\nret.b", VALUE_BOOL, 0, 0},
        {"push.e -3\nret.i", VALUE_INT32, 0, -3},
        {"push.i.e -32768\nret.i", VALUE_INT32, 0, -32768},
        {"ret.e", VALUE_UNDEFINED, 0, 0},
        // popz drops items of each width from above the one returned.
        {"push.d 4.5\npush.i 1\npopz.i\npush.l 2\npopz.l\npush.s \"one\"\npopz.s\nret.d", VALUE_REAL, 4.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto code = Code(c.source);
        RValue result = Run(code.get());
        EXPECT_EQ(RValue_Kind(&result), c.kind);
        if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
            EXPECT_EQ(result.real, c.real);
        }
        if (c.kind == VALUE_INT32) {
            EXPECT_EQ(result.v32, int32_t(c.integer));
        }
        if (c.kind == VALUE_INT64) {
            EXPECT_EQ(result.v64, c.integer);
        }
        RValue_Free(&result);
    }
}

TEST_F(ByteCodeRunTest, StringPushesCopyTheStringTableEntry) {
    auto code = Code("push.s \"one\"\nret.s");
    // The assembler leaves string indices to the data builder: index 1 here.
    uint32_t one = 1;
    std::memcpy(const_cast<uint8_t*>(code->byteCode->bytes) + 4, &one, 4);
    RValue result = Run(code.get());
    EXPECT_EQ(Text(&result), "one");
    RValue_Free(&result);
    // A missing entry gives a string without text.
    uint32_t missing = 7;
    std::memcpy(const_cast<uint8_t*>(code->byteCode->bytes) + 4, &missing, 4);
    result = Run(code.get());
    EXPECT_EQ(RValue_Kind(&result), VALUE_STRING);
    EXPECT_EQ(result.str->text, nullptr);
    RValue_Free(&result);
}

TEST_F(ByteCodeRunTest, ConditionalBranchesTestTheIntOnTop) {
    struct Case {
        const char* branch;
        int32_t value;
        double expected;
    };
    const Case cases[] = {{"bt", 1, 2}, {"bt", 0, 1}, {"bf", 0, 2}, {"bf", 1, 1}, {"bt", -5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.branch) + " " + std::to_string(c.value));
        auto code = Code("push.i " + std::to_string(c.value) + "\n" + c.branch +
                         " taken\npush.d 1\nret.d\ntaken:\npush.d 2\nret.d\n");
        RValue result = Run(code.get());
        EXPECT_EQ(result.real, c.expected);
    }
    EXPECT_EQ(VM_BranchCount(), 5u);
}

TEST_F(ByteCodeRunTest, ABranchAtTheLastInstructionReentersAtTheStart) {
    // Instruction 0 is a call: each pass through it counts, the third raises.
    auto code = Code("start:\ncall.i test_count 0\npopz.v\nb start\n");
    g_seen.failAt = 3;
    EXPECT_EQ(RaisedMessage([&] { Run(code.get()); }), "stop at 3");
    EXPECT_EQ(g_seen.calls, 3);
    EXPECT_EQ(VM_BranchCount(), 2u);
}

TEST_F(ByteCodeRunTest, ACodeSharingAnotherCodesBytesStillRunsOnceThatCodeIsDeleted) {
    // Two code entries over the same bytes (as a child function shares its
    // parent's): the one run first, which builds the tables, is deleted,
    // and the other still runs through them, branch included.
    const bytecode_test::Assembled assembled =
        Assemble(Resolve("push.i 1\nbt taken\npush.d 1\nret.d\ntaken:\npush.d 2\nret.d\n"));
    ASSERT_TRUE(assembled.error.empty()) << assembled.error;
    const std::vector<uint8_t> bytes = assembled.bytes;
    const auto over = [&](const char* name) {
        auto code = std::make_unique<CCode>(-1, 0);
        code->byteCode = new VMBuffer(bytes.data(), int32_t(bytes.size()));
        code->name = name;
        return code;
    };
    auto first = over("gml_first");
    auto second = over("gml_second");
    EXPECT_EQ(Run(first.get()).real, 2);
    EXPECT_EQ(Run(second.get()).real, 2);
    first.reset();
    EXPECT_EQ(Run(second.get()).real, 2);
    EXPECT_EQ(Run(second.get()).real, 2);
}

TEST_F(ByteCodeRunTest, AnEntrySeesItsDeclaredArguments) {
    auto code = Code("call.i test_see_arguments 0\npopz.v\nexit.i\n", 3);
    RValue args[5];
    for (int32_t i = 0; i < 5; ++i) RValue_InitReal(&args[i], 10 + i);
    Run(code.get(), 1, args);
    EXPECT_EQ(g_seen.argumentCount, 3);
    EXPECT_EQ(g_seen.kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    EXPECT_EQ(g_seen.reals[0], 10);
    Run(code.get(), 5, args);
    EXPECT_EQ(g_seen.argumentCount, 5);
    EXPECT_EQ(g_seen.reals, (std::vector<double>{10, 11, 12, 13, 14}));
    // After the run the arguments of no run are current.
    EXPECT_EQ(g_VMState.arguments, nullptr);
    EXPECT_EQ(g_VMState.current, nullptr);
}

TEST_F(ByteCodeRunTest, ACallOfABuiltinLeavesItsResultInPlaceOfItsArguments) {
    auto code = Code("push.d 9\npush.i 1\npopz.i\ncall.i test_count 0\nret.v\n");
    RValue result = Run(code.get());
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 1);
}

TEST_F(ByteCodeRunTest, ACallOfMoreValuesThanTheStackHoldsIsRefused) {
    auto code = Code("call.i test_count 300\nexit.i\n");
    try {
        Run(code.get());
        ADD_FAILURE() << "the call ran";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.code, -1);
    }
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_NE(output.text.find("Malformed byte code in gml_test at offset 0"), std::string::npos) << output.text;
}

TEST_F(ByteCodeRunTest, Every4096thBranchPumpsMessagesOnTheMainThreadOnly) {
    static int32_t pumps;
    pumps = 0;
    const VMInterpreterHooks hooks{nullptr, [] { ++pumps; }};
    VM_SetInterpreterHooks(&hooks);
    // n branches, each to the next instruction, then exit.
    auto straight = [](int32_t n) {
        std::string source;
        for (int32_t i = 0; i < n; ++i) source += "b l" + std::to_string(i) + "\nl" + std::to_string(i) + ":\n";
        return Code(source + "exit.i\n");
    };
    auto first = straight(4000);
    Run(first.get());
    EXPECT_EQ(pumps, 0);
    auto second = straight(96);
    Run(second.get());
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(VM_BranchCount(), 4096u);
    // The counter is the runtime's: a branch counted on another thread that
    // reaches the next 4096th does not pump there.
    for (int32_t i = 0; i < 4095; ++i) VM_CountBranch();
    std::thread worker([] { VM_CountBranch(); });
    worker.join();
    EXPECT_EQ(VM_BranchCount(), 8192u);
    EXPECT_EQ(pumps, 1);
}

TEST_F(ByteCodeRunTest, AnErrorWithNoTryAnywhereReachesTheNativeCaller) {
    auto inner = Code("call.i test_raise 0\npopz.v\nexit.i\n");
    g_nested = inner.get();
    auto outer = Code("call.i test_nest 0\npopz.v\nexit.i\n");
    EXPECT_EQ(RaisedMessage([&] { Run(outer.get()); }), "inner failure");
    EXPECT_EQ(g_VMState.current, nullptr);
    EXPECT_FALSE(Exception_IsPending());
}

TEST_F(ByteCodeRunTest, ATryInAnOuterRunCatchesAnErrorOfAnInnerRun) {
    auto inner = Code("call.i test_raise 0\npopz.v\npush.d 1\nret.d\n");
    g_nested = inner.get();
    // try_hook(catch offset, finally -1), argument 0 on top; the nested run
    // fails, and the catch code finds the error struct on the stack.
    const std::string source =
        "call.i test_minus_one 0\n"
        "call.i test_catch_offset 0\n"
        "call.i @@try_hook@@ 2\npopz.v\n"
        "call.i test_nest 0\npopz.v\n"
        "push.d 5\nret.d\n"
        "caught:\nret.v\n";
    g_catchOffset = int32_t(Assemble(Resolve(source)).labels.at("caught"));
    auto outer = Code(source);
    RValue result = Run(outer.get());
    ASSERT_EQ(RValue_Kind(&result), VALUE_OBJECT);
    EXPECT_EQ(Text(ZQVNLException_Member(&result, "message")), "inner failure");
    RValue_Free(&result);
    EXPECT_FALSE(Exception_IsPending());
    EXPECT_FALSE(Exception_Unwinding()) << "a method called after the catch would report an unwind";
    EXPECT_EQ(g_VMState.current, nullptr);
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

// Makes script 0 of the list a byte-code script over the source.
void ScriptOf(const std::string& source, int32_t arguments) {
    const ScriptEntry entry{true, "gml_Script_callee", 0};
    Script_Load(&entry, 1);
    Script_GetByIndex(0)->code = ByteCodeRunTestAccess::Make(source, arguments).release();
}

TEST_F(ByteCodeRunTest, ScriptCallsReturnTheirResultInPlaceOfTheirArguments) {
    struct Case {
        const char* callee;
        const char* caller;
        uint32_t kind;
        double real;
    };
    const Case cases[] = {
        {"push.d 7.5\nret.d\n", "call.i #100000 0\nret.d\n", VALUE_REAL, 7.5},
        {"push.i 3\nret.i\n", "push.d 1\ncall.i #100000 0\nret.i\n", VALUE_INT32, 3},
        {"call.i test_count 0\nret.v\n", "push.e 4\ncall.i #100000 0\nret.v\n", VALUE_REAL, 1},
        // The end of a callee's code returns the real 0; exit returns undefined.
        {"push.i.e 1\npopz.i\n", "call.i #100000 0\nret.v\n", VALUE_REAL, 0},
        {"exit.i\n", "call.i #100000 0\nret.v\n", VALUE_UNDEFINED, 0},
        {"ret.e\n", "call.i #100000 0\nret.v\n", VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callee);
        g_seen = Seen{};
        ScriptOf(c.callee, 0);
        auto caller = Code(c.caller);
        RValue result = Run(caller.get());
        EXPECT_EQ(RValue_Kind(&result), c.kind);
        if (c.kind == VALUE_INT32) {
            EXPECT_EQ(result.v32, int32_t(c.real));
        } else if (c.kind == VALUE_REAL) {
            EXPECT_EQ(result.real, c.real);
        }
        Script_Free();
    }
}

TEST_F(ByteCodeRunTest, AScriptCallPadsItsArgumentsToTheDeclaredCount) {
    ScriptOf("call.i test_see_arguments 0\npopz.v\nexit.i\n", 3);
    // One value (real 1, made by test_count) for a script that declares three.
    auto caller = Code("call.i test_count 0\ncall.i #100000 1\npopz.v\nexit.i\n");
    Run(caller.get());
    EXPECT_EQ(g_seen.argumentCount, 3);
    EXPECT_EQ(g_seen.kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    EXPECT_EQ(g_seen.reals[0], 1);
}

TEST_F(ByteCodeRunTest, RecursionThroughCallsGrowsTheValueStackInSteps) {
    // Each level counts and calls itself again; level 2000 raises, and the
    // error unwinds every frame on its way to the native caller.
    ScriptOf("call.i test_count 0\npopz.v\ncall.i #100000 0\npopz.v\nexit.i\n", 0);
    g_seen.failAt = 2000;
    auto caller = Code("call.i #100000 0\npopz.v\nexit.i\n");
    EXPECT_EQ(RaisedMessage([&] { Run(caller.get()); }), "stop at 2000");
    EXPECT_EQ(g_seen.calls, 2000);
    EXPECT_GT(g_seen.stackSize, VM_STACK_BLOCK_BYTES);
    EXPECT_EQ((g_seen.stackSize - VM_STACK_BLOCK_BYTES) % VM_STACK_GROW_BYTES, 0);
    EXPECT_EQ(g_VMState.current, nullptr);
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

// Nested runs, each a built-in that starts the next, until the machine stack
// is nearly spent: the process ends with code 1 after the overflow lines.
class ByteCodeOverflowDeathTest : public ByteCodeRunTest {
protected:
    // Both consoles and the log write to standard error, which the death
    // test reads.
    static void Recurse(bool headless) {
        static StderrConsole console;
        g_pOutputConsole = &console;
        g_pDebugConsole = &console;
        Log_SetSink(nullptr, nullptr);
        g_runner.headless = headless;
        auto code = Code("call.i test_nest 0\npopz.v\nexit.i\n");
        code->name = "gml_Script_nest";
        g_nested = code.get();
        Run(code.get());
    }
};

TEST_F(ByteCodeOverflowDeathTest, NestedRunsEndTheProcessWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Recurse(false), testing::ExitedWithCode(1),
                "Stack Overflow detected!!! exiting.*Stack overflow\\.\\.\\..*gml_Script_nest");
    EXPECT_EXIT(Recurse(true), testing::ExitedWithCode(1),
                "Stack Overflow detected!!! exiting.*Stack overflow detected - gml_Script_nest");
}

}  // namespace vm_bytecode_run_test
