// Tests of the runtime-error path: suppression, the report headers, the
// ZQVNLException thrown through nested frames, errors shown instead of
// thrown (other threads, no-throw, aborting), the error dialog text and its
// tab widening, warnings, debug_get_callstack, core errors routed here by
// VM_Init, and the fatal-error handler's exit codes, text and JSON.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "runner/vm/builtins_error.h"
#include "vm_test_support.h"

namespace {

// The 43-underscore frame line that opens each dialog text, between two CR LF pairs; the log block
// shows it as an entry of its own.
const std::string kRule(43, '_');
// The fatal report prints this line before and after the exception's long message, so the newline
// belongs to the constant.
const std::string kFatalRule = std::string(92, '#') + "\n";

using ErrorTest = VMTest;

TEST_F(ErrorTest, SuppressedErrorOnlySetsThePendingFlag) {
    // With suppression on, VM_RaiseError returns to its caller instead of throwing, so the checks
    // below are reached without a try block.
    g_VMErrorState.suppressed = true;
    VM_RaiseError("variable %s not set", "hp");
    EXPECT_TRUE(g_VMErrorState.pending);
    EXPECT_FALSE(g_VMErrorState.occurred);
    EXPECT_FALSE(g_VMErrorState.aborting);
    EXPECT_EQ(output.text, "");
    EXPECT_EQ(log, "");
    EXPECT_EQ(VM_LastErrorText(), "");
    EXPECT_TRUE(g_runner.dialogs.empty());
}

TEST_F(ErrorTest, ReportHeaderFollowsWhatIsRunning) {
    // The name hooks are plain function pointers and their lambdas cannot capture, so the current
    // case's names have to live in statics.
    static const char* room = nullptr;
    static const char* timeline = nullptr;
    static const char* object = nullptr;
    static const char* event = nullptr;
    VMRunnerHooks hooks = VM_RunnerHooks();
    hooks.roomName = [] { return room; };
    // The timeline, object and event hooks answer just for the numbers used in the cases below. A
    // report that passed a wrong index would get null and print <undefined>.
    hooks.timelineName = [](int32_t index) { return index == 2 ? timeline : nullptr; };
    hooks.objectName = [](int32_t index) { return index == 4 ? object : nullptr; };
    hooks.eventName = [](int32_t type, int32_t number) {
        return type == 3 && number == 1 ? event : nullptr;
    };
    VM_SetRunnerHooks(&hooks);

    struct Case {
        ErrorContext context;
        const char* room;
        const char* timeline;
        const char* object;
        const char* event;
        const char* report;
    };
    // The context's first field picks the header: -2 is room creation, -1 with a shader name is
    // shader compilation (the last flag chooses vertex over fragment), 100000 is a timeline, and 3
    // is an ordinary event type. For a timeline the second field is the time step and the third
    // the timeline index; for an event they are the event number and the object index. The fourth
    // field counts actions from zero, so 2 prints as "action number 3".
    const Case cases[] = {
        {{-2, 0, -1, 0, nullptr, false},
         "rm_start",
         nullptr,
         nullptr,
         nullptr,
         "FATAL ERROR in Room Creation Code for room rm_start\n\n\nboom\n\n"},
        {{-1, 0, -1, 0, "sh_glow", false},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
        {{-1, 0, -1, 0, "sh_glow", true},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n\n"},
        {{100000, 30, 2, 0, nullptr, false},
         nullptr,
         "tl_intro",
         nullptr,
         nullptr,
         "ERROR in action number 1\nat time step30 of time line tl_intro:\nboom\n"},
        {{3, 1, 4, 2, nullptr, false},
         nullptr,
         nullptr,
         "obj_enemy",
         "Step Event",
         "ERROR in action number 3\nof Step Event for object obj_enemy:\nboom\n"},
        // Names nobody can give.
        {{3, 1, 4, 0, nullptr, false},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "ERROR in action number 1\nof <undefined> for object <undefined>:\nboom\n"},
        {{-2, 0, -1, 0, nullptr, false},
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        g_ErrorContext = c.context;
        // The hooks read these statics when the report is built, so they must be set before
        // VM_ReportError runs.
        room = c.room;
        timeline = c.timeline;
        object = c.object;
        event = c.event;
        // The console text accumulates over the loop, and the comparison below is exact.
        output.text.clear();
        // The second argument asks for an abort. It stays false here because an aborting report
        // would silence all later cases; the occurred flag, set from the first case on, does not.
        VM_ReportError("boom", false, true);
        // The console adds its prefix and one more newline around the report, while
        // VM_LastErrorText holds the bare report.
        EXPECT_EQ(output.text, std::string("ERROR!!! :: ") + c.report + "\n");
        EXPECT_EQ(VM_LastErrorText(), c.report);
        EXPECT_TRUE(g_VMErrorState.occurred);
        EXPECT_FALSE(g_VMErrorState.aborting);
    }
    // Each report clears the pending input once, even in a headless run where no dialog appears.
    EXPECT_EQ(g_runner.inputClears, int32_t(std::size(cases)));
}

// The inner script raises at its line 6; the outer one calls it through a
// built-in at its line 2.
RValue* InnerScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    // The scope's destructor unlinks the frame while the exception unwinds. Without that,
    // g_pScriptFrameHead would keep pointing into a stack frame that is gone.
    FrameScope frame("vnl_Script_inner", 6);
    RValue_InitUndefined(result);
    VM_RaiseError("value %d is out of range", 7);
    return result;
}

void CallInner(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
    // Script ids start at FUNCTION_ID_SCRIPT_BASE, so adding 1 reaches the second loaded entry,
    // vnl_Script_inner.
    Script_Call(FUNCTION_ID_SCRIPT_BASE + 1, self, other, 0, &result, nullptr);
}

RValue* OuterScript(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**) {
    FrameScope frame("vnl_Script_outer", 2);
    RValue_InitUndefined(result);
    int32_t builtin = -1;
    Function_FindByName("call_inner", &builtin);
    // Script_Call takes a built-in's index as well as a script id. Going through the built-in puts
    // a native call between the two script frames.
    Script_Call(builtin, self, other, 0, result, nullptr);
    return result;
}

TEST_F(ErrorTest, ThrownExceptionCarriesScriptAndStackThroughNestedFrames) {
    // The descriptor points into this object's own table and is cleared by its destructor, so it
    // has to stay alive until the scripts have run.
    FakeCode code({{"vnl_Script_outer", FakeCode::Compiled(OuterScript), nullptr},
                   {"vnl_Script_inner", FakeCode::Compiled(InnerScript), nullptr}});
    // The last number of an entry is its row in the compiled table above, and the entry's position
    // gives its script id: the outer script is the base id, the inner one the base id plus 1.
    const ScriptEntry entries[] = {{true, "vnl_Script_outer", 0}, {true, "vnl_Script_inner", 1}};
    Script_Load(entries, 2);
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    Function_Add("call_inner", CallInner, 0);
    // Object 4 is running, but the fixture's name hooks are null, so the long message below reads
    // <undefined> for both the event and the object.
    g_ErrorContext = ErrorContext{0, 0, 4, 0, nullptr, false};

    RValue result{};
    RValue_InitUndefined(&result);
    try {
        Script_Call(FUNCTION_ID_SCRIPT_BASE, nullptr, nullptr, 0, &result, nullptr);
        FAIL() << "the error was not thrown";
    } catch (const ScriptException& thrown) {
        const RValue* value = thrown.Value();
        ASSERT_TRUE(ZQVNLException_Is(value));
        EXPECT_STREQ(value->obj->prototype->className, "[[ZQVNLException]]");
        EXPECT_EQ(Text(ZQVNLException_Member(value, "message")), "value 7 is out of range");
        EXPECT_EQ(Text(ZQVNLException_Member(value, "longMessage")),
                  "ERROR in action number 1\nof <undefined> for object <undefined>:\nvalue 7 is "
                  "out of range\n");
        EXPECT_EQ(Text(ZQVNLException_Member(value, "script")), "vnl_Script_inner");
        EXPECT_EQ(RValue_AsReal(ZQVNLException_Member(value, "line")), 0.0);
        // The innermost frame comes first. CallInner pushes no frame of its own, so the entry for
        // call_inner comes from the built-in call itself and carries no line.
        EXPECT_EQ(Elements(ZQVNLException_Member(value, "stacktrace")),
                  (std::vector<std::string>{"vnl_Script_inner (line 6)", "call_inner",
                                            "vnl_Script_outer (line 2)"}));
    }
    // A thrown error is neither shown nor logged: a try block may catch it.
    EXPECT_EQ(output.text, "");
    EXPECT_FALSE(g_VMErrorState.occurred);
    EXPECT_FALSE(g_VMErrorState.aborting);
    // Both scripts' frames and the built-in's entry were unlinked during unwinding.
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

TEST_F(ErrorTest, MessageIsCutAtTheBufferSize) {
    // The text must be longer than the message buffer for the cut to show. One byte of the buffer
    // goes to the terminator, which leaves VM_ERROR_MESSAGE_BYTES - 1 characters.
    const std::string longText(3000, 'x');
    const std::string message = RaisedMessage([&] { VM_RaiseError("%s", longText.c_str()); });
    EXPECT_EQ(message, std::string(VM_ERROR_MESSAGE_BYTES - 1, 'x'));
}

TEST_F(ErrorTest, ScriptWithoutFrameIsUnknown) {
    try {
        VM_RaiseError("plain");
        FAIL();
    } catch (const ScriptException& thrown) {
        EXPECT_EQ(Text(ZQVNLException_Member(thrown.Value(), "script")), "unknown");
        EXPECT_TRUE(Elements(ZQVNLException_Member(thrown.Value(), "stacktrace")).empty());
        // Elements also answers an empty list for a value that is no array, so the kind is checked
        // separately: without frames the stack trace is an empty array, not undefined.
        EXPECT_EQ(RValue_Kind(ZQVNLException_Member(thrown.Value(), "stacktrace")), VALUE_ARRAY);
    }
}

TEST_F(ErrorTest, OffTheMainThreadTheErrorIsShownAndEndsTheGame) {
    // The fixture starts headless, which would keep the dialog away.
    g_runner.headless = false;
    // An exception leaving a thread's function ends the process through std::terminate, so off the
    // main thread the error has to be shown instead of thrown.
    std::thread worker([] { VM_RaiseError("worker failed with %d", 3); });
    // Joining first makes it sound to read the console text and the record, which the worker wrote
    // without a lock.
    worker.join();
    const std::string report =
        "ERROR in action number 1\nof <undefined> for object <undefined>:\nworker failed with 3\n";
    EXPECT_EQ(output.text, "ERROR!!! :: " + report + "\n");
    ASSERT_EQ(g_runner.dialogs.size(), 1u);
    // The error ends the game, so the dialog offers no choice to continue.
    EXPECT_FALSE(g_runner.dialogCanContinue[0]);
    EXPECT_EQ(VM_LastErrorText(), report);
    // The game end waits for the main thread's frame.
    EXPECT_FALSE(g_VMErrorState.aborting);
    EXPECT_EQ(g_runner.endGameCalls, 0);
    // The worker only posted the game end. This call, made on the main thread, sets the aborting
    // flag and asks the runner to end the game.
    VM_ApplyPostedErrors();
    EXPECT_TRUE(g_VMErrorState.aborting);
    EXPECT_EQ(g_runner.endGameCalls, 1);
}

TEST_F(ErrorTest, SecondErrorAfterAnAbortingOneShowsNothing) {
    g_runner.headless = false;
    VM_ReportError("first", true, true);
    VM_ReportError("second", true, true);
    // Error_Show is silenced too, even though this call asks for no abort: the aborting flag left
    // by the first report decides.
    Error_Show("third", false);
    EXPECT_EQ(g_runner.dialogs.size(), 1u);
    EXPECT_EQ(g_runner.endGameCalls, 1);
    EXPECT_EQ(output.text.find("second"), std::string::npos);
    EXPECT_EQ(output.text.find("third"), std::string::npos);
    EXPECT_NE(VM_LastErrorText().find("first"), std::string::npos);
}

TEST_F(ErrorTest, DialogAndAbortDecision) {
    struct Case {
        bool headless, hideErrors, abortOnAll, abort, answer;
        bool dialogShown, canContinue, aborts;
    };
    // In these rows a dialog appears when neither headless nor hideErrors is set, and it can be
    // continued unless the caller asked for an abort. The game ends when the caller asked for it,
    // when abortOnAll is set, or when a dialog was shown and answered true. In the fourth row the
    // answer is true but nobody was asked, so the game goes on.
    const Case cases[] = {
        {false, false, false, false, false, true, true, false},  // the player goes on
        {false, false, false, false, true, true, true, true},    // the player ends the game
        {false, false, false, true, false, true, false, true},   // no choice offered
        {true, false, false, false, true, false, false, false},  // headless: no dialog
        {false, true, false, true, false, false, false, true},   // "-noerrors"
        {true, false, true, false, false, false, false, true},   // every error ends the game
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.headless << c.hideErrors << c.abortOnAll << c.abort << c.answer);
        // An aborting case would otherwise make Error_Show ignore the next one, and the record's
        // counts must start at zero for each case.
        g_VMErrorState = VMErrorState{};
        g_runner = RunnerRecord{};
        g_runner.headless = c.headless;
        g_runner.hideErrors = c.hideErrors;
        g_runner.abortOnAllErrors = c.abortOnAll;
        g_runner.dialogAnswer = c.answer;
        Error_Show("text", c.abort);
        ASSERT_EQ(g_runner.dialogs.size(), c.dialogShown ? 1u : 0u);
        if (c.dialogShown) {
            EXPECT_EQ(g_runner.dialogCanContinue[0], c.canContinue);
        }
        EXPECT_EQ(g_VMErrorState.aborting, c.aborts);
        EXPECT_EQ(g_runner.endGameCalls, c.aborts ? 1 : 0);
        // Input is cleared once whether or not a dialog was shown or the game ends.
        EXPECT_EQ(g_runner.inputClears, 1);
    }
}

TEST_F(ErrorTest, DialogTextLayout) {
    struct Case {
        const char* text;
        const char* laidOut;  // after the frame line
    };
    // Two adjacent line-break characters, in whichever order, make one CR LF, and a single one
    // left over makes its own. So "\n\n\n" is a pair plus one and gives two breaks, and "end\n"
    // gives one. A tab becomes seven spaces regardless of its column.
    const Case cases[] = {
        {"one line", "one line"}, {"a\n\nb", "a\r\nb"},  // two line feeds: consecutive lines
        {"a\r\nb", "a\r\nb"},     {"a\n\rb", "a\r\nb"}, {"a\n\n\nb", "a\r\n\r\nb"},
        {"x\ty", "x       y"},    {"end\n", "end\r\n"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_runner.dialogs.clear();
        // The fixture is still headless here: Error_ShowDialog goes straight to the hook, and the
        // headless check applies in Error_Show.
        Error_ShowDialog(c.text, true);
        ASSERT_EQ(g_runner.dialogs.size(), 1u);
        EXPECT_EQ(g_runner.dialogs[0], "\r\n" + kRule + "\r\n" + c.laidOut);
    }
}

TEST_F(ErrorTest, DialogTextOfManyTabsIsNotCut) {
    // Each tab widens to seven spaces, so 5000 tabs grow to 35000 characters. A buffer sized from
    // the input length would be too small.
    const std::string tabs(5000, '\t');
    Error_ShowDialog((tabs + "end").c_str(), true);
    ASSERT_EQ(g_runner.dialogs.size(), 1u);
    EXPECT_EQ(g_runner.dialogs[0], "\r\n" + kRule + "\r\n" + std::string(5000 * 7, ' ') + "end");
}

TEST_F(ErrorTest, WithoutADialogTheTextIsLoggedAsABlock) {
    VMRunnerHooks hooks = VM_RunnerHooks();
    hooks.showErrorDialog = nullptr;
    VM_SetRunnerHooks(&hooks);
    // Without a hook nobody can choose to end the game, so the answer is false, the same as a
    // player who goes on.
    EXPECT_FALSE(Error_ShowDialog("first\n\tsecond", true));
    // The laid-out text is logged line by line. Its leading line break gives the empty first
    // entry, and the eight spaces before "second" are the log's separator plus the widened tab.
    EXPECT_EQ(log, "error: \nerror: " + kRule + "\nerror: first\nerror:        second\n");
}

TEST_F(ErrorTest, Warnings) {
    VM_Warning("low on %s", "ammo");
    {
        FrameScope outer("vnl_Script_outer", 9);
        FrameScope inner("vnl_Script_inner", 4);
        // A warning names the innermost frame and prints its line plus one, so 4 appears as 5.
        // Exception stack texts print the frame's line unchanged.
        VM_Warning("low on %s", "fuel");
    }
    EXPECT_EQ(output.text,
              "Warning! - <unknown>(0) : low on ammo\n"
              "Warning! - vnl_Script_inner(5) : low on fuel\n");

    // With this flag VM_Warning takes the raising path, so the formatted text arrives as an
    // exception message instead of console output.
    g_VMErrorState.warningsAreErrors = true;
    EXPECT_EQ(RaisedMessage([] { VM_Warning("low on %s", "time"); }), "low on time");
}

TEST_F(ErrorTest, DebugGetCallstack) {
    FrameScope a("a", 0);
    FrameScope b("b", -1);
    FrameScope c("c", 7);
    struct Case {
        std::vector<RValue> args;
        std::vector<std::string> elements;
    };
    RValue one{}, negative{}, big{};
    RValue_InitReal(&one, 1);
    RValue_InitReal(&negative, -3);
    RValue_InitReal(&big, 50);
    // Frames are listed innermost first with their line plus one, so 7 gives "c:8" and 0 gives
    // "a:1"; a line of -1 leaves the bare name. The argument limits the number of frames: 50
    // exceeds the depth and lists all three, -3 lists none. In each case a numeric 0 closes the
    // array.
    const Case cases[] = {
        {{}, {"c:8", "b", "a:1", "<0>"}},
        {{one}, {"c:8", "<0>"}},
        {{big}, {"c:8", "b", "a:1", "<0>"}},
        {{negative}, {"<0>"}},
    };
    for (const Case& test : cases) {
        // The built-in takes a pointer to mutable arguments, and the case table is const.
        std::vector<RValue> args = test.args;
        RValue result{};
        RValue_InitUndefined(&result);
        F_DebugGetCallstack(result, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(Elements(&result), test.elements);
        RValue_Free(&result);
    }
}

TEST_F(ErrorTest, CoreErrorsBecomeRuntimeErrors) {
    // Core code has no knowledge of script exceptions; its message gets here through the raise
    // hook that VM_Init installs and TearDown clears.
    EXPECT_EQ(RaisedMessage([] { Core_RaiseError("core says %d", 42); }), "core says 42");
    // Objects find member slots through the variable-name tables.
    ZQObjectBase* object = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    ASSERT_NE(object->AddRealByName("speed", 3, 0), nullptr);
    // The value stored by name must be found again through the slot that the name table gives,
    // which shows that both lookups agree.
    EXPECT_EQ(object->FindMember(Variable_FindMemberName("speed"))->real, 3.0);
}

// A thrown ZQVNLException raised inside two frames.
ScriptException RaiseInFrames() {
    FrameScope outer("vnl_Script_outer", 2);
    FrameScope inner("vnl_Script_inner", -1);
    // The exception is caught and returned by value, so both frames are already popped when the
    // caller uses it. The stack trace still lists them because it was recorded at the raise.
    try {
        VM_RaiseError("fatal %s", "thing");
    } catch (const ScriptException& thrown) {
        return thrown;
    }
    // VM_RaiseError can return normally, for instance while errors are suppressed, and then there
    // is no exception to hand back.
    throw std::logic_error("not thrown");
}

int32_t FatalExitCode(const RValue* thrown) {
    try {
        // The fixture's exitProcess hook throws ProcessExit, which turns the end of the process
        // into a code the test can compare.
        VM_FatalError(thrown);
    } catch (const ProcessExit& exit) {
        return exit.code;
    }
}

TEST_F(ErrorTest, FatalErrorShowsTheReportAndExitsWithOne) {
    const ScriptException thrown = RaiseInFrames();
    EXPECT_EQ(FatalExitCode(thrown.Value()), 1);
    EXPECT_EQ(g_runner.storedExitCode, 1);
    EXPECT_EQ(g_runner.shutdowns, 1);
    const std::string longMessage =
        "ERROR in action number 1\nof <undefined> for object <undefined>:\nfatal thing\n";
    // The long message stands between the two rules, followed by one stack entry per line,
    // innermost first. The inner frame was pushed with line -1, so its entry has no line part. The
    // last newline is the console's.
    EXPECT_EQ(output.text, "ERROR!!! :: " + kFatalRule + longMessage + kFatalRule +
                               "vnl_Script_inner\nvnl_Script_outer (line 2)\n\n");
    EXPECT_TRUE(g_VMErrorState.aborting);
}

TEST_F(ErrorTest, FatalErrorOfAnyOtherValueShowsItsText) {
    RValue thrown{};
    RValue_InitUndefined(&thrown);
    Value_SetString(&thrown, "custom failure");
    // A thrown value that is no ZQVNLException has no long message or stack, so its text is
    // printed without rules.
    EXPECT_EQ(FatalExitCode(&thrown), 1);
    RValue_Free(&thrown);
    EXPECT_EQ(output.text, "ERROR!!! :: custom failure\n\n");
}

TEST_F(ErrorTest, FatalErrorWithJsonErrorsWritesTheValueToStandardError) {
    g_runner.jsonErrors = true;
    const ScriptException thrown = RaiseInFrames();
    // Capturing starts after the exception was raised, so the text holds just what the fatal path
    // writes to standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(FatalExitCode(thrown.Value()), 1);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.text, "");

    const std::string prefix = "FATAL ERROR:\n";
    // The output is a heading line, then the JSON object, then a final newline. The heading has to
    // be skipped before parsing, since it is not JSON.
    ASSERT_EQ(written.compare(0, prefix.size(), prefix), 0) << written;
    ASSERT_EQ(written.back(), '\n');
    json_object* root = json_tokener_parse(written.substr(prefix.size()).c_str());
    ASSERT_NE(root, nullptr) << written;
    json_object* member = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(root, "message", &member));
    EXPECT_STREQ(json_object_get_string(member), "fatal thing");
    ASSERT_TRUE(json_object_object_get_ex(root, "longMessage", &member));
    EXPECT_STREQ(json_object_get_string(member),
                 "ERROR in action number 1\nof <undefined> for object <undefined>:\nfatal thing\n");
    ASSERT_TRUE(json_object_object_get_ex(root, "script", &member));
    EXPECT_STREQ(json_object_get_string(member), "vnl_Script_inner");
    ASSERT_TRUE(json_object_object_get_ex(root, "line", &member));
    // The exception holds the line as a real, yet it must be written as a JSON integer, not as
    // 0.0.
    EXPECT_TRUE(json_object_is_type(member, json_type_int));
    EXPECT_EQ(json_object_get_int(member), 0);
    ASSERT_TRUE(json_object_object_get_ex(root, "stacktrace", &member));
    ASSERT_TRUE(json_object_is_type(member, json_type_array));
    ASSERT_EQ(json_object_array_length(member), 2u);
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(member, 0)), "vnl_Script_inner");
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(member, 1)),
                 "vnl_Script_outer (line 2)");
    // json_object_object_get_ex and json_object_array_get_idx lend their results, so releasing the
    // root releases the members too, and their strings must not be used after this.
    json_object_put(root);
}

