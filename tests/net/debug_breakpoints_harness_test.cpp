// The debugger's breakpoints, steps and watches on the real runner's
// start-up, no service faked, over loopback: a game in byte code (a global
// script, a step event calling a script) with its debug side file beside it.
// The tests' debugger runs on a thread of its own while the main thread runs
// frames, so that a breakpoint can hold the game in the paused loop while
// the debugger asks where it stands, steps and evaluates watches. Also: the
// breakpoint words absent while the link is served, the restart's
// suspension, a disconnect clearing the table, and the peer's bad locations
// and link offsets, which write nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../app/app_test_util.h"
#include "runner/app/debug_commands.h"
#include "runner/app/test_harness.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_exec.h"
#include "platform/net/net_calls.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/debug_client.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tools/databuild/databuild_debug.h"

namespace debug_breakpoints_tests {

using debug_client::DebugDecoder;
using debug_client::DecodedValue;
using debug_client::Words;

// Global script: count = 0; inner = 0; last = 0.
const char* const kInit =
    "push.d 0\npop.v.d count -5\npush.d 0\npop.v.d inner -5\npush.d 0\npop.v.d last -5\nexit.i\n";

// scr_inner: two lines, "inner += 1" and "return 7".
const std::string kInnerText = "global.inner += 1;\nreturn 7;";
const char* const kInner =
    "source 0\n"
    "push.v inner -5\npush.d 1\nadd.d.v\npop.v.v inner -5\n"
    "source 19\n"
    "push.d 7\nconv.d.v\nret.v\n";

// The step event: "count += 1", "var r = scr_inner()", "last = r".
const std::string kStepText = "global.count += 1;\nvar r = scr_inner();\nglobal.last = r;";
const char* const kStep =
    "source 0\n"
    "push.v count -5\npush.d 1\nadd.d.v\npop.v.v count -5\n"
    "source 19\n"
    "call.i scr_inner 0\npop.v.v r -7\n"
    "source 40\n"
    "push.v r -7\npop.v.v last -5\nexit.i\n";

using Data = debug_client::RequestData;

// A compiled expression in the debugger's layout (from its text on): the
// assembled code with its variable uses linked by name (kind 0), and extra
// raw variable links {name, offset} that the test adds.
std::string Expression(const char* source, const std::vector<std::pair<std::string, uint32_t>>& extra = {}) {
    const bytecode_test::Assembled code = bytecode_test::Assemble(source);
    EXPECT_TRUE(code.error.empty()) << code.error;
    std::vector<std::pair<std::string, uint32_t>> uses;
    for (const databuild::CodeUse& use : code.variables) uses.emplace_back(use.name, use.offset);
    for (const auto& use : extra) uses.push_back(use);
    Data out;
    out.Block(source).U32(uint32_t(code.bytes.size()));
    out.bytes.append(reinterpret_cast<const char*>(code.bytes.data()), code.bytes.size());
    out.U32(uint32_t(uses.size()));
    for (const auto& [name, offset] : uses) out.Block(name).U32(1).U32(0).U32(offset);
    out.U32(0).U32(0).U32(0);  // no functions, strings or push.ds words
    return out.bytes;
}

// Where the paused game stands: its code address and offset.
struct Stop {
    uint64_t code = 0;
    uint32_t offset = 0;
    bool operator==(const Stop& other) const { return code == other.code && offset == other.offset; }
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
    return out << "{" << std::hex << stop.code << std::dec << " +" << stop.offset << "}";
}

class DebugBreakpointsHarness : public testing::Test {
protected:
    void SetUp() override {
        VM_SetNativeBuild(false);
        step_ = Assembled(kStep);
        inner_ = Assembled(kInner);
        databuild::ObjectDescription control;
        control.name = "obj_control";
        control.events = {{3, 0, 2}};
        databuild::Description game = OneRoomGame({control});
        game.scripts = std::vector<databuild::Script>{{true, "scr_inner", 1}};
        game.globalScripts = std::vector<uint32_t>{0};
        databuild::ByteCodeDescription code;
        code.entries.push_back(bytecode_test::EntryOf("gml_GlobalScript_init", Assembled(kInit)));
        code.entries.push_back(bytecode_test::EntryOf("gml_Script_scr_inner", inner_));
        code.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_control_Step_0", step_, 0, 1));
        game.byteCode = code;
        ASSERT_TRUE(databuild::BuildToFile(game, data_.c_str()));
        databuild::DebugSideFileDescription side;
        side.code = {{}, bytecode_test::DebugEntryOf(inner_, kInnerText), bytecode_test::DebugEntryOf(step_, kStepText)};
        ASSERT_TRUE(databuild::BuildDebugSideFileToFile(side, side_.c_str()));
        HarnessOptions options;
        options.gameDataPath = data_;
        ASSERT_TRUE(harness_.Start(options));
        harness_.StepFrames(2);
        stepCode_ = Address("gml_Object_obj_control_Step_0");
        innerCode_ = Address("gml_Script_scr_inner");
        ASSERT_NE(stepCode_, 0u);
        ASSERT_NE(innerCode_, 0u);
        EXPECT_EQ(Debug_CommandEntries().setBreakpoints, &Debug_SetBreakpoints) << "installed by start-up";
        EXPECT_EQ(Debug_CommandEntries().step, &Debug_Step);
    }
    void TearDown() override {
        debugger_.reset();
        if (harness_.Started()) harness_.Stop();
        VM_SetNativeBuild(true);
        AppTest::ResetState();
        std::remove(data_.c_str());
        std::remove(side_.c_str());
    }

