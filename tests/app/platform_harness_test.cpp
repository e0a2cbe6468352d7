// The platform family's application, release-mode and cloud built-ins and the
// game data's language tables, through the real start-up with no service
// faked: the letterbox rectangle of a 4:3 surface in a 16:9 window, the
// ds_grid accessors vnl_release_mode puts in (none in a live wallpaper), the
// cloud built-ins' errors, request ids and missing files, and LANG chunks
// loaded, or failing the load with their message and exit code 1.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/language_manager.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "runner/net/http_request.h"
#include "runner/data/ds_map.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/window/shared_runner_block.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild.h"

namespace platform_harness_tests {

namespace {

// Option bits for the header's optionWord. The letterbox test sets both (0x50) for the first case
// and this one alone (0x40) for the second.
constexpr uint32_t kSizeable = 0x40;
constexpr uint32_t kKeepAspect = 0x10;

// Global because Keep is a plain function with no context argument through which it could reach a
// fixture. Tests stream it into their assertion messages, so a failed start shows what the runner
// said.
std::string g_printed;
void Keep(const char* text) { g_printed += text; }

// Gives each test its own home folder, a copy of the shared block to return to, and a harness that
// the test starts itself, so one test can start and stop several games in turn.
class PlatformHarness : public ::testing::Test {
protected:
    // The order matters: the block is copied before a run can change it, and the home is
    // redirected before Start, so save paths resolve inside the temporary folder.
    void SetUp() override {
        g_printed.clear();
        savedBlock_ = *g_pSharedRunnerBlock;
        previous_ = Console_SetStdoutSink(Keep);
        // Drops log lines, so that only console text is collected and compared. TearDown sets the
        // sink back to null.
        Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
        Run_ResetServices();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/vandrel_platform_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        for (const char* sub : {"/tmp", "/data"}) ASSERT_EQ(mkdir((folder_ + sub).c_str(), 0700), 0);
        // An optional, because the folder's name is known only now and because TearDown has to end
        // it at a chosen point.
        home_.emplace(folder_);
    }
    void TearDown() override {
        // Tests normally stop the harness themselves to check the exit code. This catches one that
        // left early through a failed ASSERT, which returns from the test body but still runs
        // TearDown.
        if (harness_.Started()) harness_.Stop();
        Function_SelectReleaseMode(true);
        // The window's size and presented frames live in the process's
        // block beyond a run: the next test starts from the block as it was.
        *g_pSharedRunnerBlock = savedBlock_;
        // home_ was built on this folder, so it is destroyed before the folder is deleted.
        home_.reset();
        std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        Run_ResetServices();
        Log_SetSink(nullptr, nullptr);
        // The console sink goes back last, so text printed by the earlier steps still lands in
        // g_printed and not in the test's own output.
        Console_SetStdoutSink(previous_);
    }

    // Describes the smallest game these tests need: one room, and a room order whose single entry
    // 0 is that room's index. Tests add to the returned description before it is built.
    static databuild::Description Game(uint32_t roomWidth = 320, uint32_t roomHeight = 180) {
        databuild::Description game;
        databuild::RoomDescription room;
        room.name = "rm_platform";
        room.width = roomWidth;
        room.height = roomHeight;
        game.rooms = std::vector<databuild::RoomDescription>{room};
        game.header->roomOrder = {0};
        return game;
    }

    // Turns the description into game data bytes, so the real loader runs on every start. Graphics
    // are asked for only by the test that needs harness_.Window().
    bool Start(const databuild::Description& game, const std::string& arguments = "", bool graphics = false) {
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = arguments;
        options.nullGraphics = graphics;
        return harness_.Start(options);
    }