// The game's handler: a method over a compiled function answering 5.
RValue* HandlerAnswering5(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
    RValue_InitUndefined(result);
    // The 5 is given only for a single ZQVNLException argument. A handler called with something
    // else answers undefined, and the exit code checks would fail.
    if (argc == 1 && ZQVNLException_Is(args[0])) RValue_InitReal(result, 5);
    return result;
}

RValue* HandlerThatFails(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    RValue_InitUndefined(result);
    // Raising here puts a second error on top of the fatal one being handled.
    VM_RaiseError("the handler failed");
    return result;
}

// Calls method objects the way the script-object layer will.
void InstallMethodCalls() {
    ValueHooks hooks{};
    hooks.objectKind = [](const ZQObjectBase* object) { return object->objectKind; };
    hooks.callMethodObject = [](ZQObjectBase* self, ZQObjectBase* other, RValue* result,
                                ZQObjectBase* method, int32_t argc, RValue* args) {
        // The hook receives its arguments as one array of values, while compiled functions expect
        // an array of pointers, so each value's address is collected for the duration of the call.
        std::vector<RValue*> pointers;
        for (int32_t i = 0; i < argc; ++i) pointers.push_back(&args[i]);
        // The cast holds because the method objects called in these tests are the CScriptRef
        // objects made by SetHandler.
        static_cast<CScriptRef*>(method)->compiled(reinterpret_cast<CInstance*>(self),
                                                   reinterpret_cast<CInstance*>(other), result,
                                                   argc, pointers.data());
        return 0;
    };
    Value_SetHooks(&hooks);
}

