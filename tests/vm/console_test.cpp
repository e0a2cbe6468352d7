// Tests of the consoles: which lines reach standard output and which log
// file, the line limit, line-break folding, the hand-over hooks and the
// error-stream console.
#include "runner/vm/console.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/log.h"

namespace {

// The capture functions below are plain functions, and the stdout and callback hooks pass them
// nothing but the text, so what they collect has to live at namespace scope. SetUp empties all
// three, otherwise lines from one test would show up in the next.
std::string g_stdout;
std::vector<std::string> g_callbackLines;
std::vector<std::string> g_debugLogLines;

void CaptureStdout(const char* text) { g_stdout += text; }
void CaptureCallback(const char* text) { g_callbackLines.emplace_back(text); }
// Keeps debug records from the "console" area alone, so log lines from elsewhere cannot disturb
// the counts a test checks.
void CaptureLog(LogLevel level, const char* area, const char* text, void*) {
    if (level == LogLevel::Debug && std::string(area) == "console") g_debugLogLines.emplace_back(text);
}

// Binary mode keeps "\r" and "\n" as written, which the line-break test depends on. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        g_callbackLines.clear();
        g_debugLogLines.clear();
        Console_SetStdoutSink(CaptureStdout);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vandrel_console_XXXXXX";
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        outputFile_ = (dir_ / "output.log").string();
        debugFile_ = (dir_ / "debug.log").string();
    }

    void TearDown() override {
        // Console settings and hooks are process-wide and outlive the fixture, so each is switched
        // off here whether or not the test set it. The files are released before their directory
        // is deleted.
        Console_SetOutputFile(nullptr);
        Console_SetDebugOutputFile(nullptr);
        Console_SetOutputDebugString(false);
        Console_SetOutputCallback(nullptr);
        Console_SetDebuggerLink(nullptr);
        Console_SetStdoutSink(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        Log_SetSink(nullptr, nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::string outputFile_;
    std::string debugFile_;
};

TEST_F(ConsoleTest, LinesReachTheFileOfTheirKindAndStandardOutput) {
    // Without "-debugoutput" start-up progress appears nowhere.
    g_pStartupConsole->Output("Process Chunk: %s\n", "GEN8");
    EXPECT_EQ(g_stdout, "");

    // The file is appended to, not replaced.
    { std::ofstream(outputFile_) << "earlier\n"; }
    ASSERT_TRUE(Console_SetOutputFile(outputFile_.c_str()));
    g_pOutputConsole->Output("out %d\n", 1);
    g_pDebugConsole->Output("dbg %s\n", "a");
    g_pOutputConsole->Output("out %d\n", 2);
    // The file is read while it is still the console's output file, so each line must have reached
    // it by the time Output returns. The debug line is missing here and appears on standard output
    // alone.
    EXPECT_EQ(ReadFile(outputFile_), "earlier\nout 1\nout 2\n");
    EXPECT_EQ(g_stdout, "out 1\ndbg a\nout 2\n");
    EXPECT_FALSE(std::filesystem::exists(debugFile_));

    // "-debugoutput": the start-up console now prints like the debug console,
    // and both append to the debug file.
    g_stdout.clear();
    ASSERT_TRUE(Console_SetDebugOutputFile(debugFile_.c_str()));
    g_pStartupConsole->Output("Fini\n");
    g_pDebugConsole->Output("dbg b\n");
    g_pOutputConsole->Output("out 3\n");
    EXPECT_EQ(g_stdout, "Fini\ndbg b\nout 3\n");
    EXPECT_EQ(ReadFile(debugFile_), "Fini\ndbg b\n");
    EXPECT_EQ(ReadFile(outputFile_), "earlier\nout 1\nout 2\nout 3\n");

    // Turning the files off again stops the appending and silences start-up.
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    g_stdout.clear();
    g_pStartupConsole->Output("quiet\n");
    g_pOutputConsole->Output("out 4\n");
    EXPECT_EQ(g_stdout, "out 4\n");
    EXPECT_EQ(ReadFile(outputFile_), "earlier\nout 1\nout 2\nout 3\n");
}

// Of the 5000 characters asked for, the last 905 are dropped. The cut comes before the text is
// handed out, so standard output, the file and the callback all get the same 4095 characters, with
// no line break added.
TEST_F(ConsoleTest, LongLineIsCutAt4095Characters) {
    ASSERT_TRUE(Console_SetOutputFile(outputFile_.c_str()));
    Console_SetOutputCallback(CaptureCallback);
    const std::string longText(5000, 'x');
    g_pOutputConsole->Output("%s", longText.c_str());
    EXPECT_EQ(g_stdout, std::string(4095, 'x'));
    EXPECT_EQ(ReadFile(outputFile_), std::string(4095, 'x'));
    // Fatal on purpose, since the next line indexes the first element.
    ASSERT_EQ(g_callbackLines.size(), 1u);
    EXPECT_EQ(g_callbackLines[0].size(), 4095u);
}

TEST_F(ConsoleTest, LineBreakPairsFoldOnlyOnStandardOutput) {
    struct Case {
        const char* text;
        const char* onStdout;
    };
    // A pair in either order becomes one "\n", and its two characters are used up together:
    // "\r\n\r\n" is two pairs and gives two breaks. A "\r" with no "\n" beside it stays, also as
    // the last character, where nothing follows to pair with.
    const Case cases[] = {
        {"a\r\nb\n", "a\nb\n"},
        {"a\n\rb", "a\nb"},
        {"lone\rcr\n", "lone\rcr\n"},
        {"\r\n\r\n", "\n\n"},
        {"\n\r\n", "\n\n"},
        {"end\r", "end\r"},
    };
    ASSERT_TRUE(Console_SetOutputFile(outputFile_.c_str()));
    std::string written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onStdout);
        g_stdout.clear();
        g_pOutputConsole->Output("%s", c.text);
        EXPECT_EQ(g_stdout, c.onStdout);
        // The file is appended to across the cases, so it is compared once against all the
        // unfolded texts joined together.
        written += c.text;
    }
    // The file receives the text as formatted.
    EXPECT_EQ(ReadFile(outputFile_), written);
}

