// The debug overlay through the real runner's start-up on the null window
// with the null graphics device, no service faked: closed on a fresh start
// with its windows made at the first frame; opened by the options file's
// "Debug" key; the main loop's bars; a window closed with its title-bar
// button; the scale in overlay units; the game's keyboard events held while
// an overlay text field has the keyboard; fps_real; a console line in the
// overlay's log; and a dialog window drawn in the same ImGui frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/dialog/dialog_windows.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/gfx/texture.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/imgui/overlay_run.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace debug_overlay_harness_test {

int32_t g_keyboardEvents = 0;
int32_t g_extraBars = 0;
std::vector<std::vector<std::string>> g_createCalls;

void KeyboardEvent(CInstance*, CInstance*) {
    ++g_keyboardEvents;
}
void StepEvent(CInstance*, CInstance*) {
    for (int32_t i = 0; i < g_extraBars; ++i) {
        DebugOverlay_BeginTimer(0xff0000ff, "Extra");
        DebugOverlay_EndTimer();
    }
}
void CreateEvent(CInstance* self, CInstance*) {
    CallEachWithTexts(g_createCalls, self);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_overlay_keyboard", reinterpret_cast<CompiledFunction>(KeyboardEvent), nullptr},
    {"vnl_Event_overlay_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
    {"vnl_Event_overlay_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

constexpr int32_t kVkA = 65;

RValue Bool(bool on) {
    RValue value;
    RValue_InitBool(&value, on);
    return value;
}
RValue Undefined() {
    RValue value;
    RValue_InitUndefined(&value);
    return value;
}
RValue Real(double number) {
    RValue value;
    RValue_InitReal(&value, number);
    return value;
}

// A text field drawn with the overlay while it is open, holding the
// keyboard: the part of a later overlay window that takes typing.
bool FieldActive(void*) {
    return DebugOverlay_IsOpen();
}
void FieldDraw(void*) {
    static char text[32] = "";
    ImGui::Begin("Field test");
    ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##field", text, sizeof text);
    ImGui::End();
}

class DebugOverlayRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_keyboardEvents = 0;
        g_extraBars = 0;
        g_createCalls.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        if (started_) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    // Starts the game; with an options text, from a folder that holds it as
    // "options.ini" beside the game data.
    void Start(const std::string& optionsIni = "") {
        databuild::ObjectDescription object;
        object.name = "obj_overlay";
        object.events = {{5, kVkA, 0}, {3, 0, 1}, {0, 0, 2}};
        HarnessOptions options;
        options.nullGraphics = true;
        const std::vector<uint8_t> data = databuild::Build(OneRoomGame({object}));
        OverlayRun_PlaceGame(data, optionsIni, &options, &folder_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(harness_.Start(options));
        started_ = true;
        window_ = harness_.Window();
        ASSERT_NE(window_, nullptr);
    }
    void Key(int32_t vk, bool down) {
        WindowEvent event;
        event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
        event.vk = vk;
        window_->Inject(event);
    }
    void Click(float x, float y) {
        OverlayRun_Click(window_, x, y);
        harness_.StepFrames(4);
    }
    // The middle of a menu entry drawn at the last frame, in window pixels.
    void MenuPoint(const char* label, float* x, float* y) {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_TRUE(DebugOverlay_MenuRect(label, &x0, &y0, &x1, &y1)) << label;
        *x = (x0 + x1) / 2 * g_DebugOverlayScale;
        *y = (y0 + y1) / 2 * g_DebugOverlayScale;
    }
    void ClickMenu(const char* label) {
        float x = 0, y = 0;
        MenuPoint(label, &x, &y);
        Click(x, y);
    }
    void Hover(const char* label) {
        float x = 0, y = 0;
        MenuPoint(label, &x, &y);
        WindowEvent event;
        event.kind = WindowEventKind::MouseMove;
        event.x = int32_t(x);
        event.y = int32_t(y);
        window_->Inject(event);
        harness_.StepFrames(4);
    }
    void Call(const char* name, std::vector<RValue> args) {
        RealResult(CallReleasing(name, args, nullptr));
    }

    RunnerHarness harness_;
    NullWindowBackend* window_ = nullptr;
    bool started_ = false;
    std::string folder_;
};

TEST_F(DebugOverlayRun, AFreshStartLeavesItClosedWithItsWindowsMade) {
    Start();
    harness_.StepFrames(1);
    EXPECT_FALSE(DebugOverlay_IsOpen());
    EXPECT_TRUE(ImGuiLayer_IsInitialised());
    std::vector<std::string> titles;
    for (VNDebugWindowBase* w = DebugOverlay_Windows(); w != nullptr; w = w->next)
        titles.push_back(w->title.get());
    EXPECT_EQ(titles, (std::vector<std::string>{"FPS", "Log", "Audio", "Memory", "Texture Groups",
                                                "Texture", "FlexPanel", "DebugView"}));
    EXPECT_GT(DebugOverlay_DrawnFrames(), 0);
    // The main loop's bars: "Total" first, then the phases it brackets.
    ASSERT_GT(DebugOverlay_TimerCount(), 1);
    EXPECT_STREQ(DebugOverlay_Timers()[0].name, "Total");
    // Closed, the game's keyboard events are always dispatched.
    Key(kVkA, true);
    harness_.StepFrames(1);
    Key(kVkA, false);
    harness_.StepFrames(1);
    EXPECT_GT(g_keyboardEvents, 0);
}

TEST_F(DebugOverlayRun, TheOptionsFileOpensItWithTheFpsWindowCollapsed) {
    Start("[DEFAULT]\nDebug=1\n");
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_FPS);
    // The FPS window draws from its sixth frame on.
    harness_.StepFrames(7);
    ImGuiWindow* fps = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(fps, nullptr);
    EXPECT_TRUE(fps->Collapsed);
    EXPECT_EQ(g_DebugOverlayCollapsed & DEBUG_WINDOW_FPS, DEBUG_WINDOW_FPS);
    // Bars past the limit are not recorded.
    g_extraBars = 1100;
    harness_.StepFrames(1);
    EXPECT_EQ(DebugOverlay_TimerCount(), DEBUG_OVERLAY_MAX_TIMERS);
    g_extraBars = 0;
}

TEST_F(DebugOverlayRun, TheCloseButtonClearsTheWindowBit) {
    Start();
    Call("show_debug_overlay", {Bool(true), Bool(false)});
    harness_.StepFrames(7);
    ImGuiWindow* fps = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(fps, nullptr);
    ASSERT_FALSE(fps->Collapsed);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect title = fps->TitleBarRect();
    Click(title.Max.x - ImGui::GetFontSize() * 0.5f - 1.0f,
          title.Min.y + style.FramePadding.y + ImGui::GetFontSize() * 0.5f);
    EXPECT_EQ(g_DebugOverlayFlags & DEBUG_WINDOW_FPS, 0u);
    EXPECT_TRUE(DebugOverlay_IsOpen()) << "the overlay stays open";
}

// "x2" chosen in the "Scale" submenu of "System" doubles the overlay's size
// and halves its display size in overlay units.
TEST_F(DebugOverlayRun, ScaleTwoFromTheMenuHalvesTheDisplayInOverlayUnits) {
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(7);
    const ImVec2 normal = ImGui::GetIO().DisplaySize;
    ClickMenu("System");
    Hover("Scale");
    ClickMenu("x2");
    EXPECT_FLOAT_EQ(g_DebugOverlayScale, 2.0f);
    harness_.StepFrames(2);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.x, normal.x / 2);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DisplaySize.y, normal.y / 2);
    EXPECT_FLOAT_EQ(ImGui::GetDrawData()->FramebufferScale.x, 2.0f);
    // The frame's batches and vertices are counted for the overlay.
    EXPECT_GT(GR_VertexBatchCount(), 0);
    EXPECT_GT(GR_AllocatedVertexCount(), 0);
}

