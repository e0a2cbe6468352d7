// The game's save file in the real runner, with no service replaced: a game
// object turns a struct shaped like the game's save into JSON, writes it to
// "savegame.json" with the text-file built-ins, finds it again next frame and
// parses it back; a second runner on the same save area reads it and deletes
// it; a text file left open at the end is on disk once the runner stops.
#include <gtest/gtest.h>

#include <json-c/json.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/shared_string.h"
#include "runner/data/file_support.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/one_room_game.h"
#include "tests/support/save_data.h"
#include "tools/databuild/databuild.h"

namespace save_file_harness_tests {

namespace {

int32_t g_run = 0;
int32_t g_frame = 0;
std::string g_written;         // json_stringify's text in the first frame
double g_closed = -1;          // file_text_close's result
double g_exists = -1;          // file_exists in the second frame
std::string g_read;            // file_text_readln's line
std::string g_reparsed;        // json_stringify of json_parse of that line
std::string g_secondRunRead;   // what the second runner parsed and wrote again
double g_deleted = -1;
double g_existsAfterDelete = -1;

RValue Real(double value) { return RValue_MakeReal(value); }
RValue Text(const char* text) {
    RValue v{};
    Value_SetString(&v, text);
    return v;
}
std::string TextOf(const RValue& value) {
    return RValue_Kind(&value) == VALUE_STRING && value.str != nullptr && value.str->text != nullptr ? value.str->text : "";
}

// Calls a built-in with the arguments (taken) and answers its result.
RValue Call(const char* name, std::vector<RValue> args, CInstance* self) {
    RValue result = CallRegistered(name, args, self);
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}
double CallReal(const char* name, std::vector<RValue> args, CInstance* self) {
    RValue result = Call(name, std::move(args), self);
    const double real = RValue_Kind(&result) == VALUE_REAL || RValue_Kind(&result) == VALUE_BOOL ? result.real : -99;
    RValue_Free(&result);
    return real;
}
std::string CallText(const char* name, std::vector<RValue> args, CInstance* self) {
    RValue result = Call(name, std::move(args), self);
    std::string text = TextOf(result);
    RValue_Free(&result);
    return text;
}

// Reads "savegame.json" whole through the text-file built-ins.
std::string ReadSave(CInstance* self) {
    const double id = CallReal("file_text_open_read", {Text("savegame.json")}, self);
    if (id < 0) return "<not opened>";
    std::string text = CallText("file_text_readln", {Real(id)}, self);
    CallReal("file_text_close", {Real(id)}, self);
    return text;
}

// json_stringify of json_parse of the text.
std::string Reparse(const std::string& text, CInstance* self) {
    RValue parsed = Call("json_parse", {Text(text.c_str())}, self);
    return CallText("json_stringify", {parsed}, self);
}

void StepEvent(CInstance* self, CInstance*) {
    ++g_frame;
    if (g_run == 1 && g_frame == 1) {
        g_written = CallText("json_stringify", {SaveShapedData(4, 2)}, self);
        const double id = CallReal("file_text_open_write", {Text("savegame.json")}, self);
        CallReal("file_text_write_string", {Real(id), Text(g_written.c_str())}, self);
        g_closed = CallReal("file_text_close", {Real(id)}, self);
    } else if (g_run == 1 && g_frame == 2) {
        g_exists = CallReal("file_exists", {Text("savegame.json")}, self);
        g_read = ReadSave(self);
        g_reparsed = Reparse(g_read, self);
    } else if (g_run == 2 && g_frame == 1) {
        g_secondRunRead = Reparse(ReadSave(self), self);
        g_deleted = CallReal("file_delete", {Text("savegame.json")}, self);
        g_existsAfterDelete = CallReal("file_exists", {Text("savegame.json")}, self);
        const double open = CallReal("file_text_open_write", {Text("journal/unclosed.txt")}, self);
        CallReal("file_text_write_string", {Real(open), Text("last words\n")}, self);
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_saver_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// True when both texts parse to equal JSON values, members in any order.
bool SameJson(const std::string& a, const std::string& b) {
    json_object* x = json_tokener_parse(a.c_str());
    json_object* y = json_tokener_parse(b.c_str());
    const bool same = x != nullptr && y != nullptr && json_object_equal(x, y) != 0;
    json_object_put(x);
    json_object_put(y);
    return same;
}

std::string FileText(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    std::string text;
    char chunk[256];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    return text;
}

// One run of the saver game with the steps given.
void RunGame(int32_t run, int32_t frames) {
    g_run = run;
    g_frame = 0;
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(StepObjectGame("obj_saver", "SaveGame"));
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(frames);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
}

TEST(SaveFileHarness, TheGamesSaveIsWrittenFoundParsedReadByANewRunAndDeleted) {
    char pattern[] = "/tmp/vandrel_save_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    const std::string saveArea = root + "/data/SaveGame/";
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    {
        HomeEnvironment environment(root);
        RunGame(1, 1);
        EXPECT_EQ(g_closed, 1) << "the close wrote the file";
        // json-c's text: doubles with "%.17g" and ".0" on whole values, "/"
        // escaped, no blanks; members in the order of each struct's member
        // table, which follows the slot ids the run gave their names.
        const std::string expected =
            "{\"globals\":{\"global_0\":0.0,\"global_1\":\"value\\/global_1\",\"global_2\":true,"
            "\"global_3\":37.049999999999997},\"skill_tree\":[{\"id\":\"skill_0\",\"level\":0.0},"
            "{\"id\":\"skill_1\",\"level\":1.0}]}";
        EXPECT_TRUE(SameJson(g_written, expected)) << g_written;
        EXPECT_EQ(g_written.size(), expected.size()) << g_written;
        for (const char* member : {"\"global_0\":0.0", "\"global_1\":\"value\\/global_1\"", "\"global_2\":true",
                                   "\"global_3\":37.049999999999997",
                                   "\"skill_tree\":[{\"id\":\"skill_0\",\"level\":0.0},{\"id\":\"skill_1\",\"level\":1.0}]"}) {
            EXPECT_NE(g_written.find(member), std::string::npos) << member;
        }
        EXPECT_EQ(FileText(saveArea + "savegame.json"), g_written) << "no line end added";

        RunGame(1, 2);
        EXPECT_EQ(g_exists, 1);
        EXPECT_EQ(g_read, g_written);
        EXPECT_EQ(g_reparsed, g_written) << "parsed back to equal values";

        RunGame(2, 1);
        EXPECT_TRUE(SameJson(g_secondRunRead, g_written)) << "a new runner reads what the last one wrote: "
                                                          << g_secondRunRead;
        EXPECT_EQ(g_deleted, 1);
        EXPECT_EQ(g_existsAfterDelete, 0);
        struct stat info {};
        EXPECT_NE(stat((saveArea + "savegame.json").c_str(), &info), 0);
        EXPECT_EQ(FileText(saveArea + "journal/unclosed.txt"), "last words\r\n")
            << "a text file left open is written back when the runner stops";
    }
    Console_SetStdoutSink(previous);
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace

}  // namespace save_file_harness_tests
