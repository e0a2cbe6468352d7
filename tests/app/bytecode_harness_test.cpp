// Byte code in the real start-up, with no fake service: a data file whose
// CODE chunk holds an object's create event, loaded with the native-build
// flag cleared, runs that event at room start ("-trace" names it, and the
// game_end it calls through FUNC ends the game); with the flag set, as the
// shipped runner has it, the chunk is not kept and nothing runs. A step
// event in byte code moves its instance through built-in variable writes
// (VARI names x and two locals) and prints each frame's position. A create
// event computes a text and a number with the arithmetic, comparison and
// conversion instructions and keeps them in instance variables. A game in
// byte code throughout: a global script sets a global, a controller's create
// event starts a counter, and its step event calls a script with arguments
// and built-ins and moves every instance of another object in a with block.
// With a debug server made, byte code runs through the debugger loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app_test_util.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_exec.h"
#include "tests/net/sockets/socket_slots.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tests/vm/assembler/bytecode_assembler.h"

namespace bytecode_harness_test {

std::string g_printed;

void Capture(const char* text) {
    g_printed += text;
}

// The create event: constant pushes and branches that reach game_end only
// when every branch goes the way its value says.
const char* const kCreateEvent =
    "push.i.e 0\n"
    "bt wrong\n"
    "push.b true\n"
    "bf wrong\n"
    "push.d 2.5\n"
    "popz.d\n"
    "push.s \"hello\"\n"
    "popz.s\n"
    "b right\n"
    "wrong:\n"
    "exit.i\n"
    "right:\n"
    "call.i game_end 0\n"
    "popz.v\n"
    "exit.i\n";

// The step event: var rate = 0.5, goal = 100; x = lerp(x, goal, rate);
// show_debug_message(x). Calls take whole values: the constants reach them
// through the locals.
const char* const kStepEvent =
    "push.d 0.5\n"
    "pop.v.d rate -7\n"
    "push.d 100\n"
    "pop.v.d goal -7\n"
    "push.v rate -7\n"
    "push.v goal -7\n"
    "push.v x -6\n"
    "call.i lerp 3\n"
    "pop.v.v x -6\n"
    "push.v x -6\n"
    "call.i show_debug_message 1\n"
    "popz.v\n"
    "exit.i\n";

// label = "ab" + 3 * "xy"; score = 1.5 + "2.7" (3.5: the text truncated);
// big = (score > 3) as a value; ratio = 7 mod 2.5, converted to a value.
const char* const kComputeEvent =
    "push.s \"ab\"\n"
    "push.i 3\n"
    "push.s \"xy\"\n"
    "mul.s.i\n"
    "add.s.s\n"
    "pop.v.s label -1\n"
    "push.d 1.5\n"
    "push.s \"2.7\"\n"
    "add.s.d\n"
    "pop.v.d score -1\n"
    "push.v score -1\n"
    "push.i 3\n"
    "set.i.v gt\n"
    "conv.b.v\n"
    "pop.v.v big -1\n"
    "push.i 7\n"
    "push.d 2.5\n"
    "mod.d.i\n"
    "conv.d.v\n"
    "pop.v.v ratio -1\n"
    "exit.i\n";

// Global script: global.speed = 3.
const char* const kGlobalScript =
    "push.d 3\n"
    "pop.v.d speed -5\n"
    "exit.i\n";
// scr_scale(a, b): return a * b.
const char* const kScaleScript =
    "push.v argument0 -15\n"
    "push.v argument1 -15\n"
    "mul.v.v\n"
    "ret.v\n";
// Create: steps = 0.
const char* const kControlCreate =
    "push.d 0\n"
    "pop.v.d steps -1\n"
    "exit.i\n";
// Step: steps += 1; var d = scr_scale(global.speed, steps);
// with (obj_mover) x += d; show_debug_message(string(d));
const char* const kControlStep =
    "push.v steps -1\n"
    "push.d 1\n"
    "add.d.v\n"
    "pop.v.v steps -1\n"
    "push.v steps -1\n"
    "push.v speed -5\n"
    "call.i scr_scale 2\n"
    "pop.v.v d -7\n"
    "push.i 1\n"
    "pushenv end\n"
    "body:\n"
    "push.v x -6\n"
    "push.v d -7\n"
    "add.v.v\n"
    "pop.v.v x -6\n"
    "end:\n"
    "popenv body\n"
    "push.v d -7\n"
    "call.i string 1\n"
    "call.i show_debug_message 1\n"
    "popz.v\n"
    "exit.i\n";

class ByteCodeHarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        previous_ = Console_SetStdoutSink(Capture);
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        VM_SetNativeBuild(true);
        Console_SetStdoutSink(previous_);
        AppTest::ResetState();
        std::remove(log_.c_str());
    }

    // One room with one instance of an object whose event (type) runs the
    // source as code entry 0 with that many locals.
    HarnessOptions GameWith(const char* objectName, int32_t eventType, const char* entryName,
                            const char* source, int32_t locals, const std::string& arguments) {
        databuild::ObjectDescription object;
        object.name = objectName;
        object.events = {{eventType, 0, 0}};
        databuild::Description game = OneRoomGame({object});
        const bytecode_test::Assembled assembled = bytecode_test::Assemble(source);
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        databuild::ByteCodeDescription code;
        code.entries.push_back(bytecode_test::EntryOf(entryName, assembled, 0, locals));
        game.byteCode = code;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = arguments;
        return options;
    }
    HarnessOptions Game() {
        return GameWith("obj_start", 0, "gml_Object_obj_start_Create_0", kCreateEvent, 0,
                        "-trace -debugoutput " + log_);
    }
    HarnessOptions StepGame() {
        return GameWith("obj_walker", 3, "gml_Object_obj_walker_Step_0", kStepEvent, 2,
                        "-debugoutput " + log_);
    }

    // obj_control (one instance, 100001) and obj_mover (three, 100002 to
    // 100004); CODE: the global script, scr_scale, the create and step events.
    HarnessOptions CallingGame() {
        databuild::ObjectDescription control;
        control.name = "obj_control";
        control.events = {{0, 0, 2}, {3, 0, 3}};
        databuild::ObjectDescription mover;
        mover.name = "obj_mover";
        databuild::Description game = OneRoomGame({control, mover});
        databuild::RoomDescription& room = (*game.rooms)[0];
        for (int32_t id = 100003; id <= 100004; ++id) {
            databuild::RoomInstance instance;
            instance.id = id;
            instance.objectIndex = 1;
            instance.x = 10 * (id - 100002);
            room.instances.push_back(instance);
            room.layers[0].instances.push_back(id);
        }
        game.scripts = std::vector<databuild::Script>{{true, "scr_scale", 1}};
        game.globalScripts = std::vector<uint32_t>{0};
        databuild::ByteCodeDescription code;
        const char* const sources[] = {kGlobalScript, kScaleScript, kControlCreate, kControlStep};
        const char* const names[] = {"gml_GlobalScript_init", "gml_Script_scr_scale", "gml_Object_obj_control_Create_0",
                                     "gml_Object_obj_control_Step_0"};
        for (int32_t i = 0; i < 4; ++i) {
            const bytecode_test::Assembled assembled = bytecode_test::Assemble(sources[i]);
            EXPECT_TRUE(assembled.error.empty()) << assembled.error;
            code.entries.push_back(bytecode_test::EntryOf(names[i], assembled, i == 1 ? 2 : 0, i == 3 ? 1 : 0));
        }
        game.byteCode = code;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = "-trace -debugoutput " + log_;
        return options;
    }

    HarnessOptions ComputeGame() {
        return GameWith("obj_sum", 0, "gml_Object_obj_sum_Create_0", kComputeEvent, 0, "-debugoutput " + log_);
    }

    // The instance variable of that name on the instance, as a copy.
    static RValue Member(CInstance* instance, const char* name) {
        RValue value{};
        RValue_InitUndefined(&value);
        EXPECT_TRUE(Variable_GetFromObject(instance, Variable_FindName(name), ARRAY_NO_INDEX, &value, false, false))
            << name;
        return value;
    }

    RunnerHarness harness_;
    std::string log_ = Test_TempPath("bytecode_harness.log");
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(ByteCodeHarnessTest, TheCreateEventRunsAsByteCodeWithTheNativeBuildFlagCleared) {
    VM_SetNativeBuild(false);
    ASSERT_TRUE(harness_.Start(Game())) << g_printed;
    EXPECT_NE(ByteCode_Source(), nullptr);
    EXPECT_NE(g_printed.find("Code_Load()\n"), std::string::npos) << g_printed;
    EXPECT_NE(g_printed.find("script = gml_Object_obj_start_Create_0\n"), std::string::npos)
        << g_printed;
    harness_.StepFrames(3);
    EXPECT_FALSE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(ByteCodeHarnessTest, AStepEventInByteCodeMovesItsInstanceEachFrame) {
    VM_SetNativeBuild(false);
    ASSERT_TRUE(harness_.Start(StepGame())) << g_printed;
    g_printed.clear();
    harness_.StepFrames(4);
    // Half the way to 100 each frame, from the room's x of 0.
    EXPECT_NE(g_printed.find("50\n75\n87.50\n93.75\n"), std::string::npos) << g_printed;
    CInstance* walker = Instance_FindById(100001);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->x, 93.75f);
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(ByteCodeHarnessTest, WithADebugServerTheStepEventRunsThroughTheDebuggerLoop) {
    VM_SetNativeBuild(false);
    ASSERT_TRUE(harness_.Start(StepGame())) << g_printed;
    ASSERT_EQ(Debug_CreateServer(socket_tests::FreePort()), 0);
    Debug_InstructionCount() = 0;
    g_printed.clear();
    harness_.StepFrames(2);
    EXPECT_NE(g_printed.find("50\n75\n"), std::string::npos) << g_printed;
    // The step event's 13 instructions, each frame, counted by the loop.
    EXPECT_EQ(Debug_InstructionCount(), 26);
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Debug_Server(), nullptr);
}

