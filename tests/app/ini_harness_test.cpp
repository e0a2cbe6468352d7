// Ini files in the real runner, with no service replaced: a game object
// written with the authoring layer saves its settings to "settings.ini" (a
// string and a real) and closes it; a second run of the game reads both back,
// reads the "options.ini" beside the game data (which start-up read too)
// without rewriting it, and leaves "journal.ini" open, which the shutdown
// writes. The save area holds exactly the rendered text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runner/core/platform.h"
#include "runner/data/file_support.h"
#include "runner/vm/authoring.h"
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

namespace ini_harness_tests {

int32_t g_run = 0;
int32_t g_frame = 0;
std::string g_closed;       // what the first run's ini_close returned
std::string g_name;         // what the second run read back
double g_volume = -1;
std::string g_sleepMargin;  // the second run's read of "options.ini"

// "Хранитель".
constexpr const char* kName = "\xD0\xA5\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C";

}  // namespace ini_harness_tests

// First run:  ini_open("settings.ini"); ini_write_string("player", "name", name);
//             ini_write_real("audio", "volume", 0.75); closed = ini_close();
// Second run: ini_open("settings.ini"); name = ini_read_string("player", "name", "");
//             volume = ini_read_real("audio", "volume", 0); ini_close();
//             ini_open("options.ini"); margin = ini_read_string("Windows", "SleepMargin", ""); ini_close();
//             ini_open("journal.ini"); ini_write_string("run", "left", "open");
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

TEST(IniHarness, SettingsWrittenInOneRunAreReadByTheNextAndOptionsIniStaysRead) {
    char pattern[] = "/tmp/vandrel_ini_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/game").c_str(), 0700), 0);
    databuild::ObjectDescription object;
    object.name = "obj_settings";
    object.events = {{3, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(object, kIniManifest, std::size(kIniManifest));
    game.header->folderName = std::string("IniGame");
    const std::string dataPath = root + "/game/data.win";
    const std::vector<uint8_t> bytes = databuild::Build(game);
    WriteFile(dataPath, std::string(bytes.begin(), bytes.end()));
    const std::string options = "; tuned for this machine\n[Windows]\nSleepMargin=3\n";
    WriteFile(root + "/game/options.ini", options);
    const std::string saveArea = root + "/data/IniGame/";
    {
        HomeEnvironment environment(root);
        EXPECT_EQ(RunGame(1, dataPath), 3) << "start-up read options.ini";
        const std::string expected =
            std::string("[player]\r\nname=\"") + kName + "\"\r\n[audio]\r\nvolume=\"0.750000\"\r\n";
        EXPECT_EQ(g_closed, expected);
        EXPECT_EQ(FileText(saveArea + "settings.ini"), expected);

        EXPECT_EQ(RunGame(2, dataPath), 3);
        EXPECT_EQ(g_name, kName);
        EXPECT_EQ(g_volume, 0.75);
        EXPECT_EQ(g_sleepMargin, "3") << "the game reads the options.ini beside its data";
        EXPECT_EQ(FileText(root + "/game/options.ini"), options);
        EXPECT_EQ(FileText(saveArea + "options.ini"), "<missing>") << "an ini only read is not written";
        EXPECT_EQ(FileText(saveArea + "settings.ini"), expected) << "nor one read back";
        EXPECT_EQ(FileText(saveArea + "journal.ini"), "[run]\r\nleft=\"open\"\r\n")
            << "an ini left open is written when the game ends";
    }
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace

}  // namespace ini_harness_tests
