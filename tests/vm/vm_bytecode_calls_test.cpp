// Byte-code calls: call.i of built-ins (with their frame), scripts (direct and
// through 499999) and extension functions, missing scripts and constructors
// called directly, callv of function ids, method objects bound and unbound
// with the self their selector names, the "-trace" lines, deep recursion on
// the value stack, and errors caught by a try in an outer byte-code frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "runner/core/instance.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_calls_test {

using bytecode_test::Assemble;

// What the test built-ins saw.
struct Seen {
    int32_t calls = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    // Copied into a string, because the frame it is read from is gone once the built-in returns.
    std::string frameName;
    int32_t frameLine = 0;
    int32_t depth = 0;           // test_deeper's count
    int32_t limit = 0;           // where test_deeper stops
    uintptr_t firstMachine = 0;  // machine stack address at the first and last level
    uintptr_t lastMachine = 0;
    int32_t stackSize = 0;
    // Stays -1 until a built-in records a depth, so it cannot be mistaken for depth 0, the
    // outermost code.
    int32_t callDepth = -1;
};
// The built-ins are plain functions and report through this global. SetUp resets it, and tests
// that loop over cases reset it again for each case.
Seen g_seen;
// Position of the "caught" label, pushed by test_catch_offset as an argument of @@try_hook@@. A
// test has to set it before it runs its source.
int32_t g_catchOffset = -1;
RValue g_method{};    // what test_method answers
RValue g_selector{};  // what test_selector answers

// Must run while the built-in's own frame is at the head of the frame list. A null name is stored
// as an empty string, since a std::string cannot be assigned from null.
void Record(CInstance* self, CInstance* other) {
    ++g_seen.calls;
    g_seen.self = self;
    g_seen.other = other;
    if (g_pScriptFrameHead) {
        g_seen.frameName = g_pScriptFrameHead->name ? g_pScriptFrameHead->name : "";
        g_seen.frameLine = g_pScriptFrameHead->line;
    }
}
void F_Record(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
    Record(self, other);
    RValue_InitReal(&result, 42);
}
// 10 × argument 0 + argument 1 of the byte-code call that runs it.
void F_SumArguments(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // These are the arguments of the enclosing script, not of this built-in, which is itself
    // called with none. The factor 10 makes the order visible: 2 and 3 give 23, swapped they would
    // give 32. A result of -1 means fewer than two arrived.
    const RValue* args = g_VMState.arguments;
    RValue_InitReal(&result, g_VMState.argumentCount >= 2 ? 10 * args[0].real + args[1].real : -1);
}
// 1 until the limit: one more level of recursion; records the machine stack.
void F_Deeper(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The address of a local marks how deep the machine stack is at this call.
    char here;
    const auto at = reinterpret_cast<uintptr_t>(&here);
    // Taken at the first level only, while lastMachine is overwritten at every level, so the two
    // can be compared after the recursion ends.
    if (g_seen.depth == 0) g_seen.firstMachine = at;
    g_seen.lastMachine = at;
    ++g_seen.depth;
    if (g_VMState.current) {
        g_seen.stackSize = g_VMState.current->stackSize;
        g_seen.callDepth = g_VMState.current->callDepth;
    }
    // depth has already been counted up, so with a limit of 3 the calls answer true, true, false
    // and the third level is the last.
    RValue_InitBool(&result, g_seen.depth < g_seen.limit);
}
void F_Raise(RValue&, CInstance*, CInstance*, int, RValue*) { VM_RaiseError("inner failure"); }
void F_Unset(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitUnset(&result); }
void F_CatchOffset(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, g_catchOffset); }
void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, -1); }
// Answers with a copy, so g_method keeps its own value and TearDown can free it.
void F_Method(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_CopyConstruct(&result, &g_method); }
void F_Selector(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_CopyConstruct(&result, &g_selector); }
void F_CallDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_seen.callDepth = g_VMState.current ? g_VMState.current->callDepth : -1;
    RValue_InitReal(&result, 0);
}