void SetHandler(ScriptFunction function) {
    auto* method = new CScriptRef();
    method->compiled = function;
    RValue handler{};
    RValue_InitObject(&handler, method);
    // The handler is global to the runtime, so TearDown replaces it with undefined to keep it from
    // later tests.
    VM_SetUnhandledExceptionHandler(&handler);
}

TEST_F(ErrorTest, UnhandledExceptionHandlerDecidesTheExitCode) {
    // The handler is a method object, so the call hook has to be in place before the fatal error
    // tries to run it.
    InstallMethodCalls();
    SetHandler(HandlerAnswering5);
    const ScriptException thrown = RaiseInFrames();
    EXPECT_EQ(FatalExitCode(thrown.Value()), 5);
    EXPECT_EQ(g_runner.storedExitCode, 5);
    EXPECT_EQ(g_runner.shutdowns, 1);
    // Suppression stays on after the handler ran, so an error raised from then on would just set
    // the pending flag.
    EXPECT_TRUE(g_VMErrorState.suppressed);
    // A handler that answers takes the place of the report, so nothing is printed.
    EXPECT_EQ(output.text, "");
}

TEST_F(ErrorTest, FailingHandlerReportsItsOwnError) {
    InstallMethodCalls();
    SetHandler(HandlerThatFails);
    const ScriptException thrown = RaiseInFrames();
    EXPECT_EQ(FatalExitCode(thrown.Value()), 1);
    // The handler's own error is reported instead of the one it was called for, and the exit code
    // falls back to 1.
    EXPECT_NE(output.text.find("the handler failed"), std::string::npos);
    EXPECT_EQ(output.text.find("fatal thing"), std::string::npos);
}

TEST_F(ErrorTest, UnhandledExceptionHandlerEndsTheProcessWithItsCode) {
    // This style starts the test binary afresh for the child process, which runs this test again
    // from its beginning, fixture and handler included.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InstallMethodCalls();
    SetHandler(HandlerAnswering5);
    VMRunnerHooks hooks = VM_RunnerHooks();
    // Without the hook VM_FatalError really ends the process, so the call has to run in a death
    // test's child, where the exit code can be observed from outside.
    hooks.exitProcess = nullptr;
    VM_SetRunnerHooks(&hooks);
    const ScriptException thrown = RaiseInFrames();
    EXPECT_EXIT(VM_FatalError(thrown.Value()), testing::ExitedWithCode(5), "");
}

}  // namespace
