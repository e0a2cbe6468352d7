// Buffers and files in the real runner: a game object's step event saves a
// buffer as "scores.bin", which lands in the save area that start-up set up
// (game_save_id), and loads it back equal in the next frame; temp_directory
// names the run's temporary folder, removed at shutdown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/file_support.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace {

// The step event runs inside the runner and returns nothing to the test, so it leaves its results
// in these globals for the test body to check once the run has ended. g_frame selects the event's
// work: it must be 0 before the start so that the first step saves and the second loads.
int32_t g_frame = 0;
std::vector<double> g_loaded;
std::string g_loadedText;
std::string g_saveId;
std::string g_tempDirectory;

RValue Real(double value) {
    RValue v{};
    RValue_InitReal(&v, value);
    return v;
}

// The caller owns the string in the returned value and releases it with RValue_Free, as StepEvent
// does after each call.
RValue Text(const char* text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text);
    return v;
}

void Discard(const char* name, std::vector<RValue>& args, CInstance* self) {
    RValue result = CallRegistered(name, args, self);
    RValue_Free(&result);
}

// Reads a built-in through its registered getter, with no instance and index 0. A failed lookup or
// a value that is not a string gives a marker text, so the later comparison fails and shows the
// cause. The text is copied out before the value is freed.
std::string Variable(const char* name) {
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
    if (entry == nullptr || entry->getter == nullptr) return "<missing>";
    RValue value{};
    RValue_InitUndefined(&value);
    entry->getter(nullptr, 0, &value);
    std::string text = RValue_Kind(&value) == VALUE_STRING ? value.str->text : "<not a string>";
    RValue_Free(&value);
    return text;
}

// Frame 1 writes, saves and deletes the buffer, so frame 2 can get the contents only from the
// file. Later frames would do nothing.
void StepEvent(CInstance* self, CInstance*) {
    ++g_frame;
    if (g_frame == 1) {
        // With alignment 1 no padding falls between the writes: the u32 takes bytes 0 to 3 and the
        // text with its NUL bytes 4 to 8.
        std::vector<RValue> create = {Real(16), Real(buffer_grow), Real(1)};
        RValue buffer = CallRegistered("buffer_create", create, self);
        std::vector<RValue> write = {buffer, Real(buffer_u32), Real(123456)};
        Discard("buffer_write", write, self);
        std::vector<RValue> writeText = {buffer, Real(buffer_string), Text("high")};
        Discard("buffer_write", writeText, self);
        RValue_Free(&writeText[2]);
        std::vector<RValue> save = {buffer, Text("scores.bin")};
        Discard("buffer_save", save, self);
        RValue_Free(&save[1]);
        std::vector<RValue> remove = {buffer};
        Discard("buffer_delete", remove, self);
        g_saveId = Variable("game_save_id");
        g_tempDirectory = Variable("temp_directory");
    } else if (g_frame == 2) {
        std::vector<RValue> load = {Text("scores.bin")};
        RValue buffer = CallRegistered("buffer_load", load, self);
        RValue_Free(&load[0]);
        // A failed load leaves g_loaded empty, which the test's final comparison reports.
        if (RValue_Kind(&buffer) != VALUE_REF) return;
        std::vector<RValue> size = {buffer};
        RValue got = CallRegistered("buffer_get_size", size, self);
        g_loaded.push_back(got.real);
        // Reads follow the order of the writes, since each continues where the last one stopped.
        std::vector<RValue> read = {buffer, Real(buffer_u32)};
        got = CallRegistered("buffer_read", read, self);
        g_loaded.push_back(RValue_AsReal(&got));
        std::vector<RValue> readText = {buffer, Real(buffer_string)};
        got = CallRegistered("buffer_read", readText, self);
        if (RValue_Kind(&got) == VALUE_STRING) g_loadedText = got.str->text;
        RValue_Free(&got);
        Discard("buffer_delete", size, self);
    }
}

// The entry's name carries the object name obj_saver, which must agree with the one passed to
// StepObjectGame.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_saver_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

// The descriptor keeps a pointer to the table, which is static and so outlives the run.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

TEST(BufferSaveHarness, ASavedBufferLandsInTheSaveAreaAndLoadsBackNextFrame) {
    // mkdtemp replaces the X characters in place, so this must be a writable array, and root is
    // copied only afterwards.
    char pattern[] = "/tmp/vandrel_buffer_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    {
        // Declared before the harness, so it is destroyed after it and the environment holds for
        // the whole run.
        HomeEnvironment environment(root);
        g_frame = 0;
        g_loaded.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(StepObjectGame("obj_saver", "BufferGame"));
        ASSERT_TRUE(harness.Start(options));
        // Stepping a single frame lets the file be checked on disk before the second frame loads
        // it.
        harness.StepFrames(1);
        const std::string saved = root + "/data/BufferGame/scores.bin";
        struct stat info {};
        EXPECT_EQ(stat(saved.c_str(), &info), 0) << saved;
        EXPECT_EQ(info.st_size, 9) << "a u32 and \"high\" with its NUL";
        harness.StepFrames(1);
        EXPECT_EQ(harness.Stop(), 0);
        // Clears the hook so that later tests in this process do not start with this script table.
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
    }
    Console_SetStdoutSink(previous);

    EXPECT_EQ(g_saveId, root + "/data/BufferGame/");
    EXPECT_EQ(g_loaded, (std::vector<double>{9, 123456}));
    EXPECT_EQ(g_loadedText, "high");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the folder's name is left open.
    EXPECT_EQ(g_tempDirectory.rfind(root + "/tmp/Vandrel.", 0), 0u) << g_tempDirectory;
    struct stat info {};
    EXPECT_NE(stat(g_tempDirectory.c_str(), &info), 0) << "removed at shutdown";
    EXPECT_EQ(TempDirectory_Get(), nullptr);
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace
