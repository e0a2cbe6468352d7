// The runner interface record in the real runner's start-up with no service
// faked: the game's EXTN names "extest.dll" (the test library, placed beside
// the game data), the loader hands its initialise entry a record, and the
// library's functions call the runner through its own copy of it after the
// loader has returned: logging, base64, options, asynchronous events with
// ds_maps and buffers, buffer bytes, structs, scripts and functions by name,
// paths and allow-lists, and an HTTP request to a loopback server.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_table.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/save_area.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "tests/extension/extension_fixture.h"
#include "tests/extension/native_library.h"
#include "tests/net/servers/local_http_server.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"
#include "tests/support/temp_path.h"
#include "tests/support/step_until.h"
#include "tools/databuild/databuild_manifest.h"

namespace runner_record_run_test {

// Runs a small generated game with the test library as its extension and checks what the library
// gets from the runner. A test makes a ManifestGameRun, Start writes the data beside the library
// and starts the game, and the test then calls library functions through pointers from Get. Posted
// events and HTTP answers show up after frames are stepped. Results come back as return values,
// through g_seen, which the game's event fills, or through g_log, which the console sink fills.
// SetUp clears both and resets the library before Start, because start-up itself already calls
// into the library.
#define RECORD_MANIFEST(X)                   \
    X(Event, vnl_Object_obj_record_Other_70) \
    X(Script, vnl_Script_scr_double)

// The names table and the function table below both come from RECORD_MANIFEST, so a new event or
// script is added there and the two cannot fall out of step.
VNL_MANIFEST_DECLARE(RECORD_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, RECORD_MANIFEST);

// What the asynchronous event saw of async_load.
struct Seen {
    // Counts events since SetUp, while id and value hold what the latest one carried.
    int32_t events = 0;
    std::string id;
    double value = 0;
};
// A global, because the event handler is a free function with no way to reach the fixture.
Seen g_seen;

// Runs inside StepFrames and keeps copies, since the tests look at g_seen after the step has
// returned.
void vnl_Object_obj_record_Other_70(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_record_Other_70", self, other);
    ++g_seen.events;
    g_seen.id = AsyncLoadText("id", self);
    g_seen.value = AsyncLoadReal("value", self);
}

// return argument0 * 2
RValue* vnl_Script_scr_double(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    // The library calls this by the index it found: 21 goes in and 42 comes out.
    vnl::ScriptScope f("vnl_Script_scr_double", self, other, result, argc, argv);
    return f.Return(vnl::Value(f.Arg(0).Real() * 2));
}

VNL_MANIFEST_TABLE(g_table, RECORD_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

using namespace extension_fixture;
using native_library::Library;
using native_library::Real;
using native_library::Str;

// Builds the game anew for each start, so that a test can vary the header's option word. The event
// entry 7, 70 is what ties obj_record to the Other_70 handler, and the three options are the ones
// the options test reads back by name.
databuild::Description Game(uint32_t optionWord) {
    databuild::ObjectDescription object;
    object.name = "obj_record";
    object.events = {{7, 70, 0}};
    databuild::Description game = ManifestGameRun::Game(object, kManifest, std::size(kManifest));
    game.header->optionWord = optionWord;
    databuild::ExtensionFunctionDescription add = Function("add_native", 1, {2, 2});
    add.externalName = "ext_add";
    add.callingConvention = 12;
    auto package = Package("record.id", "Recorder", {File("extest.dll", "", "", {add})},
                           {Option("flag", "True", 0), Option("ratio", "0.5", 1), Option("motto", "ashes", 2)});
    game.extensions = std::vector<databuild::ExtensionPackageDescription>{package};
    return game;
}

// Grows until a test clears it. Tests clear it just before the output they look for, and print it
// when start-up fails.
std::string g_log;
void Capture(const char* text) { g_log += text; }

class RecordRun : public ::testing::Test {
protected:
    // The folder is emptied before Place because copy_file fails when its target exists. ext_reset
    // comes before Start, not after it, because the initialise count that the first test reads is
    // made during start-up.
    void SetUp() override {
        g_seen = Seen{};
        folder_ = Test_TempPath("record_run/");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(library_.Place(folder_, EXTEST_LIBRARY));
        library_.Get<void (*)()>("ext_reset")();
        g_log.clear();
    }
    // The library is closed before its file is deleted. Close does nothing when Place failed, so
    // this also holds after a SetUp that stopped early.
    void TearDown() override {
        library_.Close();
        std::filesystem::remove_all(folder_);
    }

    // Returns false when the run did not start. Tests assert on it, since the calls that follow
    // rely on a filled record in the library.
    bool Start(ManifestGameRun& run, uint32_t optionWord = 0) {
        return native_library::StartInFolder(run.harness, folder_, databuild::Build(Game(optionWord)), "", Capture);
    }

    // The symbol is cast to whatever type the caller names and nothing checks it, so the type must
    // match the library's own declaration.
    template <typename F>
    F Get(const char* name) const {
        return library_.Get<F>(name);
    }

    // external_define of a value-signature function of the library.
    static double DefineValueFunction(const char* name) {
        // The result is the id that external_call takes as its first argument; callers check that
        // it is not negative. The arguments stay owned here and are freed after the call.
        std::vector<RValue> args{Str("extest.dll"), Str(name), Real(0), Real(0), Real(1), Real(0)};
        RValue result = CallRegistered("external_define", args);
        for (RValue& arg : args) RValue_Free(&arg);
        return RealResult(result);
    }

    std::string folder_;
    Library library_;
};

TEST_F(RecordRun, TheEntryGetsAFullRecordOnceAndItsOutputSlotsPrintAsTheyShould) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    EXPECT_EQ(Get<int (*)()>("ext_initialise_calls")(), 1);
    // The size is that of the record as the library sees it, so adding or removing a slot on
    // either side has to keep it at 800 bytes.
    EXPECT_EQ(Get<uint64_t (*)()>("ext_record_size")(), 800u);
    EXPECT_EQ(Get<int (*)()>("ext_record_null_slots")(), 0);
    EXPECT_EQ(*Get<int32_t* (*)()>("ext_extension_word")(), 0);

    // Start-up text is dropped first, so that a match can only come from the call below.
    g_log.clear();
    Get<void (*)()>("ext_trace_percent")();
    EXPECT_NE(g_log.find("50% of the way\n"), std::string::npos) << g_log;

    // 2 bytes and then two-byte characters: byte 1022 starts a character
    // that the 1023-byte cut would split, so it goes whole.
    std::string text = "ab";
    while (text.size() < 2000) text += "\xC3\xA9";
    // Characters start at even offsets here, as the text is 2 bytes plus pairs. 1022 is even, so
    // 1022 bytes end on a whole character, while 1023 would take the first half of the next.
    g_log.clear();
    Get<void (*)(const char*)>("ext_trace_text")(text.c_str());
    EXPECT_NE(g_log.find(text.substr(0, 1022)), std::string::npos);
    EXPECT_EQ(g_log.find(text.substr(0, 1023)), std::string::npos) << "no half character";
    // With 1022 bytes of text, this leaves at most 7 bytes for anything else, such as a line end.
    EXPECT_LT(g_log.size(), 1030u);

    g_log.clear();
    Get<void (*)(int)>("ext_log_from_c")(7);
    EXPECT_NE(g_log.find("from C 7 and more\n"), std::string::npos) << g_log;
    run.harness.Stop();
}

TEST_F(RecordRun, Base64ChecksTheOutputSizeBeforeWriting) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    auto encode = Get<int (*)(const char*, int64_t, char*, int64_t)>("ext_base64");
    struct Case {
        const char* data;
        int64_t length;
        int64_t outSize;
        int ok;
        const char* text;  // what the output holds afterwards
    };
    // The sizes fit a rule of encoded length plus 4: 3 bytes give 4 characters, so 8 passes and 7
    // fails; 4 bytes give 8 characters, so 12 passes and 11 fails; no bytes pass with 4.
    const Case cases[] = {
        {"Man", 3, 8, 1, "TWFu"},  {"Man", 3, 7, 0, "#######"}, {"", 0, 4, 1, ""},
        {"Ma", 2, 3, 0, "###"},    {"Many", 4, 12, 1, "TWFueQ=="}, {"Many", 4, 11, 0, "###########"},
    };
    for (const Case& c : cases) {
        char out[16];
        // The fill shows whether a refused call wrote anything: all outSize marks must still be
        // there. The zero after them ends the string for the comparison, and the largest outSize,
        // 12, stays inside the 16 bytes.
        std::memset(out, '#', sizeof out);
        out[c.outSize] = '\0';
        EXPECT_EQ(encode(c.data, c.length, out, c.outSize), c.ok) << c.data << " into " << c.outSize;
        EXPECT_STREQ(out, c.text) << c.data << " into " << c.outSize;
    }
    run.harness.Stop();
}

