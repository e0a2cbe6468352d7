// The window's geometry back ends on the null backend, with frames of 8
// pixels and a 31-pixel caption: the border switch keeps the client area in
// place, size and position requests, fullscreen's saved windowed size, the
// monitors (picking, fitting, intersecting) and the mouse lock's cursor.
#include "runner/window/window_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/null/null_window.h"
#include "platform/window/window_platform.h"
#include "runner/gamedata/options.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "tests/support/text_console.h"

namespace {

// 8 pixels on every side and a 31-pixel caption above the top one.
constexpr WindowFrame kFrame = {8, 39, 8, 8};

class WindowDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<NullWindowBackend>();
        backend_ = backend.get();
        PlatformWindow_Install(std::move(backend));
        savedDebug_ = g_pDebugConsole;
        g_pDebugConsole = &debug_;
        g_MainWindow = MainWindowState{};
        SharedRunnerBlock_SetStartValues(g_pSharedRunnerBlock);
        g_RunnerFirstProcess = true;
        DisplayResetRequest = 0;
        PendingCanvasSize = {-1, -1};
        PendingCanvasUserRequest = false;
        g_GameOptions.cursorShown = true;
        g_WindowGameSettings.headerOptions = WINDOW_HEADER_SHOW_CURSOR;
        g_WindowGameSettings.displayName = "Test Game";
        ASSERT_TRUE(Window_Create(640, 360));
        backend_->SetFrameSizes(kFrame);
        backend_->SetPosition(100, 200);
    }

    void TearDown() override {
        Window_Destroy();
        g_pDebugConsole = savedDebug_;
        SharedRunnerBlock_SetStartValues(g_pSharedRunnerBlock);
        DisplayResetRequest = 0;
        PendingCanvasSize = {-1, -1};
        PendingCanvasUserRequest = false;
        PlatformWindow_Install(nullptr);
    }

    const NullWindowState& State() const { return backend_->State(); }

    NullWindowBackend* backend_ = nullptr;
    TextConsole debug_;
    tagIConsole* savedDebug_ = nullptr;
};

// Without the border the client area stays where it was on screen; with it
// back the window keeps its top-left and the frame grows in from there.
TEST_F(WindowDisplay, BorderSwitchKeepsTheClientAreaInPlace) {
    ASSERT_EQ(State().style, WindowStyle::Windowed);
    Window_SetShowBorder(false);
    EXPECT_EQ(State().style, WindowStyle::Borderless);
    EXPECT_EQ(State().x, 100);
    EXPECT_EQ(State().y, 200);
    EXPECT_EQ(State().width, 640);
    EXPECT_EQ(State().height, 360);
    EXPECT_EQ(Window_GetShowBorder(), false);
    EXPECT_EQ(DisplayResetRequest, 1);

    Window_SetShowBorder(true);
    EXPECT_EQ(State().style, WindowStyle::Windowed);
    EXPECT_EQ(State().x, 108);
    EXPECT_EQ(State().y, 239);
    EXPECT_EQ(State().width, 640);
    EXPECT_TRUE(Window_GetShowBorder());

    // In fullscreen only the style to come back to changes.
    g_pSharedRunnerBlock->fullscreen = 1;
    Window_SetShowBorder(false);
    EXPECT_FALSE(Window_GetShowBorder());
    EXPECT_EQ(State().style, WindowStyle::Windowed);
}

// A position names the client area's top-left; while a reset is pending it
// waits for the reset, and in fullscreen it is ignored.
TEST_F(WindowDisplay, PositionIsTheClientsAndWaitsForAPendingReset) {
    Window_SetPosition(300, 400);
    EXPECT_EQ(State().x, 300);
    EXPECT_EQ(State().y, 400);
    DisplayResetRequest = 1;
    Window_SetPosition(50, 60);
    EXPECT_EQ(State().x, 300);
    EXPECT_EQ(WindowDeferredPositionX, 50);
    EXPECT_EQ(WindowDeferredPositionY, 60);
    DisplayResetRequest = 0;
    g_pSharedRunnerBlock->fullscreen = 1;
    Window_SetPosition(70, 80);
    EXPECT_EQ(State().x, 300);
}

// A side of 0 or below, or the current size, asks for nothing; a new size
// is asked of the reset and the window takes it at once.
TEST_F(WindowDisplay, SizeRequests) {
    struct Case {
        int32_t width, height;
    };
    for (const Case c : {Case{0, 200}, Case{200, 0}, Case{-5, 200}, Case{300, -1}, Case{640, 360}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Window_SetSize(c.width, c.height);
        EXPECT_EQ(DisplayResetRequest, 0);
        EXPECT_EQ(PendingCanvasSize.width, -1);
        EXPECT_FALSE(PendingCanvasUserRequest);
    }
    Window_SetSize(800, 450);
    EXPECT_EQ(DisplayResetRequest, 1);
    EXPECT_EQ(PendingCanvasSize.width, 800);
    EXPECT_EQ(PendingCanvasSize.height, 450);
    EXPECT_TRUE(PendingCanvasUserRequest);
    EXPECT_EQ(State().width, 800);
    EXPECT_EQ(State().x, 100);

    // Fullscreen keeps the request for the reset and leaves the window.
    DisplayResetRequest = 0;
    g_pSharedRunnerBlock->fullscreen = 1;
    Window_SetSize(320, 180);
    EXPECT_EQ(PendingCanvasSize.width, 320);
    EXPECT_EQ(DisplayResetRequest, 0);
    EXPECT_EQ(State().width, 800);
}

// Going fullscreen saves the windowed size once; borderless fullscreen
// restyles the window around its client area and leaving it brings the
// saved size back.
TEST_F(WindowDisplay, FullscreenSavesTheWindowedSizeOnce) {
    Window_EnableBorderlessFullscreen(true);
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_IsFullscreen());
    EXPECT_EQ(DisplayResetRequest, 1);
    EXPECT_EQ(g_pSharedRunnerBlock->savedWindowedWidth, 640);
    EXPECT_EQ(g_pSharedRunnerBlock->savedWindowedHeight, 360);
    EXPECT_EQ(State().style, WindowStyle::Borderless);
    EXPECT_EQ(State().x, 100);
    EXPECT_EQ(State().y, 200);
    // The reset makes the window the monitor's size; asking again saves
    // nothing.
    g_pSharedRunnerBlock->clientWidth = 1024;
    g_pSharedRunnerBlock->clientHeight = 768;
    backend_->SetClientSize(1024, 768);
    Window_SetFullscreen(true);
    EXPECT_EQ(g_pSharedRunnerBlock->savedWindowedWidth, 640);

    Window_SetFullscreen(false);
    EXPECT_FALSE(Window_IsFullscreen());
    EXPECT_EQ(State().style, WindowStyle::Windowed);
    EXPECT_EQ(State().width, 640);
    EXPECT_EQ(State().height, 360);
}

