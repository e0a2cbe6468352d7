// Tests of the command line: tokens and quoting, the argument list with its
// caps, the options and their arguments, and joining process arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/gamedata/command_line.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"
#include "tests/support/temp_path.h"

namespace {

// Copies the whole list into strings, so that a case can be compared in one step and a later parse
// cannot change the result.
std::vector<std::string> ListedArguments() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < CommandLine_GetArgumentCount(); ++i) out.emplace_back(CommandLine_GetArgument(i));
    return out;
}

class CommandLineTest : public ::testing::Test {
protected:
    // Options live in one global and survive a parse, so each test has to start from a reset.
    void SetUp() override { CommandLine_ResetOptions(); }
    void TearDown() override {
        CommandLine_ResetOptions();
        // The sleep margin is a platform setting that parsing changes directly, so it is put back
        // by a call of its own.
        Platform_SetSleepMargin(10);
    }
};

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

TEST_F(CommandLineTest, SplitsTokensAtSeparatorsOutsideQuotes) {
    // Quotes only switch separators off and on: they do not end a token, so a"b c"d is the single
    // token "ab cd", and an empty pair makes an empty token. Control characters separate like
    // blanks, while the bytes of UTF-8 letters must not. The literal with \x01 is broken in two
    // because the hex escape would otherwise swallow the "c" after it.
    const TokenCase cases[] = {
        {"run.exe -game \"my file.win\"", {"run.exe", "-game", "my file.win"}},
        {"a\"b c\"d", {"ab cd"}},
        {"   lead   trail   ", {"lead", "trail"}},
        {"\"\"", {""}},
        {"one \"\" two", {"one", "", "two"}},
        {"tab\tsep\x01" "ctl\nnl", {"tab", "sep", "ctl", "nl"}},
        {"\"open quote to the end", {"open quote to the end"}},
        {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.exe \"\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C 2\"",
         {"\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0.exe", "\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C 2"}},
        {"", {}},
        {"    ", {}},
    };
    for (const TokenCase& c : cases) {
        ParseCommandLine(c.line);
        EXPECT_EQ(ListedArguments(), c.tokens) << "line: " << c.line;
    }
}

TEST_F(CommandLineTest, NextTokenStopsAtTheSeparatorAndAddsNothingAtTheEnd) {
    // Offsets in this text: "ab" fills 0 and 1, the opening quote is at 4, the closing one at 8,
    // and the text ends at 11. The calls therefore return 2, 9 and 11, each being the place where
    // the next call goes on.
    const char* text = "ab  \"c d\"  ";
    size_t p = CommandLine_NextToken(0, text);
    EXPECT_EQ(p, 2u);
    EXPECT_STREQ(CommandLine_Token(), "ab");
    p = CommandLine_NextToken(p, text);
    EXPECT_EQ(p, 9u);
    EXPECT_STREQ(CommandLine_Token(), "c d");
    p = CommandLine_NextToken(p, text);
    EXPECT_EQ(p, 11u);
    EXPECT_STREQ(CommandLine_Token(), "");
    // At the end the position no longer moves, so a loop over tokens can stop when it gets back
    // what it passed in.
    EXPECT_EQ(CommandLine_NextToken(p, text), p);
    EXPECT_EQ(CommandLine_NextToken(0, nullptr), 0u);
    // The two real tokens were listed by the calls themselves; the blank tail and the null text
    // added none.
    EXPECT_EQ(CommandLine_GetArgumentCount(), 2);
    EXPECT_EQ(CommandLine_GetArgument(2), nullptr);
    EXPECT_EQ(CommandLine_GetArgument(-1), nullptr);
}

TEST_F(CommandLineTest, ArgumentListCountsEveryTokenAndIsReplacedByTheNextParse) {
    ParseCommandLine("run.exe -game g.win -sleepmargin 4 custom");
    EXPECT_EQ(ListedArguments(), (std::vector<std::string>{"run.exe", "-game", "g.win", "-sleepmargin", "4", "custom"}));

    ParseCommandLine("-game \"other.win\"");
    EXPECT_EQ(ListedArguments(), (std::vector<std::string>{"-game", "other.win"}));

    // No command line at all leaves everything as it was; an empty one
    // empties the list and changes nothing else.
    ParseCommandLine(nullptr);
    EXPECT_EQ(CommandLine_GetArgumentCount(), 2);
    ParseCommandLine("");
    EXPECT_EQ(CommandLine_GetArgumentCount(), 0);
    // The path comes from the parse before the empty line: clearing the list does not clear
    // options.
    EXPECT_STREQ(g_CommandLineOptions.gameDataPath, "other.win");
}