// Extension functions of the fake extension layer: function 3 exists.
int32_t g_extensionCalls = 0;
// Kept at namespace scope, so the pointer given to the VM outlives every test. The answer, 100
// times the index plus argument 0, shows that both arrived: index 3 with argument 7 gives 307.
const ExtensionCallHooks kExtensions = {
    .exists = [](int32_t index) { return index == 3; },
    .call =
        [](CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
            ++g_extensionCalls;
            g_seen.self = self;
            g_seen.other = other;
            RValue_InitReal(result, index * 100 + (argc > 0 ? args[0].real : 0));
        },
};

class ByteCodeCallsTest : public VMTest {
protected:
    // Everything is registered here, before a test assembles any source, because Resolve and IdOf
    // look functions up by name.
    void SetUp() override {
        VMTest::SetUp();
        g_seen = Seen{};
        g_extensionCalls = 0;
        RValue_InitUndefined(&g_method);
        VM_RegisterInternalFunctions();
        Function_Add("test_record", F_Record, -1);
        Function_Add("test_sum_arguments", F_SumArguments, 0);
        Function_Add("test_deeper", F_Deeper, 0);
        Function_Add("test_raise", F_Raise, 0);
        Function_Add("test_unset", F_Unset, 0);
        Function_Add("test_catch_offset", F_CatchOffset, 0);
        Function_Add("test_minus_one", F_MinusOne, 0);
        Function_Add("test_method", F_Method, 0);
        Function_Add("test_selector", F_Selector, 0);
        RValue_InitUndefined(&g_selector);
        Function_Add("test_call_depth", F_CallDepth, 0);
        VM_SetExtensionCallHooks(&kExtensions);
        // Instances are the collector's: the global object keeps them.
        self_ = new CInstance(0, 0, 100001, 0, false);
        other_ = new CInstance(0, 0, 100002, 0, false);
        global->AddObjectByName("keep_self", self_, 0);
        global->AddObjectByName("keep_other", other_, 0);
    }
    // The hooks are global to the VM, so they are removed here, including the trace hooks that one
    // test installs from a local variable. The codes go before the base fixture is torn down.
    void TearDown() override {
        RValue_Free(&g_method);
        RValue_InitUndefined(&g_method);
        VM_SetExtensionCallHooks(nullptr);
        VM_SetInterpreterHooks(nullptr);
        // The constructor test leaves the pending count at 1; if it stayed, a later direct
        // constructor call would count as one made under new.
        VM_SetPendingNew(0);
        codes_.clear();
        VMTest::TearDown();
    }

    // Turns the listed names into function ids. A new test built-in has to be added to this list
    // as well as to SetUp before sources can call it by name. Operands such as #100000 are already
    // numbers.
    static std::string Resolve(const std::string& source) {
        return bytecode_test::WithFunctionIds(
            source, {"test_record", "test_sum_arguments", "test_deeper", "test_raise", "test_unset",
                     "test_catch_offset", "test_minus_one", "test_method", "test_selector", "test_call_depth",
                     "@@try_hook@@"});
    }
    // For tests that put a function id on the stack as a number for call.v, or build a method from
    // it, instead of naming it in a call.i.
    static int32_t IdOf(const char* name) {
        int32_t id = -1;
        Function_FindByName(name, &id);
        return id;
    }