    static bytecode_test::Assembled Assembled(const char* source) {
        bytecode_test::Assembled code = bytecode_test::Assemble(source);
        EXPECT_TRUE(code.error.empty()) << code.error;
        return code;
    }
    // The code address of the live entry of that name (its bytes), or 0.
    static uint64_t Address(const char* name) {
        for (const CCode* code = Code_ListHead(); code; code = code->next) {
            if (code->name && std::strcmp(code->name, name) == 0 && code->byteCode) {
                return uint64_t(reinterpret_cast<uintptr_t>(code->byteCode->bytes));
            }
        }
        return 0;
    }
    // The byte offset where line n (from 1) of an entry's line table starts.
    static uint32_t LineStart(const bytecode_test::Assembled& code, int n) { return uint32_t(code.lines[2 * (n - 1)]); }
    static uint32_t WordAt(uint64_t address) {
        uint32_t word;
        std::memcpy(&word, reinterpret_cast<const void*>(uintptr_t(address)), 4);
        return word;
    }

    // Makes the debug server and logs the debugger in (frames stepped on this
    // thread meanwhile); false where no socket can be made.
    bool Connect() {
        const NetHandle probe = PlatformNet_Calls().openSocket(NetSocketType::Stream);
        if (probe == kNetInvalidHandle) return false;
        PlatformNet_Calls().close(probe);
        const int32_t port = socket_tests::FreePort();
        EXPECT_EQ(Debug_CreateServer(port), 0);
        debugger_.emplace([this] {
            if (threaded_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else {
                harness_.StepFrames(1);
            }
        });
        EXPECT_TRUE(debugger_->Connect(port));
        for (int i = 0; i < 50 && !Debug_IsConnected(); ++i) harness_.StepFrames(1);
        return Debug_IsConnected();
    }

    // Runs the debugger's script on its own thread while this one runs
    // frames, until the script ends (or many frames have gone by).
    void WithDebugger(const std::function<void()>& script) {
        threaded_ = true;
        std::atomic<bool> done{false};
        std::thread thread([&] {
            script();
            done = true;
        });
        for (int frame = 0; frame < 20000 && !done; ++frame) harness_.StepFrames(1);
        thread.join();
        threaded_ = false;
    }

    // Debugger side (its thread): requests and replies.
    void Breakpoint(uint64_t location, bool set, const std::string& condition = std::string()) {
        EXPECT_TRUE(debugger_->Send(9, Data().U32(1).U64(location).U32(set ? 1 : 0).Block(condition).bytes));
    }
    std::string Ask(uint32_t command, const std::string& data) {
        EXPECT_TRUE(debugger_->Send(command, data));
        const std::optional<debug_client::DebugReply> reply = debugger_->ReadReply();
        EXPECT_TRUE(reply.has_value()) << "command " << command;
        return reply ? reply->data : std::string();
    }
    // Asks for the game state until the game is held; where it stands.
    std::optional<Stop> WaitForStop() {
        for (int attempt = 0; attempt < 200; ++attempt) {
            DebugDecoder in(Ask(11, Data().U32(0).bytes));
            if (in.U32() != 1) continue;
            in.U32();
            in.U64();
            Stop stop;
            stop.code = in.U64();
            stop.offset = in.U32();
            if (in.ok()) return stop;
        }
        ADD_FAILURE() << "the game never stopped";
        return std::nullopt;
    }
    // Steps in a mode, and where the game stops next.
    std::optional<Stop> StepAndWait(int32_t mode) {
        EXPECT_TRUE(debugger_->Send(6, Data().U32(uint32_t(mode)).bytes));
        return WaitForStop();
    }
    void Resume() { EXPECT_TRUE(debugger_->Send(4)); }
    // The watches' answers by id.
    std::vector<std::pair<uint32_t, DecodedValue>> Watches(const std::vector<std::string>& expressions) {
        Data request;
        request.U32(uint32_t(expressions.size()));
        for (size_t i = 0; i < expressions.size(); ++i) request.U32(uint32_t(10 + i)).bytes += expressions[i];
        DebugDecoder in(Ask(10, request.bytes));
        std::vector<std::pair<uint32_t, DecodedValue>> out;
        for (uint32_t n = in.U32(), i = 0; in.ok() && i < n; ++i) {
            const uint32_t id = in.U32();
            out.emplace_back(id, in.Value());
        }
        EXPECT_TRUE(in.ok() && in.AtEnd());
        return out;
    }

    RunnerHarness harness_;
    const std::string data_ = Test_TempPath("breakpoints.win");
    const std::string side_ = Test_TempPath("breakpoints.zqdebug");
    bytecode_test::Assembled step_;
    bytecode_test::Assembled inner_;
    uint64_t stepCode_ = 0;
    uint64_t innerCode_ = 0;
    std::atomic<bool> threaded_{false};
    std::optional<debug_client::DebugTestClient> debugger_;
};

#define BREAKPOINTS_CONNECT_OR_SKIP() \
    if (!Connect()) GTEST_SKIP() << "this machine makes no loopback sockets"

TEST_F(DebugBreakpointsHarness, ABreakpointHoldsTheGameAndStepsStopWhereTheirModeSays) {
    BREAKPOINTS_CONNECT_OR_SKIP();
    const uint32_t call = LineStart(step_, 2);
    const uint32_t afterCall = call + 8;  // call.i and its operand
    const Stop atCall{stepCode_, call};
    const Stop innerFirst{innerCode_, 0};
    const Stop innerSecond{innerCode_, LineStart(inner_, 2)};
    const Stop backInStep{stepCode_, afterCall};
    const Stop thirdLine{stepCode_, LineStart(step_, 3)};
    struct Row {
        const char* what;
        int32_t mode;  // -1: resume and wait for the breakpoint
        Stop expected;
    };
    const Row rows[] = {
        {"into the script", DEBUG_STEP_INTO, innerFirst},
        {"into its next line", DEBUG_STEP_INTO, innerSecond},
        {"into the caller after the return", DEBUG_STEP_INTO, backInStep},
        {"into the caller's next line", DEBUG_STEP_INTO, thirdLine},
        {"resumed: the next frame's breakpoint", -1, atCall},
        {"over the call", DEBUG_STEP_OVER, thirdLine},
        {"resumed again", -1, atCall},
        {"into the script again", DEBUG_STEP_INTO, innerFirst},
        {"out of it", DEBUG_STEP_OUT, backInStep},
    };
    std::vector<std::optional<Stop>> stops;
    WithDebugger([&] {
        Breakpoint(stepCode_ + call, true);
        stops.push_back(WaitForStop());
        for (const Row& row : rows) {
            if (row.mode < 0) {
                Resume();
                stops.push_back(WaitForStop());
            } else {
                stops.push_back(StepAndWait(row.mode));
            }
        }
        Breakpoint(stepCode_ + call, false);
        Resume();
    });
    ASSERT_EQ(stops.size(), std::size(rows) + 1);
    EXPECT_EQ(stops[0], std::optional<Stop>(atCall)) << "the breakpoint";
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(stops[i + 1], std::optional<Stop>(rows[i].expected)) << rows[i].what;
    }
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(Breakpoint_Find(reinterpret_cast<const void*>(uintptr_t(stepCode_ + call))), nullptr);
    const uint32_t built = WordAt(stepCode_ + call);
    EXPECT_NE(built, DEBUG_BREAKPOINT_WORD) << "the cleared breakpoint's word is back";
    harness_.StepFrames(2);
    EXPECT_TRUE(harness_.Running());
}

TEST_F(DebugBreakpointsHarness, AConditionalBreakpointStopsOnlyOnceItsConditionHoldsAndWatchesAnswer) {
    BREAKPOINTS_CONNECT_OR_SKIP();
    std::optional<Stop> stop;
    std::vector<std::pair<uint32_t, DecodedValue>> running, paused;
    double threshold = 0;
    WithDebugger([&] {
        running = Watches({Expression("push.v count -5\nret.v\n")});
        if (running.size() != 1) return;
        threshold = running[0].second.real + 200;
        // count >= threshold, at the first instruction of the step event.
        const std::string condition =
            Expression(("push.v count -5\npush.d " + std::to_string(threshold) + "\nset.d.v ge\nconv.b.v\nret.v\n").c_str());
        Breakpoint(stepCode_, true, condition);
        stop = WaitForStop();
        paused = Watches({Expression("push.v count -5\nret.v\n"),
                          Expression("push.v count -5\npush.d 1\nadd.d.v\nret.v\n"),
                          Expression("push.v no_such_variable -5\nret.v\n"),
                          // A link offset past the watch's own code.
                          Expression("push.v count -5\nret.v\n", {{"count", 4096}})});
        Breakpoint(stepCode_, false);
        Resume();
    });
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].second.Kind(), uint32_t(VALUE_REAL)) << "a global watched while the game runs";
    EXPECT_EQ(stop, std::optional<Stop>(Stop{stepCode_, 0}));
    ASSERT_EQ(paused.size(), 4u);
    EXPECT_EQ(paused[0].first, 10u);
    EXPECT_EQ(paused[0].second.real, threshold) << "not taken while the condition was false";
    EXPECT_EQ(paused[1].second.real, threshold + 1);
    EXPECT_EQ(paused[2].second.Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(paused[2].second.text, "Unable to evaluate");
    EXPECT_EQ(paused[3].second.text, "Unable to evaluate");
    EXPECT_TRUE(harness_.Running());
}

