// Asynchronous buffer saves and loads and zip archives in the real runner,
// no service replaced: the test calls the built-ins between frames as game
// code would, and the object's Save-Load event (Other 72), written with the
// authoring layer, records each async_load it is handed. Files land in the
// save area under the test's own home folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_support.h"
#include "runner/net/async_save_load.h"
#include "runner/net/zip_file.h"
#include "runner/vm/authoring.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"

namespace buffer_async_harness_test {

// This one list feeds the three manifest macros below, so an event handler added here reaches the
// declarations, the names and the table together.
#define ASYNC_MANIFEST(X) X(Event, vnl_Object_obj_async_Other_72)

VNL_MANIFEST_DECLARE(ASYNC_MANIFEST)
VNL_MANIFEST_NAMES(kAsyncManifest, ASYNC_MANIFEST);

// One recorded Save-Load event. Equality compares the doubles exactly, which works because ids,
// statuses and errors are whole numbers.
struct Event {
    double id;
    double status;
    double error;
    bool operator==(const Event& o) const { return id == o.id && status == o.status && error == o.error; }
};
// The event handler and the console sink are plain functions with no access to the fixture, so
// what they record lives at namespace scope. It outlasts a single test, and SetUp therefore
// empties both.
std::vector<Event> g_events;
std::string g_log;

// Runs as the object's Save-Load event while the runner steps a frame. It copies three numbers out
// of async_load at once, so the tests can compare them after the event is over.
void vnl_Object_obj_async_Other_72(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_async_Other_72", self, other);
    g_events.push_back({AsyncLoadReal("id", self), AsyncLoadReal("status", self), AsyncLoadReal("error", self)});
}

VNL_MANIFEST_TABLE(g_asyncTable, ASYNC_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_asyncTable, int32_t(std::size(g_asyncTable)));
}

// Appends console text as it arrives, with no separator added, so the tests search the log for
// fragments instead of comparing it whole.
void Capture(const char* text) { g_log += text; }

RValue Real(double value) {
    RValue v{};
    RValue_InitReal(&v, value);
    return v;
}

RValue Text(const char* text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text);
    return v;
}

// Call frees every argument it is given. A value that is needed again after a call, such as a
// buffer handle or the zip object, must therefore be passed as a Copy.
RValue Copy(const RValue& value) {
    RValue copy{};
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, &value);
    return copy;
}

// Calls a built-in with the arguments, released afterwards.
RValue Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}

// Gives the built-in's answer as a double, or -999 when the answer is not a real. That keeps a
// wrong kind of result apart from -1, which several of these built-ins answer themselves.
double CallReal(const char* name, std::vector<RValue> args) {
    RValue result = Call(name, std::move(args));
    const double real = RValue_Kind(&result) == VALUE_REAL ? result.real : -999;
    RValue_Free(&result);
    return real;
}

// Gives the text of the error the built-in raises. The tests expect an empty string where the call
// goes through, so this also serves to check that nothing was raised.
std::string Raised(const char* name, std::vector<RValue> args) {
    return RaisedMessage([&] {
        RValue result = Call(name, std::move(args));
        RValue_Free(&result);
    });
}

// A file that cannot be opened reads as "<missing>", which keeps it distinct from a file that
// exists but is empty.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for folders as well as files, which the save area check in SetUp relies on.
bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The stream is a temporary, destroyed at the end of the statement. The bytes are therefore
// flushed and the file closed before the caller goes on to read it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A grow buffer holding the text's bytes.
RValue TextBuffer(const std::string& text) {
    // The buffer starts at size 0 and grows with each byte written. The cast to uint8_t below
    // keeps a char above 127 from turning into a negative number.
    RValue buffer = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    for (char c : text) {
        RValue written = Call("buffer_write", {Copy(buffer), Real(buffer_u8), Real(uint8_t(c))});
        RValue_Free(&written);
    }
    return buffer;
}

// The test's own values are no roots of the collector: a global variable of
// the game holds the object, as game code would.
void KeepAlive(const RValue& value) { GC_GlobalObject()->AddRValueByName("kept_by_test", &value, 0); }

