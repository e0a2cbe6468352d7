// Ini files in the real runner, with no service replaced: a game object
// written with the authoring layer saves its settings to "settings.ini" (a
// string and a real) and closes it; a second run of the game reads both back,
// reads the "options.ini" beside the game data (which start-up read too)
// without rewriting it, and leaves "journal.ini" open, which the shutdown
// writes. The save area holds exactly the rendered text. A struct argument
// whose toString closes the ini is turned into text before the ini is
// looked at, so the read finds no ini rather than a freed one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/platform.h"
#include "runner/data/file_support.h"
#include "runner/vm/authoring.h"
#include "runner/vm/script_object.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define INI_MANIFEST(X) X(Event, vnl_Object_obj_settings_Step_0)

VNL_MANIFEST_DECLARE(INI_MANIFEST)
VNL_MANIFEST_NAMES(kIniManifest, INI_MANIFEST);

VNL_FUNC(ini_open);
VNL_FUNC(ini_close);
VNL_FUNC(ini_write_string);
VNL_FUNC(ini_write_real);
VNL_FUNC(ini_read_string);
VNL_FUNC(ini_read_real);
VNL_VAR(message);

namespace ini_harness_tests {

int32_t g_run = 0;
int32_t g_frame = 0;
std::string g_closed;       // what the first run's ini_close returned
std::string g_name;         // what the second run read back
double g_volume = -1;
std::string g_sleepMargin;  // the second run's read of "options.ini"
std::string g_caught;       // the third run's error message

// toString of the third run's key: closes the ini, then names the key.
void CloseTheIniAndNameTheKey(RValue& result, CInstance*, CInstance*, int, RValue*) {
    std::vector<RValue> none;
    RValue closed = CallRegistered("ini_close", none);
    RValue_Free(&closed);
    Value_SetString(&result, "name");
}

// "Хранитель".
constexpr const char* kName =
    "\xD0\xA5\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C";

}  // namespace ini_harness_tests

// First run:  ini_open("settings.ini"); ini_write_string("player", "name", name);
//             ini_write_real("audio", "volume", 0.75); closed = ini_close();
// Second run: ini_open("settings.ini"); name = ini_read_string("player", "name", "");
//             volume = ini_read_real("audio", "volume", 0); ini_close();
//             ini_open("options.ini"); margin = ini_read_string("Windows", "SleepMargin", "");
//             ini_close(); ini_open("journal.ini"); ini_write_string("run", "left", "open");
// Third run:  ini_open("settings.ini"); ini_write_string("player", "name", "kept");
//             key = { toString: function() { ini_close(); return "name"; } };
//             try ini_read_string("player", key, ""); catch (e) caught = e.message;
void vnl_Object_obj_settings_Step_0(CInstance* self, CInstance* other) {
    namespace t = ini_harness_tests;
    vnl::Frame f("vnl_Object_obj_settings_Step_0", self, other);
    if (++t::g_frame != 1) return;
    f.Line(1);
    vnl::Call(f, vnl_fn_ini_open, "settings.ini");
    if (t::g_run == 1) {
        f.Line(2);
        vnl::Call(f, vnl_fn_ini_write_string, "player", "name", t::kName);
        vnl::Call(f, vnl_fn_ini_write_real, "audio", "volume", 0.75);
        f.Line(3);
        t::g_closed = vnl::Call(f, vnl_fn_ini_close).Text();
        return;
    }
    if (t::g_run == 3) {
        f.Line(2);
        vnl::Call(f, vnl_fn_ini_write_string, "player", "name", "kept");
        f.Line(3);
        const vnl::Value key = vnl::Struct();
        key.Object()->AddObjectByName(
            "toString", Function_CreateObject(t::CloseTheIniAndNameTheKey, 0, false), PROPERTY_ALL);
        f.Line(4);
        vnl::Try([&] { vnl::Call(f, vnl_fn_ini_read_string, "player", key, ""); },
                 [&](const vnl::Value& error) {
                     t::g_caught = vnl::Member(error, vnl_var_message).Text();
                 });
        return;
    }
    f.Line(2);
    t::g_name = vnl::Call(f, vnl_fn_ini_read_string, "player", "name", "").Text();
    t::g_volume = vnl::Call(f, vnl_fn_ini_read_real, "audio", "volume", 0).Real();
    vnl::Call(f, vnl_fn_ini_close);
    f.Line(3);
    vnl::Call(f, vnl_fn_ini_open, "options.ini");
    t::g_sleepMargin = vnl::Call(f, vnl_fn_ini_read_string, "Windows", "SleepMargin", "").Text();
    vnl::Call(f, vnl_fn_ini_close);
    f.Line(4);
    vnl::Call(f, vnl_fn_ini_open, "journal.ini");
    vnl::Call(f, vnl_fn_ini_write_string, "run", "left", "open");
}

