// The FPS and console windows through the real runner's start-up on the
// null window with the null graphics device, no service faked, keys, typed
// characters and clicks injected through the window: the FPS window blank
// for five drawn frames, its plot with "Stacked" off and on, the y maximum
// after slow and fast frames, a frame of 1,024 bars; console commands typed
// and run, the unknown-command and script errors, completion with Tab and
// the history with Up; and the options file's overlay switch.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/game_file.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/overlay_fps_window.h"
#include "runner/imgui/overlay_log_window.h"
#include "runner/imgui/overlay_plot.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/function_registry.h"
#include "tests/imgui/overlay_run.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace overlay_windows_harness_test {

// Microseconds the step event adds to the harness clock in a frame, so 40000 makes a 40 ms frame;
// 0 leaves the clock alone.
int64_t g_stepAdvance = 0;
// Timer pairs the step event opens and closes in a frame, on top of the bars the runner records
// itself.
int32_t g_extraBars = 0;
// The compiled events are plain functions without access to the fixture, so they reach its harness
// through this pointer. It is set in SetUp and cleared in TearDown, before the harness is
// destroyed.
RunnerHarness* g_harness = nullptr;
// Read by the create event, so a test has to set it before Start.
bool g_openLogAtCreate = false;

// The clock moves inside the step, so the added time counts towards the frame being measured. Each
// extra bar ends before the next begins, so they lie side by side instead of nesting.
void StepEvent(CInstance*, CInstance*) {
    if (g_stepAdvance > 0 && g_harness != nullptr) g_harness->Advance(g_stepAdvance);
    for (int32_t i = 0; i < g_extraBars; ++i) {
        DebugOverlay_BeginTimer(0xff00ff00, "Extra");
        DebugOverlay_EndTimer();
    }
}
// scr console_twice(x): 2 x.
RValue* Twice(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
    // A missing or non-real argument gives -1, so the 42 expected for "console_twice 21" also
    // shows that the console passed 21 as a number and not as text.
    RValue_InitReal(result,
                    argc > 0 && RValue_Kind(args[0]) == VALUE_REAL ? 2 * args[0]->real : -1);
    return result;
}
// A built-in that fails with a native exception.
void NativeFailure(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Thrown as a standard exception to reach the console's handling of failures other than script
    // errors, which reports "ERROR : unhandled exception".
    throw std::runtime_error("not a script error");
}
void CreateEvent(CInstance*, CInstance*) {
    // Opens the console from game code, where the other tests open it from outside through Call.
    if (g_openLogAtCreate) RealResult(CallReleasing("show_debug_log", {RValue_MakeReal(1)}));
}

// The order matters: the event and script entries built in Start end in 0, 1 and 2, matching these
// rows. The descriptor takes a pointer to the array, so it must stay alive for the whole run.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_windows_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
    {"vnl_Event_windows_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
    {"vnl_Script_console_twice", reinterpret_cast<CompiledFunction>(Twice), nullptr},
};

// Installed in SetUp and used when the game is loaded. The count comes from the array itself, so a
// new row needs no change here.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

constexpr int32_t kVkTab = 9;
constexpr int32_t kVkEnter = 13;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkUp = 38;
constexpr int32_t kVkDown = 40;

