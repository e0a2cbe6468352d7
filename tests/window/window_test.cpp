// Tests of the main window through the null window backend's injector:
// closing ends the game once, focus loss raises the pause event, size
// changes ask for a back-buffer reset, input events reach the input
// handlers with the right virtual keys, and the window opens at the size and
// style the game asks for; as a live wallpaper it covers the monitors
// "-monitor" names and takes desktop mouse messages through the hook's
// procedure.
#include "runner/window/window.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/options.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window_input.h"
#include "runner/window/window_wallpaper.h"
#include "tests/support/text_console.h"

namespace {

// Every call the window made to the input and runner hooks, as text.
std::vector<std::string> g_calls;
// Counts calls of the pause hook. It is kept out of g_calls so that focus tests can compare the
// recorded input calls exactly, whether or not a pause was raised between them.
int g_pauseEvents = 0;
// The answer the swap-chain hook gives. The size test sets it to false to check that a resize then
// asks for nothing, and SetUp puts it back to true.
bool g_swapChain = true;

// The attribute has the compiler check each Record call's arguments against its format string. It
// sits on a separate declaration because GCC does not accept it in this place on a definition.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    // vsnprintf cuts a longer text to 127 characters and a terminator. The texts built here are a
    // word or two and at most five numbers, so they fit.
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_calls.emplace_back(buffer);
}

// The entries are matched to the handler fields by position, so their order must follow the
// struct's. A bool is promoted to int when passed on to Record, which is why %d prints it as 0 or
// 1 in the expected texts.
const WindowInputHandlers kRecordingInput = {
    [] { Record("gamepads"); },
    {[](int32_t vk, int32_t mods, bool repeat) { Record("down %d %d %d", vk, mods, repeat); },
    [](int32_t vk, int32_t mods) { Record("up %d %d", vk, mods); },
    [](uint32_t code) { Record("char %u", code); },
    [](int32_t button, int32_t x, int32_t y) { Record("press %d %d %d", button, x, y); },
    [](int32_t button, int32_t x, int32_t y) { Record("release %d %d %d", button, x, y); },
    [](int32_t x, int32_t y) { Record("move %d %d", x, y); },
    [](float x, float y) { Record("wheel %g %g", x, y); },
    [] { Record("wheel up"); },
    [] { Record("wheel down"); },
    [] { Record("clear keyboard"); },
    [](int32_t device) { Record("clear mouse %d", device); },
    [](int32_t device, int32_t x, int32_t y, bool down) {
         Record("device %d %d %d %d", device, x, y, down);
     }},
    [] { Record("devices"); },
};

// The fullscreen hook only records the request and switches nothing, so a test that triggers it
// can go on feeding events to the same windowed state.
const WindowRunnerHooks kRunnerHooks = {
    nullptr,  // the default game end
    [] { ++g_pauseEvents; },
    [] { return g_swapChain; },
    [](bool fullscreen) { Record("fullscreen %d", fullscreen); },
};

// Runs the real window code against the null backend. A test opens the window, feeds events, then
// reads the results from g_calls, the two text consoles, the backend's state and the runner's
// globals. Those globals outlive a test, so SetUp gives them known values each time.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<NullWindowBackend>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // platform layer then owns the backend, and backend_ may be used only until TearDown
        // installs nullptr.
        backend_ = backend.get();
        PlatformWindow_Install(std::move(backend));
        savedOutput_ = g_pOutputConsole;
        savedDebug_ = g_pDebugConsole;
        g_pOutputConsole = &output_;
        g_pDebugConsole = &debug_;

        g_calls.clear();
        g_pauseEvents = 0;
        g_swapChain = true;
        Window_SetInputHandlers(kRecordingInput);
        Window_SetRunnerHooks(kRunnerHooks);
        // Clears what an earlier test left in the window state, such as a posted quit, a capture
        // count or a saved windowed size, before any window is created.
        g_MainWindow = MainWindowState{};
        SharedRunnerBlock_SetStartValues(g_pSharedRunnerBlock);
        g_RunnerFirstProcess = true;
        DisplayResetRequest = 0;
        PendingCanvasSize = {-1, -1};
        PendingCanvasUserRequest = false;
        g_WindowActivationDebug = false;
        for (PointerSlot& slot : g_PointerSlots) slot = PointerSlot{};
        g_GameOptions.cursorShown = true;
        g_GameOptions.altEnterTogglesFullscreen = true;
        g_WindowGameSettings.headerOptions = WINDOW_HEADER_SIZEABLE | WINDOW_HEADER_SHOW_CURSOR;
        g_WindowGameSettings.displayName = "Test Game";
    }

    void TearDown() override {
        // The window goes first, while the handlers, hooks, consoles and backend it may use are
        // still in place. The backend is removed last because the window was made by it.
        Window_Destroy();
        Window_SetInputHandlers(WindowInputHandlers{});
        Window_SetRunnerHooks(WindowRunnerHooks{});
        g_pOutputConsole = savedOutput_;
        g_pDebugConsole = savedDebug_;
        PlatformWindow_Install(nullptr);
    }

    // Opens the window and forgets the calls creation made.
    void Open(int32_t width = 800, int32_t height = 600) {
        // A failed ASSERT in a helper returns from the helper alone, so the test body would carry
        // on without a window and with g_calls not cleared.
        ASSERT_TRUE(Window_Create(width, height));
        g_calls.clear();
    }

    // Injects the events and pumps them; returns what the pump said.
    bool Feed(std::initializer_list<WindowEvent> events) {
        // All events are queued before the one pump, so a test can see what happens to those
        // behind an event that ends the game. Events left in the queue are handled by the next
        // Feed.
        for (const WindowEvent& event : events) backend_->Inject(event);
        return Window_PumpEvents();
    }

    NullWindowBackend* backend_ = nullptr;
    TextConsole output_;
    TextConsole debug_;
    tagIConsole* savedOutput_ = nullptr;
    tagIConsole* savedDebug_ = nullptr;
};