TEST_F(CommandLineTest, KeepsTheFirstHundredTokensButParsesTheRest) {
    std::string line;
    // 150 fillers push the real options far past the cap of the list, so they can take effect only
    // if parsing does not stop where listing does.
    for (int i = 0; i < 150; ++i) line += "t" + std::to_string(i) + " ";
    line += "-headless -game late.win";
    ParseCommandLine(line.c_str());
    ASSERT_EQ(CommandLine_GetArgumentCount(), COMMAND_LINE_MAX_ARGUMENTS);
    EXPECT_STREQ(CommandLine_GetArgument(0), "t0");
    EXPECT_STREQ(CommandLine_GetArgument(99), "t99");
    EXPECT_EQ(CommandLine_GetArgument(100), nullptr);
    EXPECT_TRUE(g_CommandLineOptions.headless);
    EXPECT_STREQ(g_CommandLineOptions.gameDataPath, "late.win");
}

TEST_F(CommandLineTest, CutsLongTokensAndConsumesTheirRest) {
    // One byte of the token buffer is left for the terminating zero.
    const size_t keep = COMMAND_LINE_TOKEN_BYTES - 1;
    struct LongCase {
        std::string token;     // as written on the command line
        std::string expected;  // as listed
    };
    // One byte short of the limit: of a two-byte character that follows, only the first byte would
    // still fit, and half a character must not be kept.
    const std::string a4094(keep - 1, 'a');
    const LongCase cases[] = {
        {std::string(5000, 'x'), std::string(keep, 'x')},
        {std::string(keep, 'y'), std::string(keep, 'y')},
        // Quoted, with blanks past the cut that must not start new tokens.
        {"\"" + std::string(keep, 'q') + " more words\"", std::string(keep, 'q')},
        // A two-byte character across the cut is left out whole.
        {a4094 + "\xC3\xA9" + "tail", a4094},
        // A character that ends exactly at the cut is kept.
        {std::string(keep - 2, 'b') + "\xC3\xA9" + "tail", std::string(keep - 2, 'b') + "\xC3\xA9"},
    };
    for (const LongCase& c : cases) {
        // The long token stands between two short ones. "next" as the third argument shows that
        // the cut-off rest was skipped and did not become a token, and the path shows that the
        // option gets the same cut text as the list.
        std::string line = "-game " + c.token + " next";
        ParseCommandLine(line.c_str());
        ASSERT_EQ(CommandLine_GetArgumentCount(), 3);
        EXPECT_EQ(std::string(CommandLine_GetArgument(1)), c.expected);
        EXPECT_STREQ(CommandLine_GetArgument(2), "next");
        EXPECT_EQ(std::string(g_CommandLineOptions.gameDataPath), c.expected);
    }
}

// A command line and the checks to run on the global options after it was parsed from a reset
// state.
struct OptionCase {
    const char* line;
    std::function<void(const CommandLineOptions&)> check;
};