TEST_F(RecordRun, OptionsVersionArraysAndTheHeaderFlagAreRead) {
    // One run with the header bit clear and one with it set, so that a slot which always gave the
    // same answer would fail. The options do not depend on the bit and are read in the first run
    // alone.
    for (uint32_t optionWord : {0u, 1u << 16}) {
        ManifestGameRun run(DescriptorInit);
        ASSERT_TRUE(Start(run, optionWord)) << g_log;
        EXPECT_EQ(Get<int (*)()>("ext_header_flag")(), optionWord != 0 ? 1 : 0);
        if (optionWord != 0) continue;

        auto number = Get<double (*)(const char*, const char*)>("ext_option_number");
        // The option's text is "True", so reading it as a number has to turn the word into 1.
        EXPECT_EQ(number("Recorder", "flag"), 1.0);
        EXPECT_EQ(number("Recorder", "ratio"), 0.5);
        // An unknown option reads as 0 and, as text from an unknown extension, as an empty string,
        // never as a null pointer.
        EXPECT_EQ(number("Recorder", "absent"), 0.0);
        auto text = Get<const char* (*)(const char*, const char*)>("ext_option_text");
        EXPECT_STREQ(text("Recorder", "motto"), "ashes");
        EXPECT_STREQ(text("Nobody", "motto"), "");
        RValue value{};
        Get<void (*)(RValue*, const char*, const char*)>("ext_option_value")(&value, "Recorder", "motto");
        EXPECT_EQ(RValue_GetStringOrEmpty(&value), std::string("ashes"));
        RValue_Free(&value);
        auto version = Get<const char* (*)(const char*)>("ext_version");
        EXPECT_STREQ(version("Recorder"), "1.2.3");
        EXPECT_STREQ(version("Nobody"), "");

        auto length = Get<int (*)(const RValue*)>("ext_array_length");
        const RValue real = Real(4);
        // A value that is no array gives -1, which keeps it apart from an empty array, whose
        // length is 0.
        EXPECT_EQ(length(&real), -1);
        const double reals[3] = {1, 2, 3};
        for (int32_t count : {0, 3}) {
            RValue array{};
            Array_FromReals(&array, reals, count);
            EXPECT_EQ(length(&array), count);
            RValue_Free(&array);
        }
        run.harness.Stop();
    }
}

