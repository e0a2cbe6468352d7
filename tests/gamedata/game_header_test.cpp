// The header by format version: where the room order starts, which fields a
// version has, the game speed, the feature mask and the defaults.
#include "../app/app_test_util.h"

namespace {

using AppTestHeader = AppTest;

TEST_F(AppTestHeader, EachVersionReadsItsRoomOrderAndFields) {
    struct Case {
        uint8_t version;
        uint32_t roomOrderAt;
        bool hasWindow;
        bool hasDisplayName;
        bool hasSpeed;
    };
    // The room order moves back as a version adds fields before it, from 0x2C in version 7 to 0x80
    // from version 14 on. The flags switch on at versions 8, 10 and 14 and stay on.
    const Case cases[] = {
        {7, 0x2C, false, false, false},  {8, 0x64, true, false, false},   {9, 0x64, true, false, false},
        {10, 0x68, true, true, false},   {11, 0x70, true, true, false},   {12, 0x78, true, true, false},
        {13, 0x7C, true, true, false},   {14, 0x80, true, true, true},    {15, 0x80, true, true, true},
        {17, 0x80, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        ResetState();
        EXPECT_EQ(GameHeader_RoomOrderOffset(c.version), c.roomOrderAt);
        // Every field is given a value whatever the version, and none equals its default. A
        // default read back therefore means that the version does not have the field.
        databuild::Description d;
        d.header->version = c.version;
        d.header->name = "Lighthouse";
        d.header->displayName = "Keeper";
        d.header->gameId = 4242;
        d.header->windowWidth = 720;
        d.header->windowHeight = 405;
        d.header->roomOrder = {5, 3, 9};
        d.header->gameSpeed = 50.0f;
        ASSERT_TRUE(Load(d)) << GameFile_LastError();

        const GameHeader& h = GameFile_Header();
        EXPECT_TRUE(h.present);
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.newFormat, c.version >= 15);
        EXPECT_STREQ(h.name, "Lighthouse");
        // Not set above; this is the folder name a fresh description comes with.
        EXPECT_STREQ(h.folderName, "TestGame");
        EXPECT_EQ(h.gameId, 4242u);
        EXPECT_EQ(h.roomOrder, (std::vector<uint32_t>{5, 3, 9}));
        // Version 7 has no window fields, so it reports 800 by 480 and not the 720 by 405 given
        // above.
        EXPECT_EQ(h.windowWidth, c.hasWindow ? 720u : 800u);
        EXPECT_EQ(h.windowHeight, c.hasWindow ? 405u : 480u);
        EXPECT_STREQ(h.displayName, c.hasDisplayName ? "Keeper" : "Made with Vandrel");
        EXPECT_EQ(h.hasGameSpeed, c.hasSpeed);
        EXPECT_EQ(h.gameSpeed, c.hasSpeed ? 50.0f : 0.0f);
    }
}

TEST_F(AppTestHeader, FeatureMaskWidensItsLowWordWithTheSign) {
    struct Case {
        uint8_t version;
        uint64_t written;
        uint64_t read;
    };
    // A low word with bit 31 set fills the upper half with ones, so 0x80000000 reads back as
    // 0xFFFFFFFF80000000. In 0x0000000100000004 that bit is clear and the upper word keeps its 1.
    // For version 11 the written 0x4 has no effect.
    const Case cases[] = {
        {11, 0x4, ~uint64_t(0)},  // before version 12 every feature is on
        {12, 0x0000000100000004ull, 0x0000000100000004ull},
        {12, 0x0000000080000000ull, 0xFFFFFFFF80000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ResetState();
        databuild::Description d;
        d.header->version = c.version;
        d.header->featureMask = c.written;
        ASSERT_TRUE(Load(d)) << GameFile_LastError();
        EXPECT_EQ(GameFile_Header().featureMask, c.read);
    }
}

TEST_F(AppTestHeader, AbsentTextsTakeTheirDefaults) {
    databuild::Description d;
    d.header->name.reset();
    d.header->displayName.reset();
    d.header->folderName.reset();
    ASSERT_TRUE(Load(d)) << GameFile_LastError();
    EXPECT_STREQ(GameFile_Header().name, "Default");
    EXPECT_STREQ(GameFile_Header().displayName, "Made with Vandrel");
    // An empty string and not null: EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(GameFile_Header().folderName, "");
}

TEST_F(AppTestHeader, OptionWordSwitchesAndInAWindow) {
    databuild::Description d;
    d.header->optionWord = HEADER_OPTION_FULLSCREEN | HEADER_OPTION_NO_EXTERNAL_BUILTINS |
                           HEADER_OPTION_EXTENSION_SWITCH;
    ASSERT_TRUE(Load(d));
    EXPECT_EQ(GameFile_Header().optionWord & HEADER_OPTION_FULLSCREEN, HEADER_OPTION_FULLSCREEN);
    EXPECT_TRUE(GameFile_Header().externalBuiltinsOff);
    EXPECT_TRUE(GameFile_Header().extensionSwitch);
    // None of the three switches written above may set this one.
    EXPECT_FALSE(GameFile_Header().bit17);

    ResetState();
    // Set before Load, since the header is read there. The same description is loaded again, so
    // the option alone accounts for the difference.
    g_CommandLineOptions.inAWindow = true;
    ASSERT_TRUE(Load(d));
    // The fullscreen bit is taken out of the stored word itself, while the other switches stay as
    // the file gave them.
    EXPECT_EQ(GameFile_Header().optionWord & HEADER_OPTION_FULLSCREEN, 0u);
    EXPECT_TRUE(GameFile_Header().externalBuiltinsOff);
}

TEST_F(AppTestHeader, PreScanRegistersTheBuiltInsOnlyWithAHeader) {
    databuild::Description d;
    ASSERT_TRUE(Load(d));
    // Searched as one string, so the built-ins must be registered directly after the header step.
    EXPECT_NE(startup.text.find("Get Header Information\nInitVNLFunctions\n"), std::string::npos);

    ResetState();
    // Without this the line logged by the first load would still be found and the last check would
    // fail.
    startup.text.clear();
    d.header.reset();
    ASSERT_TRUE(Load(d));
    EXPECT_EQ(startup.text.find("InitVNLFunctions"), std::string::npos);
}

}  // namespace