TEST_F(CommandLineTest, OptionsSetTheirVariables) {
    const OptionCase cases[] = {
        {"run.exe -game a.win -game b.win", [](const CommandLineOptions& o) { EXPECT_STREQ(o.gameDataPath, "b.win"); }},
        {"-game",
         [](const CommandLineOptions& o) {
             // A missing argument gives an empty path, not a null one, and an empty path does not
             // count as having one.
             EXPECT_STREQ(o.gameDataPath, "");
             EXPECT_FALSE(CommandLine_HasGameDataPath());
         }},
        // An option's argument is the next token, whatever it looks like.
        {"-game -headless",
         [](const CommandLineOptions& o) {
             EXPECT_STREQ(o.gameDataPath, "-headless");
             EXPECT_FALSE(o.headless);
         }},
        {"-GAME x.win -gamex y.win -Headless",
         [](const CommandLineOptions& o) {
             // Option names match whole and with their case, so none of these three is known and
             // the path keeps its null default.
             EXPECT_EQ(o.gameDataPath, nullptr);
             EXPECT_FALSE(o.headless);
         }},
        {"-debug",
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.debug);
             EXPECT_EQ(o.debugOverlayMasks[0], 0x40000002u);
             EXPECT_EQ(o.debugOverlayMasks[1], 0x40000002u);
         }},
        {"-game g.win -debug",
         [](const CommandLineOptions& o) {
             // The order matters: -debug has no effect once a game path is set, and the overlay
             // masks stay zero with it.
             EXPECT_FALSE(o.debug);
             EXPECT_EQ(o.debugOverlayMasks[0], 0u);
         }},
        {"-debug -audiodebug",
         [](const CommandLineOptions& o) { EXPECT_EQ(o.debugOverlayMasks[0], 0x40000012u); }},
        {"-record r.bin -playback p.bin",
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.inputRecord);
             EXPECT_TRUE(o.inputPlayback);
             // Recording and playback share one file name, so the later option's file wins while
             // both flags stay set.
             EXPECT_STREQ(o.inputFileName, "p.bin");
         }},
        {"-fullminidump -headless",
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.headless);
             EXPECT_TRUE(o.crashDumps);
             // Without dumps already on, -fullminidump turns on ordinary ones. The next case gives
             // -minidump first, and only then do the dumps become full.
             EXPECT_FALSE(o.crashDumpsFull);
         }},
        {"-minidump -fullminidump -minidumpdir \"C:\\dumps dir\\\"",
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.crashDumps);
             EXPECT_TRUE(o.crashDumpsFull);
             // A backslash is an ordinary character, so the one before the closing quote stays in
             // the path and does not escape the quote.
             EXPECT_STREQ(o.crashDumpFolder, "C:\\dumps dir\\");
         }},
        {"-profiledump prof.csv 120",
         [](const CommandLineOptions& o) {
             EXPECT_STREQ(o.profileDumpFile, "prof.csv");
             EXPECT_EQ(o.profileDumpInterval, 120);
         }},
        {"-profiledump prof.csv",
         [](const CommandLineOptions& o) {
             EXPECT_STREQ(o.profileDumpFile, "prof.csv");
             EXPECT_EQ(o.profileDumpInterval, 0);
         }},
        {"-monitor span", [](const CommandLineOptions& o) { EXPECT_EQ(o.monitorMode, MONITOR_MODE_SPAN); }},
        {"-monitor 2 -monitor main",
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.monitorMode, MONITOR_MODE_MAIN);
             // The later -monitor changes the mode but leaves the number from the earlier one.
             EXPECT_EQ(o.monitorNumber, 2);
         }},
        {"-monitor second",
         [](const CommandLineOptions& o) {
             EXPECT_EQ(o.monitorMode, MONITOR_MODE_NUMBER);
             // A word that is neither "span" nor "main" is read as a number, and "second" has no
             // digits, which gives 0.
             EXPECT_EQ(o.monitorNumber, 0);
         }},
        {"-multivb -novb",
         [](const CommandLineOptions& o) {
             // Of several vertex buffer options the last one decides.
             EXPECT_EQ(o.vertexBufferMethod, VERTEX_BUFFER_METHOD_NONE);
             EXPECT_TRUE(o.vertexBufferMethodGiven);
         }},
        {"-noerrors -oldexec -normalprocesspriority -ext -trace -vmtrace",
         [](const CommandLineOptions& o) {
             // The first three options switch something off, so their variables must end up false;
             // the other three switch theirs on.
             EXPECT_FALSE(o.showErrors);
             EXPECT_FALSE(o.codeExecution);
             EXPECT_FALSE(o.highPriority);
             EXPECT_TRUE(o.skipExtensionCalls);
             EXPECT_TRUE(o.byteCodeTrace);
             EXPECT_TRUE(o.vmTrace);
         }},
        {"-noaudio -inawindow -steam -software -intel -networkdebug -vanillaGFX -compresstextures "
         "-manualvsync -nodirectinput -runTest -wallpaper -jsonErrors -zqdebugpath z -dir d -exit next.win",
         [](const CommandLineOptions& o) {
             EXPECT_TRUE(o.noAudio && o.inAWindow && o.steam && o.software && o.intel[0] && o.intel[1]);
             EXPECT_TRUE(o.networkDebug && o.vanillaGfx && o.compressTextures && o.manualVsync);
             EXPECT_TRUE(o.manualVsyncGiven && o.noDirectInput && o.runTest && o.wallpaper && o.jsonErrors);
             EXPECT_STREQ(o.zqdebugPath, "z");
             EXPECT_STREQ(o.dirFolder, "d");
             EXPECT_STREQ(o.exitGamePath, "next.win");
         }},
    };
    for (const OptionCase& c : cases) {
        // Without this reset the cases would add up: a -headless from one line would break a later
        // check that expects it unset.
        CommandLine_ResetOptions();
        ParseCommandLine(c.line);
        // The checks sit in lambdas far from this loop, so the trace is what ties a failure to its
        // command line.
        SCOPED_TRACE(c.line);
        c.check(g_CommandLineOptions);
    }
}

