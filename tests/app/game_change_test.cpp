// Tests of handing the window-state block to a child runner: the exported
// shared-memory object and its name, the child's side mapping it (checked in
// this same process), names and objects the child refuses, and game_change
// and Runner_LaunchChild starting a program with its parameters in its
// working folder (a shell that records what it was given) or failing to,
// and the parent ending with the code of a child that ended first.
#include "runner/app/game_change.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_test_util.h"
#include "runner/window/shared_runner_block.h"
#include "tests/support/text_console.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ShmExists(const std::string& name) {
    return fs::exists("/dev/shm" + name);
}

class GameChangeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        savedFolder_ = fs::current_path();
        savedBlock_ = g_pSharedRunnerBlock;
        localCopy_ = *g_pSharedRunnerBlock;
        unsetenv(SHARED_RUNNER_BLOCK_VARIABLE);
        char pattern[] = "/tmp/vandrel_change_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        SharedRunnerBlock_ClearHandle();
        Run_SetGameChangeProgram(nullptr);
        // Mappings made by the test stay mapped; the process's own block
        // comes back with its values.
        *savedBlock_ = localCopy_;
        g_pSharedRunnerBlock = savedBlock_;
        g_RunnerFirstProcess = true;
        // The tests work in their folder; the process's own comes back for
        // the tests that run after them.
        std::error_code error;
        fs::current_path(savedFolder_, error);
        fs::remove_all(dir_, error);
        AppTest::TearDown();
    }

    SharedRunnerBlock* savedBlock_ = nullptr;
    SharedRunnerBlock localCopy_{};
    fs::path dir_;
    fs::path savedFolder_;
};

TEST_F(GameChangeTest, TheChildMapsTheExportedBlockAndRemovesItsName) {
    // Every field the child checks is set here: an earlier run in this
    // process may have left any size in the process's own block.
    g_pSharedRunnerBlock->clientWidth = 1234;
    g_pSharedRunnerBlock->clientHeight = 567;
    g_pSharedRunnerBlock->fullscreen = 1;
    ASSERT_TRUE(SharedRunnerBlock_ExportHandle());
    SharedRunnerBlock* parent = g_pSharedRunnerBlock;
    EXPECT_NE(parent, savedBlock_);
    // The block starts as a copy of the process's own, whose count an earlier
    // run that presented frames has raised.
    const int32_t presentedBefore = parent->presentedFrames;
    const char* exported = std::getenv(SHARED_RUNNER_BLOCK_VARIABLE);
    ASSERT_NE(exported, nullptr);
    const std::string name = exported;
    EXPECT_EQ(name.rfind("/vandrel-block-", 0), 0u) << name;
    ASSERT_TRUE(ShmExists(name));
    EXPECT_EQ(fs::status("/dev/shm" + name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // What a child does at early start-up.
    SharedRunnerBlock_Init();
    SharedRunnerBlock* child = g_pSharedRunnerBlock;
    EXPECT_NE(child, parent);
    EXPECT_FALSE(g_RunnerFirstProcess);
    EXPECT_EQ(std::getenv(SHARED_RUNNER_BLOCK_VARIABLE), nullptr);
    EXPECT_FALSE(ShmExists(name));
    EXPECT_EQ(child->clientWidth, 1234);
    EXPECT_EQ(child->fullscreen, 1);
    EXPECT_EQ(child->clientHeight, 567);
    // The child's first presented frame is what the parent waits for.
    ++child->presentedFrames;
    EXPECT_EQ(parent->presentedFrames, presentedBefore + 1);

    // Its own children get a fresh object.
    ASSERT_TRUE(SharedRunnerBlock_ExportHandle());
    EXPECT_NE(std::string(std::getenv(SHARED_RUNNER_BLOCK_VARIABLE)), name);
    SharedRunnerBlock_ClearHandle();
    EXPECT_EQ(std::getenv(SHARED_RUNNER_BLOCK_VARIABLE), nullptr);
}

TEST_F(GameChangeTest, AChildRefusesABlockItCannotTrustAndEndsWithCodeOne) {
    // An object of the right name but the wrong size.
    const std::string wrongSize = "/vandrel-block-test-" + std::to_string(getpid());
    const int fd = shm_open(wrongSize.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 10), 0);
    close(fd);
    // Another program's name, a name that leaves the shared-memory folder,
    // and an object that is not a block.
    const std::string cases[] = {"/etc/passwd", "/vandrel-block-../../etc/passwd", wrongSize};
    for (const std::string& value : cases) {
        EXPECT_EXIT(
            {
                static StderrConsole console;
                g_pDebugConsole = &console;
                setenv(SHARED_RUNNER_BLOCK_VARIABLE, value.c_str(), 1);
                SharedRunnerBlock_Init();
            },
            ::testing::ExitedWithCode(1),
            "Unable to map inherited SharedRunnerBlock \\(error [0-9]+\\)!")
            << value;
    }
    shm_unlink(wrongSize.c_str());
    // Nothing is done in a first process.
    SharedRunnerBlock_Init();
    EXPECT_TRUE(g_RunnerFirstProcess);
    EXPECT_EQ(g_pSharedRunnerBlock, savedBlock_);
}

TEST_F(GameChangeTest, GameChangeStartsTheProgramInItsFolderWithItsParametersAndEnds) {
    fs::create_directory(dir_ / "next");
    fs::current_path(dir_);
    Run_SetGameChangeProgram("/bin/sh");
    EXPECT_EXIT(
        Run_GameChange("/next",
                       "-c \"echo $VANDREL_RUNNER_BLOCK_HANDLE > handle.txt; pwd > folder.txt; "
                       "echo $# $1 > arguments.txt\" sh \"two words\""),
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Read(dir_ / "next" / "folder.txt"), fs::canonical(dir_ / "next").string() + "\n");
    EXPECT_EQ(Read(dir_ / "next" / "arguments.txt"), "1 two words\n");
    const std::string handle = Read(dir_ / "next" / "handle.txt");
    EXPECT_EQ(handle.rfind("/vandrel-block-", 0), 0u) << handle;
    // The parent removed the name once the child was done.
    EXPECT_FALSE(ShmExists(handle.substr(0, handle.size() - 1)));
}

TEST_F(GameChangeTest, TheLaunchAppendsTheFolderTextCutsLongTextsAndEndsWithTheChildsCode) {
    fs::create_directories(dir_ / "x" / "Game");
    fs::create_directories(dir_ / "x" / "Gamesub");
    fs::current_path(dir_ / "x" / "Game");
    const std::string folder = (dir_ / "x" / "Gamesub").string();
    Run_SetGameChangeProgram("/bin/sh");
    // Forked: the parent ends with the child. The child (the shell) ends
    // before any frame, so the parent takes its exit code.
    struct Case {
        const char* what;
        std::string parameters;
        int code;
    };
    std::string longText = "-c \"printf %s $1 > long.txt; exit 5\" sh ";
    const size_t prefix = longText.size();
    longText.append(2000 - prefix, 'x');
    const Case cases[] = {
        {"folder", "-c \"pwd > folder.txt\"", 0},
        {"exit code", "-c \"exit 7\"", 7},
        {"long parameters", longText, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                static StderrConsole console;
                g_pDebugConsole = &console;
                Runner_LaunchChild("", c.parameters.c_str(), "sub");
            },
            ::testing::ExitedWithCode(c.code),
            "Setting workingdir to " + folder + "\n(.|\n)*the child ended before its first frame with exit code " +
                std::to_string(c.code))
            << c.what;
    }
    EXPECT_EQ(Read(fs::path(folder) / "folder.txt"), fs::canonical(folder).string() + "\n");
    EXPECT_EQ(Read(fs::path(folder) / "long.txt"), std::string(1024 - prefix, 'x')) << "cut at 1024 characters";
}

