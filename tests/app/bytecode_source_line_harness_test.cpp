// The debug side file in the real start-up, with no fake service: a data
// file whose step event is byte code, with the side file the data builder
// writes beside it, runs frames until the event's third run calls a built-in
// that raises; the error's report, caught and printed by the event, names the
// source line the side file's line table and text give. Without the side
// file the same report has "<unknown source line>".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app_test_util.h"
#include "runner/app/test_harness.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_exec.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tools/databuild/databuild_debug.h"

namespace bytecode_source_line_harness_test {

std::string g_printed;

void Capture(const char* text) {
    g_printed += text;
}

const std::string kSource = "шаги += 1;\nесли (шаги >= 3) {\ntestFailed(\"провал\");\n}";

// The code-point index of part in kSource.
int32_t IndexOf(const char* part) {
    const size_t at = kSource.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at == std::string::npos) return 0;
    int32_t count = 0;
    for (size_t i = 0; i < at; ++i) count += (uint8_t(kSource[i]) & 0xC0) != 0x80;
    return count;
}

// The create event: steps = 0.
const char* const kCreate = "push.d 0\npop.v.d steps -1\nexit.i\n";

// steps += 1; from the third run on, inside a try block, a call of a
// built-in that raises an error; the catch prints the error struct, whose
// long message is the report.
std::string StepEvent(int32_t catchOffset) {
    return "source 0\n"
           "push.v steps -1\n"
           "push.d 1\n"
           "add.d.v\n"
           "pop.v.v steps -1\n"
           "source " + std::to_string(IndexOf("если")) + "\n"
           "push.v steps -1\n"
           "push.i 3\n"
           "set.i.v ge\n"
           "bf done\n"
           "source " + std::to_string(IndexOf("testFailed")) + "\n"
           "push.d -1\nconv.d.v\n"
           "push.d " + std::to_string(catchOffset) + "\nconv.d.v\n"
           "call.i @@try_hook@@ 2\npopz.v\n"
           "push.s \"провал\"\n"
           "conv.s.v\n"
           "call.i testFailed 1\n"
           "popz.v\n"
           "done:\n"
           "exit.i\n"
           "caught:\n"
           "call.i show_debug_message 1\n"
           "popz.v\n"
           "exit.i\n";
}

class ByteCodeSourceLineHarnessTest : public ::testing::Test {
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
        for (const std::string& path : {data_, side_, log_}) std::remove(path.c_str());
    }

    // Writes the game (and, with withSideFile, its side file) and runs it
    // until the error ends it; answers what the runner printed and logged.
    std::string RunUntilTheError(bool withSideFile) {
        databuild::ObjectDescription object;
        object.name = "obj_counter";
        object.events = {{0, 0, 1}, {3, 0, 0}};
        databuild::Description game = OneRoomGame({object});
        const int32_t catchOffset = int32_t(bytecode_test::Assemble(StepEvent(0)).labels.at("caught"));
        const bytecode_test::Assembled step = bytecode_test::Assemble(StepEvent(catchOffset));
        EXPECT_TRUE(step.error.empty()) << step.error;
        databuild::ByteCodeDescription code;
        code.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_counter_Step_0", step));
        code.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_counter_Create_0", bytecode_test::Assemble(kCreate)));
        game.byteCode = code;
        EXPECT_TRUE(databuild::BuildToFile(game, data_.c_str()));
        if (withSideFile) {
            databuild::DebugSideFileDescription side;
            side.code.push_back(bytecode_test::DebugEntryOf(step, kSource));
            EXPECT_TRUE(databuild::BuildDebugSideFileToFile(side, side_.c_str()));
        }
        HarnessOptions options;
        options.gameDataPath = data_;
        options.arguments = "-debugoutput " + log_;
        VM_SetNativeBuild(false);
        EXPECT_TRUE(harness_.Start(options)) << g_printed;
        harness_.StepFrames(2);
        EXPECT_EQ(g_printed.find("DoAdd"), std::string::npos) << "two runs raise nothing";
        harness_.StepFrames(3);
        EXPECT_TRUE(harness_.Running()) << "the error is caught";
        EXPECT_EQ(harness_.Stop(), 0);
        std::ifstream in(log_);
        std::stringstream logged;
        logged << in.rdbuf();
        return g_printed + logged.str();
    }

    RunnerHarness harness_;
    const std::string data_ = Test_TempPath("source_line.win");
    const std::string side_ = Test_TempPath("source_line.zqdebug");
    const std::string log_ = Test_TempPath("source_line.log");
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(ByteCodeSourceLineHarnessTest, AnErrorInByteCodeReportsTheSourceLineOfTheSideFile) {
    const std::string text = RunUntilTheError(true);
    EXPECT_NE(text.find("Process Chunk: DBGI"), std::string::npos) << text;
    EXPECT_NE(text.find(" at gml_Object_obj_counter_Step_0 (line 3) - testFailed(\"провал\");\n"), std::string::npos)
        << text;
}

TEST_F(ByteCodeSourceLineHarnessTest, WithoutTheSideFileTheLineIsUnknown) {
    const std::string text = RunUntilTheError(false);
    EXPECT_NE(text.find(" at gml_Object_obj_counter_Step_0 (line -1) - <unknown source line>\n"),
              std::string::npos)
        << text;
}

}  // namespace bytecode_source_line_harness_test