VNL_MANIFEST_TABLE(g_iniTable, INI_MANIFEST);

namespace ini_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_iniTable, int32_t(std::size(g_iniTable)));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Makes root's "tmp" folder and writes the game (its save area
// "data/IniGame/" under root) as "game/data.win"; its path, "" on failure.
std::string WriteGame(const std::string& root) {
    if (mkdir((root + "/tmp").c_str(), 0700) != 0 || mkdir((root + "/game").c_str(), 0700) != 0) {
        return "";
    }
    databuild::ObjectDescription object;
    object.name = "obj_settings";
    object.events = {{3, 0, 0}};
    databuild::Description game =
        ManifestGameRun::Game(object, kIniManifest, std::size(kIniManifest));
    game.header->folderName = std::string("IniGame");
    const std::vector<uint8_t> bytes = databuild::Build(game);
    WriteFile(root + "/game/data.win", std::string(bytes.begin(), bytes.end()));
    return root + "/game/data.win";
}

// One run of the game on the data file, one frame long; the sleep margin
// that start-up took from "options.ini".
int32_t RunGame(int32_t run, const std::string& dataPath) {
    g_run = run;
    g_frame = 0;
    ManifestGameRun game(DescriptorInit);
    HarnessOptions options;
    options.gameDataPath = dataPath;
    EXPECT_TRUE(game.harness.Start(options));
    const int32_t margin = Platform_GetSleepMargin();
    EXPECT_EQ(game.harness.StepFrames(1), 1);
    EXPECT_EQ(game.harness.Stop(), 0);
    return margin;
}

// Each test's own folder: the game beside its data in "game/", the save
// area in "data/IniGame/", and HOME pointed there while the test runs.
class IniHarness : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        dataPath_ = WriteGame(root_);
        ASSERT_FALSE(dataPath_.empty());
        saveArea_ = root_ + "/data/IniGame/";
        environment_.emplace(root_);
    }
    void TearDown() override {
        environment_.reset();
        if (!root_.empty()) Directory_DeleteRecursive(root_.c_str());
    }

    std::string root_;
    std::string dataPath_;
    std::string saveArea_;
    std::optional<HomeEnvironment> environment_;
};

TEST_F(IniHarness, SettingsWrittenInOneRunAreReadByTheNextAndOptionsIniStaysRead) {
    const std::string options = "; tuned for this machine\n[Windows]\nSleepMargin=3\n";
    WriteFile(root_ + "/game/options.ini", options);
    EXPECT_EQ(RunGame(1, dataPath_), 3) << "start-up read options.ini";
    const std::string expected =
        std::string("[player]\r\nname=\"") + kName + "\"\r\n[audio]\r\nvolume=\"0.750000\"\r\n";
    EXPECT_EQ(g_closed, expected);
    EXPECT_EQ(FileText(saveArea_ + "settings.ini"), expected);

    EXPECT_EQ(RunGame(2, dataPath_), 3);
    EXPECT_EQ(g_name, kName);
    EXPECT_EQ(g_volume, 0.75);
    EXPECT_EQ(g_sleepMargin, "3") << "the game reads the options.ini beside its data";
    EXPECT_EQ(FileText(root_ + "/game/options.ini"), options);
    EXPECT_EQ(FileText(saveArea_ + "options.ini"), "<missing>")
        << "an ini only read is not written";
    EXPECT_EQ(FileText(saveArea_ + "settings.ini"), expected) << "nor one read back";
    EXPECT_EQ(FileText(saveArea_ + "journal.ini"), "[run]\r\nleft=\"open\"\r\n")
        << "an ini left open is written when the game ends";
}

TEST_F(IniHarness, AKeyWhoseTextClosesTheIniFindsNoIniRatherThanAFreedOne) {
    g_caught.clear();
    RunGame(3, dataPath_);
    EXPECT_EQ(g_caught, "Trying to read from undefined INI file");
    EXPECT_EQ(FileText(saveArea_ + "settings.ini"), "[player]\r\nname=\"kept\"\r\n")
        << "the toString's close wrote it";
}

}  // namespace

}  // namespace ini_harness_tests