class OverlayWindowsRun : public ::testing::Test {
protected:
    // The settings above are globals and would otherwise carry over from one test to the next. The
    // descriptor hook must be in place before Start loads the game.
    void SetUp() override {
        g_stepAdvance = 0;
        g_extraBars = 0;
        g_openLogAtCreate = false;
        g_harness = &harness_;
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
    }
    // Stops the harness if it was started, and expects exit code 0. The folder goes last, once the
    // run that was loaded from it is over.
    void TearDown() override {
        if (started_) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        g_harness = nullptr;
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    // Builds a one-room game and starts it. With empty options text the data is handed over in
    // memory and no folder is made; otherwise both files are written to a temporary folder and the
    // game is loaded by path.
    void Start(const std::string& optionsIni = "") {
        databuild::ObjectDescription object;
        object.name = "obj_windows";
        object.events = {{3, 0, 0}, {0, 0, 1}};
        HarnessOptions options;
        options.nullGraphics = true;
        databuild::Description game = OneRoomGame({object});
        game.scripts = std::vector<databuild::Script>{{true, "vnl_Script_console_twice", 2}};
        const std::vector<uint8_t> data = databuild::Build(game);
        OverlayRun_PlaceGame(data, optionsIni, &options, &folder_);
        // A failed ASSERT in the helper returns from the helper alone, so the failure has to be
        // checked here to keep from starting without game data.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(harness_.Start(options));
        // Set before the window is checked, so TearDown still stops the harness if that check
        // fails.
        started_ = true;
        window_ = harness_.Window();
        ASSERT_NE(window_, nullptr);
    }
    void Call(const char* name, std::vector<RValue> args) {
        RealResult(CallReleasing(name, std::move(args)));
    }
    // Press and release are both injected before a frame runs; the three frames then give the
    // overlay time to take them in and act on the result.
    void Key(int32_t vk) {
        for (bool down : {true, false}) {
            WindowEvent event;
            event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
            event.vk = vk;
            window_->Inject(event);
        }
        harness_.StepFrames(3);
    }
    void Type(const std::string& text) {
        for (char c : text) {
            WindowEvent event;
            event.kind = WindowEventKind::TextInput;
            // Going through unsigned char avoids sign extension: where char is signed, byte 0xE9
            // would otherwise become 0xFFFFFFE9. One event is sent per byte, so the text should be
            // ASCII.
            event.character = uint32_t(static_cast<unsigned char>(c));
            window_->Inject(event);
        }
        harness_.StepFrames(2);
    }
    void Click(float x, float y) {
        OverlayRun_Click(window_, x, y);
        harness_.StepFrames(3);
    }
    // The cast is unchecked and relies on the window of that name having this type. A null result
    // stays null, so tests check it before first use.
    static VNFPSWindow* Fps() { return static_cast<VNFPSWindow*>(DebugOverlay_FindWindow("FPS")); }
    static VNLogWindow* Log() { return static_cast<VNLogWindow*>(DebugOverlay_FindWindow("Log")); }
    // The console window open and its input line holding the keyboard.
    void OpenConsole() {
        Call("show_debug_log", {RValue_MakeReal(1)});
        harness_.StepFrames(3);
        ASSERT_NE(Log(), nullptr);
        ASSERT_TRUE(DebugOverlay_WantsKeyboard()) << "the input line has the keyboard";
        // Cleared last, so that later checks see what the commands print and nothing from the
        // start-up.
        DebugOverlay_ClearLog();
    }
    // Types a line and presses Enter.
    void Command(const std::string& line) {
        // The text is added to what the input line already holds, so the line must be empty and
        // must have the keyboard, as OpenConsole leaves it.
        Type(line);
        Key(kVkEnter);
    }

    RunnerHarness harness_;
    NullWindowBackend* window_ = nullptr;
    bool started_ = false;
    std::string folder_;
};

TEST_F(OverlayWindowsRun, TheFpsWindowIsBlankForFiveFramesThenPlotsTheFrameTimeAlone) {
    Start();
    Call("show_debug_overlay", {RValue_MakeReal(1), RValue_MakeReal(0)});
    for (int32_t frame = 1; frame <= 5; ++frame) {
        harness_.StepFrames(1);
        ASSERT_NE(Fps(), nullptr);
        // Counts down 4, 3, 2, 1, 0 over the five blank frames, so the sixth is the first one
        // drawn.
        EXPECT_EQ(Fps()->framesToSkip, 5 - frame) << frame;
        EXPECT_EQ(ImGui::FindWindowByName("###FPS"), nullptr) << "nothing drawn at frame " << frame;
    }
    harness_.StepFrames(1);
    // Dear ImGui takes a window's identity from "###" onwards, so the window is found under this
    // name although the title before it changes with the figures shown.
    ImGuiWindow* window = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->LastFrameActive, ImGui::GetFrameCount());
    EXPECT_EQ(std::string(window->Name).rfind("FPS - tswaps=", 0), 0u) << window->Name;
    harness_.StepFrames(2);
    const OverlayPlotRecord* plot = OverlayPlot_Record("##Scrolling");
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->lines.size(), 1u);
    EXPECT_EQ(plot->lines[0].item->name, "FrameTime");
    // One point each for frames 6, 7 and 8: the blank frames left none in the plot.
    EXPECT_EQ(plot->lines[0].points, 3);
    EXPECT_FLOAT_EQ(float(plot->transform.xMax), Fps()->accumulatedTime);
    // The x axis ends at the accumulated time and reaches back ten seconds.
    EXPECT_FLOAT_EQ(float(plot->transform.xMax - plot->transform.xMin), 10.0f);
}

