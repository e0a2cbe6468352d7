// RunnerLoadGame against files on disk: the game data with its "options.ini"
// and debug side file, the missing-file and no-path failures, the compiled
// code's descriptor with embedded data, and the "options.ini" keys.
#include <stdlib.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "app_test_util.h"
#include "runner/data/ini.h"
#include "runner/vm/code_interface.h"

namespace {

namespace fs = std::filesystem;

// Runs the game loader against small files built in memory and written to a temporary directory
// that is new for each test. A test sets up its input (a game path, side files next to it, or a
// descriptor callback), calls the loader, then checks the process-wide state it leaves: the game
// bytes, option globals, debug texts and the captured startup, output and debug text. Since that
// state is shared, tests depend on the resets around them and on setting the path or callback
// before the load. Two tests skip the load and exercise option reading and side-file naming
// directly.
class AppTestRunnerLoad : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this has to be a writable array, and
        // dir_ can be taken from it only after the call.
        char pattern[] = "/tmp/vandrel_load_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        // The callback is process-wide; left installed, it would still be there for whichever test
        // runs next.
        GameFile_SetDescriptorInit(nullptr);
        // With an error_code, remove_all reports failure through ec instead of throwing, so the
        // base TearDown still runs when the cleanup fails.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        AppTest::TearDown();
    }

    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        // Opening truncates an existing file, which lets a test replace one under the same name.
        // The stream is closed on return, so the bytes are written out before the caller starts a
        // load.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::string WriteText(const char* name, const std::string& text) {
        return WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    fs::path dir_;
};