TEST_F(RecordRun, MapsMadeInTheLibraryArriveAsAsynchronousEvents) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    const int map = Get<int (*)(int, double)>("ext_post_record_map")(70, 7.5);
    EXPECT_GE(map, 0);
    // Posting only queues the event: the handler has not run until a frame is stepped.
    EXPECT_EQ(g_seen.events, 0);
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    EXPECT_EQ(g_seen.events, 1);
    EXPECT_EQ(g_seen.id, "record");
    EXPECT_EQ(g_seen.value, 7.5);

    int buffer = -1;
    Get<int (*)(int, int*)>("ext_post_with_buffer")(70, &buffer);
    ASSERT_GE(buffer, 0);
    // The buffer has to outlive the call that posted it, because the event reads it a frame later.
    EXPECT_NE(Buffer_FromIndex(buffer), nullptr);
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    EXPECT_EQ(g_seen.events, 2);
    EXPECT_EQ(g_seen.id, "buffered");
    EXPECT_EQ(Buffer_FromIndex(buffer), nullptr) << "the buffer goes with its event";
    run.harness.Stop();
}

TEST_F(RecordRun, ListsAndNestedStructuresAreBuiltAndFreedThroughTheRecord) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    int outer = -1, list = -1, inner = -1;
    int results[4] = {-1, -1, -1, -1};
    // The four results come from adding entries to maps, good and refused ones; the three indices
    // tell which structures to look for afterwards.
    Get<void (*)(int*, int*, int*, int*)>("ext_nested_structures")(&outer, &list, &inner, results);
    EXPECT_EQ(results[0], 1) << "an int64 under a new key";
    EXPECT_EQ(results[1], 0) << "the key exists";
    EXPECT_EQ(results[2], 1) << "a bool";
    EXPECT_EQ(results[3], 0) << "no key";
    EXPECT_NE(DsMap_FromIndex(outer), nullptr) << "the map itself stays";
    EXPECT_EQ(DsList_GetTable().Get(list), nullptr) << "its nested list went";
    EXPECT_EQ(DsMap_FromIndex(inner), nullptr) << "and the list's nested map";

    RValue text = Str("kept");
    Get<void (*)(int, const char*, const RValue*)>("ext_map_add_value")(outer, "copy", &text);
    // Freed before the lookup, so the test passes only if the map holds the text by itself.
    RValue_Free(&text);
    RValue key = Str("copy");
    {
        // The pair points into the map, so it is read under the lock. The block ends the lock
        // before the library is called to destroy the map.
        DsMutexGuard lock;
        const DsMapPair* pair = DsMap_FromIndex(outer)->Find(&key);
        EXPECT_TRUE(pair != nullptr && RValue_GetStringOrEmpty(&pair->value) == std::string("kept"));
    }
    RValue_Free(&key);
    Get<void (*)(int)>("ext_destroy_map")(outer);
    EXPECT_EQ(DsMap_FromIndex(outer), nullptr);

    const int32_t holder = DsListCreate();
    const int32_t held = CreateDsMap(0);
    DsListAddMap(holder, held);
    // Frees what the list holds but not the list: holder is still in the table afterwards, while
    // the map in it is gone.
    Get<void (*)(int)>("ext_free_list_nested")(holder);
    EXPECT_NE(DsList_GetTable().Get(holder), nullptr);
    EXPECT_EQ(DsMap_FromIndex(held), nullptr);
    run.harness.Stop();
}