TEST_F(OverlayWindowsRun, StackedPlotsEveryBarsRunningSumInItsColour) {
    Start();
    Call("show_debug_overlay", {RValue_MakeReal(1), RValue_MakeReal(0)});
    harness_.StepFrames(8);
    ImGuiWindow* window = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(window, nullptr);
    // The check box is the window's first item.
    const float half = ImGui::GetFrameHeight() / 2;
    // A check box's square is as wide as the frame height, so half that height right and down from
    // the first item's corner is its centre.
    Click(window->DC.CursorStartPos.x + half, window->DC.CursorStartPos.y + half);
    ASSERT_TRUE(Fps()->stacked);
    const OverlayPlotRecord* plot = OverlayPlot_Record("##Scrolling");
    ASSERT_NE(plot, nullptr);
    const DebugOverlayTimer* bars = DebugOverlay_Timers();
    const int32_t count = DebugOverlay_TimerCount();
    ASSERT_GT(count, 2);
    ASSERT_EQ(plot->lines.size(), size_t(count)) << "bars 1 ... n-1, then the frame time";
    for (int32_t i = 1; i < count; ++i) {
        const OverlayPlotLineRecord& line = plot->lines[size_t(i - 1)];
        EXPECT_EQ(line.item->name, bars[i].name) << i;
        EXPECT_EQ(line.colour, bars[i].colour) << bars[i].name;
    }
    EXPECT_EQ(plot->lines.back().item->name, "FrameTime");
    // The legend names the lines in their order.
    ASSERT_EQ(plot->legend.size(), size_t(count));
    EXPECT_EQ(plot->legend.front().item->name, bars[1].name);
}

TEST_F(OverlayWindowsRun, SlowFramesLeaveTheYMaximumAndFastOnesRaiseIt) {
    // Set before Start so that no fast frame comes first: the maximum is never lowered, and one
    // early rise would spoil the check for 0.
    g_stepAdvance = 40000;
    Start();
    Call("show_debug_overlay", {RValue_MakeReal(1), RValue_MakeReal(0)});
    harness_.StepFrames(10);
    EXPECT_EQ(Fps()->yMax, 0.0) << "every frame took over 1/30 s";
    g_stepAdvance = 12000;
    harness_.StepFrames(3);
    // 12 ms is below 1/30 s, so the maximum becomes 10^ceil(log10 0.012) = 10^-1 = 0.1.
    EXPECT_DOUBLE_EQ(Fps()->yMax, 0.1);
    EXPECT_DOUBLE_EQ(OverlayPlot_Record("##Scrolling")->transform.yMax, 0.1);
}

TEST_F(OverlayWindowsRun, AFrameOfAFullSetOfBarsDrawsStacked) {
    // More than the timer table holds, so it fills up and the surplus pairs must be dropped
    // without harm.
    g_extraBars = 1100;
    Start();
    Call("show_debug_overlay", {RValue_MakeReal(1), RValue_MakeReal(0)});
    harness_.StepFrames(6);
    ASSERT_EQ(DebugOverlay_TimerCount(), DEBUG_OVERLAY_MAX_TIMERS);
    const int32_t map = OverlayPlot_GetColormapIndex("FPS");
    ASSERT_GE(map, 0) << "made from the full set of bars";
    EXPECT_EQ(OverlayPlot_GetColormapSize(map), VNFPSWindow::kColormapSize);
    // The last entry belongs to the last bar, which is one of the extra ones, so it has their
    // colour. No white entry follows, as the map is full.
    EXPECT_EQ(OverlayPlot_GetColormapColour(map, 1023), 0xff00ff00u);
    Fps()->stacked = true;
    harness_.StepFrames(2);
    // 1,023 bars without bar 0, plus the frame time, make 1,024 lines.
    EXPECT_EQ(OverlayPlot_Record("##Scrolling")->lines.size(), size_t(DEBUG_OVERLAY_MAX_TIMERS));
}

TEST_F(OverlayWindowsRun, ATypedCommandEchoesAndPrintsItsResult) {
    Start();
    OpenConsole();
    Command("string_upper \"a b\"");
    const std::string log = DebugOverlay_LogText();
    const size_t echo = log.find(">string_upper \"a b\"\n");
    ASSERT_NE(echo, std::string::npos) << log;
    // The quoted word arrived as one string without its quotes.
    EXPECT_NE(log.find("A B\n", echo), std::string::npos) << log;
    EXPECT_EQ(Log()->inputLine[0], '\0') << "the line is cleared";

    DebugOverlay_ClearLog();
    // The answer 3 shows that the quotes were removed; with them the length would be 5.
    Command("string_length \"xyz\"");
    EXPECT_NE(DebugOverlay_LogText().find("3\n"), std::string::npos) << DebugOverlay_LogText();

    DebugOverlay_ClearLog();
    Command("no_such_command 1");
    EXPECT_NE(DebugOverlay_LogText().find("ERROR : unknown command \"no_such_command\"\n"),
              std::string::npos)
        << DebugOverlay_LogText();

    // A built-in variable is printed.
    DebugOverlay_ClearLog();
    Command("room");
    EXPECT_NE(DebugOverlay_LogText().find(">room\nref room rm_main\n"), std::string::npos)
        << DebugOverlay_LogText();
}

