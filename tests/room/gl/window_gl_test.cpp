// The window built-ins on the SDL offscreen driver with the OpenGL device,
// through the harness: a size asked for in a step event reaches the window
// at once and the back buffer at the display reset that the next frame runs
// before it is drawn and presented at that size, as is the first frame
// after the reset the first room's size asks for; the caption reads back as
// set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/core/shared_string.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_device_internal.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace window_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;

int g_steps = 0;

// The step event asks for a 640 x 360 window in the second step.
void StepEvent(CInstance*, CInstance*) {
    if (++g_steps == 2) CallRegisteredReal("window_set_size", {640, 360});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_step", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

databuild::Description Game() {
    databuild::ObjectDescription stepper;
    stepper.name = "obj_stepper";
    stepper.events = {{3, 0, 0}};
    return RoomGl_OneInstanceGame(stepper, "rm_window", kBlue);
}

class WindowGl : public RoomGlFixture {
protected:
    WindowGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
    void SetUp() override {
        RoomGlFixture::SetUp();
        g_steps = 0;
    }
};

TEST_F(WindowGl, SizeSetInAStepEventIsPresentedAtTheNextFrame) {
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(CallRegisteredReal("window_get_width", {}), 64);
    EXPECT_EQ(CallRegisteredReal("window_get_height", {}), 48);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(g_steps, 2);
    // The window took the size at once; the back buffer waits for the
    // display reset, which the next frame runs before it draws.
    EXPECT_EQ(CallRegisteredReal("window_get_width", {}), 640);
    EXPECT_EQ(CallRegisteredReal("window_get_height", {}), 360);
    const WindowPoint client = PlatformWindow_Backend().GetClientSize();
    EXPECT_EQ(client.x, 640);
    EXPECT_EQ(client.y, 360);
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
    const uint64_t begun = GR_FramesBegun();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_GT(GR_FramesBegun(), begun);
    EXPECT_EQ(GR_GetBackBufferWidth(), 640);
    EXPECT_EQ(GR_GetBackBufferHeight(), 360);
    EXPECT_EQ(CallRegisteredReal("window_get_width", {}), 640);
    EXPECT_EQ(CallRegisteredReal("window_get_height", {}), 360);
    // That frame filled the whole new size.
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(639, 359), kBlue));
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(0, 0), kBlue));

    std::vector<RValue> args(1);
    Value_SetString(&args[0], "Вандрел — окно");
    RValue ignored = CallRegistered("window_set_caption", args);
    RValue_Free(&ignored);
    RValue_Free(&args[0]);
    std::vector<RValue> none;
    RValue caption = CallRegistered("window_get_caption", none);
    EXPECT_EQ(std::string(RValue_GetStringOrEmpty(&caption)), "Вандрел — окно");
    RValue_Free(&caption);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A first room larger than the window asks for its own size as the game
// starts; the first frame runs that display reset inside the frame start-up
// began, and is still drawn into the engine target that is shown and read.
TEST_F(WindowGl, FirstFrameAfterTheFirstRoomsSizeResetIsDrawn) {
    databuild::ObjectDescription still;
    still.name = "obj_still";
    databuild::Description game = RoomGl_OneInstanceGame(still, "rm_large", kBlue);
    (*game.rooms)[0].width = 96;
    (*game.rooms)[0].height = 80;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(GR_GetBackBufferWidth(), 96);
    EXPECT_EQ(GR_GetBackBufferHeight(), 80);
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(0, 0), kBlue));
    EXPECT_TRUE(GlTest_Near(GlTest_EnginePixel(95, 79), kBlue));
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace window_gl_tests