TEST_F(RecordRun, LocksMemoryAndTheMessageBoxSlotsWork) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    EXPECT_EQ(Get<int (*)()>("ext_mutex_cycle")(), 1);
    EXPECT_EQ(Get<int (*)()>("ext_memory_cycle")(), 1);
    // Off the main thread the box only logs: it answers at once.
    int shown = -1;
    std::thread library([&] { shown = Get<int (*)(const char*)>("ext_message_box")("from a library thread"); });
    // The join also makes it right to read shown here, as the other thread wrote it.
    library.join();
    EXPECT_EQ(shown, 0);
    run.harness.Stop();
}

TEST_F(RecordRun, BufferBytesGoInAndComeBackAndBadIndicesAreRefused) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    char out[16] = {};
    int index = -1;
    const int read = Get<int (*)(const char*, int, char*, int, int*)>("ext_buffer_roundtrip")("abc", 3, out,
                                                                                           int(sizeof out), &index);
    // Two zero bytes and then the three of "abc" make 5. The expected string is given its length
    // because it would otherwise end at the first zero.
    ASSERT_EQ(read, 5);
    EXPECT_EQ(std::string(out, 5), std::string("\0\0abc", 5));
    EXPECT_NE(Buffer_FromIndex(index), nullptr);

    auto bad = Get<int (*)(int, int*)>("ext_buffer_bad");
    for (int badIndex : {-1, 99999}) {
        // Starts at 0 so that the -1 expected below must have been written by the refused call.
        int fill = 0;
        EXPECT_EQ(bad(badIndex, &fill), 0) << "false, nothing handed out: " << badIndex;
        EXPECT_EQ(fill, -1) << badIndex;
    }
    run.harness.Stop();
}