TEST_F(ByteCodeHarnessTest, ACreateEventComputesATextAndANumberIntoInstanceVariables) {
    VM_SetNativeBuild(false);
    ASSERT_TRUE(harness_.Start(ComputeGame())) << g_printed;
    harness_.StepFrames(1);
    CInstance* sum = Instance_FindById(100001);
    ASSERT_NE(sum, nullptr);
    RValue label = Member(sum, "label");
    ASSERT_EQ(RValue_Kind(&label), VALUE_STRING);
    EXPECT_STREQ(label.str->text, "abxyxyxy");
    RValue_Free(&label);
    const RValue score = Member(sum, "score");
    EXPECT_EQ(RValue_Kind(&score), VALUE_REAL);
    EXPECT_EQ(score.real, 3.5);
    const RValue big = Member(sum, "big");
    EXPECT_EQ(RValue_Kind(&big), VALUE_BOOL);
    EXPECT_EQ(big.real, 1.0);
    const RValue ratio = Member(sum, "ratio");
    EXPECT_EQ(RValue_Kind(&ratio), VALUE_REAL);
    EXPECT_EQ(ratio.real, 2.0);
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(ByteCodeHarnessTest, AStepEventCallsAScriptAndBuiltInsAndMovesEveryInstanceInAWithBlock) {
    VM_SetNativeBuild(false);
    ASSERT_TRUE(harness_.Start(CallingGame())) << g_printed;
    EXPECT_NE(g_printed.find("script = gml_GlobalScript_init\n"), std::string::npos) << g_printed;
    g_printed.clear();
    harness_.StepFrames(3);
    // d = 3 * steps: 3, 6, 9, printed by the step event each frame.
    EXPECT_NE(g_printed.find("script call = scr_scale\n3\n"), std::string::npos) << g_printed;
    EXPECT_NE(g_printed.find("script call = scr_scale\n6\n"), std::string::npos) << g_printed;
    EXPECT_NE(g_printed.find("script call = scr_scale\n9\n"), std::string::npos) << g_printed;
    // Every mover went 3 + 6 + 9 from where the room placed it.
    const float starts[] = {0, 10, 20};
    for (int32_t i = 0; i < 3; ++i) {
        CInstance* mover = Instance_FindById(100002 + i);
        ASSERT_NE(mover, nullptr);
        EXPECT_EQ(mover->x, starts[i] + 18) << "mover " << i;
    }
    CInstance* control = Instance_FindById(100001);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->x, 0) << "the controller itself did not move";
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(ByteCodeHarnessTest, TheShippedFlagKeepsNoCodeAndRunsNone) {
    ASSERT_TRUE(VM_NativeBuild());
    ASSERT_TRUE(harness_.Start(Game())) << g_printed;
    EXPECT_EQ(ByteCode_Source(), nullptr);
    EXPECT_NE(g_printed.find("Code_Load()\n"), std::string::npos) << g_printed;
    EXPECT_EQ(g_printed.find("script = "), std::string::npos) << g_printed;
    harness_.StepFrames(3);
    EXPECT_TRUE(harness_.Running());
}

}  // namespace bytecode_harness_test
