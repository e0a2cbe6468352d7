// The operating-system built-ins in the real runner, with no service faked:
// a game object sees the one-frame pause after a focus loss, the system
// type, the back buffer's width as browser_width and get_timer moving with
// the frames; url_open hands each url to the opener as one argument (a
// recording opener here) and refuses what it must; the locale, the network
// query, os_get_info's map and every name's registration.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/frame_timer.h"
#include "runner/app/process_services.h"
#include "runner/app/os_services.h"
#include "runner/core/os_info.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/authoring.h"
#include "runner/vm/builtin_variables.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild_manifest.h"

#define OS_MANIFEST(X) X(Event, vnl_Object_obj_os_Step_0)

VNL_MANIFEST_DECLARE(OS_MANIFEST)
VNL_MANIFEST_NAMES(kOsManifest, OS_MANIFEST);

VNL_FUNC(os_is_paused);
VNL_FUNC(get_timer);
VNL_FUNC(window_has_focus);
VNL_VAR(os_type);
VNL_VAR(browser_width);

namespace {

// What the game object saw, frame by frame, with the pause lines of the
// debug console in between.
std::string g_transcript;
std::vector<double> g_timer;
std::vector<double> g_osType;
std::vector<double> g_browserWidth;
std::vector<double> g_focus;

std::string g_kept;
void Keep(const char* text) { g_kept += text; }

void Capture(const char* text) {
    const std::string line = text;
    if (line.rfind("Pause event", 0) == 0) g_transcript += line;
}

}  // namespace

// paused = os_is_paused(); the type, width and timer are kept apart.
void vnl_Object_obj_os_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_os_Step_0", self, other);
    f.Line(1);
    g_transcript += "paused=" + std::to_string(vnl::Call(f, vnl_fn_os_is_paused).Int()) + "\n";
    g_focus.push_back(vnl::Call(f, vnl_fn_window_has_focus).Real());
    g_osType.push_back(vnl::Get(f, vnl_var_os_type).Real());
    g_browserWidth.push_back(vnl::Get(f, vnl_var_browser_width).Real());
    g_timer.push_back(vnl::Call(f, vnl_fn_get_timer).Real());
}

VNL_MANIFEST_TABLE(g_osTable, OS_MANIFEST);

namespace os_harness_tests {

namespace {

std::vector<std::string> g_launched;
bool g_launchSucceeds = true;

bool RecordLaunch(const char* url) {
    g_launched.push_back(url);
    return g_launchSucceeds;
}

RValue Text(const char* text) {
    RValue value{};
    Value_SetString(&value, text);
    return value;
}

// Calls a built-in with the arguments (taken); the result's real, or -99.
double CallReal(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    for (RValue& arg : args) RValue_Free(&arg);
    const double real = RValue_Kind(&result) == VALUE_REAL || RValue_Kind(&result) == VALUE_BOOL ? result.real : -99;
    RValue_Free(&result);
    return real;
}
std::string CallText(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    for (RValue& arg : args) RValue_Free(&arg);
    std::string text = RValue_Kind(&result) == VALUE_STRING && result.str && result.str->text ? result.str->text : "<none>";
    RValue_Free(&result);
    return text;
}
// The message a call raises ("" for none).
std::string Raised(const char* name, std::vector<RValue> args) {
    return RaisedMessage([&] { CallReal(name, std::move(args)); });
}

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_osTable, int32_t(std::size(g_osTable)));
}