TEST_F(OverlayWindowsRun, AScriptErrorEndsOnlyItsCommand) {
    Start();
    OpenConsole();
    // An unquoted 5 becomes a number, so the function rejects its first argument.
    Command("show_debug_message_ext 5 5");
    const std::string log = DebugOverlay_LogText();
    EXPECT_NE(log.find("ERROR : show_debug_message_ext :: argument 0 is not a string"),
              std::string::npos)
        << log;
    EXPECT_TRUE(harness_.Running());
    // StepFrames returns the number of frames run, so 3 means the error did not end the game.
    EXPECT_EQ(harness_.StepFrames(3), 3) << "the game goes on";
    DebugOverlay_ClearLog();
    Command("string_upper ok");
    EXPECT_NE(DebugOverlay_LogText().find("OK\n"), std::string::npos)
        << "the console still runs commands";

    // A failure that is no script error is caught too.
    ASSERT_TRUE(Function_Add("console_probe_fails", NativeFailure, 0));
    DebugOverlay_ClearLog();
    Command("console_probe_fails");
    EXPECT_NE(DebugOverlay_LogText().find("ERROR : unhandled exception\n"), std::string::npos)
        << DebugOverlay_LogText();
    EXPECT_EQ(harness_.StepFrames(3), 3);
}

TEST_F(OverlayWindowsRun, TabListsTheNamesContainingTheWordAndCompletesTheLastWord) {
    Start();
    OpenConsole();
    Type("ins");
    Key(kVkTab);
    VNLogWindow* log = Log();
    ASSERT_TRUE(log->popupShown);
    ASSERT_GT(log->candidates.size(), 3u);
    bool prefixes = true;
    size_t lastLength = 0;
    for (const std::string& name : log->candidates) {
        EXPECT_NE(name.find("ins"), std::string::npos) << name;
        const bool prefix = name.rfind("ins", 0) == 0;
        if (prefix) {
            EXPECT_TRUE(prefixes) << name << " after a name not starting with the word";
            EXPECT_GE(name.size(), lastLength) << name;
            lastLength = name.size();
        }
        // Turns false at the first name that doesn't start with the word and stays so: "ins",
        // "insert", "xins" passes, while "insert" after "xins" fails. Lengths are compared among
        // the prefix matches alone.
        prefixes = prefixes && prefix;
    }
    EXPECT_EQ(log->candidates.front().rfind("ins", 0), 0u);
    // Down and Up walk the list, wrapping at its ends.
    EXPECT_EQ(log->selectedCandidate, 0);
    Key(kVkDown);
    EXPECT_EQ(log->selectedCandidate, 1);
    Key(kVkUp);
    Key(kVkUp);
    // From 1, the first Up goes to 0 and the second wraps to the last entry.
    EXPECT_EQ(log->selectedCandidate, int32_t(log->candidates.size()) - 1);
    // Typing on narrows the list to the longer word.
    const size_t before = log->candidates.size();
    Type("t");
    EXPECT_LT(log->candidates.size(), before);
    for (const std::string& name : log->candidates)
        EXPECT_NE(name.find("inst"), std::string::npos) << name;
    // Escape drops the list and the line.
    Key(kVkEscape);
    EXPECT_FALSE(log->popupShown);
    EXPECT_EQ(log->inputLine[0], '\0');
    harness_.StepFrames(3);

    // After a first word and a space, only the second word is completed.
    Type("string_upper str");
    Key(kVkTab);
    ASSERT_TRUE(log->popupShown);
    const std::string first = log->candidates.front();
    EXPECT_EQ(first.rfind("str", 0), 0u) << first;
    // With the list open, Enter takes the selected name into the line instead of running the
    // command.
    Key(kVkEnter);
    harness_.StepFrames(3);
    EXPECT_FALSE(log->popupShown);
    EXPECT_EQ(std::string(log->inputLine), "string_upper " + first);
}