TEST_F(CommandLineTest, DebugIsIgnoredWhenAGamePathIsAlreadyKnown) {
    // The path is set by a call and not by -game, which shows that -debug looks at the stored path
    // and not at the tokens before it.
    CommandLine_SetGameDataPath("/games/data.win");
    ParseCommandLine("run.exe -debug");
    EXPECT_FALSE(g_CommandLineOptions.debug);
}

TEST_F(CommandLineTest, OptionsKeepTheirValuesAcrossPasses) {
    ParseCommandLine("run.exe -headless -exit second.win -game first.win");
    // A second pass, as when one game hands over to the next: only the path it names changes, and
    // the flag and the exit path of the first pass remain.
    ParseCommandLine("-game \"second.win\"");
    EXPECT_TRUE(g_CommandLineOptions.headless);
    EXPECT_STREQ(g_CommandLineOptions.exitGamePath, "second.win");
    EXPECT_STREQ(g_CommandLineOptions.gameDataPath, "second.win");
}

TEST_F(CommandLineTest, SleepMarginIsAppliedAtParseTime) {
    // The number is read from the leading digits: "7ms" gives 7, a missing argument gives 0, and
    // values too large for 32 bits stop at the nearest limit instead of wrapping.
    const struct {
        const char* line;
        int32_t margin;
    } cases[] = {
        {"-sleepmargin 3", 3},
        {"-sleepmargin", 0},
        {"-sleepmargin 7ms", 7},
        {"-sleepmargin 99999999999", INT32_MAX},
        {"-sleepmargin -99999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        CommandLine_ResetOptions();
        ParseCommandLine(c.line);
        EXPECT_EQ(Platform_GetSleepMargin(), c.margin) << c.line;
        // Being given is recorded even when the argument is missing, so a margin of 0 can be told
        // from no option at all.
        EXPECT_TRUE(g_CommandLineOptions.sleepMarginGiven);
    }
}

// A file that cannot be opened reads as empty text, so the comparison fails and nothing is thrown.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Swallows console text, so the test's lines do not end up in the test run's own output.
void DropStdout(const char*) {}

TEST_F(CommandLineTest, OutputFilesGoToTheConsoles) {
    const std::string output = Test_TempPath("vandrel cl output.txt");
    const std::string debug = Test_TempPath("vandrel cl debug.txt");
    // Files left by an earlier run must go first, or their text could pass for this run's.
    std::remove(output.c_str());
    std::remove(debug.c_str());
    ConsoleTextHook previousSink = Console_SetStdoutSink(&DropStdout);

    // Both names contain blanks, so they need the quotes to arrive as one argument each.
    std::string line = "run.exe -output \"" + output + "\" -debugoutput \"" + debug + "\"";
    ParseCommandLine(line.c_str());
    g_pOutputConsole->Output("to output\n");
    g_pDebugConsole->Output("to debug\n");
    g_pStartupConsole->Output("start-up step\n");

    // The consoles are global, so the files and the sink are undone here, before the files are
    // read and removed; otherwise later tests would still write through them.
    Console_SetOutputFile(nullptr);
    Console_SetDebugOutputFile(nullptr);
    Console_SetStdoutSink(previousSink);
    EXPECT_EQ(ReadFile(output), "to output\n");
    // Start-up text has no option of its own here: it follows the debug text into the same file,
    // in the order of the calls.
    EXPECT_EQ(ReadFile(debug), "to debug\nstart-up step\n");
    std::remove(output.c_str());
    std::remove(debug.c_str());
}

TEST_F(CommandLineTest, JoinedArgumentsSplitBackIntoTheSameTokens) {
    const char* argv[] = {"/opt/vandrel/vandrel", "-game", "my game.win", "", "tab\there",
                          "quo\"te",             "\"",    "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0"};
    // The array has no null pointer at its end, so the count alone bounds it.
    const int argc = int(std::size(argv));
    char* joined = CommandLine_JoinArguments(argc, argv);
    ASSERT_NE(joined, nullptr);
    ParseCommandLine(joined);
    // The joined text belongs to the caller and is released before the list is read, so the list
    // and the stored path must not point into it.
    MemoryManager_Free(joined);
    // Double quotes cannot come back through the tokenizer; everything else does.
    EXPECT_EQ(ListedArguments(), (std::vector<std::string>{"/opt/vandrel/vandrel", "-game", "my game.win", "",
                                                           "tab\there", "quote", "",
                                                           "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0"}));
    EXPECT_STREQ(g_CommandLineOptions.gameDataPath, "my game.win");

    // No arguments still give an allocated empty string, which has to be freed like any other.
    char* none = CommandLine_JoinArguments(0, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    MemoryManager_Free(none);
}

}  // namespace