// Each test's folder: the game in "game/", its save area "data/AsyncGame/".
class BufferAsyncHarness : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/vandrel_buffer_async_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set only once the folder exists. TearDown deletes the tree under root_ and skips that
        // when root_ is empty.
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/tmp").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/game").c_str(), 0700), 0);
        saveArea_ = root_ + "/data/AsyncGame/";
        // The home environment has to be in place before the runner starts, since the save area is
        // looked for under this root.
        environment_.emplace(root_);
        databuild::ObjectDescription object;
        object.name = "obj_async";
        object.events = {{7, 72, 0}};
        databuild::Description game = ManifestGameRun::Game(object, kAsyncManifest, std::size(kAsyncManifest));
        game.header->folderName = std::string("AsyncGame");
        const std::vector<uint8_t> bytes = databuild::Build(game);
        WriteFile(root_ + "/game/data.win", std::string(bytes.begin(), bytes.end()));
        // Cleared before the sink is installed and the game starts, so the log of each test begins
        // with its own start-up text.
        g_events.clear();
        g_log.clear();
        run_.emplace(DescriptorInit);
        previous_ = Console_SetStdoutSink(Capture);
        HarnessOptions options;
        options.gameDataPath = root_ + "/game/data.win";
        ASSERT_TRUE(run_->harness.Start(options));
        // Passes when the folder can be made now or is there already, because the tests write
        // files into it directly.
        ASSERT_TRUE(Directory_CreateRecursive(saveArea_.c_str()) || Exists(saveArea_));
    }
    // The order matters: the game stops while its sink and home folder are still in place, then
    // the sink, the run and the environment go, and the folder tree is deleted last, when nothing
    // uses it.
    void TearDown() override {
        if (run_ && run_->harness.Started()) {
            EXPECT_EQ(run_->harness.Stop(), 0);
        }
        Console_SetStdoutSink(previous_);
        run_.reset();
        environment_.reset();
        if (!root_.empty()) Directory_DeleteRecursive(root_.c_str());
    }

    // Steps frames until count events have arrived (at most 10 frames).
    void StepUntilEvents(size_t count) {
        // Events already recorded count too, so a test clears g_events before waiting for new
        // ones. Running out of frames raises no failure here; the caller's check of g_events has
        // to catch it.
        for (int i = 0; i < 10 && g_events.size() < count; ++i) run_->harness.StepFrames(1);
    }

    std::string root_;
    std::string saveArea_;
    // Both are optional so that SetUp and TearDown decide when they begin and end: the environment
    // is made before the run and dropped after it.
    std::optional<HomeEnvironment> environment_;
    std::optional<ManifestGameRun> run_;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(BufferAsyncHarness, SavesAloneAndInAGroupAndLoadsReportThroughTheSaveLoadEvent) {
    RValue buffer = TextBuffer("abcdefgh");
    // Offset 0 with size -1 saves the whole buffer. Outside a group the call answers an id at
    // once, and the file goes to the folder "default".
    const double id = CallReal("buffer_save_async", {Copy(buffer), Text("a.bin"), Real(0), Real(-1)});
    EXPECT_GE(id, 0);
    StepUntilEvents(1);
    ASSERT_EQ(g_events, (std::vector<Event>{{id, 1, 0}}));
    EXPECT_EQ(FileText(saveArea_ + "default/a.bin"), "abcdefgh");

    g_events.clear();
    EXPECT_EQ(Raised("buffer_async_group_begin", {Text("G")}), "");
    // Inside an open group a save answers -1, which is no failure here: the group's end gives the
    // one id for all of them. Offset 2 and size 3 of "abcdefgh" select "cde".
    EXPECT_EQ(CallReal("buffer_save_async", {Copy(buffer), Text("x.bin"), Real(2), Real(3)}), -1);
    EXPECT_EQ(CallReal("buffer_save_async", {Copy(buffer), Text("y.bin"), Real(0), Real(-1)}), -1);
    const double groupId = CallReal("buffer_async_group_end", {});
    EXPECT_GT(groupId, id);
    StepUntilEvents(1);
    // The wait ends at the first event, so one more frame is run to let a wrongly sent second
    // event show up.
    run_->harness.StepFrames(1);
    EXPECT_EQ(g_events, (std::vector<Event>{{groupId, 1, 0}})) << "one event for the group";
    EXPECT_EQ(FileText(saveArea_ + "G/x.bin"), "cde");
    EXPECT_EQ(FileText(saveArea_ + "G/y.bin"), "abcdefgh");

    // A load finds the file in the folder "default"; a missing file gives
    // status 0 and its buffer cannot be deleted before the event.
    g_events.clear();
    RValue loaded = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    RValue missing = Call("buffer_create", {Real(4), Real(buffer_fixed), Real(1)});
    const double loadId = CallReal("buffer_load_async", {Copy(loaded), Text("a.bin"), Real(0), Real(-1)});
    const double missingId = CallReal("buffer_load_async", {Copy(missing), Text("none.bin"), Real(0), Real(-1)});
    // The pending load still holds the buffer, so deleting it is refused. The same call goes
    // through further down, once both events have arrived.
    EXPECT_EQ(Raised("buffer_delete", {Copy(missing)}), "Cannot delete buffer, it's in use by 1 others");
    StepUntilEvents(2);
    ASSERT_EQ(g_events.size(), 2u);
    // The two loads may finish in either order, so the ids are compared by their sum and each
    // status is then matched to its own id.
    EXPECT_EQ(g_events[0].id + g_events[1].id, loadId + missingId);
    for (const Event& event : g_events) EXPECT_EQ(event.status, event.id == loadId ? 1 : 0) << event.id;
    // The buffer began at size 0, so 8 is the full length of "abcdefgh" as loaded from the file.
    EXPECT_EQ(CallReal("buffer_get_used_size", {Copy(loaded)}), 8);
    EXPECT_EQ(Raised("buffer_delete", {Copy(missing)}), "");
    EXPECT_EQ(Raised("buffer_delete", {Copy(loaded)}), "");
    EXPECT_EQ(Raised("buffer_delete", {Copy(buffer)}), "");
    RValue_Free(&buffer);
    RValue_Free(&loaded);
    RValue_Free(&missing);
}