// Fields not set here keep the defaults of WindowEvent. The wheel test relies on this: its third
// wheel event sets no delta and must cause no call.
WindowEvent Make(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

// Left and right Control share virtual key 17, and left and right Alt share 18, so the side
// travels separately in the right flag.
WindowEvent Key(WindowEventKind kind, int32_t vk, int32_t mods = 0, bool right = false,
                bool repeat = false) {
    WindowEvent event = Make(kind);
    event.vk = vk;
    event.mods = mods;
    event.right = right;
    event.repeat = repeat;
    return event;
}

WindowEvent Sized(WindowEventKind kind, int32_t width, int32_t height) {
    WindowEvent event = Make(kind);
    event.width = width;
    event.height = height;
    return event;
}

WindowEvent Mouse(WindowEventKind kind, int32_t button, int32_t x, int32_t y) {
    WindowEvent event = Make(kind);
    event.button = button;
    event.x = x;
    event.y = y;
    return event;
}

WindowEvent Finger(WindowEventKind kind, int32_t id, int32_t x, int32_t y) {
    WindowEvent event = Make(kind);
    event.pointerId = id;
    event.x = x;
    event.y = y;
    return event;
}

using Calls = std::vector<std::string>;

TEST_F(WindowTest, CloseEndsTheGameOnceWithTheMarkerAndStopsThePump) {
    Open();
    WindowEvent later = Key(WindowEventKind::KeyDown, 'A');
    // False means the pump was told to quit. The key queued behind the close shows that it stops
    // at once instead of first draining the queue.
    EXPECT_FALSE(Feed({Make(WindowEventKind::Close), later}));
    EXPECT_EQ(output_.text, "###game_end###254\n");
    EXPECT_TRUE(g_MainWindow.quitPosted);
    // Events after the close stay queued and handled by no one.
    EXPECT_EQ(backend_->PendingCount(), 1u);
    EXPECT_TRUE(g_calls.empty());

    // Alt+F4 after the close, or another close, print nothing more.
    g_MainWindow.quitPosted = false;
    // Clearing quitPosted lets the pump run again, and it first meets the 'A' still queued from
    // before. The output must keep its single marker although the flag was cleared, so printing
    // once cannot rest on quitPosted alone.
    Feed({Key(WindowEventKind::KeyDown, 115, WINDOW_MOD_ALT), Make(WindowEventKind::Close)});
    EXPECT_EQ(output_.text, "###game_end###254\n");
}

TEST_F(WindowTest, AltF4ClosesWithoutReachingTheKeyHandlers) {
    Open();
    // The Alt press is an ordinary key and arrives twice, as 18 and as left Alt, 164. F4, key 115,
    // with Alt held becomes a close before the key handlers are called, so no "down 115 2 0"
    // follows.
    EXPECT_FALSE(Feed({Key(WindowEventKind::KeyDown, 18, WINDOW_MOD_ALT),
                       Key(WindowEventKind::KeyDown, 115, WINDOW_MOD_ALT)}));
    EXPECT_EQ(output_.text, "###game_end###254\n");
    EXPECT_EQ(g_calls, (Calls{"down 18 2 0", "down 164 2 0"}));
}

TEST_F(WindowTest, ReplacedGameEndReceivesTheCloseCode) {
    // Static storage lets the lambda write the variable without a capture, in the same form as the
    // other hooks.
    static int32_t received = 0;
    WindowRunnerHooks hooks = kRunnerHooks;
    hooks.gameEnd = [](int32_t code) { received = code; };
    Window_SetRunnerHooks(hooks);
    Open();
    // The pump returns true here, where the default game end makes it return false: a close alone
    // does not stop the pump, and the marker is not printed either.
    EXPECT_TRUE(Feed({Make(WindowEventKind::Close)}));
    EXPECT_EQ(received, WINDOW_CLOSE_EXIT_CODE);
    EXPECT_EQ(output_.text, "");
}

TEST_F(WindowTest, FocusLossRaisesThePauseEventAndBothDirectionsClearInput) {
    Open();
    Feed({Make(WindowEventKind::FocusGained)});
    EXPECT_TRUE(Window_IsForeground());
    EXPECT_EQ(g_pauseEvents, 0);
    EXPECT_EQ(g_calls, (Calls{"clear keyboard", "clear mouse 0"}));
    EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 1);

    // Cleared so that the calls made by losing focus are compared on their own. They are the same
    // two as for gaining it, and would otherwise be mixed with the earlier pair.
    g_calls.clear();
    Feed({Make(WindowEventKind::FocusLost)});
    EXPECT_FALSE(Window_IsForeground());
    EXPECT_EQ(g_pauseEvents, 1);
    EXPECT_EQ(g_calls, (Calls{"clear keyboard", "clear mouse 0"}));
    EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 0);
    // The diagnostics stay off unless activation debugging is on.
    EXPECT_EQ(debug_.text, "");

    g_WindowActivationDebug = true;
    // Both events go through one pump, and the counter moves only from 1 to 2, because gaining
    // focus raises no pause event.
    Feed({Make(WindowEventKind::FocusGained), Make(WindowEventKind::FocusLost)});
    EXPECT_EQ(g_pauseEvents, 2);
    EXPECT_NE(debug_.text.find("WM_ACTIVATE called with wParam 0 raising pause event\n"),
              std::string::npos);
    EXPECT_NE(debug_.text.find("WM_KILLFOCUS setting focus to false\n"), std::string::npos);
}

