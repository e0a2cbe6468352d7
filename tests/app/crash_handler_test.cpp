// Death tests of the crash handler: for each crash signal it prints the
// report, writes it to a file in the "-minidumpdir" folder and ends the
// process with exit code 1; a real invalid write without a known folder is
// still reported, and the process still ends with exit code 1.
#include "runner/app/crash_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/app/command_line_options.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/vm_call.h"

namespace {

namespace fs = std::filesystem;

// In the child: the report goes to standard output, which the death test
// does not see, so standard output is pointed at standard error first.
[[noreturn]] void CrashWith(int signalNumber, const char* folder) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    CommandLine_ResetOptions();
    g_CommandLineOptions.crashDumps = true;
    CommandLine_ReplaceText(&g_CommandLineOptions.crashDumpFolder, folder);
    Platform_InstallCrashHandler();
    ::raise(signalNumber);
    ::_exit(99);  // not reached when the handler works
}

class CrashHandlerDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_crash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        CommandLine_ResetOptions();
    }
    fs::path dir_;
};

TEST_F(CrashHandlerDeathTest, EachCrashSignalIsReportedWrittenAndEndsWithExitCodeOne) {
    struct Case {
        int signalNumber;
        const char* code;
    };
    const Case cases[] = {{SIGSEGV, "0000000b"}, {SIGABRT, "00000006"}, {SIGFPE, "00000008"}, {SIGBUS, "00000007"}};
    // A folder that does not exist yet is made for the report.
    const fs::path folder = dir_ / "reports";
    for (const Case& c : cases) {
        EXPECT_EXIT(CrashWith(c.signalNumber, (folder.string() + "/").c_str()), ::testing::ExitedWithCode(1),
                    std::string("\nException detected during headless!\nVNL stack frame is!\nException happened code=") +
                        c.code + "(.|\n)*Minidump created\\.\nMinidump filepath is " + folder.string() + "/[0-9a-f-]+\\.txt\\.\n")
            << c.signalNumber;
    }
    std::vector<std::string> reports;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        reports.push_back(text.str());
        EXPECT_EQ(entry.path().extension(), ".txt");
        EXPECT_EQ(entry.path().stem().string().size(), 36u);  // a UUID
    }
    ASSERT_EQ(reports.size(), std::size(cases));
    for (const Case& c : cases) {
        const std::string line = std::string("Exception happened code=") + c.code;
        size_t found = 0;
        for (const std::string& report : reports) found += report.find(line) != std::string::npos;
        EXPECT_EQ(found, 1u) << line;
    }
}

// In the child: a real invalid write rather than a raised signal.
[[noreturn]] void FaultWithoutAFolder() {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    CommandLine_ResetOptions();
    Platform_InstallCrashHandler();
    *reinterpret_cast<volatile int*>(uintptr_t(8)) = 1;
    ::_exit(99);
}

TEST_F(CrashHandlerDeathTest, AnInvalidWriteWithoutAReportFolderIsStillReported) {
    EXPECT_EXIT(FaultWithoutAFolder(), ::testing::ExitedWithCode(1),
                "Exception detected during headless!\n(.|\n)*code=0000000b address=0x8 (.|\n)*"
                "No folder is known for the crash report\n");
}

// In the child: a crash while game code runs, two script frames deep, inside
// a built-in.
[[noreturn]] void CrashInGameCode() {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    CommandLine_ResetOptions();
    Platform_InstallCrashHandler();
    Function_Add("crash_test_builtin", [](RValue&, CInstance*, CInstance*, int, RValue*) { ::raise(SIGSEGV); }, 0);
    ScriptFrame outer{};
    ScriptFrame_Push(&outer, "vnl_Script_outer", 1);
    ScriptFrame inner{};
    ScriptFrame_Push(&inner, "vnl_Object_oBug_Step_0", 11);
    int32_t index = -1;
    Function_FindByName("crash_test_builtin", &index);
    RValue result{};
    VM_CallBuiltin(nullptr, nullptr, &result, 0, index, nullptr);
    ::_exit(99);
}

TEST_F(CrashHandlerDeathTest, TheReportListsTheScriptFramesAndTheFailingFunction) {
    EXPECT_EXIT(CrashInGameCode(), ::testing::ExitedWithCode(1),
                "VNL stack frame is!\nvnl_Object_oBug_Step_0:12\nvnl_Script_outer:2\n"
                "Failing function is\ncrash_test_builtin\nException happened code=0000000b");
}

}  // namespace