TEST_F(BufferAsyncHarness, GroupsRefuseMixingEmptyEndsBundleMixesAndBadNames) {
    // Each file exists in one place only, the game folder or the save area, so the mixed load
    // group below really draws on both.
    WriteFile(root_ + "/game/bundled.bin", "b");
    WriteFile(saveArea_ + "saved.bin", "s");
    RValue buffer = TextBuffer("xy");
    RValue other = TextBuffer("z");
    struct Case {
        const char* what;
        std::function<std::string()> run;
        const char* raised;
    };
    // The rows run in order and share the runner's group state. The second leaves its group open,
    // the third needs it open and then closes it, and the last needs no group open at all.
    const Case cases[] = {
        {"a load after a save in the group",
         [&] {
             // The refused load does not close the group, so the row ends it with its one save and
             // the next row can begin its own.
             Raised("buffer_async_group_begin", {Text("M")});
             CallReal("buffer_save_async", {Copy(buffer), Text("m.bin"), Real(0), Real(-1)});
             std::string raised = Raised("buffer_load_async", {Copy(other), Text("m.bin"), Real(0), Real(-1)});
             CallReal("buffer_async_group_end", {});
             return raised;
         },
         "mixing async save and loads in the same group"},
        {"an empty group's end",
         [&] {
             // The refused end leaves group "E" open, which is the state the next row starts from.
             Raised("buffer_async_group_begin", {Text("E")});
             return Raised("buffer_async_group_end", {});
         },
         "no content in group to save"},
        {"a begin while the empty group stays open",
         [&] {
             // "F" is refused, so the save that follows goes into "E", which then has content and
             // can be ended.
             std::string raised = Raised("buffer_async_group_begin", {Text("F")});
             CallReal("buffer_save_async", {Copy(buffer), Text("e.bin"), Real(0), Real(-1)});
             CallReal("buffer_async_group_end", {});
             return raised;
         },
         "only one buffer group at a time"},
        {"a load group over the program folder and the save area",
         [&] {
             // Both loads are accepted one by one and the mix is refused only at the end. Unlike
             // the empty group, this one is closed by its refusal: the last row finds no group
             // open.
             Raised("buffer_async_group_begin", {Text("L")});
             CallReal("buffer_load_async", {Copy(buffer), Text("bundled.bin"), Real(0), Real(-1)});
             CallReal("buffer_load_async", {Copy(other), Text("saved.bin"), Real(0), Real(-1)});
             return Raised("buffer_async_group_end", {});
         },
         "Do not mix buffer loads from bundle and savedata in one group."},
        {"a group name with a blank", [&] { return Raised("buffer_async_group_begin", {Text("a b")}); },
         "Group name should not contain whitespace or slash characters."},
        {"a group name with a slash", [&] { return Raised("buffer_async_group_begin", {Text("a/b")}); },
         "Group name should not contain whitespace or slash characters."},
        {"an end without a begin", [&] { return Raised("buffer_async_group_end", {}); },
         "no matching buffer_group_begin"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.raised) << c.what;

    // Options: kept and answered per their table; "accountindex" goes back
    // to -1 at every group end.
    EXPECT_EQ(CallReal("buffer_async_group_option", {Text("showdialog"), Real(1)}), 1);
    // The answer is no sign of success: this option is stored although the call answers 0, the
    // same as for the unknown name below.
    EXPECT_EQ(CallReal("buffer_async_group_option", {Text("accountindex"), Real(3)}), 0);
    EXPECT_EQ(AsyncSaveLoad_IntOption("accountindex"), 3);
    EXPECT_EQ(CallReal("buffer_async_group_option", {Text("nosuch"), Real(1)}), 0);
    EXPECT_NE(g_log.find("unknown option nosuch passed to F_BUFFER_Async_Group_Option"), std::string::npos);
    Raised("buffer_async_group_begin", {Text("O")});
    CallReal("buffer_save_async", {Copy(buffer), Text("o.bin"), Real(0), Real(-1)});
    CallReal("buffer_async_group_end", {});
    EXPECT_EQ(AsyncSaveLoad_IntOption("accountindex"), -1);
    // No frame is stepped in this test, so the deletes go through without waiting for an event.
    EXPECT_EQ(Raised("buffer_delete", {Copy(buffer)}), "") << "the refused group let its buffers go";
    EXPECT_EQ(Raised("buffer_delete", {Copy(other)}), "");
    // Of the two files in the mixed group, one was found in the game folder.
    EXPECT_NE(g_log.find("LOAD: numFiles 2, numBundleFiles 1"), std::string::npos) << g_log;
    RValue_Free(&buffer);
    RValue_Free(&other);
}

// Writes an archive with a folder entry and three files, made with libzip.
void WriteFolderArchive(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The folder gets an entry of its own, so the archive holds four entries for three files.
    zip_dir_add(archive, "docs", 0);
    for (const char* name : {"docs/one.txt", "two.txt", "docs/three.txt"}) {
        // The last argument 0 tells libzip not to free the bytes. It reads them only in zip_close,
        // which works because the names are string literals; each file's content is its own name.
        zip_source_t* source = zip_source_buffer(archive, name, std::strlen(name), 0);
        ASSERT_GE(zip_file_add(archive, name, source, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(BufferAsyncHarness, ZipSaveBuildsAnArchiveThatBothUnzipsReadBack) {
    // The middle text is long and repetitive, so the round trip also covers content that
    // compresses well.
    const std::string texts[] = {"first file", std::string(5000, 'q'), "third"};
    WriteFile(saveArea_ + "one.txt", texts[0]);
    WriteFile(saveArea_ + "two.bin", texts[1]);
    WriteFile(saveArea_ + "three.txt", texts[2]);
    // Taken before any zip work and compared after both unzips, so a buffer left behind by the
    // save or by either unzip changes the count.
    int32_t buffersBefore = Buffer_GetStats(nullptr, nullptr);

    RValue zip = Call("zip_create", {});
    ASSERT_EQ(RValue_Kind(&zip), VALUE_OBJECT);
    KeepAlive(zip);
    EXPECT_EQ(CallReal("zip_add_file", {Copy(zip), Text("one.txt"), Text("one.txt")}), 0);
    // The first name is the entry's path in the archive and the second the file read from the save
    // area. They differ here, so the unzip must create the folder "sub".
    EXPECT_EQ(CallReal("zip_add_file", {Copy(zip), Text("sub/two.bin"), Text("two.bin")}), 0);
    EXPECT_EQ(CallReal("zip_add_file", {Copy(zip), Text("three.txt"), Text("three.txt")}), 0);
    const double id = CallReal("zip_save", {Copy(zip), Text("out.zip")});
    EXPECT_GE(id, 0);
    // No frame has run since zip_save, so the save is still pending and the zip object refuses new
    // entries until its event has come.
    EXPECT_EQ(Raised("zip_add_file", {Copy(zip), Text("late"), Text("one.txt")}),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    StepUntilEvents(1);
    // Zip events report success as status 0 with error -1, whereas buffer saves and loads report
    // it as status 1.
    ASSERT_EQ(g_events, (std::vector<Event>{{id, 0, -1}})) << g_log;
    EXPECT_TRUE(Exists(saveArea_ + "out.zip"));
    EXPECT_EQ(Raised("zip_add_file", {Copy(zip), Text("late"), Text("one.txt")}), "") << "idle again";

    // The synchronous unzip answers the number of entries. The entry "late" was added after
    // out.zip was written, so the count stays 3.
    EXPECT_EQ(CallReal("zip_unzip", {Text("out.zip"), Text("now")}), 3);
    g_events.clear();
    const double unzipId = CallReal("zip_unzip_async", {Text("out.zip"), Text("later")});
    EXPECT_GE(unzipId, 0);
    StepUntilEvents(1);
    ASSERT_EQ(g_events, (std::vector<Event>{{unzipId, 0, -1}})) << g_log;
    for (const char* folder : {"now/", "later/"}) {
        EXPECT_EQ(FileText(saveArea_ + folder + "one.txt"), texts[0]) << folder;
        EXPECT_EQ(FileText(saveArea_ + folder + "sub/two.bin"), texts[1]) << folder;
        EXPECT_EQ(FileText(saveArea_ + folder + "three.txt"), texts[2]) << folder;
    }
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), buffersBefore) << "every buffer of the save and the unzip went";

    WriteFolderArchive(saveArea_ + "folders.zip");
    // The answer counts entries and not files: the folder "docs" and three files make 4.
    EXPECT_EQ(CallReal("zip_unzip", {Text("folders.zip"), Text("f")}), 4);
    EXPECT_EQ(FileText(saveArea_ + "f/docs/one.txt"), "docs/one.txt");
    EXPECT_EQ(FileText(saveArea_ + "f/two.txt"), "two.txt");
    EXPECT_EQ(FileText(saveArea_ + "f/docs/three.txt"), "docs/three.txt");
    RValue_Free(&zip);
}

TEST_F(BufferAsyncHarness, ZipFailuresLogAndReportMinusOne) {
    // Drops the start-up text, so that what is found below was logged by this test's own calls.
    g_log.clear();
    RValue zip = Call("zip_create", {Real(12)});
    KeepAlive(zip);
    EXPECT_NE(g_log.find("zip_create() - compression level must be between 0 and 9 but specified value was 12 - "
                         "reverting to default"),
              std::string::npos);
    // With no entries the save fails at once with -1 and starts nothing, so three further frames
    // bring neither an event nor a file.
    EXPECT_EQ(CallReal("zip_save", {Copy(zip), Text("empty.zip")}), -1) << "no entries";
    run_->harness.StepFrames(3);
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(Exists(saveArea_ + "empty.zip"));

    // Adding a file that does not exist is not checked here. The failure shows only when the save
    // runs: zip_save still answers an id, and the event then carries status -1.
    CallReal("zip_add_file", {Copy(zip), Text("gone.txt"), Text("gone.txt")});
    const double id = CallReal("zip_save", {Copy(zip), Text("broken.zip")});
    EXPECT_GE(id, 0);
    StepUntilEvents(1);
    // The error is -1 after a successful zip save too, so only the status tells the two outcomes
    // apart.
    EXPECT_EQ(g_events, (std::vector<Event>{{id, -1, -1}}));
    EXPECT_FALSE(Exists(saveArea_ + "broken.zip"));
    EXPECT_NE(g_log.find("Couldn't load file: gone.txt to add to zip: broken.zip"), std::string::npos) << g_log;

    // A hostile archive: only the entry that stays inside is written.
    std::vector<ZipSource> sources;
    // These cover parent steps with either slash, a step out after going into a folder, a path
    // that ends back at the target folder, an absolute path and a drive path. Only the last name
    // is ordinary.
    const char* names[] = {"../x", "..\\x", "a/../../x", "a/..", "/abs", "C:\\x", "ok.txt"};
    for (const char* name : names) sources.push_back({name, reinterpret_cast<const uint8_t*>("v"), 1});
    std::vector<uint8_t> hostile;
    ASSERT_TRUE(Zip_BuildInMemory(sources, "hostile.zip", &hostile));
    WriteFile(saveArea_ + "hostile.zip", std::string(hostile.begin(), hostile.end()));
    // The answer is 7 because ignored entries are counted as well, so it does not tell how many
    // files were written.
    EXPECT_EQ(CallReal("zip_unzip", {Text("hostile.zip"), Text("t")}), 7);
    EXPECT_EQ(FileText(saveArea_ + "t/ok.txt"), "v");
    // Places where a badly resolved name could have landed. For example, "../x" taken from the
    // folder "t/" would give "x" in the save area itself.
    for (const std::string& outside : {saveArea_ + "x", saveArea_ + "t/x", root_ + "/data/x", saveArea_ + "t/abs",
                                       saveArea_ + "t/a", saveArea_ + "abs"}) {
        EXPECT_FALSE(Exists(outside)) << outside;
    }
    EXPECT_NE(g_log.find("UNZIP: Suspicious zip entry file will be ignored: " + saveArea_ + "t/../x"),
              std::string::npos);

    // An archive that cannot be opened answers 0, the count of entries, and not -1; the log
    // carries the reason.
    EXPECT_EQ(CallReal("zip_unzip", {Text("nothing.zip"), Text("x")}), 0);
    EXPECT_NE(g_log.find("Unable to open"), std::string::npos);
    EXPECT_NE(g_log.find("nothing.zip for decompression"), std::string::npos);
    RValue_Free(&zip);
}

}  // namespace buffer_async_harness_test
