// The window, the screen size and the input devices through the harness and
// the null window, with the runner's own services: size changes reaching the
// back buffer, rooms sizing the screen, key states and injected keys, the
// virtual keys' drawing and their end with the room, window positions mapped
// to the room, and the pacing waits' idle work.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "runner/app/run_command.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/gfx/viewport.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_access.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "tests/room/window_harness.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace window_input_harness_tests {

namespace {

using namespace windowtest;

// A sizeable game takes the new client size into its back buffer at the
// reset two frames later; a game that is not sizeable keeps its back buffer.
TEST_F(WindowHarness, SizeableGameResizesItsBackBuffer) {
    for (bool sizeable : {true, false}) {
        SCOPED_TRACE(sizeable);
        Start({Room("rm_a", 320, 180)}, 320, 180, sizeable ? kSizeable : 0, true);
        ASSERT_EQ(GR_Display().backBufferWidth, 320);
        Inject(WindowEventKind::Resized, 800, 600);
        EXPECT_EQ(harness_.StepFrames(2), 2);
        EXPECT_EQ(Window().State().width, 800);
        EXPECT_EQ(GR_Display().backBufferWidth, sizeable ? 800 : 320);
        EXPECT_EQ(GR_Display().backBufferHeight, sizeable ? 600 : 180);
        EXPECT_EQ(g_pSharedRunnerBlock->clientWidth, sizeable ? 800 : 320);
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// Entering a larger room without views sets the screen to its size, and a
// windowed game's client area and back buffer follow.
TEST_F(WindowHarness, RoomStartSizesTheScreenAndTheWindowFollows) {
    Start({Room("rm_small", 320, 180), Room("rm_large", 400, 300)}, 320, 180, 0, true);
    int width = 0, height = 0;
    GR_GetPortSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 180);
    Command_RoomGoto(1);
    EXPECT_EQ(harness_.StepFrames(3), 3);
    ASSERT_NE(Room_Current, nullptr);
    EXPECT_EQ(Room_Current->width, 400);
    EXPECT_EQ(Window().State().width, 400);
    EXPECT_EQ(Window().State().height, 300);
    EXPECT_EQ(GR_Display().backBufferWidth, 400);
    EXPECT_EQ(GR_Display().backBufferHeight, 300);
    GR_GetPortSize(&width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The keyboard through the window backend: the sided shift keys from the
// live key state, injected presses arriving at the next frame, the direct
// check and the lock key.
TEST_F(WindowHarness, KeysComeFromTheBackendsStateAndQueue) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0, false);
    Window().SetKeyState(160, 0x8000);
    Inject(WindowEventKind::KeyDown, 16, WINDOW_MOD_SHIFT);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("keyboard_check", {160}), 1.0);
    EXPECT_EQ(Call("keyboard_check", {161}), 0.0);
    EXPECT_EQ(Call("keyboard_check", {16}), 1.0);

    Call("keyboard_key_press", {32});
    EXPECT_EQ(Call("keyboard_check_pressed", {32}), 0.0) << "not before the next message pump";
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("keyboard_check", {32}), 1.0);
    Call("keyboard_key_release", {32});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("keyboard_check", {32}), 0.0);

    Window().SetKeyState(65, 0x8000);
    EXPECT_EQ(Call("keyboard_check_direct", {65}), 1.0);
    EXPECT_EQ(Call("keyboard_check_direct", {66}), 0.0);
    EXPECT_EQ(Call("keyboard_get_numlock", {}), 0.0);
    Call("keyboard_set_numlock", {1});
    EXPECT_EQ(Call("keyboard_get_numlock", {}), 1.0);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A visible virtual key is drawn as a white quad at the frame's end; the