TEST_F(RecordRun, StructsAreBuiltReadAndCheckedThroughTheRecord) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    const double make = DefineValueFunction("ext_struct");
    const double check = DefineValueFunction("ext_struct_arg");
    ASSERT_GE(make, 0) << g_log;
    ASSERT_GE(check, 0) << g_log;

    RValue made = CallRegisteredTaking("external_call", {Real(make), Str("given")});
    ASSERT_EQ(RValue_Kind(&made), VALUE_OBJECT);
    // args holds a plain copy of made, which still owns the struct, so just the name is freed
    // here. The caller frees the result.
    auto member = [&](const char* name) {
        std::vector<RValue> args{made, Str(name)};
        RValue result = CallRegistered("variable_struct_get", args);
        RValue_Free(&args[1]);
        return result;
    };
    auto number = [&](const char* name) {
        RValue value = member(name);
        const double real = RValue_ToReal(&value);
        RValue_Free(&value);
        return real;
    };
    RValue flag = member("flag");
    // The kind is checked as well as the number, since a real 1 would also read as 1.0.
    EXPECT_EQ(RValue_Kind(&flag), VALUE_BOOL);
    EXPECT_EQ(number("flag"), 1.0);
    EXPECT_EQ(number("ratio"), 0.25);
    EXPECT_EQ(number("count"), -7);
    EXPECT_EQ(number("again"), 12);
    RValue big = member("big");
    EXPECT_EQ(RValue_Kind(&big), VALUE_INT64);
    // 2 to the power of 40 does not fit in 32 bits, so a value cut short on the way would show.
    EXPECT_EQ(big.v64, int64_t(1) << 40);
    for (const char* name : {"copy", "label"}) {
        RValue text = member(name);
        EXPECT_EQ(RValue_GetStringOrEmpty(&text), std::string(name[0] == 'c' ? "given" : "made natively"));
        RValue_Free(&text);
    }
    // Gives a pointer to the member's value inside the struct, or null when there is no such
    // member, so made must stay alive while it is used.
    auto find = Get<const RValue* (*)(RValue*, const char*)>("ext_struct_member");
    ASSERT_NE(find(&made, "ratio"), nullptr);
    EXPECT_EQ(find(&made, "ratio")->real, 0.25);
    EXPECT_EQ(find(&made, "absent"), nullptr);

    // Room for two of five names.
    RValue five{};
    Value_NewScriptStruct(&five);
    for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) five.obj->AddRealByName(name, 1, 0);
    const char* names[3] = {nullptr, nullptr, nullptr};
    // Goes in as the room in names and comes back as the number written, here 2. The return value
    // is the full number, 5, and the third pointer must stay null.
    int count = 2;
    EXPECT_EQ(Get<int (*)(RValue*, const char**, int*)>("ext_struct_names")(&five, names, &count), 5);
    EXPECT_EQ(count, 2);
    const std::set<std::string> all{"m1", "m2", "m3", "m4", "m5"};
    ASSERT_NE(names[0], nullptr);
    ASSERT_NE(names[1], nullptr);
    // The order of names is not fixed, so the test asks for two different ones out of the five.
    EXPECT_TRUE(all.count(names[0]) && all.count(names[1]) && std::string(names[0]) != names[1]);
    EXPECT_EQ(names[2], nullptr);

    // As compiled code calls it, so that external_call is the current built-in.
    int32_t externalCall = -1;
    ASSERT_TRUE(Function_FindByName("external_call", &externalCall));
    EXPECT_EQ(RaisedMessage([&] {
                  RValue args[2] = {Real(check), Real(3)};
                  RValue* pointers[2] = {&args[0], &args[1]};
                  RValue result{};
                  RValue_InitUndefined(&result);
                  VM_CallBuiltin(nullptr, nullptr, &result, 2, externalCall, pointers);
                  RValue_Free(&result);
              }),
              "external_call argument 1 incorrect type (number) expecting a struct (object)");
    // The vector holds a plain copy of five, which is freed once, through five itself, below.
    std::vector<RValue> given{Real(check), five};
    RValue checked = CallRegistered("external_call", given);
    ASSERT_EQ(RValue_Kind(&checked), VALUE_OBJECT);
    // Points into the struct that checked holds, so it is read before checked is freed.
    const RValue* wasStruct = checked.obj->FindMemberByName("was_struct");
    ASSERT_NE(wasStruct, nullptr);
    EXPECT_TRUE(RValue_ToBool(wasStruct));
    RValue_Free(&checked);
    RValue_Free(&five);
    RValue_Free(&made);
    run.harness.Stop();
}

TEST_F(RecordRun, ScriptsAndFunctionsAreFoundAndCalledByName) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    const int script = Get<int (*)(const char*)>("ext_find_script")("scr_double");
    // The index ranges tell the kinds apart: built-ins lie below 100000, scripts start there, and
    // extension functions start at 500000.
    EXPECT_GE(script, 100000);
    EXPECT_EQ(Get<int (*)(const char*)>("ext_find_script")("scr_missing"), -1);
    RValue result{};
    RValue_InitUndefined(&result);
    RValue argument = Real(21);
    EXPECT_EQ(Get<int (*)(int, CInstance*, int, RValue*, RValue*)>("ext_call_script")(
                  script, ManifestGameRun::FirstInstance(), 1, &result, &argument),
              1);
    EXPECT_EQ(RealResult(result), 42.0);

    auto find = Get<int (*)(const char*, int*)>("ext_find_function");
    int id = 0;
    EXPECT_EQ(find("ds_map_create", &id), 1);
    EXPECT_GE(id, 0);
    EXPECT_LT(id, 100000) << "a built-in";
    EXPECT_EQ(find("vnl_Script_scr_double", &id), 1) << "the name the script list holds";
    EXPECT_EQ(id, script);
    EXPECT_EQ(find("add_native", &id), 1);
    EXPECT_GE(id, 500000) << "an extension function";
    EXPECT_EQ(find("no_such_function", &id), 0);
    // id still held the extension function's index from the find before, so a failed find must
    // overwrite it.
    EXPECT_EQ(id, -1);
    run.harness.Stop();
}