    // Takes the arguments by value and frees them after the call, so callers can pass temporaries.
    // The result belongs to the caller, who must free it.
    static RValue Call(const char* name, std::vector<RValue> args) {
        RValue result = CallRegistered(name, args);
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    static RValue Text(const char* text) {
        RValue v{};
        Value_SetString(&v, text);
        return v;
    }
    static RValue Number(double real) { return RValue_MakeReal(real); }
    // A result of another kind becomes -12345, which no case expects, so a wrong kind fails the
    // caller's comparison instead of passing as some number.
    static double Real(const char* name, std::vector<RValue> args) {
        RValue result = Call(name, std::move(args));
        const double real = result.kind == VALUE_REAL ? result.real : -12345;
        RValue_Free(&result);
        return real;
    }

    RunnerHarness harness_;
    std::string folder_;
    std::optional<HomeEnvironment> home_;

private:
    ConsoleTextHook previous_ = nullptr;
    // Copy of the process-wide block from before the test, written back by TearDown after the
    // harness has stopped.
    SharedRunnerBlock savedBlock_{};
};

// A 4:3 surface in a 16:9 window with the keep-aspect option: pillars of 160
// pixels on either side; without the option the whole window.
TEST_F(PlatformHarness, ApplicationPositionIsTheLetterboxRectangle) {
    struct Case {
        uint32_t options;
        double left, top, right, bottom;
    };
    // The 400x300 surface fits 1280x720 at the smaller of 1280/400 = 3.2 and 720/300 = 2.4. That
    // makes it 960x720, leaving (1280 - 960) / 2 = 160 on the left and a right edge at 160 + 960 =
    // 1120.
    const Case cases[] = {
        {kSizeable | kKeepAspect, 160, 0, 1120, 720},
        {kSizeable, 0, 0, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Room and window get the same 4:3 size, so the bars can come only from the later resize.
        databuild::Description game = Game(400, 300);
        game.header->windowWidth = 400;
        game.header->windowHeight = 300;
        game.header->optionWord = c.options;
        ASSERT_TRUE(Start(game, "", true)) << g_printed;
        EXPECT_EQ(harness_.StepFrames(1), 1);
        WindowEvent resized;
        resized.kind = WindowEventKind::Resized;
        resized.width = 1280;
        resized.height = 720;
        // The new size is sent as a window event and not written to the block, so it has to travel
        // through the runner's own event handling during the next frames.
        harness_.Window()->Inject(resized);
        EXPECT_EQ(harness_.StepFrames(3), 3);
        // Checked first: if the resize had not arrived, a wrong rectangle below would say nothing
        // about the letterbox arithmetic.
        ASSERT_EQ(g_pSharedRunnerBlock->clientWidth, 1280);
        RValue position = Call("application_get_position", {});
        // The result is left, top, right, bottom: two corners, not a position with a width and
        // height. The length is asserted before any element is read.
        ASSERT_EQ(Array_Length(&position), 4);
        const double expected[4] = {c.left, c.top, c.right, c.bottom};
        for (int32_t i = 0; i < 4; ++i) {
            const RValue* edge = Array_GetElement(&position, i);
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(edge->real, expected[i]) << i;
        }
        RValue_Free(&position);
        // The next case starts the same harness again, so this run has to end inside the loop.
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// vnl_release_mode swaps the ds_grid accessors behind their names both ways;
// a live wallpaper keeps the checked ones.
TEST_F(PlatformHarness, ReleaseModeSwapsTheGridAccessorsOutsideAWallpaper) {
    for (bool wallpaper : {false, true}) {
        SCOPED_TRACE(wallpaper);
        ASSERT_TRUE(Start(Game(), wallpaper ? "-wallpaper" : ""))
            << g_printed;
        // The bodies are taken before the mode changes and serve as the reference for both
        // directions. Comparing function pointers shows which implementation a name leads to
        // without calling it.
        const BuiltinFunction checkedGet = RegisteredBody("ds_grid_get");
        const BuiltinFunction checkedSet = RegisteredBody("ds_grid_set");
        RValue ignored = Call("vnl_release_mode", {Number(1)});
        RValue_Free(&ignored);
        // One line covers both runs: outside a wallpaper the body must differ from the checked
        // one, and in a wallpaper it must be the same.
        EXPECT_EQ(RegisteredBody("ds_grid_get") != checkedGet, !wallpaper);
        EXPECT_EQ(RegisteredBody("ds_grid_set") != checkedSet, !wallpaper);
        EXPECT_EQ(Function_CheckedBuiltins(), wallpaper);
        // 0.4 is not zero but must still turn the mode off, so a built-in that merely compared its
        // argument with zero would fail here.
        ignored = Call("vnl_release_mode", {Number(0.4)});
        RValue_Free(&ignored);
        EXPECT_EQ(RegisteredBody("ds_grid_get"), checkedGet);
        EXPECT_EQ(RegisteredBody("ds_grid_set"), checkedSet);
        EXPECT_TRUE(Function_CheckedBuiltins());
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

TEST_F(PlatformHarness, CloudBuiltinsAnswerTheNextRequestIdAndStartNothing) {
    ASSERT_TRUE(Start(Game())) << g_printed;
    // The game has no code: its variable-name tables are made empty, so
    // runtime errors are thrown to the caller as in a game with scripts.
    if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
    EXPECT_EQ(Real("code_is_compiled", {}), 1);
    // A file in the save area, read by cloud_file_save.
    char path[4096];
    // Maps the bare name to the path the runner itself would use, so the file written here is the
    // one cloud_file_save finds under "cloud.txt".
    ASSERT_EQ(LoadSave_MapToSavePath(path, sizeof path, "cloud.txt"), 0);
    // Nothing has been saved yet, so the save folder may not exist, and fopen does not create
    // folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("saved", file);
    std::fclose(file);

    struct RaisingCase {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // cloud_string_save raises a type error when both arguments are numbers, while cloud_file_save
    // also refuses a number as the file name when the description is a string. Both insist on
    // exactly the count they were registered with.
    RaisingCase raising[] = {
        {"cloud_string_save", {Number(1), Number(2)}, "Illegal argument type"},
        {"cloud_string_save", {Text("a")}, "Illegal argument count"},
        {"cloud_file_save", {Text("a"), Text("b"), Text("c")}, "Illegal argument count"},
        {"cloud_file_save", {Number(1), Number(2)}, "Illegal argument type"},
        {"cloud_file_save", {Number(1), Text("description")}, "Illegal argument type"},
    };
    for (RaisingCase& c : raising) {
        SCOPED_TRACE(c.name + std::to_string(c.args.size()));
        // Only part of the message is matched, so text the runner puts around it does not matter.
        EXPECT_NE(RaisedMessage([&] {
                      RValue result = Call(c.name, c.args);
                      RValue_Free(&result);
                  }).find(c.message),
                  std::string::npos);
    }

    // Read after the raising cases and before the answering ones. The rows below all expect this
    // same number, which holds only while no call uses up an id.
    const int32_t next = HttpRequests_NextId();
    const int32_t listed = HttpRequests_Count();
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double result;
        const char* printed;
    };
    // One string among the two arguments is enough for cloud_string_save, in either place. A file
    // that cannot be opened gives 0 and a console line, not a raised error.
    Case cases[] = {
        {"cloud_string_save", {Text("a"), Number(2)}, double(next), ""},
        {"cloud_string_save", {Number(2), Text("description only")}, double(next), ""},
        {"cloud_synchronise", {}, double(next), ""},
        {"cloud_file_save", {Text("cloud.txt"), Text("a save")}, double(next), ""},
        {"cloud_file_save", {Text("missing.txt"), Text("a save")}, 0, "ERROR!!! :: Failed to open file: missing.txt\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_printed.clear();
        EXPECT_EQ(Real(c.name, c.args), c.result);
        EXPECT_EQ(g_printed, c.printed);
    }
    // No request was made and no id used up: the next real request takes it.
    EXPECT_EQ(HttpRequests_Count(), listed);
    // A posted event draws its id from the same counter, so getting next here proves that the
    // calls above left it alone.
    const int32_t map = CreateDsMap(0);
    HTTP_REQ_CONTEXT* request = Async_PostEvent(map, 75);
    EXPECT_EQ(request->id, next);
    // The request is removed before the map it was given is destroyed, and both are gone before
    // the frames below run.
    HttpRequest_RemoveAndDelete(request);
    DestroyDsMap(map, true);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Each name of the family once, with its registered count.
TEST_F(PlatformHarness, EveryNameIsRegisteredOnceWithItsCount) {
    ASSERT_TRUE(Start(Game())) << g_printed;
    const std::pair<const char*, int32_t> names[] = {
        {"application_get_position", 0}, {"code_is_compiled", 0}, {"vnl_release_mode", 1},
        {"cloud_file_save", 2},          {"cloud_string_save", 2}, {"cloud_synchronise", 0},
    };
    // Finding the name proves only that it exists. The scan of the whole table is what would
    // reveal a second row with the same name.
    for (const auto& [name, argc] : names) {
        int32_t index = -1, count = 0;
        ASSERT_TRUE(Function_FindByName(name, &index)) << name;
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const char* found = nullptr;
            BuiltinFunction function = nullptr;
            // -1 is a count that some built-ins are registered with, so -2 marks one that was
            // never filled in.
            int32_t registeredArgc = -2;
            if (Function_GetInfo(i, &found, &function, &registeredArgc) && std::strcmp(found, name) == 0) {
                ++count;
                EXPECT_EQ(registeredArgc, argc) << name;
            }
        }
        EXPECT_EQ(count, 1) << name;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// Each language's strings follow the order of entries: index 1 is "start", hence "Start" and
// "Commencer". The malformed-chunk test also relies on there being three entries, since its
// message names that number.
databuild::Languages TwoLanguages() {
    databuild::Languages l;
    l.entries = {"title", "start", "quit"};
    l.languages.push_back({"English", "GB", {"The Game", "Start", "Quit"}});
    l.languages.push_back({"Français", "FR", {"Le Jeu", "Commencer", "Quitter"}});
    return l;
}

TEST_F(PlatformHarness, ALanguageChunkLoadsWithTheGameData) {
    databuild::Description game = Game();
    game.languages = TwoLanguages();
    ASSERT_TRUE(Start(game)) << g_printed;
    const LanguageTables& t = LanguageManager_Tables();
    // State 0 means loaded and -1 means no tables. It is asserted together with the counts before
    // the arrays are indexed.
    ASSERT_EQ(t.state, 0);
    ASSERT_EQ(t.languageCount, 2);
    ASSERT_EQ(t.entryCount, 3);
    EXPECT_STREQ(t.entryNames[2], "quit");
    EXPECT_STREQ(t.languages[1].name, "Français");
    EXPECT_STREQ(t.languages[1].region, "FR");
    EXPECT_STREQ(t.languages[1].strings[1], "Commencer");
    EXPECT_STREQ(t.languages[0].strings[0], "The Game");
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(LanguageManager_Tables().state, -1) << "gone with the game data";
}

TEST_F(PlatformHarness, AMalformedLanguageChunkFailsTheLoad) {
    databuild::Description game = Game();
    game.languages = TwoLanguages();
    // Starts from a valid build and damages one word, so the failure can come only from that word.
    std::vector<uint8_t> bytes = databuild::Build(game);
    // Chunks begin after an 8-byte file header, each with a 4-byte tag, a 4-byte size and then its
    // body. A chunk at 8 with size 64 puts the next tag at 8 + 8 + 64 = 80. The walk has no end
    // check: it relies on the LANG chunk that TwoLanguages puts in.
    size_t at = 8;
    while (std::memcmp(&bytes[at], "LANG", 4) != 0) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        at += 8 + size;
    }
    // Half a billion languages in a chunk of 18 words.
    const int32_t languages = 500000000;
    // Skips the tag and size (8 bytes) and the body's first word (4) to reach the language count.
    // The entry count stays 3, as the message shows.
    std::memcpy(&bytes[at + 8 + 4], &languages, 4);
    // The fixture's Start would build the data afresh from a description, so the altered bytes go
    // to the harness directly.
    HarnessOptions options;
    options.gameData = bytes;
    EXPECT_FALSE(harness_.Start(options));
    // Stop is called even though the start failed, because it is what returns the exit code.
    EXPECT_EQ(harness_.Stop(), 1);
    EXPECT_NE(g_printed.find("Failed to load the game data: LANG chunk: 500000000 languages of 3 entries need"),
              std::string::npos)
        << g_printed;
    // The refused chunk must leave no half-filled tables behind.
    EXPECT_EQ(LanguageManager_Tables().state, -1);
}

}  // namespace

}  // namespace platform_harness_tests