// room's end removes every virtual key.
TEST_F(WindowHarness, VirtualKeysAreDrawnAndEndWithTheRoom) {
    Start({Room("rm_a", 320, 180), Room("rm_b", 320, 180)}, 320, 180, 0, true);
    const double handle = Call("virtual_key_add", {10, 20, 30, 40, 65});
    ASSERT_EQ(handle, 1.0);
    Call("virtual_key_show", {handle});
    Device().ClearRecord();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    bool drawn = false;
    for (const NullGfxDraw& draw : Device().Draws()) {
        if (draw.vertexCount != 6 || draw.stride != 16) continue;
        float corner[2];
        uint32_t colour = 0;
        std::memcpy(corner, draw.vertices.data(), 8);
        std::memcpy(&colour, draw.vertices.data() + 12, 4);
        drawn = drawn || (corner[0] == 10.0f && corner[1] == 20.0f && colour == 0xFFFFFFFFu);
    }
    EXPECT_TRUE(drawn);

    Command_RoomGoto(1);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    for (int32_t i = 0; i < VirtualKey_Count(); ++i) {
        EXPECT_EQ(VirtualKey_Get(i)->flags & VIRTUAL_KEY_IN_USE, 0) << i;
    }
    Device().ClearRecord();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    for (const NullGfxDraw& draw : Device().Draws()) EXPECT_FALSE(draw.vertexCount == 6 && draw.stride == 16);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The mouse in the room: a 400 x 300 application surface shown in a window
// twice its size reads half the window position; in a letterboxed window
// the bar's width is taken off first.
TEST_F(WindowHarness, MouseReadsRoomPositionsThroughTheLetterbox) {
    struct MouseCase {
        uint32_t options;
        int32_t clientWidth, clientHeight, x, y;
    };
    const MouseCase cases[] = {
        {kSizeable, 800, 600, 400, 300},
        {kSizeable | kKeepAspect, 1000, 600, 500, 300},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.options);
        Start({Room("rm_a", 400, 300)}, 400, 300, c.options, true);
        EXPECT_EQ(harness_.StepFrames(1), 1);
        Inject(WindowEventKind::Resized, c.clientWidth, c.clientHeight);
        Inject(WindowEventKind::MouseMove, c.x, c.y);
        EXPECT_EQ(harness_.StepFrames(3), 3);
        ASSERT_EQ(g_pSharedRunnerBlock->clientWidth, c.clientWidth);
        EXPECT_EQ(Variable("mouse_x"), 200.0);
        EXPECT_EQ(Variable("mouse_y"), 150.0);
        EXPECT_EQ(Call("device_mouse_x", {0}), 200.0);
        EXPECT_EQ(Call("device_mouse_y", {0}), 150.0);
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// With the game's option to read the cursor every frame, the position comes
// from the window while it is in front; otherwise from the mouse-move events.
TEST_F(WindowHarness, CursorIsReadEveryFrameOnlyWhenTheGameAsks) {
    for (bool everyFrame : {true, false}) {
        SCOPED_TRACE(everyFrame);
        Start({Room("rm_a", 320, 180)}, 320, 180, 0, false, everyFrame ? uint64_t{1} << 36 : 0);
        Inject(WindowEventKind::FocusGained);
        Inject(WindowEventKind::MouseMove, 5, 6);
        Window().SetCursorPosition(33, 44);
        EXPECT_EQ(harness_.StepFrames(2), 2);
        EXPECT_EQ(Input_DeviceRawX(0), everyFrame ? 33 : 5);
        EXPECT_EQ(Input_DeviceRawY(0), everyFrame ? 44 : 6);
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// The presenter's pacing waits run the jobs left to the main thread.
TEST_F(WindowHarness, PacingWaitsRunMainThreadJobs) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0, true);
    ASSERT_NE(g_pJobManager, nullptr);
    ASSERT_NE(GR_Host().runIdleWork, nullptr);
    static int ran = 0;
    ran = 0;
    // As in a real run: stepped runs otherwise hold jobs for the frame's
    // fixed point.
    Jobs_SetFixedFrameDelivery(false);
    ASSERT_GE(g_pJobManager->AddJob([](void*) { ++ran; }, 0, nullptr, -1, nullptr, 0, true), 0);
    GR_Host().runIdleWork(1000);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

namespace {

// A GUI of 1920 x 1080 over a 640 x 360 window: the mouse at the window's
// centre reads the GUI's centre through the GUI inverse the next GUI pass
// hands to input; with keep aspect the letterbox bars are left out.
TEST_F(WindowHarness, MouseReadsInGuiUnitsFromTheNextGuiPass) {
    Start({Room("rm_a", 640, 360)}, 640, 360, 0, true);
    EXPECT_EQ(Call("display_set_gui_size", {1920, 1080}), 0);
    Inject(WindowEventKind::FocusGained);
    Inject(WindowEventKind::MouseMove, 320, 180);
    // The pump after the first frame takes the move; the second frame reads
    // it through the transform the first frame's GUI pass made.
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {0}), 960);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {0}), 540);
    EXPECT_EQ(Call("display_get_gui_width", {}), 1920);
    Inject(WindowEventKind::MouseMove, 0, 0);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {0}), 0);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {0}), 0);
    EXPECT_EQ(harness_.Stop(), 0);

    // Keep aspect, a 640 x 360 surface in a 640 x 480 window: bars of 60
    // above and below; the GUI follows the surface.
    Start({Room("rm_a", 640, 360)}, 640, 360, kKeepAspect | kSizeable, true);
    Inject(WindowEventKind::Resized, 640, 480);
    EXPECT_EQ(harness_.StepFrames(3), 3);
    Inject(WindowEventKind::FocusGained);
    Inject(WindowEventKind::MouseMove, 320, 60);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {0}), 0);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {0}), 320);
    EXPECT_EQ(harness_.Stop(), 0);
}