// The strictly larger overlap wins; with none, the nearest by closest
// points; the first on ties; -1 when the nearest is not allowed.
TEST_F(WindowDisplay, PickingAMonitorForARectangle) {
    const std::vector<MonitorRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, {-1280, 0, 0, 1024}};
    struct Case {
        int32_t x, y, width, height;
        bool nearest;
        int32_t expected;
    };
    const Case cases[] = {
        {100, 100, 640, 360, false, 0},      // inside the first
        {1800, 100, 640, 360, false, 1},     // more of it on the second
        {1600, 100, 640, 360, false, 0},     // 320 on each: the first wins the tie
        {-400, 100, 640, 360, false, 2},     // 400 on the third, 240 on the first
        {100, 2000, 640, 360, true, 0},      // below the first, nearest
        {100, 2000, 640, 360, false, -1},    // no overlap, nearest not allowed
        {3500, 1100, 100, 100, true, 1},     // beyond the second's corner
        {-3000, 500, 100, 100, true, 2},     // far left: the third
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(Monitor_PickForRect(c.x, c.y, c.width, c.height, monitors, c.nearest), c.expected);
    }
    EXPECT_EQ(Monitor_PickForRect(0, 0, 10, 10, {}, true), -1);
}

// A window lying wholly left of two monitors moves to the nearest one's left
// edge; one that overlaps a monitor stays.
TEST_F(WindowDisplay, FittingToTheMonitorsMovesALostWindow) {
    backend_->SetDisplays({DisplayInfo{0, 0, 1920, 1080, 60}, DisplayInfo{1920, 0, 1280, 1024, 60}});
    g_pSharedRunnerBlock->clientWidth = 640;
    g_pSharedRunnerBlock->clientHeight = 360;
    backend_->SetPosition(-2000, 300);
    Window_FitToMonitors();
    EXPECT_EQ(State().x, 0);
    EXPECT_EQ(State().y, 300);
    backend_->SetPosition(-100, 5000);
    Window_FitToMonitors();
    EXPECT_EQ(State().x, -100);
    EXPECT_EQ(State().y, 1080 - 360);
    backend_->SetPosition(-100, 300);
    Window_FitToMonitors();
    EXPECT_EQ(State().x, -100);
}

// For each monitor the part of the rectangle on it, then the monitor; a
// rectangle touching no monitor leaves the first four values 0.
TEST_F(WindowDisplay, VisibleRectanglesPerMonitor) {
    backend_->SetDisplays({DisplayInfo{0, 0, 1920, 1080, 60}, DisplayInfo{1920, 0, 1280, 1024, 60}});
    EXPECT_EQ(Monitor_ListIntersecting(1800, 100, 2000, 200),
              (std::vector<double>{1800, 100, 1920, 200, 0, 0, 1920, 1080, 1920, 100, 2000, 200, 1920, 0, 3200, 1024}));
    EXPECT_EQ(Monitor_ListIntersecting(-500, -500, -100, -100),
              (std::vector<double>{0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024}));
    backend_->SetDisplays({});
    EXPECT_TRUE(Monitor_ListIntersecting(0, 0, 10, 10).empty());
}

// Locking hides the cursor; a cursor kind set meanwhile is stored and shown
// once the mouse is unlocked.
TEST_F(WindowDisplay, LockedMouseHidesTheCursorUntilUnlocked) {
    Window_SetCursorKind(-3);
    ASSERT_EQ(State().cursor, CursorKind::Cross);
    Window_SetMouseLocked(true);
    EXPECT_TRUE(Window_GetMouseLocked());
    EXPECT_EQ(State().cursor, CursorKind::None);
    Window_SetCursorKind(-12);
    EXPECT_EQ(Window_GetCursorKind(), -12);
    EXPECT_EQ(State().cursor, CursorKind::None);
    Window_SetMouseLocked(false);
    EXPECT_EQ(State().cursor, CursorKind::Hand);
    // A kind without a cursor keeps the last one shown.
    Window_SetMouseLocked(true);
    Window_SetCursorKind(-20);
    Window_SetMouseLocked(false);
    EXPECT_EQ(State().cursor, CursorKind::Hand);
    EXPECT_EQ(Window_GetCursorKind(), -20);
}

}  // namespace