    // The pointer is borrowed from codes_, which owns the code until TearDown. The name gml_caller
    // is what the trace test expects to see printed for the outer run. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    CCode* Code(const std::string& source, int32_t arguments = 0, int32_t locals = 0) {
        const bytecode_test::Assembled assembled = Assemble(Resolve(source));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        codes_.push_back(bytecode_test::MakeCode("gml_caller", assembled.bytes, arguments, locals));
        return codes_.back().get();
    }

    // Scripts 0 .. n-1 over the sources, each a byte-code script.
    void Scripts(const std::vector<std::string>& sources, uint32_t flags = 0) {
        // There are three names, so at most three sources may be passed. Script i is called from
        // byte code as 100000 + i.
        static const char* const kNames[] = {"gml_Script_first", "gml_Script_second", "gml_Script_third"};
        std::vector<ScriptEntry> entries;
        for (size_t i = 0; i < sources.size(); ++i) entries.push_back({true, kNames[i], int32_t(i)});
        // The scripts have to be loaded first, since the loop below looks each one up by index to
        // attach its code.
        Script_Load(entries.data(), int32_t(entries.size()));
        for (size_t i = 0; i < sources.size(); ++i) {
            const bytecode_test::Assembled assembled = Assemble(Resolve(sources[i]));
            EXPECT_TRUE(assembled.error.empty()) << assembled.error;
            // Ownership leaves the unique_ptr here: the code is attached to the script and is not
            // kept in codes_.
            CCode* code = bytecode_test::MakeCode(kNames[i], assembled.bytes).release();
            code->codeFlags |= flags;
            Script_GetByIndex(int32_t(i))->code = code;
        }
    }

    // Runs with self_ and other_ as the caller's pair, which the self and other checks compare
    // against. The caller has to free a result that owns something.
    RValue Run(CCode* code) {
        RValue result{};
        RValue_InitUndefined(&result);
        VM_ExecuteCode(code, self_, other_, &result, nullptr, 0, nullptr);
        return result;
    }
    double RunReal(const std::string& source) {
        RValue result = Run(Code(source));
        // -12345 stands for a result that is not a real, so a wrong kind fails the comparison
        // instead of passing as some number. The kind is read before the free.
        const double real = RValue_Kind(&result) == VALUE_REAL ? result.real : -12345;
        RValue_Free(&result);
        return real;
    }

    CInstance* self_ = nullptr;
    CInstance* other_ = nullptr;

private:
    std::vector<std::unique_ptr<CCode>> codes_;
};

TEST_F(ByteCodeCallsTest, ABuiltinRunsUnderItsOwnFrameWithTheCallersSelfAndOther) {
    // The built-in answers 42, and 5 + 42 = 47 shows that the operand below the call survived it.
    EXPECT_EQ(RunReal("push.d 5\ncall.i test_record 0\nadd.v.d\nret.d\n"), 47);
    EXPECT_EQ(g_seen.frameName, "test_record");
    // The built-in's frame carries -1 as its line. After the run the frame list is empty again and
    // no built-in is current.
    EXPECT_EQ(g_seen.frameLine, -1);
    EXPECT_EQ(g_seen.self, self_);
    EXPECT_EQ(g_seen.other, other_);
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
    EXPECT_EQ(VM_CurrentBuiltin(), -1);
}