TEST_F(DebugOverlayRun, AnOverlayTextFieldHoldsTheGamesKeyboardEvents) {
    ImGuiDrawer field;
    field.active = FieldActive;
    field.draw = FieldDraw;
    ImGuiLayer_AddDrawer(field);
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(3);
    EXPECT_TRUE(DebugOverlay_WantsKeyboard());
    Call("is_keyboard_used_debug_overlay", {});
    Key(kVkA, true);
    harness_.StepFrames(1);
    Key(kVkA, false);
    harness_.StepFrames(1);
    EXPECT_EQ(g_keyboardEvents, 0);

    Call("show_debug_overlay", {Bool(false)});
    harness_.StepFrames(2);
    EXPECT_FALSE(DebugOverlay_WantsKeyboard());
    Key(kVkA, true);
    harness_.StepFrames(1);
    Key(kVkA, false);
    harness_.StepFrames(1);
    EXPECT_GT(g_keyboardEvents, 0);
    ImGuiLayer_ClearDrawers();
}

TEST_F(DebugOverlayRun, FpsRealAndTheLogAndADialogWindowInTheSameFrame) {
    g_createCalls = {{"get_string_async", "Your name?", ""},
                     {"show_debug_message", "to the overlay log"}};
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(8);
    EXPECT_GT(DebugOverlay_FrameRate(), 0.0);
    EXPECT_DOUBLE_EQ(RuntimeVariables_Hooks().fpsReal(), DebugOverlay_FrameRate());
    EXPECT_NE(DebugOverlay_LogText().find("to the overlay log"), std::string::npos);

    ASSERT_TRUE(DialogWindows_IsOpen());
    ImGuiWindow* fps = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(fps, nullptr);
    ImGuiWindow* dialog = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (std::string(window->Name).find("###vandrel_entry") != std::string::npos)
            dialog = window;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fps->LastFrameActive, dialog->LastFrameActive);
    EXPECT_EQ(fps->LastFrameActive, ImGui::GetFrameCount());
}