TEST_F(WindowTest, FocusLossReleasesCaptureAndHeldPointers) {
    Open();
    // Sets up both kinds of held input, a mouse button that captures the mouse and a finger that
    // takes slot 0. Neither is released by an event of its own afterwards.
    Feed({Mouse(WindowEventKind::MouseButtonDown, 1, 5, 5),
          Finger(WindowEventKind::FingerDown, 1, 10, 20)});
    EXPECT_TRUE(backend_->State().captured);
    EXPECT_LT(g_PointerSlots[0].state, 0);

    Feed({Make(WindowEventKind::FocusLost)});
    EXPECT_FALSE(backend_->State().captured);
    // The count has to drop along with the capture. Capture is taken by the first button held, so
    // a count left at 1 would make the next press look like a second button.
    EXPECT_EQ(g_MainWindow.captureCount, 0);
    EXPECT_EQ(g_PointerSlots[0].state, IO_POINTER_FREE);
    EXPECT_EQ(g_PointerSlots[0].pointerId, -1);
    // The next press captures again.
    Feed({Mouse(WindowEventKind::MouseButtonDown, 1, 5, 5)});
    EXPECT_TRUE(backend_->State().captured);
}

TEST_F(WindowTest, SizeChangesAskForABackBufferResetOnlyWhenTheyMayChangeTheCanvas) {
    // The last two fields are the expected results: request is the value of DisplayResetRequest
    // after the event, and pending the canvas size asked for, with -1 by -1 when none was stored.
    struct Case {
        const char* name;
        uint32_t headerOptions;
        bool swapChain;
        bool fullscreen;
        bool userRequest;
        WindowEvent event;
        int32_t request;
        CanvasSize pending;
    };
    const uint32_t sizeable = WINDOW_HEADER_SIZEABLE;
    // There are three outcomes. A real size asks for a reset and stores the size; minimising or a
    // size of 0 by 0 asks for the reset but leaves the pending size unset; and a missing swap
    // chain, a fixed-size game, fullscreen or a size already requested by script blocks both.
    const Case cases[] = {
        {"resize", sizeable, true, false, false, Sized(WindowEventKind::Resized, 1024, 700), 1,
         {1024, 700}},
        {"restore", sizeable, true, false, false, Sized(WindowEventKind::Restored, 900, 500), 1,
         {900, 500}},
        {"minimise", sizeable, true, false, false, Make(WindowEventKind::Minimized), 1, {-1, -1}},
        {"zero size", sizeable, true, false, false, Sized(WindowEventKind::Resized, 0, 0), 1,
         {-1, -1}},
        {"no swap chain yet", sizeable, false, false, false,
         Sized(WindowEventKind::Resized, 1024, 700), 0, {-1, -1}},
        {"fixed size game", 0, true, false, false, Sized(WindowEventKind::Resized, 1024, 700), 0,
         {-1, -1}},
        {"fullscreen", sizeable, true, true, false, Sized(WindowEventKind::Resized, 1024, 700), 0,
         {-1, -1}},
        {"script asked for a size", sizeable, true, false, true,
         Sized(WindowEventKind::Resized, 1024, 700), 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Open because creation picks the window style from these options.
        g_WindowGameSettings.headerOptions = c.headerOptions;
        Open();
        g_swapChain = c.swapChain;
        g_pSharedRunnerBlock->fullscreen = c.fullscreen;
        PendingCanvasUserRequest = c.userRequest;
        // The request and the pending size are reset after Open, so whatever creation asked for is
        // not taken for the result of the event.
        DisplayResetRequest = 0;
        PendingCanvasSize = {-1, -1};
        Feed({c.event});
        EXPECT_EQ(DisplayResetRequest, c.request);
        EXPECT_EQ(PendingCanvasSize.width, c.pending.width);
        EXPECT_EQ(PendingCanvasSize.height, c.pending.height);
        Window_Destroy();
        // The shared block outlives the window, and the next case opens its window before setting
        // its own value, so the flag must be back at 0 by then.
        g_pSharedRunnerBlock->fullscreen = 0;
    }
}

TEST_F(WindowTest, MinimiseAndRestoreFollowVisibility) {
    Open();
    // Minimising clears visible as well as setting minimized, and restoring undoes both. Hiding is
    // a separate way to lose visibility.
    Feed({Make(WindowEventKind::Minimized)});
    EXPECT_FALSE(g_MainWindow.visible);
    EXPECT_TRUE(g_MainWindow.minimized);
    Feed({Sized(WindowEventKind::Restored, 800, 600)});
    EXPECT_TRUE(g_MainWindow.visible);
    EXPECT_FALSE(g_MainWindow.minimized);
    Feed({Make(WindowEventKind::Hidden)});
    EXPECT_FALSE(g_MainWindow.visible);
}

TEST_F(WindowTest, KeysReachTheInputHandlersAsVirtualKeys) {
    struct Case {
        const char* name;
        WindowEvent event;
        Calls calls;
    };
    // The recorded modifiers add up from 1 for Shift, 2 for Alt and 4 for Control. Control and Alt
    // are reported first by the shared key and then by side: right Control gives 17, then 163.
    // Backspace, Tab, Return and Escape also produce a character on key down, repeats included;
    // Control turns backspace's 8 into 127, and Alt suppresses the character.
    const Case cases[] = {
        {"letter", Key(WindowEventKind::KeyDown, 'A'), {"down 65 0 0"}},
        {"repeat", Key(WindowEventKind::KeyDown, 'A', 0, false, true), {"down 65 0 1"}},
        {"left control", Key(WindowEventKind::KeyDown, 17, WINDOW_MOD_CONTROL),
         {"down 17 4 0", "down 162 4 0"}},
        {"right control", Key(WindowEventKind::KeyDown, 17, WINDOW_MOD_CONTROL, true),
         {"down 17 4 0", "down 163 4 0"}},
        {"left alt", Key(WindowEventKind::KeyDown, 18, WINDOW_MOD_ALT),
         {"down 18 2 0", "down 164 2 0"}},
        {"right alt up", Key(WindowEventKind::KeyUp, 18, 0, true), {"up 18 0", "up 165 0"}},
        {"left control up", Key(WindowEventKind::KeyUp, 17), {"up 17 0", "up 162 0"}},
        {"shift only as itself", Key(WindowEventKind::KeyDown, 16, WINDOW_MOD_SHIFT),
         {"down 16 1 0"}},
        {"input-method key dropped", Key(WindowEventKind::KeyDown, 229), {}},
        {"key 242 dropped", Key(WindowEventKind::KeyDown, 242), {}},
        {"input-method key up kept", Key(WindowEventKind::KeyUp, 229), {"up 229 0"}},
        {"backspace types 8", Key(WindowEventKind::KeyDown, 8), {"down 8 0 0", "char 8"}},
        {"backspace repeat types 8", Key(WindowEventKind::KeyDown, 8, 0, false, true),
         {"down 8 0 1", "char 8"}},
        {"ctrl+backspace types 127", Key(WindowEventKind::KeyDown, 8, WINDOW_MOD_CONTROL),
         {"down 8 4 0", "char 127"}},
        {"return types 13", Key(WindowEventKind::KeyDown, 13), {"down 13 0 0", "char 13"}},
        {"tab types 9", Key(WindowEventKind::KeyDown, 9), {"down 9 0 0", "char 9"}},
        {"escape types 27", Key(WindowEventKind::KeyDown, 27), {"down 27 0 0", "char 27"}},
        {"alt+backspace types nothing", Key(WindowEventKind::KeyDown, 8, WINDOW_MOD_ALT),
         {"down 8 2 0"}},
        {"alt+return switches fullscreen", Key(WindowEventKind::KeyDown, 13, WINDOW_MOD_ALT),
         {"down 13 2 0", "fullscreen 1"}},
        {"key up types nothing", Key(WindowEventKind::KeyUp, 8), {"up 8 0"}},
    };
    Open();
    for (const Case& c : cases) {
        // One window serves all the cases, so only the recorded calls need clearing between them.
        g_calls.clear();
        Feed({c.event});
        EXPECT_EQ(g_calls, c.calls) << c.name;
    }
    // With the option off, Alt+Return still reaches the key handler as a plain key. It makes no
    // fullscreen call and, as Alt is held, types no character 13 either.
    g_GameOptions.altEnterTogglesFullscreen = false;
    g_calls.clear();
    Feed({Key(WindowEventKind::KeyDown, 13, WINDOW_MOD_ALT)});
    EXPECT_EQ(g_calls, (Calls{"down 13 2 0"}));
}

TEST_F(WindowTest, TextMouseWheelAndDeviceEventsReachTheInputHandlers) {
    Open();
    WindowEvent text = Make(WindowEventKind::TextInput);
    // Hexadecimal 416 is 1046 in decimal, the number expected in "char 1046". The value lies above
    // 255, so it also shows that the code is not cut to one byte.
    text.character = 0x416;
    WindowEvent move = Make(WindowEventKind::MouseMove);
    move.x = -4;
    move.y = 33;
    WindowEvent wheelUp = Make(WindowEventKind::MouseWheel);
    // A delta of 120 is one wheel step, so 120 is reported as 1 and -240 as -2. The up or down
    // call comes once per event, not once per step: -240 gives a single "wheel down".
    wheelUp.wheelDelta = 120;
    WindowEvent wheelDown = Make(WindowEventKind::MouseWheel);
    wheelDown.wheelDelta = -240;
    WindowEvent wheelNone = Make(WindowEventKind::MouseWheel);
    Feed({text, move, Mouse(WindowEventKind::MouseButtonDown, 2, 3, 4),
          Mouse(WindowEventKind::MouseButtonDown, 1, 3, 4),
          Mouse(WindowEventKind::MouseButtonUp, 2, 5, 6), wheelUp, wheelDown, wheelNone,
          Make(WindowEventKind::DeviceAdded), Make(WindowEventKind::DeviceRemoved)});
    // Buttons 2 and 1 go down and only 2 comes up, which takes the capture count through 1 and 2
    // and back to 1. Calls are expected in the order of the events, and the wheel event with delta
    // 0 leaves no trace.
    EXPECT_EQ(g_calls, (Calls{"char 1046", "move -4 33", "press 2 3 4", "press 1 3 4",
                              "release 2 5 6", "wheel 0 1", "wheel up", "wheel 0 -2",
                              "wheel down", "devices", "devices"}));
    // Captured from the first button held to the last released.
    EXPECT_TRUE(backend_->State().captured);
    Feed({Mouse(WindowEventKind::MouseButtonUp, 1, 5, 6)});
    EXPECT_FALSE(backend_->State().captured);
    // A release with no press does not drive the count below zero.
    Feed({Mouse(WindowEventKind::MouseButtonUp, 3, 0, 0),
          Mouse(WindowEventKind::MouseButtonDown, 3, 0, 0)});
    // The stray release must leave the count at 0, so that the press after it makes 1 and
    // captures. A count of -1 would only have come back to 0.
    EXPECT_TRUE(backend_->State().captured);
}

TEST_F(WindowTest, FingersFillThePointerSlotsAndMirrorTheFirstTenIntoDevices) {
    Open();
    Feed({Finger(WindowEventKind::FingerDown, 7, 10, 20)});
    // The finger takes the first free slot, 0, whatever its pointer id is. The device number in
    // the recorded calls is that slot's index, not the id 7.
    EXPECT_EQ(g_PointerSlots[0].state, IO_POINTER_PRESSED);
    EXPECT_EQ(g_PointerSlots[0].pointerId, 7);
    Feed({Finger(WindowEventKind::FingerMove, 7, 11, 21),
          Finger(WindowEventKind::FingerUp, 7, 12, 22)});
    EXPECT_EQ(g_PointerSlots[0].state, IO_POINTER_FREE);
    EXPECT_EQ(g_PointerSlots[0].pointerId, -1);
    // Freeing a slot resets its state and pointer id but keeps the last position, here the one
    // carried by the finger-up event.
    EXPECT_EQ(g_PointerSlots[0].x, 12);
    EXPECT_EQ(g_calls, (Calls{"device 0 10 20 1", "device 0 11 21 1", "device 0 12 22 0"}));

    // 128 pointers fill the table; the 129th is not recorded anywhere.
    g_calls.clear();
    // Slots fill in order, so pointer n lands in slot n - 1 and number 128 in the last one. Every
    // finger stays down, which leaves no slot for the 129th.
    for (int32_t id = 1; id <= IO_POINTER_SLOTS + 1; ++id) {
        Feed({Finger(WindowEventKind::FingerDown, id, id, id)});
    }
    // Only the first ten slots are passed on as devices, so 129 presses leave just ten recorded
    // calls.
    EXPECT_EQ(g_calls.size(), size_t(IO_POINTER_DEVICES));
    EXPECT_EQ(g_PointerSlots[IO_POINTER_SLOTS - 1].pointerId, IO_POINTER_SLOTS);
    for (const PointerSlot& slot : g_PointerSlots) EXPECT_NE(slot.pointerId, IO_POINTER_SLOTS + 1);
    // Moves of a pointer that holds no slot change nothing.
    Feed({Finger(WindowEventKind::FingerMove, IO_POINTER_SLOTS + 1, 0, 0)});
    EXPECT_EQ(g_calls.size(), size_t(IO_POINTER_DEVICES));
}

TEST_F(WindowTest, CreationClampsToThePrimaryDisplayAndKeepsTheAspectWhenAsked) {
    struct Case {
        const char* name;
        uint32_t options;
        int32_t width, height;
        int32_t clientWidth, clientHeight;
    };
    // With the aspect kept, the second side shrinks by the same factor: 2048 to 1024 halves 600 to
    // 300. When both sides are too large the tighter one decides: 4096 by 4096 cut to the width is
    // 1024 by 1024, still taller than 768, so both sides end at 768.
    const Case cases[] = {
        {"fits", 0, 800, 600, 800, 600},
        {"too wide", 0, 2000, 600, 1024, 600},
        {"too wide, aspect kept", WINDOW_HEADER_KEEP_ASPECT, 2048, 600, 1024, 300},
        {"too tall", 0, 800, 1536, 800, 768},
        {"too tall, aspect kept", WINDOW_HEADER_KEEP_ASPECT, 800, 1536, 400, 768},
        {"both, aspect kept", WINDOW_HEADER_KEEP_ASPECT, 4096, 4096, 768, 768},
    };
    // The display starts at 100, 50 so that centring must add its origin. An 800 by 600 window
    // lands at 100 + 112 = 212 and 50 + 84 = 134.
    backend_->SetDisplays({DisplayInfo{100, 50, 1024, 768, 60}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_WindowGameSettings.headerOptions = c.options;
        ASSERT_TRUE(Window_Create(c.width, c.height));
        const NullWindowState& window = backend_->State();
        EXPECT_EQ(window.width, c.clientWidth);
        EXPECT_EQ(window.height, c.clientHeight);
        // Centred on the display.
        EXPECT_EQ(window.x, 100 + (1024 - c.clientWidth) / 2);
        EXPECT_EQ(window.y, 50 + (768 - c.clientHeight) / 2);
        EXPECT_EQ(g_pSharedRunnerBlock->clientWidth, c.clientWidth);
        // No frame sizes are set on the backend in this test, so the height of the whole window
        // equals that of the client area.
        EXPECT_EQ(g_pSharedRunnerBlock->windowHeight, c.clientHeight);
        // The game's own size stays the window size it asked for.
        EXPECT_EQ(g_MainWindow.currentWindowWidth, c.width);
        Window_Destroy();
    }
}

TEST_F(WindowTest, CreationTakesStyleCaptionAndCursorFromTheGame) {
    struct Case {
        const char* name;
        uint32_t options;
        bool cursorOption;
        // This is the style the backend's window is opened with, while current is the style kept
        // in g_MainWindow. They differ for a fullscreen start, where the state keeps the windowed
        // style to return to.
        WindowStyle style;
        WindowStyle current;
        CursorKind cursor;
        int32_t cursorKind;
    };
    const uint32_t show = WINDOW_HEADER_SHOW_CURSOR;
    const Case cases[] = {
        {"fixed", show, true, WindowStyle::Windowed, WindowStyle::Windowed, CursorKind::Arrow, 0},
        {"sizeable", show | WINDOW_HEADER_SIZEABLE, true, WindowStyle::Sizeable,
         WindowStyle::Sizeable, CursorKind::Arrow, 0},
        {"borderless", show | WINDOW_HEADER_BORDERLESS, true, WindowStyle::Borderless,
         WindowStyle::Borderless, CursorKind::Arrow, 0},
        {"fullscreen start", show | WINDOW_HEADER_START_FULLSCREEN, true, WindowStyle::Fullscreen,
         WindowStyle::Windowed, CursorKind::Arrow, 0},
        {"cursor hidden by the game", 0, true, WindowStyle::Windowed, WindowStyle::Windowed,
         CursorKind::None, -1},
        {"cursor hidden by the option", show, false, WindowStyle::Windowed,
         WindowStyle::Windowed, CursorKind::None, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_WindowGameSettings.headerOptions = c.options;
        g_GameOptions.cursorShown = c.cursorOption;
        // Without this reset the 640 saved by the fullscreen case would still be there for the two
        // cases after it, which expect -1.
        g_MainWindow = MainWindowState{};
        ASSERT_TRUE(Window_Create(640, 480));
        const NullWindowState& window = backend_->State();
        EXPECT_TRUE(window.shown);
        EXPECT_EQ(window.style, c.style);
        EXPECT_EQ(g_MainWindow.currentStyle, c.current);
        EXPECT_EQ(window.title, "Test Game");
        EXPECT_EQ(g_MainWindow.caption, "Test Game");
        EXPECT_EQ(window.cursor, c.cursor);
        EXPECT_EQ(g_MainWindow.cursorKind, c.cursorKind);
        if (c.style == WindowStyle::Fullscreen) {
            EXPECT_EQ(g_MainWindow.savedWindowedWidth, 640);
            EXPECT_EQ(g_MainWindow.savedWindowedHeight, 480);
        } else {
            EXPECT_EQ(g_MainWindow.savedWindowedWidth, -1);
        }
        Window_Destroy();
        EXPECT_FALSE(backend_->HasWindow());
        EXPECT_EQ(g_MainWindow.mainWindow, nullptr);
    }
}

TEST_F(WindowTest, ChildRunnerReopensTheWindowItInherited) {
    // The shared block stands in for what a previous runner process left behind. The styles, sizes
    // and position written here differ from the defaults and from the arguments below, so each
    // expectation can be met only from the block.
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    block.clientWidth = 1000;
    block.clientHeight = 500;
    block.windowX = 30;
    block.windowY = 40;
    block.creationStyle = static_cast<uint32_t>(WindowStyle::Borderless);
    block.currentStyle = static_cast<uint32_t>(WindowStyle::Borderless);
    block.windowedStyle = static_cast<uint32_t>(WindowStyle::Sizeable);
    block.borderlessStyle = static_cast<uint32_t>(WindowStyle::Borderless);
    block.savedWindowedWidth = 700;
    block.savedWindowedHeight = 350;
    block.minimumWidth = 200;
    // This flag makes creation read the shared block. The 640 by 480 passed to Window_Create is
    // then ignored in favour of 1000 by 500, and the block's position is used instead of a centred
    // one.
    g_RunnerFirstProcess = false;

    ASSERT_TRUE(Window_Create(640, 480));
    const NullWindowState& window = backend_->State();
    EXPECT_EQ(window.width, 1000);
    EXPECT_EQ(window.height, 500);
    EXPECT_EQ(window.x, 30);
    EXPECT_EQ(window.y, 40);
    EXPECT_EQ(window.style, WindowStyle::Borderless);
    EXPECT_EQ(window.minWidth, 200);
    EXPECT_EQ(g_MainWindow.windowedStyle, WindowStyle::Sizeable);
    EXPECT_EQ(g_MainWindow.savedWindowedWidth, 700);
    EXPECT_EQ(g_MainWindow.currentWindowWidth, 1000);
    Window_Destroy();

    // A style word that names no style opens a plain window.
    block.creationStyle = 99;
    // Both words are spoiled because they are used separately: creationStyle decides how the
    // window opens, and currentStyle what g_MainWindow remembers.
    block.currentStyle = 99;
    ASSERT_TRUE(Window_Create(640, 480));
    EXPECT_EQ(backend_->State().style, WindowStyle::Windowed);
    EXPECT_EQ(g_MainWindow.currentStyle, WindowStyle::Windowed);
    // TearDown does not restore this flag, so the test does it itself for whatever runs next.
    g_RunnerFirstProcess = true;
}

TEST_F(WindowTest, FailedCreationPrintsTheMessageAndLeavesNoWindow) {
    backend_->SetFailCreate(true);
    EXPECT_FALSE(Window_Create(640, 480));
    EXPECT_EQ(output_.text, "Failed to create mainwindow\n");
    EXPECT_EQ(g_MainWindow.mainWindow, nullptr);
    EXPECT_FALSE(Window_IsForeground());
    // Neither call has a window to work on. Nothing is expected of them but to return, so reaching
    // the end of the test is the check.
    Window_BringToFront();
    Window_Destroy();
}

TEST_F(WindowTest, BringToFrontShowsAndRaises) {
    Open();
    Window_BringToFront();
    // A count of exactly 1 also shows that opening the window did not raise it.
    EXPECT_EQ(backend_->State().raiseCount, 1);
    EXPECT_TRUE(backend_->State().shown);
}

// A global because the log sink below is a lambda without a capture, which cannot reach a local
// variable.
std::vector<std::string> g_logLines;

TEST_F(WindowTest, MessageBoxIsLoggedAsABlockAndNotShownHeadless) {
    Open();
    g_logLines.clear();
    Log_SetSink([](LogLevel, const char* area, const char* text,
                   void*) { g_logLines.push_back(std::string(area) + ": " + text); },
                nullptr);
    EXPECT_EQ(Platform_MessageBox("first line\nsecond line\n"), 0);
    // The sink is taken out before the checks, so nothing logged later is added to g_logLines.
    Log_SetSink(nullptr, nullptr);
    // The text is logged line by line between two marker lines, and its final newline does not
    // produce an empty line. The backend, checked below, receives the same text whole, with the
    // title in front.
    EXPECT_EQ(g_logLines, (std::vector<std::string>{"window: ---- message: Test Game ----",
                                                    "window: first line", "window: second line",
                                                    "window: ---- end of message ----"}));
    // An ASSERT, because the next line indexes the first entry and must not run on an empty list.
    ASSERT_EQ(backend_->State().messageBoxes.size(), 1u);
    EXPECT_EQ(backend_->State().messageBoxes[0], "Test Game\nfirst line\nsecond line\n");
}



// Two displays side by side, the primary one on the right.
std::vector<DisplayInfo> TwoDisplays() {
    DisplayInfo primary;
    primary.width = 1920;
    primary.height = 1080;
    DisplayInfo left;
    left.x = -1280;
    left.y = -200;
    left.width = 1280;
    left.height = 1024;
    // The primary display comes first, so it is number 0 and the left one number 1 for the monitor
    // option. The left one spans -1280 to 0 across and -200 to 824 down.
    return {primary, left};
}

// Puts the command line's wallpaper switches back after a test.
class WallpaperWindowTest : public WindowTest {
protected:
    void SetUp() override {
        // The base SetUp must run first, because it creates the backend_ used below. The options
        // are saved before the wallpaper switch is changed.
        WindowTest::SetUp();
        saved_ = g_CommandLineOptions;
        g_CommandLineOptions.wallpaper = true;
        backend_->SetDisplays(TwoDisplays());
    }
    void TearDown() override {
        // The window is destroyed by the base class while the wallpaper switch is still on, as it
        // was when the window opened. Only then are the saved options put back.
        WindowTest::TearDown();
        g_CommandLineOptions = saved_;
    }
    CommandLineOptions saved_;
};

TEST_F(WallpaperWindowTest, TheMonitorOptionPicksTheCoveredAreaAndItsOrigin) {
    struct Case {
        int32_t mode;
        int32_t number;
        int32_t x, y, width, height;
    };
    // Spanning takes the box around both displays: -1280 to 1920 is 3200 wide, and -200 to 1080 is
    // 1280 high, the lower edge coming from the primary. A monitor number that is not in the list,
    // 5 or -3, falls back to the primary display.
    const Case cases[] = {
        {MONITOR_MODE_SPAN, -1, -1280, -200, 3200, 1280},
        {MONITOR_MODE_MAIN, -1, 0, 0, 1920, 1080},
        {MONITOR_MODE_NUMBER, 1, -1280, -200, 1280, 1024},
        {MONITOR_MODE_NUMBER, 5, 0, 0, 1920, 1080},
        {MONITOR_MODE_NUMBER, -3, 0, 0, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.number);
        g_CommandLineOptions.monitorMode = c.mode;
        g_CommandLineOptions.monitorNumber = c.number;
        ASSERT_TRUE(Window_Create(640, 480));
        EXPECT_EQ(g_WallpaperWindow.monitors.size(), 2u);
        EXPECT_EQ(g_WallpaperWindow.originX, c.x);
        EXPECT_EQ(g_WallpaperWindow.originY, c.y);
        const NullWindowState& window = backend_->State();
        EXPECT_EQ(window.x, c.x);
        EXPECT_EQ(window.y, c.y);
        EXPECT_EQ(window.width, c.width) << "the area is the game's size";
        EXPECT_EQ(window.height, c.height);
        EXPECT_EQ(window.style, WindowStyle::Borderless);
        EXPECT_EQ(g_MainWindow.currentWindowWidth, c.width);
        EXPECT_EQ(g_pSharedRunnerBlock->clientHeight, c.height);
        Window_Destroy();
        // Destroying the window also empties the monitor list, so the count of 2 in each pass
        // comes from that pass's own creation.
        EXPECT_TRUE(g_WallpaperWindow.monitors.empty());
    }
}

TEST_F(WallpaperWindowTest, TheHookSendsPositionsFromTheOriginWithoutWheelAndBothXButtonsAsFive) {
    g_CommandLineOptions.monitorMode = MONITOR_MODE_SPAN;
    Open();
    ASSERT_EQ(g_WallpaperWindow.originX, -1280);
    // With the origin at -1280, -200 this screen point becomes -1270 + 1280 = 10 and -150 + 200 =
    // 50. The screen's 0, 0 used for the left button becomes 1280, 200 in the same way.
    const WindowPoint at{-1270, -150};
    Wallpaper_MouseHookProc(WALLPAPER_WM_MOUSEMOVE, at);
    Wallpaper_MouseHookProc(WALLPAPER_WM_LBUTTONDOWN, {0, 0});
    Wallpaper_MouseHookProc(WALLPAPER_WM_LBUTTONUP, {0, 0});
    Wallpaper_MouseHookProc(WALLPAPER_WM_MOUSEWHEEL, at);
    // The procedure is given only a message and a point, nothing that tells the two X buttons
    // apart, so both are reported as button 5. The right button is 2 and the middle one 3.
    Wallpaper_MouseHookProc(WALLPAPER_WM_XBUTTONDOWN, at);
    Wallpaper_MouseHookProc(WALLPAPER_WM_XBUTTONUP, at);
    Wallpaper_MouseHookProc(WALLPAPER_WM_RBUTTONDOWN, at);
    Wallpaper_MouseHookProc(WALLPAPER_WM_MBUTTONUP, at);
    const std::vector<std::string> expected = {
        "move 10 50",          "press 1 1280 200", "release 1 1280 200", "press 5 10 50",
        "release 5 10 50", "press 2 10 50",    "release 3 10 50",
    };
    EXPECT_EQ(g_calls, expected) << "no wheel call";
    EXPECT_FALSE(backend_->State().captured) << "a wallpaper captures nothing";

    // Covered, or without a window, nothing is passed on.
    g_calls.clear();
    g_WallpaperWindow.covered = true;
    Wallpaper_MouseHookProc(WALLPAPER_WM_MOUSEMOVE, at);
    // Cleared again before the window is destroyed, so that the last move is held back by the
    // missing window alone and not by the covered flag.
    g_WallpaperWindow.covered = false;
    Window_Destroy();
    Wallpaper_MouseHookProc(WALLPAPER_WM_MOUSEMOVE, at);
    EXPECT_TRUE(g_calls.empty());
}

// This needs no fixture, as the monitor list, the mode and the number are passed as arguments.
// Only the differences between opposite edges are checked, so where the empty area lies is left
// open.
TEST(WallpaperArea, AnEmptyMonitorListCoversNothing) {
    const WallpaperRect area = Wallpaper_CoveredArea({}, 0, MONITOR_MODE_SPAN, -1);
    EXPECT_EQ(area.right - area.left, 0);
    EXPECT_EQ(area.bottom - area.top, 0);
}

}  // namespace