TEST_F(GameChangeTest, AnEmptyExecutableStartsThisProgram) {
    fs::current_path(dir_);
    const std::string record = (dir_ / "child.json").string();
    // This test program, asked to run no test and to write its report.
    EXPECT_EXIT(Runner_LaunchChild("", ("--gtest_filter=-* --gtest_output=json:" + record).c_str(), ""),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(record)) << "the child was this program";
}

TEST_F(GameChangeTest, AWorkingFolderPast259CharactersIsRefusedAndNothingStarts) {
    fs::current_path(dir_);
    Run_SetGameChangeProgram("/bin/sh");
    const std::string given = "/" + std::string(300, 'd');
    debug.text.clear();
    Runner_LaunchChild("", "-c \"touch started.txt\"", given.c_str());
    EXPECT_NE(debug.text.find("game_change: the working folder " + dir_.string() + given +
                              " is longer than 259 characters\n"),
              std::string::npos)
        << debug.text;
    EXPECT_EQ(debug.text.find("Setting workingdir"), std::string::npos);
    EXPECT_EQ(std::getenv(SHARED_RUNNER_BLOCK_VARIABLE), nullptr);
    EXPECT_FALSE(fs::exists(dir_ / "started.txt"));
}

TEST_F(GameChangeTest, AChildThatCannotStartIsLoggedAndTheGameGoesOn) {
    struct Case {
        const char* program;
        const char* folder;
    };
    const Case cases[] = {
        {"/nonexistent/vandrel", ""},
        {"/bin/sh", "/no-such-folder"},
    };
    fs::current_path(dir_);
    for (const Case& c : cases) {
        debug.text.clear();
        Run_SetGameChangeProgram(c.program);
        Run_GameChange(c.folder, "-c true");
        EXPECT_NE(debug.text.find("CreateProcess() failed with error code: 0x2\n"),
                  std::string::npos)
            << c.program << "\n"
            << debug.text;
        EXPECT_NE(debug.text.find("Setting workingdir to " + dir_.string() + c.folder + "\n"),
                  std::string::npos);
        EXPECT_EQ(std::getenv(SHARED_RUNNER_BLOCK_VARIABLE), nullptr);
    }
}

}  // namespace
