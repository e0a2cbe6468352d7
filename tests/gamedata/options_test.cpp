// The options chunk: every bit reaching its flag, the options list with its
// special entries, the layouts that change nothing, and the command-line
// switches that win over the file.
#include "../app/app_test_util.h"

namespace {

using AppTestOptions = AppTest;

// Builds a file from a default description with only the options replaced, so what a test reads
// afterwards comes from this chunk or from the defaults. The result is that of the load, and
// GameFile_LastError tells why one failed.
bool LoadOptions(const databuild::Options& options) {
    databuild::Description d;
    d.options = options;
    return AppTest::Load(d);
}

TEST_F(AppTestOptions, EachBitReachesItsFlag) {
    struct Case {
        int bit;
        // A pointer to member, so one loop can check a different flag for each row.
        bool GameOptions::*flag;
        // The flag's value when the bit is 1; the bit at 0 must give the opposite. The rows for
        // bits 30 to 33 hold false because there the bit switches something off: bit 30 set gives
        // strictJson false, and clear gives true.
        bool whenSet;
    };
    const Case cases[] = {
        {0, &GameOptions::fullscreen, true},
        {1, &GameOptions::storedBit1, true},
        {3, &GameOptions::storedBit3, true},
        {4, &GameOptions::cursorShown, true},
        {5, &GameOptions::storedBit5, true},
        {9, &GameOptions::altEnterTogglesFullscreen, true},
        {15, &GameOptions::pauseWhileInactive, true},
        {20, &GameOptions::storedBit20, true},
        {21, &GameOptions::errorReportSwitch, true},
        {22, &GameOptions::storedBit22, true},
        {27, &GameOptions::collisionEdgeRule, true},
        {28, &GameOptions::fileSandboxOff, true},
        {29, &GameOptions::arrayCopyOnWrite, true},
        {30, &GameOptions::strictJson, false},
        {31, &GameOptions::strictNumbers, false},
        {32, &GameOptions::methodCallSelf, false},
        {33, &GameOptions::audioSwitch, false},
        {34, &GameOptions::instanceChangeAllowed, true},
        {35, &GameOptions::primitiveOffsetsKept, true},
        {36, &GameOptions::networkingSwitch, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        // Both values are loaded, so a flag stuck at its default fails one of the two passes.
        for (bool set : {true, false}) {
            ResetState();
            databuild::Options options;
            // The shift is done in 64 bits because the table goes up to bit 36, which a 32-bit int
            // could not hold.
            options.bits = set ? (1ull << c.bit) : 0;
            ASSERT_TRUE(LoadOptions(options)) << GameFile_LastError();
            EXPECT_EQ(g_GameOptions.*c.flag, set ? c.whenSet : !c.whenSet);
        }
    }
    // The two switches that live in the core follow their flags.
    ResetState();
    databuild::Options options;
    // This bit works in reverse: setting it turns strict number parsing off. The array bit is left
    // clear in the same word, so both globals must be false.
    options.bits = OPTION_BIT_LAX_NUMBERS;
    ASSERT_TRUE(LoadOptions(options));
    EXPECT_FALSE(Array_CopyOnWrite);
    EXPECT_FALSE(String_StrictNumberParsing);
    // The whole word is replaced, which also clears the lax bit. Both globals have to flip on a
    // second load with no ResetState in between, so values left over from the first one would
    // show.
    options.bits = OPTION_BIT_ARRAY_COPY_ON_WRITE;
    ASSERT_TRUE(LoadOptions(options));
    EXPECT_TRUE(Array_CopyOnWrite);
    EXPECT_TRUE(String_StrictNumberParsing);
}

TEST_F(AppTestOptions, ListSetsTheRunnerSettingsAndKeepsTheRest) {
    databuild::Options options;
    options.windowColour = 0x336699;
    // Six of the eight entries have names starting with "@@" and set a runner setting. They are
    // placed between the two ordinary ones so that skipping them would leave visible gaps if the
    // kept list were not packed.
    options.entries = {{"first", "a"},           {"@@SleepMargin", "3"},     {"@@VersionMajor", "2"},
                       {"@@DrawColour", "0xFF00FF00"}, {"@@VersionMinor", "4"}, {"@@VersionBuild", "6"},
                       {"@@VersionRevision", "8"},     {"second", "b"}};
    ASSERT_TRUE(LoadOptions(options)) << GameFile_LastError();
    EXPECT_EQ(g_GameOptions.windowColour, 0x336699u);
    EXPECT_EQ(Platform_GetSleepMargin(), 3);
    EXPECT_EQ(g_GameOptions.drawColour, 0xFF00FF00u);
    // One entry sets two fields: the current draw colour and the default one.
    EXPECT_EQ(g_GameOptions.defaultDrawColour, 0xFF00FF00u);
    EXPECT_EQ(g_GameOptions.versionMajor, 2);
    EXPECT_EQ(g_GameOptions.versionMinor, 4);
    EXPECT_EQ(g_GameOptions.versionBuild, 6);
    EXPECT_EQ(g_GameOptions.versionRevision, 8);
    // Only the other entries are kept, in order, with no empty places.
    ASSERT_EQ(g_GameOptions.entries.size(), 2u);
    EXPECT_STREQ(g_GameOptions.entries[0].name, "first");
    EXPECT_STREQ(g_GameOptions.entries[0].value, "a");
    // "second" is at place 7 in the file and at place 1 here.
    EXPECT_STREQ(g_GameOptions.entries[1].name, "second");
    EXPECT_STREQ(g_GameOptions.entries[1].value, "b");
}

TEST_F(AppTestOptions, DrawColourReadsAnyBase) {
    // The prefix picks the base: 0x for hexadecimal, a leading 0 for octal, otherwise decimal, and
    // the first three texts are the same number. Values too large for 32 bits are expected as
    // 0xFFFFFFFF, and text without a number gives 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0xFF00FF00", 0xFF00FF00u}, {"4278255360", 0xFF00FF00u}, {"037700177400", 0xFF00FF00u},
        {"0x1FFFFFFFF", 0xFFFFFFFFu}, {"99999999999999999999999", 0xFFFFFFFFu}, {"junk", 0u},
    };
    for (const auto& [text, colour] : cases) {
        SCOPED_TRACE(text);
        ResetState();
        databuild::Options options;
        options.entries = {{"@@DrawColour", text}};
        ASSERT_TRUE(LoadOptions(options));
        EXPECT_EQ(g_GameOptions.drawColour, colour);
    }
}

TEST_F(AppTestOptions, NegativeSleepMarginBecomesZero) {
    databuild::Options options;
    options.entries = {{"@@SleepMargin", "-5"}};
    ASSERT_TRUE(LoadOptions(options));
    // The margin is clamped: -5 is stored as 0, not as its absolute value or the default of 10.
    EXPECT_EQ(Platform_GetSleepMargin(), 0);
}

TEST_F(AppTestOptions, OtherLayoutsChangeNothing) {
    // Both fields count. Marker -1 is tried with layouts 1 and 3, then layout 2 with markers 0 and
    // 5, and none of these pairs may change an option.
    for (const auto& [marker, layout] : {std::pair{-1, 1u}, std::pair{-1, 3u}, std::pair{0, 2u}, std::pair{5, 2u}}) {
        SCOPED_TRACE(layout);
        ResetState();
        databuild::Options options;
        options.marker = marker;
        options.layoutVersion = layout;
        options.bits = OPTION_BIT_FULLSCREEN;
        // These values differ from the defaults checked below, so a chunk that was read after all
        // would be noticed.
        options.windowColour = 0x123456;
        options.entries = {{"@@SleepMargin", "1"}, {"kept", "x"}};
        // An unknown layout is skipped, not refused: the load still succeeds.
        ASSERT_TRUE(LoadOptions(options)) << GameFile_LastError();
        EXPECT_FALSE(g_GameOptions.fullscreen);
        EXPECT_TRUE(g_GameOptions.cursorShown);
        EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
        EXPECT_TRUE(g_GameOptions.entries.empty());
        EXPECT_EQ(Platform_GetSleepMargin(), 10);
    }
}

TEST_F(AppTestOptions, CommandLineSwitchesWinOverTheFile) {
    databuild::Options options;
    options.bits = OPTION_BIT_FULLSCREEN | OPTION_BIT_SANDBOX_OFF;
    // The switches have to be in place before the load, since the flags are worked out during it.
    // The file sets both bits, yet both flags must come out false.
    g_CommandLineOptions.inAWindow = true;
    g_CommandLineOptions.wallpaper = true;
    g_CommandLineOptions.showErrors = false;
    ASSERT_TRUE(LoadOptions(options));
    EXPECT_FALSE(g_GameOptions.fullscreen);
    EXPECT_FALSE(g_GameOptions.fileSandboxOff);
    // The options reset before the walk leaves "-noerrors" in force.
    EXPECT_FALSE(g_CommandLineOptions.showErrors);
}

TEST_F(AppTestOptions, ResetRestoresTheDefaultsBeforeEachWalk) {
    databuild::Options options;
    options.bits = OPTION_BIT_FULLSCREEN | OPTION_BIT_PAUSE_INACTIVE;
    options.windowColour = 0;
    options.entries = {{"kept", "x"}};
    ASSERT_TRUE(LoadOptions(options));
    // Shows that the first file took effect; otherwise the checks for defaults below would prove
    // nothing.
    ASSERT_TRUE(g_GameOptions.pauseWhileInactive);

    // A file without options gets the defaults back.
    ASSERT_TRUE(Load(databuild::Description{}));
    EXPECT_FALSE(g_GameOptions.fullscreen);
    EXPECT_FALSE(g_GameOptions.pauseWhileInactive);
    // The first file had the bits of the cursor and of Alt+Enter clear, which turns both flags
    // off, so true can only come from the reset.
    EXPECT_TRUE(g_GameOptions.cursorShown);
    EXPECT_TRUE(g_GameOptions.altEnterTogglesFullscreen);
    EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
    EXPECT_TRUE(g_GameOptions.entries.empty());
}

}  // namespace