TEST_F(DebugBreakpointsHarness, BreakpointsLeaveTheCodeWhileTheLinkIsServedAndRestartAndDisconnectTakeThemOut) {
    BREAKPOINTS_CONNECT_OR_SKIP();
    const uint64_t location = stepCode_ + LineStart(step_, 3);
    const uint32_t built = WordAt(location);
    // The link's commands run while it is served: the word they find there.
    static uint64_t s_location = 0;
    static std::vector<uint32_t> s_seen;
    s_location = location;
    s_seen.clear();
    DebugCommandEntries entries = Debug_CommandEntries();
    static bool (*s_read)(int32_t, IBuffer*, IBuffer*) = nullptr;
    s_read = entries.readCommand;
    entries.readCommand = [](int32_t command, IBuffer* reply, IBuffer* request) {
        s_seen.push_back(WordAt(s_location));
        return s_read(command, reply, request);
    };
    Debug_SetCommandEntries(&entries);

    // Peer locations that are no instruction of live byte code are ignored;
    // the one breakpoint taken has a condition that never holds, so that
    // the game runs on through it.
    const std::string never = Expression("push.d 0\nconv.d.v\nret.v\n");
    const std::string bad = Data()
                                .U32(4)
                                .U64(uint64_t(reinterpret_cast<uintptr_t>(&s_seen)))
                                .U32(1).U32(0)
                                .U64(location + 2)
                                .U32(1).U32(0)
                                .U64(stepCode_ + LineStart(step_, 2) + 4)  // the call's operand
                                .U32(1).U32(0)
                                .U64(location)
                                .U32(1).Block(never)
                                .bytes;
    ASSERT_TRUE(debugger_->Send(9, bad));
    ASSERT_TRUE(debugger_->Send(1, Data().U32(7).U32(0).bytes));
    ASSERT_TRUE(debugger_->ReadReply().has_value());
    int32_t records = 0;
    for (const DebugBreakpoint& record : Debug_Link().breakpoints) records += record.address != -1;
    EXPECT_EQ(records, 1) << "only the instruction's location";
    EXPECT_EQ(WordAt(location), DEBUG_BREAKPOINT_WORD) << "patched between services";
    ASSERT_FALSE(s_seen.empty());
    EXPECT_EQ(s_seen.back(), built) << "the code as built while the link is served";

    // A restart suspends the breakpoints until the switch has happened.
    static uint32_t s_wordAtRestart = 0;
    static bool s_suspended = false;
    static void (*s_restart)(IBuffer*) = nullptr;
    s_restart = entries.restart;
    entries.restart = [](IBuffer* request) {
        s_restart(request);
        s_wordAtRestart = WordAt(s_location);
        s_suspended = Debug_Link().breakpointsSuspended;
    };
    Debug_SetCommandEntries(&entries);
    ASSERT_TRUE(debugger_->Send(14));
    for (int i = 0; i < 20 && !s_suspended; ++i) harness_.StepFrames(1);
    EXPECT_TRUE(s_suspended);
    EXPECT_EQ(s_wordAtRestart, built) << "taken out for the restart";
    harness_.StepFrames(3);
    EXPECT_FALSE(Debug_Link().breakpointsSuspended) << "reapplied after the restart";
    EXPECT_EQ(WordAt(location), DEBUG_BREAKPOINT_WORD) << "back after the switch";

    // A disconnect takes every breakpoint out of the table and the code.
    entries.readCommand = s_read;
    entries.restart = s_restart;
    Debug_SetCommandEntries(&entries);
    debugger_.reset();
    for (int i = 0; i < 50 && Debug_IsConnected(); ++i) harness_.StepFrames(1);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(WordAt(location), built);
    EXPECT_EQ(Breakpoint_Find(reinterpret_cast<const void*>(uintptr_t(location))), nullptr);
    harness_.StepFrames(2);
    EXPECT_TRUE(harness_.Running());
}

#undef BREAKPOINTS_CONNECT_OR_SKIP

}  // namespace debug_breakpoints_tests