// window_set_cursor over the kind table: a kind with a cursor sets it,
// -20, -23 and 1 are only stored; window_get_cursor answers the kind. With
// the show-cursor option off kinds are stored and the cursor stays.
TEST_F(WindowHarness, CursorKindsFollowTheirTable) {
    Start({Room("rm_a", 320, 180)}, 320, 180, 0x20, false, uint64_t{1} << 4);
    struct Case {
        int32_t kind;
        CursorKind cursor;
    };
    const Case cases[] = {{0, CursorKind::Arrow},   {-1, CursorKind::None},    {-3, CursorKind::Cross},
                          {-4, CursorKind::IBeam},  {-6, CursorKind::SizeNESW}, {-9, CursorKind::SizeWE},
                          {-11, CursorKind::Wait},  {-12, CursorKind::Hand},   {-15, CursorKind::No},
                          {-19, CursorKind::AppStarting}, {-21, CursorKind::Hand}, {-22, CursorKind::SizeAll}};
    for (const Case& c : cases) {
        Call("window_set_cursor", {double(c.kind)});
        EXPECT_EQ(Window().State().cursor, c.cursor) << c.kind;
        EXPECT_EQ(Call("window_get_cursor", {}), c.kind);
    }
    for (const int32_t stored : {-20, -23, 1}) {
        Call("window_set_cursor", {double(stored)});
        EXPECT_EQ(Window().State().cursor, CursorKind::SizeAll) << stored;  // unchanged
        EXPECT_EQ(Call("window_get_cursor", {}), stored);
    }
    EXPECT_EQ(harness_.Stop(), 0);

    Start({Room("rm_a", 320, 180)}, 320, 180, 0x20, false);
    const CursorKind before = Window().State().cursor;
    Call("window_set_cursor", {-3});
    EXPECT_EQ(Window().State().cursor, before);
    EXPECT_EQ(Call("window_get_cursor", {}), -3);
    EXPECT_EQ(harness_.Stop(), 0);
}

// window_center puts the window, frame included, in the middle of the
// display; the desktop cursor is read as the desktop has it.
TEST_F(WindowHarness, WindowCentreAndDesktopCursor) {
    Start({Room("rm_a", 640, 360)}, 640, 360, 0, true);
    Window().SetDisplays({DisplayInfo{0, 0, 1920, 1080, 60}});
    Window().SetFrameSizes({8, 31, 8, 8});
    Call("window_center", {});
    // Outer size 656 x 399: outer top-left (632, 340), client 8 and 31 in.
    EXPECT_EQ(Window().State().x, 640);
    EXPECT_EQ(Window().State().y, 371);
    EXPECT_EQ(Call("window_get_width", {}), 640);
    EXPECT_EQ(Call("window_get_height", {}), 360);

    Window().SetDesktopCursorPosition(1500, 900);
    Inject(WindowEventKind::MouseMove, 5, 6);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Call("display_mouse_get_x", {}), 1500);
    EXPECT_EQ(Call("display_mouse_get_y", {}), 900);

    // With a reset pending, the reset centres the window again and clears
    // the request.
    DisplayResetRequest = 1;
    Call("window_center", {});
    EXPECT_TRUE(WindowCentreAfterReset);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_FALSE(WindowCentreAfterReset);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace window_input_harness_tests
