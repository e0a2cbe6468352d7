// Shared fixture of the runtime-error and script tests: the runtime started
// as start-up starts it (VM_Init, variable-name tables set up), consoles and
// the log captured, runner hooks that record what the error path asks of
// start-up, a global object with its container, and fake native scripts in
// a compiled-code descriptor.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_init.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/text_console.h"

// Thrown by the test's process-end hook in place of ending the process.
struct ProcessExit {
    int32_t code;
};

// What the error path asked of the runner, and the answers it gets.
struct RunnerRecord {
    bool headless = true;
    bool hideErrors = false;
    bool jsonErrors = false;
    bool abortOnAllErrors = false;
    bool codeExecutionOff = false;
    bool gameEnding = false;
    bool dialogAnswer = false;
    std::vector<std::string> dialogs;  // laid-out texts
    std::vector<bool> dialogCanContinue;
    int32_t endGameCalls = 0;
    int32_t inputClears = 0;
    int32_t shutdowns = 0;
    int32_t storedExitCode = -1;
};

inline RunnerRecord g_runner;

// Calls a registered built-in by name with self and other, as compiled code
// does; the arguments stay the caller's.
inline RValue CallBuiltinByName(const char* name, std::vector<RValue>& args, CInstance* self = nullptr,
                                CInstance* other = nullptr) {
    int32_t index = -1;
    EXPECT_TRUE(Function_FindByName(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (RValue& arg : args) pointers.push_back(&arg);
    RValue result{};
    RValue_InitUndefined(&result);
    VM_CallBuiltin(self, other, &result, int32_t(args.size()), index, pointers.data());
    return result;
}

// CallBuiltinByName with arguments of the call's own, released afterwards
// also when the call raises (pass counted copies of values kept elsewhere).
inline RValue CallBuiltinTaking(const char* name, std::vector<RValue> args) {
    struct Release {
        std::vector<RValue>& values;
        ~Release() {
            for (RValue& value : values) RValue_Free(&value);
        }
    } release{args};
    return CallBuiltinByName(name, args);
}

// Frames pushed for a scope, popped however it ends.
class FrameScope {
public:
    FrameScope(const char* name, int32_t line) { ScriptFrame_Push(&frame_, name, line); }
    ~FrameScope() { ScriptFrame_Pop(&frame_); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    ScriptFrame frame_{};
};

class VMTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_runner = RunnerRecord{};
        g_VMErrorState = VMErrorState{};
        g_ErrorContext = ErrorContext{};
        g_pScriptFrameHead = nullptr;
        // The last report outlives a test; each test starts with none.
        RValue noText{};
        Value_SetString(&noText, "");
        VM_SetLastErrorString(&noText);
        RValue_Free(&noText);
        savedOutput_ = g_pOutputConsole;
        g_pOutputConsole = &output;
        Log_SetSink(CaptureLog, &log);
        VM_SetRunnerHooks(&kHooks);
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        Function_FreeAll();
        VM_Init();
        MakeGlobalObject();
    }

    void TearDown() override {
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        VM_SetUnhandledExceptionHandler(&undefined);
        Script_Free();
        Code_SetDescriptor(nullptr);
        Core_SetRaiseErrorHook(nullptr);
        Object_SetNameHooks(nullptr);
        Function_SetScriptLookup(nullptr);
        Value_SetHooks(nullptr);
        VM_SetRunnerHooks(nullptr);
        // Nothing a worker's error posted is left for the next test.
        VM_ApplyPostedErrors();
        Function_FreeAll();
        GC_Shutdown();
        GC_CollectAll();
        GC_Reset();
        // The shared prototypes and the constructors' static structs went
        // with the collector's objects.
        Object_ForgetPrototypes();
        VM_ClearStaticStructMap();
        OwnerStack_Pop(OwnerStack_Depth());
        EXPECT_EQ(g_pScriptFrameHead, nullptr) << "a frame was left linked";
        g_pScriptFrameHead = nullptr;
        g_VMErrorState = VMErrorState{};
        g_ErrorContext = ErrorContext{};
        Code_Variable_Free();
        Log_SetSink(nullptr, nullptr);
        g_pOutputConsole = savedOutput_;
    }

    // The text of a string value ("" for anything else).
    static std::string Text(const RValue* value) {
        if (!value || RValue_Kind(value) != VALUE_STRING || !value->str || !value->str->text)
            return "";
        return value->str->text;
    }

    // The texts of an array value's elements (numbers as "<n>").
    static std::vector<std::string> Elements(const RValue* value) {
        std::vector<std::string> out;
        if (!value || RValue_Kind(value) != VALUE_ARRAY || !value->arr) return out;
        for (int32_t i = 0; i < value->arr->length; ++i) {
            const RValue* element = &value->arr->items[i];
            if (RValue_Kind(element) == VALUE_STRING) {
                out.push_back(Text(element));
            } else {
                char number[32];
                std::snprintf(number, sizeof number, "<%g>", RValue_AsReal(element));
                out.push_back(number);
            }
        }
        return out;
    }

    // Runs body and answers the message of the ScriptException it throws
    // ("" and a failure when it throws none).
    template <typename Body>
    static std::string RaisedMessage(Body body) {
        try {
            body();
        } catch (const ScriptException& thrown) {
            return Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        ADD_FAILURE() << "no script exception was thrown";
        return "";
    }

    // Runs body, which must end the process through VM_Error (the test's
    // process-end hook throws); the report it printed. The error flags start
    // again, so that the next fatal error is reported too.
    template <typename Body>
    std::string FatalReport(Body body) {
        try {
            body();
            ADD_FAILURE() << "the run ended normally";
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.code, -1);
        }
        std::string text = output.text;
        output.text.clear();
        g_VMErrorState = VMErrorState{};
        return text;
    }

    ZQObjectBase* global = nullptr;
    TextConsole output;
    std::string log;

private:
    void MakeGlobalObject() {
        global = GC_CreateGlobalObject(0);
    }

    static void CaptureLog(LogLevel, const char* area, const char* text, void* user) {
        *static_cast<std::string*>(user) += std::string(area) + ": " + text + "\n";
    }

    static constexpr VMRunnerHooks kHooks = {
        .headless = [] { return g_runner.headless; },
        .hideErrors = [] { return g_runner.hideErrors; },
        .jsonErrors = [] { return g_runner.jsonErrors; },
        .abortOnAllErrors = [] { return g_runner.abortOnAllErrors; },
        .codeExecutionOff = [] { return g_runner.codeExecutionOff; },
        .gameEnding = [] { return g_runner.gameEnding; },
        .clearInput = [] { ++g_runner.inputClears; },
        .endGameAfterError = [] { ++g_runner.endGameCalls; },
        .showErrorDialog =
            [](const char* text, bool canContinue) {
                g_runner.dialogs.emplace_back(text);
                g_runner.dialogCanContinue.push_back(canContinue);
                return g_runner.dialogAnswer;
            },
        .roomName = nullptr,
        .objectName = nullptr,
        .eventName = nullptr,
        .timelineName = nullptr,
        .storeExitCode = [](int32_t code) { g_runner.storedExitCode = code; },
        .shutdown = [] { ++g_runner.shutdowns; },
        .exitProcess = [](int32_t code) { throw ProcessExit{code}; },
    };

    tagIConsole* savedOutput_ = nullptr;
};

// A compiled-code descriptor over a script table of fake native functions.
class FakeCode {
public:
    explicit FakeCode(std::vector<ScriptTableRecord> table) : table_(std::move(table)) {
        descriptor_ = GameDescriptor{nullptr,
                                     0,
                                     0,
                                     0,
                                     int32_t(table_.size()),
                                     nullptr,
                                     nullptr,
                                     table_.data(),
                                     &g_pScriptFrameHead};
        Code_SetDescriptor(&descriptor_);
    }
    ~FakeCode() { Code_SetDescriptor(nullptr); }
    FakeCode(const FakeCode&) = delete;
    FakeCode& operator=(const FakeCode&) = delete;

    template <typename Function>
    static CompiledFunction Compiled(Function function) {
        return reinterpret_cast<CompiledFunction>(function);
    }

private:
    std::vector<ScriptTableRecord> table_;
    GameDescriptor descriptor_{};
};