TEST_F(AppTestRunnerLoad, ReadsTheGameDataWithItsOptionsFile) {
    const std::vector<uint8_t> bytes = databuild::Build(databuild::Description{});
    const std::string path = WriteFile("game.win", bytes);
    WriteText("options.ini",
              "; player settings\n[Windows]\nSleepMargin=4\nVertexBufferMethod=2\nAlternateSyncMethod=1\n"
              "[DEFAULT]\nOrientLandscape=True\nOrientPortrait=true\nOrientPortraitFlipped=7\nDebug=1\nTrace=1\n");
    CommandLine_SetGameDataPath(path.c_str());
    // The first path is kept once per process: an earlier test's may stand.
    const std::string firstBefore = GameFile_FirstPath();

    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(GameFile_Path(), path);
    EXPECT_EQ(GameFile_FirstPath(), firstBefore.empty() ? path : firstBefore);
    ASSERT_EQ(GameFile_Size(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(GameFile_Data(), GameFile_Data() + GameFile_Size()), bytes);
    EXPECT_NE(startup.text.find("INIFile " + (dir_ / "options.ini").string() + " Exists, loading....\n"),
              std::string::npos);
    EXPECT_NE(startup.text.find("Loaded File " + path), std::string::npos);
    ASSERT_NE(GameFile_Ini(), nullptr);

    EXPECT_EQ(Platform_GetSleepMargin(), 4);
    // The number in the file is not the method's name: 2 ends as NONE here, and 3 ends as SINGLE
    // in the table of the next test.
    EXPECT_EQ(g_CommandLineOptions.vertexBufferMethod, VERTEX_BUFFER_METHOD_NONE);
    EXPECT_TRUE(g_CommandLineOptions.manualVsync);
    const bool* orientation = g_GameOptions.orientation;
    EXPECT_TRUE(orientation[ORIENT_LANDSCAPE]);
    EXPECT_FALSE(orientation[ORIENT_PORTRAIT]);  // "true" is not the text "True"
    // OrientLandscapeFlipped is not in the file, so it stays false, while OrientPortraitFlipped=7
    // counts as true although it is neither 1 nor "True".
    EXPECT_FALSE(orientation[ORIENT_LANDSCAPE_FLIPPED]);
    EXPECT_TRUE(orientation[ORIENT_PORTRAIT_FLIPPED]);
    EXPECT_TRUE(g_CommandLineOptions.debug);
    // The single key Debug=1 sets the debug flag and both overlay masks.
    EXPECT_EQ(g_CommandLineOptions.debugOverlayMasks[0], DEBUG_OVERLAY_MASK_MAIN);
    EXPECT_EQ(g_CommandLineOptions.debugOverlayMasks[1], DEBUG_OVERLAY_MASK_MAIN);
    EXPECT_TRUE(g_CommandLineOptions.byteCodeTrace);

    EXPECT_TRUE(GameFile_PreScan(GameFile_Data(), GameFile_Size()));
    EXPECT_TRUE(LoadGameData());
    EXPECT_TRUE(PrepareGame());
    EXPECT_NE(output.text.find("Finished PrepareGame() \n"), std::string::npos);
}

TEST_F(AppTestRunnerLoad, IniKeysGivenOnTheCommandLineAreNotOverridden) {
    struct Case {
        const char* ini;
        std::function<void()> commandLine;
        std::function<void()> check;
    };
    // Without a "given" flag the file's value applies, and -5 is raised to 0. With the flag set
    // the command line wins: 25 in the file leaves the margin at 2. The last row shows that
    // section names are case-sensitive: [windows] is not [Windows], so the margin stays at its
    // default of 10.
    const Case cases[] = {
        {"[Windows]\nSleepMargin=-5\n", [] {}, [] { EXPECT_EQ(Platform_GetSleepMargin(), 0); }},
        {"[Windows]\nSleepMargin=25\n",
         [] {
             g_CommandLineOptions.sleepMarginGiven = true;
             Platform_SetSleepMargin(2);
         },
         [] { EXPECT_EQ(Platform_GetSleepMargin(), 2); }},
        {"[Windows]\nVertexBufferMethod=3\n", [] {},
         [] { EXPECT_EQ(g_CommandLineOptions.vertexBufferMethod, VERTEX_BUFFER_METHOD_SINGLE); }},
        {"[Windows]\nVertexBufferMethod=2\n",
         [] {
             g_CommandLineOptions.vertexBufferMethodGiven = true;
             g_CommandLineOptions.vertexBufferMethod = VERTEX_BUFFER_METHOD_MULTIPLE;
         },
         [] { EXPECT_EQ(g_CommandLineOptions.vertexBufferMethod, VERTEX_BUFFER_METHOD_MULTIPLE); }},
        {"[Windows]\nAlternateSyncMethod=0\n", [] {}, [] { EXPECT_FALSE(g_CommandLineOptions.manualVsync); }},
        {"[Windows]\nAlternateSyncMethod=1\n", [] { g_CommandLineOptions.manualVsyncGiven = true; },
         [] { EXPECT_FALSE(g_CommandLineOptions.manualVsync); }},
        {"[windows]\nSleepMargin=3\n", [] {}, [] { EXPECT_EQ(Platform_GetSleepMargin(), 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The reset must come before the row's command line. Otherwise flags and values leak
        // between rows: the margin of 2 from the second row would still stand in the last one,
        // which expects 10.
        ResetState();
        c.commandLine();
        IniFile ini;
        ini.LoadFromText(c.ini, std::strlen(c.ini));
        Options_ReadIniDefault(&ini);
        c.check();
    }
    // Without a file nothing changes.
    ResetState();
    Options_ReadIniDefault(nullptr);
    EXPECT_EQ(Platform_GetSleepMargin(), 10);
}

TEST_F(AppTestRunnerLoad, MissingGameDataFailsWithTheMessage) {
    const std::string path = (dir_ / "absent.win").string();
    CommandLine_SetGameDataPath(path.c_str());
    const std::string firstBefore = GameFile_FirstPath();
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_EQ(GameFile_Data(), nullptr);
    EXPECT_NE(startup.text.find("not in bundle\n"), std::string::npos);
    EXPECT_NE(output.text.find("FAILED to load File " + path), std::string::npos);
    EXPECT_NE(output.text.find("Unable to find game!!: " + path), std::string::npos);
    EXPECT_EQ(GameFile_FirstPath(), firstBefore) << "a failed load keeps no first path";
}

// The failure goes to the message box; the console has it too when no box
// could be shown (the null window shows none).
TEST_F(AppTestRunnerLoad, MissingGameDataShowsTheMessageBox) {
    auto window = std::make_unique<NullWindowBackend>();
    // Ownership moves into the installed backend below and leaves window empty, so the raw pointer
    // is taken first. It is used only while that backend is installed.
    NullWindowBackend* null = window.get();
    PlatformWindow_Install(std::move(window));
    const std::string path = (dir_ / "absent.win").string();
    CommandLine_SetGameDataPath(path.c_str());
    EXPECT_FALSE(RunnerLoadGame());
    ASSERT_EQ(null->State().messageBoxes.size(), 1u);
    EXPECT_NE(null->State().messageBoxes[0].find("Unable to find game!!: " + path), std::string::npos);
    EXPECT_NE(output.text.find("Unable to find game!!: " + path), std::string::npos);
    PlatformWindow_Install(nullptr);
}

TEST_F(AppTestRunnerLoad, NoPathFails) {
    // No path is set in this test, so the load has to fail both with and without the headless
    // option.
    g_CommandLineOptions.headless = true;
    EXPECT_FALSE(RunnerLoadGame());
    g_CommandLineOptions.headless = false;
    EXPECT_FALSE(RunnerLoadGame());  // the file chooser gives nothing
}

TEST_F(AppTestRunnerLoad, PathWithoutAFolderReadsNoOptionsFile) {
    CommandLine_SetGameDataPath("no_such_game_file.win");
    EXPECT_FALSE(RunnerLoadGame());
    EXPECT_NE(startup.text.find("ZQG Game launching. Game file: no_such_game_file.win\n"), std::string::npos);
    // A bare file name has no folder part in which to look for options.ini, so not even the check
    // is logged.
    EXPECT_EQ(startup.text.find("Checking if INIFile exists"), std::string::npos);
}

// The DBGI, SCPT and INST tables of a side file, texts placed after them.
std::vector<uint8_t> SideFile(uint32_t mapCount) {
    databuild::ContainerWriter writer;
    databuild::ChunkBuilder& dbgi = writer.AddChunk("DBGI");
    dbgi.U32(mapCount);
    // Three map entries are written whatever mapCount says, so 3 is truthful and 1000 claims more
    // than the chunk holds. They send index 0 to slot 1, index 1 to slot 5 and index 2 to slot 0,
    // of the two text slots that follow.
    for (uint32_t slot : {1u, 5u, 0u}) dbgi.U32(slot);
    dbgi.U32(2);
    const uint32_t slot0 = dbgi.Placeholder();
    dbgi.U32(0);
    // The offset is patched to the chunk's current end, so the text must be the next thing
    // written. Seven 32-bit values precede it, which puts it at byte 28.
    dbgi.PointAt(slot0, dbgi.Size());
    dbgi.Bytes("code zero\0", 10);
    databuild::ChunkBuilder& scpt = writer.AddChunk("SCPT");
    scpt.U32(1);
    // Offsets count from the start of the chunk's data: the count and the one offset take 8 bytes,
    // so the text begins at 8. INST has one more entry, hence 12 there.
    scpt.PointAt(scpt.Placeholder(), 8);
    // The lengths passed to Bytes include the terminating zero, which the lookups need to return C
    // strings: six letters and the zero make 7.
    scpt.Bytes("script\0", 7);
    databuild::ChunkBuilder& inst = writer.AddChunk("INST");
    inst.U32(2);
    inst.U32(0);
    inst.PointAt(inst.Placeholder(), 12);
    inst.Bytes("instance\0", 9);
    writer.AddChunk("XTRA").U32(0);
    return writer.Finish();
}

TEST_F(AppTestRunnerLoad, DebugSideFileTextsAreLookedUpSafely) {
    const std::string path = WriteFile("game.win", databuild::Build(databuild::Description{}));
    // The side file is found by name alone: same folder and stem as the game data, with the
    // extension replaced.
    WriteFile("game.zqdebug", SideFile(3));
    CommandLine_SetGameDataPath(path.c_str());
    ASSERT_TRUE(RunnerLoadGame());
    EXPECT_EQ(DebugInfo_GetText(-1), nullptr);
    EXPECT_EQ(DebugInfo_GetText(0), nullptr);    // slot 1 has offset 0
    EXPECT_EQ(DebugInfo_GetText(1), nullptr);    // slot 5 is outside the text table
    EXPECT_STREQ(DebugInfo_GetText(2), "code zero");
    EXPECT_EQ(DebugInfo_GetText(3), nullptr);    // outside the map
    EXPECT_STREQ(DebugInfo_GetScriptText(0), "script");
    EXPECT_EQ(DebugInfo_GetScriptText(1), nullptr);
    EXPECT_EQ(DebugInfo_GetInstanceText(0), nullptr);
    EXPECT_STREQ(DebugInfo_GetInstanceText(1), "instance");

    // A map count past its chunk drops the side file, not the game.
    WriteFile("game.zqdebug", SideFile(1000));
    GameFile_Free();
    ASSERT_TRUE(RunnerLoadGame());
    // Index 2 gave "code zero" after the first load, so a null here also shows that no text from
    // that load survives.
    EXPECT_EQ(DebugInfo_GetText(2), nullptr);
    EXPECT_NE(debug.text.find("Debug side file ignored: DBGI chunk"), std::string::npos);
}

TEST_F(AppTestRunnerLoad, SideFilePathReplacesOnlyAFileExtension) {
    // An empty result means no side file. The dot in "v1.2" belongs to a folder, so that path has
    // no extension to replace, and in "a.b.win" only the part after the last dot changes.
    const std::pair<const char*, const char*> cases[] = {
        {"/games/data.win", "/games/data.zqdebug"},
        {"/games/v1.2/data", ""},
        {"data", ""},
        {"a.b.win", "a.b.zqdebug"},
    };
    for (const auto& [path, side] : cases) EXPECT_EQ(DebugInfo_PathFor(path), side) << path;
}

// The compiled code's descriptor: one global variable link and embedded data.
std::vector<uint8_t> g_embedded;
LinkRecord g_scoreLink{"score", -1, 0};
// Both link lists end with a null entry; the function list holds nothing else and so is empty.
LinkRecord* g_variableLinks[] = {&g_scoreLink, nullptr};
LinkRecord* g_functionLinks[] = {nullptr};

void FillDescriptor(GameDescriptor* d) {
    // This borrows the vector's storage, so g_embedded must be filled before the load and left
    // unchanged while the game data is in use. No size is filled in here, yet the test expects
    // GameFile_Size to match the vector.
    d->embeddedData = g_embedded.data();
    d->globalVariableCount = 1;
    d->instanceVariableCount = 1;
    d->variableLinks = g_variableLinks;
    d->functionLinks = g_functionLinks;
}

TEST_F(AppTestRunnerLoad, DescriptorCarriesTheDataAndItsLinksAreResolved) {
    databuild::Description d;
    d.features = std::vector<std::string>{"embedded"};
    g_embedded = databuild::Build(d);
    // The record outlives the test, so an id resolved by an earlier repetition could satisfy the
    // check below without a new lookup.
    g_scoreLink.id = -1;
    GameFile_SetDescriptorInit(FillDescriptor);

    ASSERT_TRUE(RunnerLoadGame());
    ASSERT_NE(GameFile_Descriptor(), nullptr);
    EXPECT_EQ(GameFile_Size(), g_embedded.size());
    ASSERT_TRUE(GameFile_PreScan(GameFile_Data(), GameFile_Size()));
    ASSERT_TRUE(LoadGameData());
    // The link started at -1, so an id at or above the member base shows that "score" was looked
    // up and written back into the record.
    EXPECT_GE(g_scoreLink.id, VARIABLE_ID_MEMBER_BASE);
    EXPECT_NE(output.text.find("ZQC lookup took"), std::string::npos);
    ASSERT_EQ(GameFile_Features().size(), 1u);
    EXPECT_STREQ(GameFile_Features()[0], "embedded");
}

}  // namespace