TEST_F(OverlayWindowsRun, UpRecallsTheLastCommandAndWalksBackWithWrap) {
    Start();
    OpenConsole();
    Command("string_upper first");
    Command("string_upper second");
    VNLogWindow* log = Log();
    Key(kVkUp);
    EXPECT_STREQ(log->inputLine, "string_upper second");
    Key(kVkUp);
    EXPECT_STREQ(log->inputLine, "string_upper first");
    // With two commands stored, the third Up passes the oldest and comes round to the newest
    // again.
    Key(kVkUp);
    EXPECT_STREQ(log->inputLine, "string_upper second") << "wraps to the last";
    // Enter runs the recalled line.
    DebugOverlay_ClearLog();
    Key(kVkEnter);
    // The echo is in lower case, so "SECOND" can come from the result alone.
    EXPECT_NE(DebugOverlay_LogText().find("SECOND\n"), std::string::npos) << DebugOverlay_LogText();
}

TEST_F(OverlayWindowsRun, ScriptsRunByNameAndTheGamesNamesAreOffered) {
    Start();
    OpenConsole();
    Command("console_twice 21");
    EXPECT_NE(DebugOverlay_LogText().find(">console_twice 21\n42\n"), std::string::npos)
        << DebugOverlay_LogText();
    // "global" is the global object and an asset's name its reference.
    DebugOverlay_ClearLog();
    Command("is_struct global");
    EXPECT_NE(DebugOverlay_LogText().find("1\n"), std::string::npos) << DebugOverlay_LogText();
    DebugOverlay_ClearLog();
    Command("object_get_name obj_windows");
    // The line break in front rules out the echo, where the name follows a space.
    EXPECT_NE(DebugOverlay_LogText().find("\nobj_windows\n"), std::string::npos)
        << DebugOverlay_LogText();

    // Completion offers the scripts and the game's strings (once each).
    Type("console_tw");
    Key(kVkTab);
    VNLogWindow* log = Log();
    ASSERT_TRUE(log->popupShown);
    // The word matches in the middle of the name: completion offers the full script name, though
    // the command also runs without its prefix.
    EXPECT_EQ(log->candidates, (std::vector<std::string>{"vnl_Script_console_twice"}));
    // Drops the list and the typed word, so the next word starts on an empty line.
    Key(kVkEscape);
    harness_.StepFrames(3);
    Type("obj_win");
    Key(kVkTab);
    ASSERT_TRUE(log->popupShown);
    // Comparing the whole list also proves that the name is not offered twice.
    EXPECT_EQ(log->candidates, (std::vector<std::string>{"obj_windows"}));
}

TEST_F(OverlayWindowsRun, ClearEmptiesTheLogAndCopyPutsItOnTheClipboard) {
    Start();
    OpenConsole();
    Command("string_upper copied");
    VNLogWindow* log = Log();
    // The button's rectangle is used for the click below, so it must have been drawn first.
    ASSERT_TRUE(log->copyButton.drawn);
    Click((log->copyButton.minX + log->copyButton.maxX) / 2,
          (log->copyButton.minY + log->copyButton.maxY) / 2);
    // The text drawn the frame after the press is what is copied.
    harness_.StepFrames(2);
    const std::string clipboard = window_->GetClipboardText();
    EXPECT_NE(clipboard.find(">string_upper copied"), std::string::npos) << clipboard;
    EXPECT_NE(clipboard.find("COPIED"), std::string::npos) << clipboard;
    Click((log->clearButton.minX + log->clearButton.maxX) / 2,
          (log->clearButton.minY + log->clearButton.maxY) / 2);
    EXPECT_EQ(DebugOverlay_LogText(), "");
}

// The real start-up with the options file's overlay switch: the FPS window
// draws once its blank frames are over, the console (opened by the game)
// from its first frame, and a command typed into it runs.
TEST_F(OverlayWindowsRun, TheOptionsSwitchOpensTheWindowsAndTheConsoleRunsATypedCommand) {
    g_openLogAtCreate = true;
    Start("[DEFAULT]\nDebug=1\n");
    harness_.StepFrames(1);
    EXPECT_NE(ImGui::FindWindowByName("console"), nullptr);
    // Seven frames in all: five blank ones and two in which the FPS window is drawn.
    harness_.StepFrames(6);
    ImGuiWindow* fps = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(fps, nullptr);
    // Equal counts mean the window was drawn in the latest frame, not merely at some earlier time.
    EXPECT_EQ(fps->LastFrameActive, ImGui::GetFrameCount());
    // The console has the keyboard here without OpenConsole, having been opened by the create
    // event.
    ASSERT_TRUE(DebugOverlay_WantsKeyboard());
    DebugOverlay_ClearLog();
    Command("string_upper typed");
    EXPECT_NE(DebugOverlay_LogText().find(">string_upper typed\nTYPED\n"), std::string::npos)
        << DebugOverlay_LogText() << "|" << Log()->inputLine << "|" << ImGui::GetIO().WantTextInput;
}

}  // namespace overlay_windows_harness_test
