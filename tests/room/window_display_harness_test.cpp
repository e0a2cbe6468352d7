// The window and display built-ins on the real start-up with the null window
// and no service faked: window positions mapped to the room through the
// letterbox and the views of the last frame, the locked mouse, Alt+Enter,
// fullscreen, deferred positions, a size request that does not outlive its
// game, timing methods, display_reset and the clipboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/frame_timer.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/app/window_position.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/room/viewport_records.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "tests/room/window_harness.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace window_display_harness_tests {

namespace {

using namespace windowtest;

constexpr int32_t kVkReturn = 13;

databuild::RoomViewRecord View(int32_t xview, int32_t yview, int32_t wview, int32_t hview, int32_t xport,
                               int32_t yport, int32_t wport, int32_t hport) {
    databuild::RoomViewRecord view;
    view.visible = true;
    view.xview = xview;
    view.yview = yview;
    view.wview = wview;
    view.hview = hview;
    view.xport = xport;
    view.yport = yport;
    view.wport = wport;
    view.hport = hport;
    return view;
}

class WindowDisplayHarness : public WindowHarness {
protected:
    void Start(std::vector<databuild::RoomDescription> rooms, uint32_t width, uint32_t height, uint32_t optionWord,
               uint64_t optionBits = 0) {
        WindowHarness::Start(std::move(rooms), width, height, optionWord, true, optionBits);
    }
};

// The application surface in a window of another shape: bars above and
// below a 16:9 surface in a 4:3 window, left and right of a 4:3 surface in a
// 16:9 one, each rounded in single precision. Without views a point in the
// top bar lies above the room.
TEST_F(WindowDisplayHarness, LetterboxedSurfaceAndPointsInItsBars) {
    struct Case {
        uint32_t roomWidth, roomHeight;
        int32_t clientWidth, clientHeight;
        int32_t left, top, right, bottom;
        int32_t pointX, pointY, roomX, roomY;
    };
    const Case cases[] = {
        // 225 of 300 rows: the bars are 37.5 rows, rounded to 38.
        {320, 180, 400, 300, 0, 38, 400, 263, 200, 10, 160, -22},
        // 480 of 641 columns: the bars are 80.5 columns, rounded to 81.
        {400, 300, 641, 360, 81, 0, 561, 360, 81, 180, 0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roomWidth << " x " << c.roomHeight);
        Start({Room("rm_a", c.roomWidth, c.roomHeight)}, c.roomWidth, c.roomHeight, kSizeable | kKeepAspect);
        EXPECT_EQ(harness_.StepFrames(1), 1);
        Inject(WindowEventKind::Resized, c.clientWidth, c.clientHeight);
        Inject(WindowEventKind::MouseMove, c.pointX, c.pointY);
        EXPECT_EQ(harness_.StepFrames(3), 3);
        ASSERT_EQ(g_pSharedRunnerBlock->clientWidth, c.clientWidth);
        int32_t left = -1, top = -1, right = -1, bottom = -1;
        Window_GetLetterboxRect(&left, &top, &right, &bottom);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(Call("window_views_mouse_get_x"), c.roomX);
        EXPECT_EQ(Call("window_views_mouse_get_y"), c.roomY);
        EXPECT_EQ(Call("window_mouse_get_x"), c.pointX);
        EXPECT_EQ(Call("window_mouse_get_y"), c.pointY);
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// Three views: 0 a small port in the corner showing (500, 500), 1 the whole
// window, 2 the top-right quarter showing (1000, 1000) at half scale.
TEST_F(WindowDisplayHarness, WindowPointsMapThroughTheViewsOfTheLastFrame) {
    databuild::RoomDescription room = Room("rm_views", 2000, 2000);
    room.flags = 1;
    room.views = {View(500, 500, 160, 90, 0, 0, 160, 90), View(0, 0, 320, 180, 0, 0, 320, 180),
                  View(1000, 1000, 80, 45, 160, 0, 160, 90)};
    Start({room}, 320, 180, 0);
    Inject(WindowEventKind::MouseMove, 200, 20);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_pSharedRunnerBlock->clientWidth, 320);

    // The overlapping views map through the higher-numbered one.
    EXPECT_EQ(Call("window_views_mouse_get_x"), 1020);
    EXPECT_EQ(Call("window_views_mouse_get_y"), 1010);
    EXPECT_EQ(Call("window_view_mouse_get_x", {1}), 200);
    EXPECT_EQ(Call("window_view_mouse_get_y", {1}), 20);
    // A view not drawn, or none at all, leaves the answer at 0.
    EXPECT_EQ(Call("window_view_mouse_get_x", {5}), 0);
    EXPECT_EQ(Call("window_view_mouse_get_y", {40}), 0);

    struct Case {
        int32_t x, y;
        int32_t view;            // View_FindAtWindowPos
        int32_t roomX, roomY;    // Window_PositionToRoom through the cameras
    };
    // A point outside every port maps through the lowest-numbered view.
    const Case cases[] = {{200, 20, 2, 1020, 1010}, {10, 10, 1, 10, 10}, {50, 150, 1, 50, 150},
                          {-50, 50, -1, 450, 550}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(View_FindAtWindowPos(c.x, c.y), c.view);
        int32_t x = -99, y = -99;
        Window_PositionToRoom(c.x, c.y, &x, &y, true);
        EXPECT_EQ(x, c.roomX);
        EXPECT_EQ(y, c.roomY);
    }
    // A view drawn to a surface is passed over.
    Room_Current->views[0].surfaceId = 3;
    int32_t x = -99, y = -99;
    Window_PositionToRoom(-50, 50, &x, &y, true);
    EXPECT_EQ(x, -50);
    EXPECT_EQ(y, 50);
    Room_Current->views[0].surfaceId = -1;

    // Devices past 9 have no position; without a room the client position.
    EXPECT_EQ(Window_MouseRoomX(10), 0);
    EXPECT_EQ(Window_MouseRoomY(-1), 0);
    CRoom* const room0 = Room_Current;
    Room_Current = nullptr;
    EXPECT_EQ(Window_MouseRoomX(0), 200);
    EXPECT_EQ(Window_MouseRoomY(0), 20);
    Room_Current = room0;
    EXPECT_EQ(harness_.Stop(), 0);
}

// Through a rotated and zoomed camera a window point goes to the room and
// comes back to within a pixel.
TEST_F(WindowDisplayHarness, RotatedZoomedCameraMapsBothWays) {
    databuild::RoomDescription room = Room("rm_turned", 2000, 2000);
    room.flags = 1;
    room.views = {View(300, 200, 320, 180, 0, 0, 320, 180)};
    Start({room}, 320, 180, 0);
    const double camera = Call("view_get_camera", {0});
    ASSERT_GE(camera, 0);
    Call("camera_set_view_angle", {camera, 30});
    Call("camera_set_view_size", {camera, 160, 90});
    EXPECT_EQ(harness_.StepFrames(1), 1);
    for (const auto& [wx, wy] : std::vector<std::pair<int32_t, int32_t>>{{160, 90}, {20, 30}, {300, 170}, {77, 140}}) {
        SCOPED_TRACE(testing::Message() << wx << ", " << wy);
        int32_t x = 0, y = 0;
        View_WindowToRoom(0, wx, wy, &x, &y, true);
        int32_t backX = 0, backY = 0;
        View_RoomToWindow(0, float(x), float(y), &backX, &backY);
        EXPECT_NEAR(backX, wx, 1);
        EXPECT_NEAR(backY, wy, 1);
    }
    // The centre stays the view's centre whatever the angle.
    int32_t x = 0, y = 0;
    View_WindowToRoom(0, 160, 90, &x, &y, true);
    EXPECT_NEAR(x, 380, 1);
    EXPECT_NEAR(y, 245, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A locked mouse reports no movement for ten updates, then the movement from
// the client centre, and the cursor goes back to the centre.
TEST_F(WindowDisplayHarness, LockedMouseWarmsUpThenMeasuresFromTheCentre) {
    constexpr uint32_t kShowCursor = 0x20;
    constexpr uint64_t kCursorShown = uint64_t{1} << 4;
    Start({Room("rm_a", 320, 180)}, 320, 180, kShowCursor, kCursorShown);
    Inject(WindowEventKind::FocusGained);
    Inject(WindowEventKind::MouseMove, 30, 40);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    Call("window_set_cursor", {0});
    ASSERT_EQ(Window().State().cursor, CursorKind::Arrow);
    Call("window_mouse_set_locked", {1});
    std::vector<RValue> none;
    RValue locked = CallRegistered("window_mouse_get_locked", none);
    EXPECT_EQ(locked.kind, VALUE_BOOL);
    EXPECT_EQ(locked.real, 1.0);
    EXPECT_EQ(Window().State().cursor, CursorKind::None);
    // Moves arrive at the update after the one they were made in; the last
    // one, made in the tenth update, is the first measured.
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 9) {
            Inject(WindowEventKind::MouseMove, 165, 87);
        } else {
            Inject(WindowEventKind::MouseMove, 30 + frame, 40);
        }
        EXPECT_EQ(harness_.StepFrames(1), 1);
        EXPECT_EQ(Call("window_mouse_get_delta_x"), 0) << frame;
        EXPECT_EQ(Call("window_mouse_get_delta_y"), 0) << frame;
    }
    const size_t warps = Window().State().warps.size();
    EXPECT_EQ(warps, 10u);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Call("window_mouse_get_delta_x"), 5);
    EXPECT_EQ(Call("window_mouse_get_delta_y"), -3);
    ASSERT_EQ(Window().State().warps.size(), warps + 1);
    EXPECT_EQ(Window().State().warps.back().x, 160);
    EXPECT_EQ(Window().State().warps.back().y, 90);
    Call("window_mouse_set_locked", {0});
    EXPECT_EQ(Window().State().cursor, CursorKind::Arrow);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Alt+Enter and window_set_fullscreen switch fullscreen; the windowed size
// comes back when it ends.
TEST_F(WindowDisplayHarness, FullscreenByAltEnterAndByScript) {
    Start({Room("rm_a", 640, 360)}, 640, 360, 0, uint64_t{1} << 9);
    EXPECT_EQ(Call("window_get_fullscreen"), 0);
    Inject(WindowEventKind::KeyDown, kVkReturn, WINDOW_MOD_ALT);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("window_get_fullscreen"), 1);
    EXPECT_EQ(Window().State().style, WindowStyle::Fullscreen);
    EXPECT_EQ(Call("window_get_width"), 1024);
    Call("window_set_fullscreen", {1});
    EXPECT_EQ(g_pSharedRunnerBlock->savedWindowedWidth, 640);
    Call("window_set_fullscreen", {0});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("window_get_fullscreen"), 0);
    EXPECT_EQ(Call("window_get_width"), 640);
    EXPECT_EQ(Call("window_get_height"), 360);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A position asked for while a reset is pending moves the window only when
// the reset applies it.
TEST_F(WindowDisplayHarness, PositionWaitsForThePendingReset) {
    Start({Room("rm_a", 640, 360)}, 640, 360, 0);
    const int32_t x = Window().State().x;
    Call("window_set_size", {800, 450});
    Call("window_set_position", {37, 41});
    EXPECT_EQ(Window().State().x, x);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("window_get_x"), 37);
    EXPECT_EQ(Call("window_get_y"), 41);
    EXPECT_EQ(Call("window_get_width"), 800);
    EXPECT_EQ(g_pSharedRunnerBlock->clientWidth, 800);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A game whose first room is larger than its window asks for the room's
// size as it starts; stopped before a frame ran that reset, it takes the
// request with it: the next game in the process has no reset pending, so
// its first frame keeps the surface its start made (a display reset frees
// every surface) and its window keeps its own size.
TEST_F(WindowDisplayHarness, SizeLeftPendingByAStoppedGameIsNotTheNextGames) {
    Start({Room("rm_large", 96, 80)}, 64, 48, 0);
    ASSERT_EQ(DisplayResetRequest, 1);
    EXPECT_EQ(harness_.Stop(), 0);

    Start({Room("rm_a", 64, 48)}, 64, 48, 0);
    EXPECT_EQ(DisplayResetRequest, 0);
    std::vector<RValue> size = RealArguments({8, 8});
    std::vector<RValue> surface{CallRegistered("surface_create", size)};
    EXPECT_EQ(harness_.StepFrames(1), 1);
    RValue exists = CallRegistered("surface_exists", surface);
    EXPECT_TRUE(RValue_AsBool(&exists));
    RValue_Free(&exists);
    RValue_Free(&surface[0]);
    EXPECT_EQ(Call("window_get_width"), 64);
    EXPECT_EQ(Call("window_get_height"), 48);
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
    EXPECT_EQ(GR_GetBackBufferHeight(), 48);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Timing methods 0 to 3 set the pacing; only 2 lifts the frame limit, other
// values change nothing. display_reset keeps only a supported sample count.
TEST_F(WindowDisplayHarness, TimingMethodsAndDisplayReset) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0);
    EXPECT_EQ(Call("display_get_timing_method"), 1);
    Call("display_set_timing_method", {2});
    EXPECT_FALSE(g_FrameTimer.Limit());
    EXPECT_EQ(Call("display_get_timing_method"), 2);
    Call("display_set_timing_method", {3});
    EXPECT_TRUE(g_FrameTimer.Limit());
    Call("display_set_timing_method", {5});
    EXPECT_TRUE(g_FrameTimer.Limit());
    EXPECT_EQ(Call("display_get_timing_method"), 3);
    Call("display_set_timing_method", {1});

