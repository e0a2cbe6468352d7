// The debug side file in the real start-up, with no fake service: a data
// file whose step event is byte code, with the side file the data builder
// writes beside it, runs frames until the event's third run adds two values
// the interpreter refuses; the error report names the source line the side
// file's line table and text give. Without the side file the same error
// reports "<unknown source line>".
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

const std::string kSource = "шаги += 1;\nесли (шаги >= 3) {\nвзрыв = 1 + 1;\n}";

// The code-point index of part in kSource.
int32_t IndexOf(const char* part) {
    const size_t at = kSource.find(part);
    int32_t count = 0;
    for (size_t i = 0; i < at; ++i) count += (uint8_t(kSource[i]) & 0xC0) != 0x80;
    return count;
}

// steps += 1; from the third run on, an add of two reals in a form the
// interpreter does not know (its type byte 0xF0 names no type pair).
std::string StepEvent() {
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
           "source " + std::to_string(IndexOf("взрыв")) + "\n"
           "push.d 1\n"
           "push.d 1\n"
           "word 0x0C0F0000\n"
           "popz.d\n"
           "done:\n"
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
        object.events = {{3, 0, 0}};
        databuild::Description game = OneRoomGame({object});
        const bytecode_test::Assembled step = bytecode_test::Assemble(StepEvent());
        EXPECT_TRUE(step.error.empty()) << step.error;
        databuild::ByteCodeDescription code;
        code.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_counter_Step_0", step));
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
        EXPECT_TRUE(harness_.Running()) << "two runs raise nothing";
        EXPECT_EQ(g_printed.find("ERROR!!!"), std::string::npos) << g_printed;
        harness_.StepFrames(3);
        EXPECT_FALSE(harness_.Running()) << "the third run's error ends the game";
        harness_.Stop();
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
    EXPECT_NE(text.find(" at gml_Object_obj_counter_Step_0 (line 3) - взрыв = 1 + 1;\n"), std::string::npos)
        << text;
}

TEST_F(ByteCodeSourceLineHarnessTest, WithoutTheSideFileTheLineIsUnknown) {
    const std::string text = RunUntilTheError(false);
    EXPECT_NE(text.find(" at gml_Object_obj_counter_Step_0 (line -1) - <unknown source line>\n"),
              std::string::npos)
        << text;
}

}  // namespace bytecode_source_line_harness_test