TEST_F(RecordRun, NamesMapToTheProgramFolderAndTheSaveAreaAndFoldersCanBeAllowed) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    EXPECT_EQ(Get<int (*)(const char*)>("ext_file_exists")("libextest.so"), 1);
    EXPECT_EQ(Get<int (*)(const char*)>("ext_file_exists")("absent.bin"), 0);
    char path[1024];
    ASSERT_EQ(Get<int (*)(char*, int64_t, const char*)>("ext_bundle_path")(path, sizeof path, "libextest.so"), 1);
    // Both sides are made canonical, because two spellings of a path can name the same file.
    EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(folder_ + "libextest.so"));
    EXPECT_EQ(Get<int (*)(char*, int64_t, const char*)>("ext_bundle_path")(path, 4, "libextest.so"), 0)
        << "a path that does not fit";

    ASSERT_EQ(Get<int (*)(char*, int64_t, const char*)>("ext_save_path")(path, sizeof path, "record_note.txt"), 1);
    // The save path is the directory text and the name simply joined, so the directory text has to
    // bring its own separator.
    EXPECT_EQ(std::string(path), std::string(Get<const char* (*)()>("ext_save_directory")()) + "record_note.txt");
    EXPECT_EQ(Get<int (*)(const char*)>("ext_save_file_exists")("record_note.txt"), 0);
    // An ofstream does not create folders, so the save folder is made first. The stream is a
    // temporary and closes at the end of its statement, before the file is looked for.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "note";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(Get<int (*)(const char*)>("ext_save_file_exists")("record_note.txt"), 1);
    // TearDown clears just folder_, so the note is removed here; left behind, it could make the
    // check for its absence fail in a later run.
    std::filesystem::remove(path);

    // The allow-list keeps its entries for the process: a folder of its own
    // for each run of the test.
    static int runs = 0;
    const std::string allowed = folder_ + "allowed" + std::to_string(++runs);
    std::filesystem::create_directories(allowed);
    EXPECT_EQ(Get<int (*)(const char*)>("ext_directory_exists")(allowed.c_str()), 1);
    EXPECT_EQ(Get<int (*)(const char*)>("ext_directory_exists")((allowed + "/none").c_str()), 0);
    auto listed = Get<int (*)(const char*)>("ext_read_directory_listed");
    // The file and its inner folder are never created: being listed depends on the path lying
    // under an allowed folder, not on the file existing.
    EXPECT_EQ(listed((allowed + "/inner/file.txt").c_str()), 0);
    Get<void (*)(const char*)>("ext_allow_read_directory")(allowed.c_str());
    EXPECT_EQ(listed((allowed + "/inner/file.txt").c_str()), 1);
    EXPECT_EQ(listed(allowed.c_str()), 1);
    run.harness.Stop();
}

TEST_F(RecordRun, AnHttpGetReachesALoopbackServerAndItsCompletionGetsTheBody) {
    // Declared before run, so that it is destroyed after it and the server outlives the game that
    // talks to it.
    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    // Read before the request, as the request moves the counter on by one.
    const int32_t next = *Get<int32_t* (*)()>("ext_http_counter")();
    const int id = Get<int (*)(const char*)>("ext_http_get")(server.Url("/text").c_str());
    EXPECT_EQ(id, next) << "the counter is the id the next request gets";
    EXPECT_EQ(*Get<int32_t* (*)()>("ext_http_counter")(), next + 1);
    // The answer arrives while frames are stepped, so the test steps until the completion has been
    // counted and then checks that it came once.
    ASSERT_TRUE(StepUntil(run.harness, [&] { return Get<int (*)()>("ext_http_completions")() > 0; }));
    EXPECT_EQ(Get<int (*)()>("ext_http_completions")(), 1);
    EXPECT_EQ(Get<int (*)()>("ext_http_status")(), 200);
    EXPECT_STREQ(Get<const char* (*)()>("ext_http_body")(), "hello");
    run.harness.Stop();
}

}  // namespace runner_record_run_test