    GR_Display().sampleSupportMask = 4;
    Call("display_reset", {4, 1});
    EXPECT_EQ(GR_GetMultisampleLevel(), 4);
    EXPECT_EQ(DisplayResetRequest, 1);
    Call("display_reset", {8 + 256, 0});
    EXPECT_EQ(GR_GetMultisampleLevel(), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The clipboard holds UTF-8 text; an empty text empties it.
TEST_F(WindowDisplayHarness, ClipboardRoundTripsTextAndEmpties) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0);
    const std::string text = "Привет, мир";
    std::vector<RValue> args(1);
    Value_SetString(&args[0], text.c_str());
    RValue ignored = CallRegistered("clipboard_set_text", args);
    RValue_Free(&ignored);
    RValue_Free(&args[0]);
    EXPECT_EQ(Call("clipboard_has_text"), 1);
    std::vector<RValue> none;
    RValue got = CallRegistered("clipboard_get_text", none);
    ASSERT_EQ(got.kind, VALUE_STRING);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&got)), text);
    RValue_Free(&got);

    std::vector<RValue> empty(1);
    Value_SetString(&empty[0], "");
    ignored = CallRegistered("clipboard_set_text", empty);
    RValue_Free(&ignored);
    RValue_Free(&empty[0]);
    EXPECT_EQ(Call("clipboard_has_text"), 0);
    got = CallRegistered("clipboard_get_text", none);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&got)), "");
    RValue_Free(&got);
    EXPECT_EQ(harness_.Stop(), 0);
}

// window_get_visible_rects: per monitor the part on it (zeros when none),
// then the monitor.
TEST_F(WindowDisplayHarness, VisibleRectsOfARectangleOnNoMonitor) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0);
    Window().SetDisplays({DisplayInfo{0, 0, 1920, 1080, 60}, DisplayInfo{1920, 0, 1280, 1024, 60}});
    std::vector<RValue> args(4);
    for (int i = 0; i < 4; ++i) args[size_t(i)] = RValue_MakeReal(-500 + 100 * i);
    RValue rects = CallRegistered("window_get_visible_rects", args);
    const std::vector<double> expected = {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024};
    ASSERT_EQ(Array_Length(&rects), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const RValue* element = Array_GetElement(&rects, int32_t(i));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->real, expected[i]) << i;
    }
    RValue_Free(&rects);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace window_display_harness_tests