TEST(OsHarness, AFocusLossPausesExactlyTheNextFrameAndTheGameReadsTheMachine) {
    g_transcript.clear();
    g_timer.clear();
    g_osType.clear();
    g_browserWidth.clear();
    g_focus.clear();
    ManifestGameRun run(DescriptorInit);
    Console_SetStdoutSink(Capture);
    databuild::ObjectDescription object;
    object.name = "obj_os";
    object.events = {{3, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(object, kOsManifest, std::size(kOsManifest));
    game.header->name = std::nullopt;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    options.nullGraphics = true;
    RunnerHarness& harness = run.harness;
    ASSERT_TRUE(harness.Start(options));
    EXPECT_EQ(CallText("os_get_config", {}), "Default") << "a header without a name";
    EXPECT_EQ(harness.StepFrames(2), 2);
    const std::string before = g_transcript;

    WindowEvent focusLost;
    focusLost.kind = WindowEventKind::FocusLost;
    harness.Window()->Inject(focusLost);
    // The window stays inactive from here on.
    EXPECT_EQ(harness.StepFrames(4), 4);
    // The pump after the first of these frames takes the event; the frame
    // after it is paused, the one after that not, though focus stays away.
    EXPECT_EQ(g_transcript.substr(before.size()),
              "paused=0\n"
              "Pause event has been registered for this frame\n"
              "paused=1\n"
              "Pause event has been unregistered\n"
              "paused=0\n"
              "paused=0\n");
    EXPECT_EQ(before, "paused=0\npaused=0\n");
    ASSERT_EQ(g_focus.size(), 6u);
    EXPECT_EQ(g_focus[3], 0);
    EXPECT_EQ(g_focus[5], 0);
    const double period = 1000000.0 / g_FrameTimer.GetFPS();
    const int32_t backBufferWidth = GR_GetBackBufferWidth();
    EXPECT_EQ(harness.Stop(), 0);

    ASSERT_EQ(g_timer.size(), 6u);
    for (size_t i = 0; i < g_timer.size(); ++i) {
        EXPECT_EQ(g_osType[i], 0) << i;
        EXPECT_EQ(g_browserWidth[i], backBufferWidth) << i;
        if (i > 0) {
            // Within a few microseconds: the frame timer sleeps in whole
            // microseconds, rounded by the sleep margin earlier runs in the
            // process may have set.
            EXPECT_NEAR(g_timer[i] - g_timer[i - 1], period, 4.0) << i;
        }
    }
    EXPECT_GT(backBufferWidth, 0);
}

// The slash clean-up before a url is opened: backslashes become slashes and
// a run of slashes one, but for the "//" right after a colon.
TEST(OsUrl, SlashesAreCleanedButForTheSchemesPair) {
    const struct {
        const char* url;
        const char* cleaned;
    } cases[] = {
        {"https://example.com/a", "https://example.com/a"},
        {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
        {"http:///x", "http://x"},
        {"//server//share", "/server/share"},
        {"a////b", "a/b"},
        {"mailto:x@y", "mailto:x@y"},
        {"file:/C:\\Users\\me", "file:/C:/Users/me"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string url = c.url;
        OpenURL_CleanSlashes(url.data());
        EXPECT_STREQ(url.c_str(), c.cleaned) << c.url;
    }
}

// The system's opener gets the url as one argument with no shell between:
// a stand-in xdg-open first on the PATH writes down what it was given; with
// no opener on the PATH the url is not opened.
TEST(OsUrl, TheOpenerIsStartedWithTheUrlAsItsOneArgument) {
    char pattern[] = "/tmp/vandrel_opener_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string record = folder + "/record.txt";
    {
        FILE* script = std::fopen((folder + "/xdg-open").c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fprintf(script, "#!/bin/sh\nprintf '%%s|%%s' \"$#\" \"$1\" > '%s.part'\nmv '%s.part' '%s'\n",
                     record.c_str(), record.c_str(), record.c_str());
        std::fclose(script);
        ASSERT_EQ(chmod((folder + "/xdg-open").c_str(), 0700), 0);
    }
    const char* oldPath = getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
    OpenURL_SetLauncher(nullptr);
    const char* url = "http://example.com/?a=\"x y\"&b=$(touch /tmp/owned);c";
    EXPECT_EQ(OpenURL(url), 0);
    std::string seen;
    // The opener runs on its own; its record appears whole when it is done.
    for (int i = 0; i < 2000 && seen.empty(); ++i) {
        if (FILE* file = std::fopen(record.c_str(), "r")) {
            char line[512] = {};
            seen = std::fgets(line, sizeof line, file) ? line : "";
            std::fclose(file);
        } else {
            usleep(5000);
        }
    }
    EXPECT_EQ(seen, std::string("1|") + url);

    const ConsoleTextHook previous = Console_SetStdoutSink(Keep);
    g_kept.clear();
    setenv("PATH", (folder + "/nothing-here").c_str(), 1);
    EXPECT_EQ(OpenURL("https://example.com"), 1);
    EXPECT_EQ(g_kept, "OpenURL: ShellExecute failed\n");
    Console_SetStdoutSink(previous);
    setenv("PATH", savedPath.c_str(), 1);
    Directory_DeleteRecursive(folder.c_str());
}

// A started runner with its save area and temporary folder inside a folder
// of the test's own, and the recording url opener.
class OsRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_os_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/tmp").c_str(), 0700), 0);
        environment_.emplace(root_);
        previous_ = Console_SetStdoutSink(Keep);
        console_.clear();
        g_launched.clear();
        g_launchSucceeds = true;
        OpenURL_SetLauncher(RecordLaunch);
        Run_ResetServices();
        // With game code linked, errors raised outside its events are
        // thrown as script exceptions, which the tests catch.
        GameFile_SetDescriptorInit(DescriptorInit);
        HarnessOptions options;
        databuild::ObjectDescription object;
        object.name = "obj_os";
        object.events = {{3, 0, 0}};
        databuild::Description game = ManifestGameRun::Game(object, kOsManifest, std::size(kOsManifest));
        game.header->folderName = std::string("OsGame");
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        OpenURL_SetLauncher(nullptr);
        Console_SetStdoutSink(previous_);
        environment_.reset();
        Directory_DeleteRecursive(root_.c_str());
    }

    // The save-area path of a name.
    static std::string SavePath(const char* name) {
        char path[4096];
        LoadSave_MapToSavePath(path, sizeof path, name);
        return path;
    }

    static void Keep(const char* text) { console_ += text; }

    static inline std::string console_;
    RunnerHarness harness_;
    std::string root_;
    std::optional<HomeEnvironment> environment_;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(OsRun, UrlsReachTheOpenerAsOneArgumentAndRefusedOnesRaise) {
    ASSERT_TRUE(LoadSave_WriteFile("page.html", "<p>", 3));
    const std::string saved = SavePath("page.html");
    ASSERT_EQ(saved.front(), '/');

    const char* const arriveWhole[] = {
        "https://example.com/search?q=a b",
        "mailto:someone@example.com",
        "http://example.com/say \"hi\" --new-window; touch /tmp/owned",
    };
    for (const char* url : arriveWhole) {
        g_launched.clear();
        EXPECT_EQ(CallReal("url_open", {Text(url)}), 0) << url;
        EXPECT_EQ(g_launched, std::vector<std::string>{url});
    }
    g_launched.clear();
    EXPECT_EQ(CallReal("url_open", {Text("page.html")}), 0);
    EXPECT_EQ(g_launched, std::vector<std::string>{"file:" + saved}) << "one slash after the scheme";
    g_launched.clear();
    EXPECT_EQ(CallReal("url_open_ext", {Text("https://example.com\\a//b"), Text("_blank")}), 0);
    EXPECT_EQ(CallReal("url_open_full", {Text("https://example.com"), Text("_blank"), Text("")}), 0);
    EXPECT_EQ(g_launched, (std::vector<std::string>{"https://example.com/a/b", "https://example.com"}));

    const struct {
        const char* url;
        const char* message;
    } refused[] = {
        {"javascript:alert(1)", "Requested URI protocol is not supported."},
        {"JaVaScRiPt:alert(1)", "Requested URI protocol is not supported."},
        {"file:/etc/passwd", "Requested URI protocol is not supported."},
        {"FILE:/etc/passwd", "Requested URI protocol is not supported."},
        {"nowhere.html",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
         "file."},
    };
    g_launched.clear();
    for (const auto& c : refused) {
        EXPECT_NE(Raised("url_open", {Text(c.url)}).find(c.message), std::string::npos) << c.url;
    }
    EXPECT_NE(Raised("url_open", {RValue_MakeReal(3)}).find("Illegal argument type"), std::string::npos);
    EXPECT_NE(Raised("url_open", {}).find("Illegal argument count"), std::string::npos);
    EXPECT_NE(Raised("url_open_ext", {}).find("Illegal argument count"), std::string::npos);
    EXPECT_TRUE(g_launched.empty());

    // As a live wallpaper the three refuse, each under its own name.
    g_CommandLineOptions.wallpaper = true;
    for (const char* name : {"url_open", "url_open_ext", "url_open_full"}) {
        EXPECT_EQ(Raised(name, {Text("https://example.com")}),
                  std::string("Error :: ") + name + " invalid in a Live Wallpaper\n");
    }
    g_CommandLineOptions.wallpaper = false;
    EXPECT_TRUE(g_launched.empty());

    // An opener that cannot start: 1, and the line on the debug console.
    g_launchSucceeds = false;
    console_.clear();
    EXPECT_EQ(CallReal("url_open", {Text("https://example.com")}), 1);
    EXPECT_EQ(console_, "OpenURL: ShellExecute failed\n");
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(OsRun, LocaleNetworkConfigAndTheInfoMap) {
    const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(CallText("os_get_language", {}), "ru");
    EXPECT_EQ(CallText("os_get_region", {}), "RU");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(CallText("os_get_language", {}), "ru") << "LC_ALL=C names no language";
    setenv("LC_MESSAGES", "pt_BR", 1);
    EXPECT_EQ(CallText("os_get_region", {}), "BR");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    EXPECT_EQ(CallText("os_get_language", {}), "en");
    EXPECT_EQ(CallText("os_get_region", {}), "US");
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
        else unsetenv(names[i]);
    }

    // Mode 7 raises and answers false; no mode is mode 1.
    RValue result{};
    RValue_InitUndefined(&result);
    const BuiltinFunction connected = RegisteredBody("os_is_network_connected");
    RValue seven = RValue_MakeReal(7);
    EXPECT_EQ(RaisedMessage([&] { connected(result, nullptr, nullptr, 1, &seven); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (7)\n");
    EXPECT_EQ(RValue_Kind(&result), VALUE_BOOL);
    EXPECT_EQ(result.real, 0);
    const double modeOne = CallReal("os_is_network_connected", {RValue_MakeReal(1)});
    EXPECT_EQ(CallReal("os_is_network_connected", {}), modeOne);
    EXPECT_EQ(modeOne, OS_IsNetworkConnected() ? 1 : 0);

    EXPECT_EQ(CallText("os_get_config", {}), "Test Game") << "the header's name";
    EXPECT_EQ(CallText("url_get_domain", {}), "localhost");

    std::vector<RValue> none;
    RValue map = CallRegistered("os_get_info", none);
    ASSERT_EQ(RValue_Kind(&map), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&map), REF_DS_MAP);
    char machineId[2048];
    OS_GetMachineId(machineId, sizeof machineId);
    const char* const keys[] = {
        "video_adapter_description", "video_adapter_vendorid", "video_adapter_deviceid",
        "video_adapter_subsysid", "video_adapter_revision", "video_adapter_dedicatedvideomemory",
        "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory", "video_d3d11_device",
        "video_d3d11_context", "video_d3d11_swapchain", "udid", "is64bit",
    };
    // A map filled with the same keys in the same order walks the same way.
    CDS_Map expected;
    for (const char* key : keys) expected.AddLiteral(key, 0, nullptr);
    std::vector<std::string> walked;
    std::vector<std::string> expectedWalk;
    {
        DsMutexGuard lock;
        CDS_Map* info = DsMap_FromIndex(RValue_RefIndex(&map));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Size(), int32_t(std::size(keys)));
        info->ForEach([&](const DsMapPair& pair) { walked.push_back(pair.key.str->text); });
        expected.ForEach([&](const DsMapPair& pair) { expectedWalk.push_back(pair.key.str->text); });
        RValue udid{};
        Value_SetString(&udid, "udid");
        const DsMapPair* found = info->Find(&udid);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->value.str->text, machineId);
        RValue_Free(&udid);
    }
    EXPECT_EQ(walked, expectedWalk);
    EXPECT_EQ(CallReal("ds_map_find_value", {map, Text("is64bit")}), 1);
    EXPECT_EQ(CallReal("ds_map_find_value", {map, Text("video_adapter_vendorid")}), 0);
    EXPECT_EQ(CallText("ds_map_find_value", {map, Text("video_adapter_description")}), "")
        << "no device in this run";
    CallReal("ds_map_destroy", {map});
    EXPECT_EQ(harness_.Stop(), 0);
}

// The digests of texts (UTF-8 bytes, or UTF-16LE units with surrogate
// pairs), of files (the save area before the program folder, a save-area
// file longer than one read piece) and base64 both ways.
TEST_F(OsRun, DigestsAndBase64OfTextsAndFiles) {
    std::string longFile;
    for (int i = 0; i < 5000; ++i) longFile += char(i % 251);
    ASSERT_TRUE(LoadSave_WriteFile("both.txt", "save", 4));
    ASSERT_TRUE(LoadSave_WriteFile("long.bin", longFile.data(), uint32_t(longFile.size())));
    const std::string folder = Platform_GetGameFolder();
    ASSERT_FALSE(folder.empty());
    for (const char* name : {"both.txt", "bundle.txt"}) {
        FILE* file = std::fopen((folder + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("bundle", file);
        std::fclose(file);
    }

    const struct {
        const char* builtin;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha1_string_unicode", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"md5_string_utf8", "\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},       // U+00E9 as C3 A9
        {"md5_string_unicode", "\xC3\xA9", "ed71e8ffd3d8c47c1a2e22c53cd384aa"},    // as E9 00
        {"md5_string_unicode", "\xF0\x9F\x98\x80", "713b431f5caa0d142bea157989c96852"},  // U+1F600: 3D D8 00 DE
        {"sha1_string_unicode", "\xF0\x9F\x98\x80", "bd4b6549a78e142a44eb9a0a512f83a787e96967"},
        {"md5_file", "both.txt", "43781db5c40ecc39fd718685594f0956"},  // "save", not "bundle"
        {"md5_file", "bundle.txt", "94377c156735b39dfa4ac607234cb87c"},
        {"sha1_file", "bundle.txt", "d59795de8a4d83834e525b589b2bb0c12e4542c1"},
        {"md5_file", "long.bin", "046b3239eaade30920069f171518d956"},
        {"sha1_file", "long.bin", "e6937aa016bc06eda81d3b227fffde825d881ce5"},
        {"md5_file", "missing.txt", ""},
        {"sha1_file", "missing.txt", ""},
        {"base64_encode", "hello", "aGVsbG8="},
        {"base64_encode", "\xC3\xA9", "w6k="},
        {"base64_encode", "", ""},
        {"base64_decode", "aGVsbG8=", "hello"},
        {"base64_decode", "aGk", "hi"},                 // a short last group
        {"base64_decode", "aGVs*bG8=", "hel"},          // stops at a foreign character
        {"base64_decode", "YQBi", "a"},                 // "a", 0, "b": cut at the zero
        {"base64_decode", "AGJj", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallText(c.builtin, {Text(c.argument)}), c.expected) << c.builtin << "(" << c.argument << ")";
    }
    // Numbers are taken as their text.
    EXPECT_EQ(CallText("md5_string_utf8", {RValue_MakeReal(12)}), "c20ad4d76fe97759aa27a0c99bff6710");
    EXPECT_EQ(CallText("base64_encode", {RValue_MakeReal(12)}), "MTI=");
    EXPECT_EQ(harness_.Stop(), 0);
}

// Every name of the operating-system and digest rows resolves after start-up
// with its registered count, and the variables read as the machine answers.
TEST_F(OsRun, EveryNameResolvesAfterStartUp) {
    const struct {
        const char* name;
        int32_t argc;
    } rows[] = {
        {"os_get_language", 0}, {"os_get_region", 0}, {"os_get_info", 0}, {"os_get_config", 0},
        {"os_is_network_connected", 0}, {"os_is_paused", 0}, {"os_check_permission", 1},
        {"os_request_permission", 1}, {"os_powersave_enable", 1}, {"os_lock_orientation", 1},
        {"os_set_orientation_lock", 2}, {"display_get_dpi_x", 0}, {"display_get_dpi_y", 0}, {"get_timer", 0},
        {"window_has_focus", 0}, {"url_open", 1}, {"url_open_ext", 2}, {"url_open_full", 3},
        {"url_get_domain", 1}, {"device_get_tilt_x", 0}, {"device_get_tilt_y", 0}, {"device_get_tilt_z", 0},
        {"device_is_keypad_open", 0}, {"Quova_IsKeypadOpen", 0}, {"base64_encode", 1}, {"base64_decode", 1},
        {"md5_string_unicode", 1}, {"md5_string_utf8", 1}, {"md5_file", 1}, {"sha1_string_unicode", 1},
        {"sha1_string_utf8", 1}, {"sha1_file", 1},
    };
    for (const auto& row : rows) {
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(row.name, &index)) << row.name;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = -99;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        EXPECT_EQ(argc, row.argc) << row.name;
    }
    const struct {
        const char* name;
        double value;
    } variables[] = {
        {"os_type", 0}, {"os_device", -1}, {"os_version", 655360}, {"os_browser", -1},
        {"browser_width", double(GR_GetBackBufferWidth())}, {"browser_height", double(GR_GetBackBufferHeight())},
    };
    int32_t previous = -1;
    for (const auto& v : variables) {
        const int32_t index = Variable_BuiltIn_Find(v.name);
        ASSERT_GT(index, previous) << v.name << " in its order";
        previous = index;
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->setter, nullptr) << v.name;
        RValue value{};
        RValue_InitUnset(&value);
        ASSERT_TRUE(entry->getter(nullptr, ARRAY_NO_INDEX, &value));
        EXPECT_EQ(value.real, v.value) << v.name;
    }
    // Without a window of its own the null backend knows no resolution.
    EXPECT_EQ(CallReal("display_get_dpi_x", {}), 96);
    EXPECT_EQ(CallReal("display_get_dpi_y", {}), 96);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace os_harness_tests

#undef OS_MANIFEST