int32_t OneSlot() {
    return 2;
}
bool SecondConnected(int32_t slot) {
    return slot == 1;
}
bool OnlyRightStickPress(int32_t, int32_t input) {
    return input == 0x800c;
}
float NoAxis(int32_t, int32_t) {
    return 0.05f;
}

TEST_F(DebugOverlayRun, GamepadsNavigateOnlyWhenOneIsConnectedAndAllowed) {
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(2);
    EXPECT_EQ(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad, 0)
        << "no pads: the flag stays clear";

    DebugOverlayPadReader reader;
    reader.slotCount = OneSlot;
    reader.connected = SecondConnected;
    reader.button = OnlyRightStickPress;
    reader.axis = NoAxis;
    DebugOverlay_SetPadReader(reader);
    harness_.StepFrames(2);
    EXPECT_EQ(DebugOverlay_NavigatingPad(), 1);
    EXPECT_NE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
    // The right-stick press and sticks inside the dead zone reach no
    // navigation input.
    for (float input : ImGui::GetIO().NavInputs) EXPECT_EQ(input, 0.0f);

    Call("show_debug_overlay",
         {Bool(true), Undefined(), Undefined(), Undefined(), Bool(true), Real(0)});
    harness_.StepFrames(2);
    EXPECT_EQ(DebugOverlay_NavigatingPad(), -1) << "slot 0 is not connected";
    EXPECT_EQ(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
    DebugOverlay_SetPadReader(DebugOverlayPadReader{});
}

// The runner's own process keeps ImGui's settings in the save area; tests
// keep them nowhere unless they ask. The save area is this test's own, never
// the user's, which other runs may be reading and writing at the same time.
TEST_F(DebugOverlayRun, SettingsLiveInTheSaveAreaWhenKept) {
    char pattern[] = "/tmp/vandrel_overlay_home_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    std::filesystem::create_directories(home + "/tmp");
    HomeEnvironment environment(home);
    Platform_ResetSaveDirectory();
    Start();
    harness_.StepFrames(1);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(harness_.Stop(), 0);
    started_ = false;

    DebugOverlay_KeepSettingsInSaveArea(true);
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(7);
    const std::string path = std::string(Platform_GetSaveDirectory()) + "imgui.ini";
    ASSERT_NE(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(std::string(ImGui::GetIO().IniFilename), path);
    EXPECT_EQ(harness_.Stop(), 0);
    started_ = false;
    DebugOverlay_KeepSettingsInSaveArea(false);
    // Written when the context ends, with the FPS window's place.
    std::ifstream written(path);
    const std::string text((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("###FPS]"), std::string::npos) << path;
    EXPECT_EQ(path.rfind(home + "/data/", 0), 0u) << path;
    Platform_ResetSaveDirectory();
    std::filesystem::remove_all(home);
}

std::unique_ptr<uint8_t[]> ReadFont(int32_t* size) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    *size = int32_t(bytes.size());
    auto data = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(data.get(), bytes.data(), bytes.size());
    return data;
}

// Queued glyphs join the atlas at the next ImGui frame; a later addition
// builds the atlas again from every font's data, which must still be there.
TEST_F(DebugOverlayRun, QueuedGlyphsJoinTheAtlas) {
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> greek = ReadFont(&size);
    if (size == 0) GTEST_SKIP() << "no DejaVu Sans here";
    Start();
    Call("show_debug_overlay", {Bool(true)});
    harness_.StepFrames(2);
    EXPECT_EQ(ImGui::GetFont()->FindGlyphNoFallback(0x03A9), nullptr) << "no Greek yet";
    DebugOverlay_QueueFont(std::move(greek), size, 16, 0);
    harness_.StepFrames(2);
    EXPECT_NE(ImGui::GetFont()->FindGlyphNoFallback(0x03A9), nullptr);
    DebugOverlay_QueueFont(ReadFont(&size), size, 16, 6);
    harness_.StepFrames(2);
    EXPECT_NE(ImGui::GetFont()->FindGlyphNoFallback(0x03A9), nullptr);
}

// With no graphics device the pass ends the overlay's frame: the bars
// start afresh every pass and fps_real follows the frames.
TEST(DebugOverlayWithoutDevice, TheFrameRateIsKept) {
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::ObjectDescription object;
    object.name = "obj_overlay";
    object.events = {{3, 0, 1}};
    HarnessOptions options;
    options.gameData = databuild::Build(OneRoomGame({object}));
    RunnerHarness harness;
    ASSERT_TRUE(harness.Start(options));
    const int32_t drawn = DebugOverlay_DrawnFrames();
    harness.StepFrames(3);
    EXPECT_EQ(DebugOverlay_DrawnFrames(), drawn + 3);
    EXPECT_FALSE(DebugOverlay_FrameOpen());
    EXPECT_LT(DebugOverlay_TimerCount(), 16);
    // The frames are paced on the harness's clock, which moves.
    EXPECT_GT(RuntimeVariables_Hooks().fpsReal(), 0.0);
    EXPECT_DOUBLE_EQ(RuntimeVariables_Hooks().fpsReal(), DebugOverlay_FrameRate());
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
}

}  // namespace debug_overlay_harness_test
