// The save area on Linux: the XDG base folders, the roaming switch of the
// header and a game folder name that tries to leave the base folder.
#include "../app/app_test_util.h"

namespace {

using AppTestSaveArea = AppTest;

TEST_F(AppTestSaveArea, PrefixFollowsTheXdgFoldersAndTheHeader) {
    struct Case {
        const char* dataHome;
        const char* configHome;
        uint32_t optionWord;
        const char* folder;
        const char* expected;
        // Comes last and has a default, so that only the rows that test an odd home folder need to
        // give one.
        const char* home = "/home/player";
    };
    // The roaming bit in the header moves the prefix from the data folder to the config folder.
    // Slashes in the game's folder name become underscores, so "../../etc" stays one path
    // component, ".._.._etc". The name ".." alone becomes "_", and an empty name gives an empty
    // prefix.
    const Case cases[] = {
        {"/xdg/data", "/xdg/config", 0, "Keeper", "/xdg/data/Keeper/"},
        {"/xdg/data/", "/xdg/config", 0, "Keeper", "/xdg/data/Keeper/"},
        {"/xdg/data", "/xdg/config", HEADER_OPTION_ROAMING_SAVE_AREA, "Keeper", "/xdg/config/Keeper/"},
        {nullptr, nullptr, 0, "Keeper", "/home/player/.local/share/Keeper/"},
        {"relative/data", nullptr, HEADER_OPTION_ROAMING_SAVE_AREA, "Keeper", "/home/player/.config/Keeper/"},
        {"/xdg/data", nullptr, 0, "../../etc", "/xdg/data/.._.._etc/"},
        {"/xdg/data", nullptr, 0, "..", "/xdg/data/_/"},
        {"/xdg/data", nullptr, 0, "", ""},
        // The prefix is in normal form whatever the variables hold: the save
        // mapping compares it with normalised paths.
        {nullptr, nullptr, 0, "Keeper", "/home/player/.local/share/Keeper/", "/home/player/"},
        {nullptr, nullptr, HEADER_OPTION_ROAMING_SAVE_AREA, "Keeper", "/home/player/.config/Keeper/", "//home/player//"},
        {"/xdg/./data/../data//", nullptr, 0, "Keeper", "/xdg/data/Keeper/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ResetState();
        EnvironmentGuard env;
        // The variables are set before the load and the first query, because the prefix is cached
        // once it has been built.
        env.Set("HOME", c.home);
        env.Set("XDG_DATA_HOME", c.dataHome);
        env.Set("XDG_CONFIG_HOME", c.configHome);
        databuild::Description d;
        d.header->optionWord = c.optionWord;
        d.header->folderName = c.folder;
        ASSERT_TRUE(Load(d));
        EXPECT_STREQ(Platform_GetSaveDirectory(), c.expected);
    }
}

TEST_F(AppTestSaveArea, PrefixIsEmptyBeforeTheHeaderAndCachedAfter) {
    EnvironmentGuard env;
    env.Set("XDG_DATA_HOME", "/first");
    // The empty answer given before a header is known must not be cached, or the same call after
    // the load would still return it.
    EXPECT_STREQ(Platform_GetSaveDirectory(), "");
    ASSERT_TRUE(Load(databuild::Description{}));
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/first/TestGame/");
    EXPECT_NE(output.text.find("SavePrePend = /first/TestGame/\n"), std::string::npos);
    env.Set("XDG_DATA_HOME", "/second");
    // The changed variable is not noticed: the cached prefix stays in use until it is reset.
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/first/TestGame/");
    // Drops the cached prefix but not the header's folder name, so the next call joins TestGame to
    // the new base folder.
    Platform_ResetSaveDirectory();
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/second/TestGame/");
}

}  // namespace