TEST_F(ConsoleTest, EveryLineIsHandedToTheHooks) {
    Console_SetOutputCallback(CaptureCallback);
    Console_SetDebuggerLink(CaptureCallback);
    Log_SetSink(CaptureLog, nullptr);
    Console_SetOutputDebugString(true);
    g_pDebugConsole->Output("line %d\n", 7);
    // Debugger link first, then the output callback.
    EXPECT_EQ(g_callbackLines, (std::vector<std::string>{"line 7\n", "line 7\n"}));
    // The log record arrives without the trailing line break that the hooks receive.
    EXPECT_EQ(g_debugLogLines, std::vector<std::string>{"line 7"});

    Console_SetOutputDebugString(false);
    Console_SetDebuggerLink(nullptr);
    g_pOutputConsole->Output("next\n");
    // Two entries from the first line plus one from the second: the debugger link is off by now,
    // while the output callback is still set. The log count stays at one.
    EXPECT_EQ(g_callbackLines.size(), 3u);
    EXPECT_EQ(g_debugLogLines.size(), 1u);
}

TEST_F(ConsoleTest, NullFormatWritesNothing) {
    Console_SetOutputCallback(CaptureCallback);
    // A null format has to be caught before any formatting, and the callback is not run with an
    // empty line either.
    g_pOutputConsole->Output(nullptr);
    EXPECT_EQ(g_stdout, "");
    EXPECT_TRUE(g_callbackLines.empty());
}

TEST_F(ConsoleTest, CorePrintsReachTheConsolesOnceInitialised) {
    ASSERT_TRUE(Console_SetOutputFile(outputFile_.c_str()));
    // Console_Init connects the core print functions to the consoles. TearDown clears those hooks
    // again, so tests that need them must make this call themselves.
    Console_Init();
    Core_OutputPrintf("core out %d\n", 3);
    Core_DebugPrintf("core dbg\n");
    EXPECT_EQ(g_stdout, "core out 3\ncore dbg\n");
    EXPECT_EQ(ReadFile(outputFile_), "core out 3\n");
}

TEST_F(ConsoleTest, ReplacedConsoleReceivesTheLines) {
    struct Recorder : tagIConsole {
        std::string text;
        // The implicit object pointer counts as argument 1, so the format is argument 2 and the
        // values start at 3.
        __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
            char buffer[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(buffer, sizeof buffer, format, args);
            va_end(args);
            text += buffer;
        }
    } recorder;
    tagIConsole* saved = g_pOutputConsole;
    g_pOutputConsole = &recorder;
    Console_Init();
    Core_OutputPrintf("to %s\n", "recorder");
    // The recorder is a local object, so the global pointer must be put back before the test
    // returns. Nothing between the swap and this line can leave the test early.
    g_pOutputConsole = saved;
    EXPECT_EQ(recorder.text, "to recorder\n");
    EXPECT_EQ(g_stdout, "");
}

TEST(ErrStreamConsoleTest, GrowsPastItsFirstCapacityWithoutLosingText) {
    TErrStreamConsole console;
    EXPECT_STREQ(console.Text(), "");
    std::string expected;
    const std::string chunk(999, 'e');
    for (int i = 0; i < 300; ++i) {
        // Each line is 3 digits, 999 letters and a line break, 1003 characters, so 300 lines make
        // 300900.
        console.Output("%03d%s\n", i, chunk.c_str());
        // Pads by hand to match "%03d": 7 becomes "007" and 42 becomes "042".
        expected += (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + chunk + "\n";
    }
    // Guards the test itself: with less text than this the console might never need to grow, and
    // the comparison below would prove little.
    ASSERT_GT(expected.size(), 102400u);
    EXPECT_EQ(std::string(console.Text()), expected);
}

}  // namespace
