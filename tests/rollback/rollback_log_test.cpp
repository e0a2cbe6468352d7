// The rollback log and assertion report: the environment flags, lines on
// standard output behind their time prefix (on a fake clock), the file
// "log-<pid>.log" in the current folder and its retry after a failed open,
// and the assertion's text, box, log line and exit code.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/core/run_clock.h"
#include "runner/rollback/rollback_log.h"

namespace rollback_log_test {
namespace {

// Sets or clears the two log variables for a test and puts them back, with
// the log forgotten before and after.
class LogEnvironment {
public:
    LogEnvironment(const char* log, const char* file) {
        Save("ggpo_log", log);
        Save("ggpo_log_file", file);
        Rollback_ResetLogForTests();
    }
    ~LogEnvironment() {
        Rollback_ResetLogForTests();
        for (const Saved& saved : saved_) {
            if (saved.set) {
                setenv(saved.name, saved.value.c_str(), 1);
            } else {
                unsetenv(saved.name);
            }
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    void Save(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    std::vector<Saved> saved_;
};

// A fake clock for the log's prefix, put back when it goes.
class FakeClock {
public:
    FakeClock() {
        RunClock clock{Now, Sleep, this};
        Run_SetClock(&clock);
    }
    ~FakeClock() { Run_SetClock(nullptr); }
    int64_t microseconds = 0;

private:
    static int64_t Now(void* user) { return static_cast<FakeClock*>(user)->microseconds; }
    static void Sleep(void*, int64_t, bool) {}
};

// A fresh folder made the current one for the test, removed after.
class TempCurrentFolder {
public:
    TempCurrentFolder() {
        char pattern[] = "/tmp/vandrel_rollback_log_XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
        EXPECT_FALSE(path_.empty());
        char here[4096];
        previous_ = getcwd(here, sizeof here) ? here : "/";
        EXPECT_EQ(chdir(path_.c_str()), 0);
    }
    ~TempCurrentFolder() {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") std::remove((path_ + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(path_.c_str());
    }
    // The texts of the files named log-*.log in the folder.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> texts;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.rfind("log-", 0) == 0) texts.push_back(Read(path_ + "/" + name));
            }
            closedir(dir);
        }
        return texts;
    }
    static std::string Read(const std::string& path) {
        std::string text;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            char chunk[256];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
            std::fclose(file);
        }
        return text;
    }

private:
    std::string path_;
    std::string previous_;
};

std::string OwnLogName() { return "log-" + std::to_string(getpid()) + ".log"; }

TEST(RollbackLog, TheFlagIsANonZeroNumberOrTrueInAnyCase) {
    struct Case {
        const char* value;
        bool expected;
    };
    const std::string longOne = "1" + std::string(2000, '0');
    const Case cases[] = {
        {"TRUE", true}, {"true", true}, {"True", true}, {"1", true}, {"7", true}, {"-2", true}, {"12abc", true},
        {longOne.c_str(), true}, {"0", false}, {"false", false}, {"", false}, {"yes", false}, {"truex", false},
    };
    for (const Case& c : cases) {
        LogEnvironment environment(c.value, nullptr);
        EXPECT_EQ(Rollback_EnvFlag("ggpo_log"), c.expected) << '"' << c.value << '"';
    }
    LogEnvironment unset(nullptr, nullptr);
    EXPECT_FALSE(Rollback_EnvFlag("ggpo_log"));
}

TEST(RollbackLog, EnabledLinesGoToStandardOutputBehindTheirTime) {
    for (const char* value : {"TRUE", "1", "7"}) {
        LogEnvironment environment(value, nullptr);
        FakeClock clock;
        clock.microseconds = 3000000;  // the first line's time is the start
        testing::internal::CaptureStdout();
        Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", 4, 12, 0xABCu);
        clock.microseconds += 65007000;
        Rollback_Log("second\n");
        clock.microseconds += 999;  // less than a millisecond more
        Rollback_Log("third\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "0.000 : === Saved frame info 4 (size: 12  checksum: 00000abc).\n"
                  "65.007 : second\n"
                  "65.007 : third\n")
            << value;
    }
}

TEST(RollbackLog, ADisabledLogWritesNothingAndReadsItsFlagOnce) {
    for (const char* value : {"0", "false", ""}) {
        LogEnvironment environment(value, nullptr);
        testing::internal::CaptureStdout();
        Rollback_Log("nothing %d\n", 1);
        setenv("ggpo_log", "1", 1);
        Rollback_Log("still nothing\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << '"' << value << '"';
    }
}

TEST(RollbackLog, WithTheFileFlagLinesGoToTheProcesssFileInTheCurrentFolder) {
    TempCurrentFolder folder;
    {
        LogEnvironment environment("1", "true");
        FakeClock clock;
        testing::internal::CaptureStdout();
        Rollback_Log("one %s\n", "line");
        clock.microseconds = 1500000;
        // Flushed with every line: the file holds it before it is closed.
        EXPECT_EQ(TempCurrentFolder::Read(OwnLogName()), "0.000 : one line\n");
        Rollback_Log("two\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(TempCurrentFolder::Read(OwnLogName()), "0.000 : one line\n1.500 : two\n");
}

TEST(RollbackLog, AFileThatCannotBeOpenedIsTriedAgainAtTheNextLine) {
    TempCurrentFolder folder;
    LogEnvironment environment("1", "1");
    FakeClock clock;
    // A folder of the file's name: the open fails, root or not.
    ASSERT_EQ(mkdir(OwnLogName().c_str(), 0700), 0);
    testing::internal::CaptureStdout();
    Rollback_Log("to the console\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.000 : to the console\n");
    ASSERT_EQ(rmdir(OwnLogName().c_str()), 0);
    Rollback_Log("to the file\n");
    EXPECT_EQ(TempCurrentFolder::Read(OwnLogName()), "0.000 : to the file\n");
}

void FailAnAssertion() { ROLLBACK_ASSERT(1 + 1 == 3, "1 + 1 == 3"); }

int32_t ShowBox(const char* text, const char* title) {
    std::fprintf(stderr, "box [%s] %s\n", title, text);
    return 1;
}

TEST(RollbackLog, AnAssertionIsReportedAndEndsTheProcessWithAFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LogEnvironment environment(nullptr, nullptr);
    const char* report = "Assertion: 1 \\+ 1 == 3 @ [^ ]*rollback_log_test\\.cpp:[0-9]+ \\(pid:[0-9]+\\)";
    EXPECT_EXIT(FailAnAssertion(), testing::ExitedWithCode(1), std::string("GGPO Assertion Failed: ") + report);
    Rollback_Hooks().messageBox = ShowBox;
    EXPECT_EXIT(FailAnAssertion(), testing::ExitedWithCode(1), std::string("box \\[GGPO Assertion Failed\\] ") + report);
    Rollback_Hooks().messageBox = nullptr;
}

TEST(RollbackLog, AnAssertionIsInTheLogFileBeforeTheProcessEnds) {
    // The child is forked here, so that it writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempCurrentFolder folder;
    LogEnvironment environment("1", "1");
    EXPECT_EXIT(FailAnAssertion(), testing::ExitedWithCode(1), "");
    const std::vector<std::string> files = folder.LogFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string& text = files[0];
    EXPECT_EQ(text.find(" : Assertion: 1 + 1 == 3 @ "), text.find(" : ")) << text;
    EXPECT_NE(text.find("(pid:"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), ")\n\n\n\n") << text;
}

}  // namespace
}  // namespace rollback_log_test