TEST_F(ByteCodeCallsTest, ScriptCallsReplaceTheirArgumentsWithTheResult) {
    // The script passes no arguments to test_sum_arguments, which reads the script's own from the
    // VM state.
    Scripts({"call.i test_sum_arguments 0\nret.v\n"});
    // 100 lies below the arguments and stays; argument 0 (2) is on top.
    const std::string pushes = "push.d 100\npush.d 3\nconv.d.v\npush.d 2\nconv.d.v\n";
    struct Case {
        const char* what;
        std::string source;
    };
    // Both forms give 100 + 10 × 2 + 3 = 123. In the second, the script id is pushed last and so
    // is argument 0 of 499999; the count is 3, but the script sees only the two arguments after
    // the id.
    const Case cases[] = {
        {"direct", pushes + "call.i #100000 2\nadd.v.d\nret.d\n"},
        {"through 499999", pushes + "push.i 100000\nconv.i.v\ncall.i #499999 3\nadd.v.d\nret.d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunReal(c.source), 123);
    }
}

TEST_F(ByteCodeCallsTest, ExtensionFunctionsTakeTheirIdLessTheBase) {
    // The id less 500000 is the extension index: 500003 gives 3, and the answer is 3 × 100 + 7 =
    // 307.
    EXPECT_EQ(RunReal("push.d 7\nconv.d.v\ncall.i #500003 1\nret.v\n"), 307);
    EXPECT_EQ(g_extensionCalls, 1);
    EXPECT_EQ(g_seen.self, self_);
    // Index 4 is refused by the exists hook, and the message names the full id, not the index.
    EXPECT_EQ(RaisedMessage([&] { Run(Code("call.i #500004 0\nret.v\n")); }),
              "attempting to call invalid function with script index 500004");
}

TEST_F(ByteCodeCallsTest, MissingScriptsAndDirectConstructorCallsStopTheCall) {
    Scripts({"push.d 1\nconv.d.v\nret.v\n"}, VM_CODE_FLAG_CONSTRUCTOR);
    // Only script 0 is loaded, so 100007 names nothing. This ends in a fatal report, while the
    // direct constructor call below raises an error, hence the two different helpers.
    EXPECT_NE(FatalReport([&] { Run(Code("call.i #100007 0\nret.v\n")); }).find("call to non-existent script\n"),
              std::string::npos);
    EXPECT_EQ(RaisedMessage([&] { Run(Code("call.i #100000 0\nret.v\n")); }),
              "calling a constructor directly - constructors should only be called using new");
    // Under new the constructor runs, and the count is left as it was.
    VM_SetPendingNew(1);
    EXPECT_EQ(RunReal("call.i #100000 0\nret.v\n"), 1);
    EXPECT_EQ(VM_PendingNew(), 1);
}

TEST_F(ByteCodeCallsTest, CallvOfAFunctionIdCallsItWithTheCallersSelf) {
    const std::string id = std::to_string(IdOf("test_record"));
    struct Case {
        const char* what;
        std::string callee;
        std::string selector;
    };
    // The selector is pushed first and the callee last, so the callee is on top for call.v.
    // Integers and reals are accepted in both places, and the selectors -1 and 0 both leave the
    // caller's self in force.
    const Case cases[] = {
        {"real id, int selector", "push.d " + id + "\nconv.d.v\n", "push.i -1\nconv.i.v\n"},
        {"int id, real selector", "push.i " + id + "\nconv.i.v\n", "push.d 0\nconv.d.v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen = Seen{};
        EXPECT_EQ(RunReal(c.selector + c.callee + "call.v 0\nret.v\n"), 42);
        EXPECT_EQ(g_seen.self, self_);
        EXPECT_EQ(g_seen.other, self_) << "a native callee's other is the caller's self";
    }
    EXPECT_EQ(RaisedMessage([&] { Run(Code("push.i -1\nconv.i.v\npush.d 99999\nconv.d.v\ncall.v 0\nret.v\n")); }),
              "attempting to call invalid function with script index 99999");
    // A string is neither a function id nor a method object, so it is refused by kind, with a
    // message of its own.
    EXPECT_EQ(RaisedMessage([&] { Run(Code("push.i -1\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.v 0\nret.v\n")); }),
              "Invalid callv target #2");
}

TEST_F(ByteCodeCallsTest, MethodsKeepTheirBoundSelfAndSelectorsNameTheRest) {
    RValue bound{};
    Value_NewScriptStruct(&bound);
    ObjectContainer_Add(bound.obj);
    // The struct is not a CInstance made by this test; the cast only gives a pointer to compare
    // with the self that the built-in recorded.
    auto* boundSelf = reinterpret_cast<CInstance*>(bound.obj);
    RValue selectorStruct{};
    Value_NewScriptStruct(&selectorStruct);
    ObjectContainer_Add(selectorStruct.obj);
    Scripts({"call.i test_record 0\nret.v\n"});
    struct Case {
        const char* what;
        bool script;
        bool isBound;
        CInstance* self;
        CInstance* other;
    };
    // The method-call other rule is on: an unbound method gets the caller's
    // self as other, a bound byte-code one the selector's object.
    const Case cases[] = {
        {"bound built-in", false, true, boundSelf, nullptr},
        {"bound byte-code script", true, true, boundSelf, nullptr},
        {"unbound byte-code script", true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The method of the previous case is released before a new one is written over it.
        RValue_Free(&g_method);
        RValue_InitUndefined(&g_method);
        // A script is named by 100000 plus its index, here script 0, whose body calls test_record.
        // The built-in case names test_record directly, so both end in the same recorder and
        // answer 42.
        Method_FromFunctionIndex(&g_method, c.script ? 100000 : IdOf("test_record"));
        ASSERT_EQ(RValue_Kind(&g_method), VALUE_OBJECT);
        if (c.isBound) static_cast<CScriptRef*>(g_method.obj)->boundSelf = bound;
        g_seen = Seen{};
        // Selector: self (-1) as a number.
        EXPECT_EQ(RunReal("push.i -1\nconv.i.v\ncall.i test_method 0\ncall.v 0\nret.v\n"), 42);
        // A bound method keeps its own self even though the selector names the caller. Without a
        // binding the selector decides, and -1 gives self_. In all three cases other is the
        // caller's self.
        EXPECT_EQ(g_seen.self, c.isBound ? boundSelf : self_);
        EXPECT_EQ(g_seen.other, self_);
    }
    // A struct selector names the self of an unbound method.
    RValue_Free(&g_method);
    Method_FromFunctionIndex(&g_method, IdOf("test_record"));
    // A plain copy that borrows the struct. It is set back to undefined at the end without a free.
    g_selector = selectorStruct;
    g_seen = Seen{};
    EXPECT_EQ(RunReal("call.i test_selector 0\ncall.i test_method 0\ncall.v 0\nret.v\n"), 42);
    EXPECT_EQ(g_seen.self, reinterpret_cast<CInstance*>(selectorStruct.obj));
    RValue_InitUndefined(&g_selector);
}

TEST_F(ByteCodeCallsTest, CallvOfAnUnsetValueThrowsAReferenceErrorAnOuterFrameCatches) {
    // The selector is -1 and the callee is an unset value, so the error arises inside the script,
    // one call below the code that holds the try.
    Scripts({"push.i -1\nconv.i.v\ncall.i test_unset 0\ncall.v 0\nret.v\n"});
    // The last value pushed is argument 0, so @@try_hook@@ gets the catch offset as argument 0 and
    // -1 as argument 1. Without an error the code would return the real 5; at "caught" it returns
    // the error value that lies on the stack.
    const std::string source =
        "call.i test_minus_one 0\n"
        "call.i test_catch_offset 0\n"
        "call.i @@try_hook@@ 2\npopz.v\n"
        "call.i #100000 0\npopz.v\n"
        "push.d 5\nret.d\n"
        "caught:\nret.v\n";
    // The source is assembled once here only to learn where the label lies. Code assembles the
    // same text again, so the offset holds for the code that runs.
    g_catchOffset = int32_t(Assemble(Resolve(source)).labels.at("caught"));
    RValue result = Run(Code(source));
    // An object here, not the real 5, shows that the catch was taken.
    ASSERT_EQ(RValue_Kind(&result), VALUE_OBJECT);
    EXPECT_EQ(Text(ZQVNLException_Member(&result, "message")), "Invalid callv target");
    EXPECT_EQ(Text(ZQVNLException_Member(&result, "name")), "ReferenceError");
    RValue_Free(&result);
    // Catching must also clear the pending exception, and no VM context may remain current after
    // the run.
    EXPECT_FALSE(Exception_IsPending());
    EXPECT_EQ(g_VMState.current, nullptr);
}

TEST_F(ByteCodeCallsTest, ARuntimeErrorIsCaughtByATryInAnOuterFrameWithTheStackReset) {
    // The second script raises two calls down; the catch runs at depth 0 and
    // its stack holds only the error value.
    Scripts({"push.d 1\npush.d 2\ncall.i #100001 0\nret.v\n", "push.d 3\ncall.i test_raise 0\nret.v\n"});
    // The two 9s, like the numbers the scripts push, are left on the stack when the error strikes
    // and must be dropped by the unwinding. After "caught", one popz.v removes the depth call's
    // result and the next the error value.
    const std::string source =
        "call.i test_minus_one 0\n"
        "call.i test_catch_offset 0\n"
        "call.i @@try_hook@@ 2\npopz.v\n"
        "push.d 9\npush.d 9\n"
        "call.i #100000 0\npopz.v\n"
        "push.d 5\nret.d\n"
        "caught:\ncall.i test_call_depth 0\npopz.v\npopz.v\npush.d 7\nret.d\n";
    g_catchOffset = int32_t(Assemble(Resolve(source)).labels.at("caught"));
    // 7 comes from the catch; 5 would mean that the call had returned normally.
    EXPECT_EQ(RunReal(source), 7);
    // The error was raised two calls down, so depth 0 shows that the catch runs in the outer code.
    EXPECT_EQ(g_seen.callDepth, 0);
    EXPECT_FALSE(Exception_IsPending());
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

TEST_F(ByteCodeCallsTest, RecursionAHundredThousandDeepGrowsOnlyTheValueStack) {
    // The script calls itself as long as test_deeper answers true; bf leaves the loop on false.
    // The #100000 is the id of script 0 and has nothing to do with the limit, which happens to be
    // the same number.
    Scripts({"call.i test_deeper 0\nconv.v.b\nbf done\ncall.i #100000 0\npopz.v\ndone:\nexit.i\n"});
    g_seen.limit = 100000;
    RValue result = Run(Code("call.i #100000 0\nret.v\n"));
    // The scripts leave through exit.i without a value, so the outer call returns undefined.
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
    EXPECT_EQ(g_seen.depth, 100000);
    // The outer code runs at depth 0, so the nth script level has call depth n.
    EXPECT_EQ(g_seen.callDepth, 100000);
    // Equal addresses at the first and the last level mean that script calls do not nest the
    // interpreter on the machine stack.
    EXPECT_EQ(g_seen.firstMachine, g_seen.lastMachine) << "the machine stack moved";
    // Each level needs at least one VMFrame on the value stack. The stack begins as one block and
    // grows in whole steps, so the size less that block divides evenly by the step.
    EXPECT_GT(g_seen.stackSize, 100000 * int32_t(sizeof(VMFrame)));
    EXPECT_EQ((g_seen.stackSize - VM_STACK_BLOCK_BYTES) % VM_STACK_GROW_BYTES, 0);
    EXPECT_EQ(g_VMState.current, nullptr);
}

TEST_F(ByteCodeCallsTest, TracePrintsTheRunAndEachScriptCall) {
    TextConsole startup;
    // The startup console is a global pointer and the test's console is a local, so the old
    // pointer is kept and put back before the local goes away.
    tagIConsole* const saved = g_pStartupConsole;
    g_pStartupConsole = &startup;
    // The first hook answers true, which turns the trace lines on for this run.
    const VMInterpreterHooks hooks{[] { return true; }, nullptr};
    VM_SetInterpreterHooks(&hooks);
    Scripts({"push.d 1\nconv.d.v\nret.v\n"});
    RunReal("call.i #100000 0\nret.v\n");
    g_pStartupConsole = saved;
    // The run of the outer code is printed first, then the script call made from it, each on a
    // line of its own.
    EXPECT_EQ(startup.text, "script = gml_caller\nscript call = gml_Script_first\n");
}

// The instruction is written as a raw word so that its type can differ from the .i of the ordinary
// calls. The failure is a fatal report, not a raised error.
TEST_F(ByteCodeCallsTest, ACallOfAnotherTypeIsAnEngineTypeError) {
    // call with type 1 .d: a malformed word.
    EXPECT_NE(FatalReport([&] { Run(Code("word 0xD9000000 0 0\nexit.i\n")); })
                  .find("DoCall :: Execution Engine type error"),
              std::string::npos);
}

}  // namespace vm_bytecode_calls_test
