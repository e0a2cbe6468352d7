// The areas start-up connects, seen through the harness on the null window:
// keys and mouse buttons sent through the window reach the input state of the
// next frame, time sources are fed by the frame and fire in the update, and
// without a real window no graphics device is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_util.h"
#include "platform/window/null/null_window.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/gfx_device.h"
#include "runner/time/time_source.h"
#include "runner/window/window_input.h"
#include "tests/support/call_registered.h"

namespace {

// What the keyboard probe read in each frame's keyboard phase.
std::vector<std::string> g_frames;
// Fake-clock times at which the time-source callback ran.
std::vector<int64_t> g_fireTimes;
RunnerHarness* g_harness = nullptr;

double CallReal(const char* name, std::vector<double> arguments) {
    std::vector<RValue> args = RealArguments(arguments);
    RValue result = CallRegistered(name, args);
    const double value = RValue_Kind(&result) == VALUE_UNDEFINED ? -1.0 : RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}

// keyboard_check_pressed, keyboard_check and keyboard_check_released of A,
// then mouse_check_button_pressed of the left button, as "pdr:m".
void ProbeInput() {
    std::string seen;
    for (const char* name :
         {"keyboard_check_pressed", "keyboard_check", "keyboard_check_released"}) {
        seen += CallReal(name, {'A'}) != 0.0 ? "1" : "0";
    }
    seen += ":";
    seen += CallReal("mouse_check_button_pressed", {1}) != 0.0 ? "1" : "0";
    g_frames.push_back(seen);
}

void RecordFire(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_fireTimes.push_back(g_harness ? g_harness->Now() : -1);
}

class RunnerDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_frames.clear();
        g_fireTimes.clear();
        g_harness = &harness_;
        Run_ResetServices();
        Run_Services().updatePhases[RUN_PHASE_KEYBOARD] = ProbeInput;
        ASSERT_TRUE(harness_.Start(Game()));
        ASSERT_NE(harness_.Window(), nullptr);
    }

    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        g_harness = nullptr;
        Run_ResetServices();
        AppTest::ResetState();
    }

    static HarnessOptions Game(databuild::Description game = {}) {
        game.header->roomOrder = {0};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return options;
    }

    void Send(WindowEventKind kind, int32_t vk = 0, int32_t button = 0) {
        WindowEvent event;
        event.kind = kind;
        event.vk = vk;
        event.button = button;
        event.x = 5;
        event.y = 6;
        harness_.Window()->Inject(event);
    }

    RunnerHarness harness_;
};

TEST_F(RunnerDevicesTest, KeysAndButtonsSentThroughTheWindowShowInTheNextFrame) {
    EXPECT_NE(Window_GetInputHandlers().input.onKeyDown, nullptr);
    harness_.StepFrames(1);
    Send(WindowEventKind::KeyDown, 'A');
    Send(WindowEventKind::MouseButtonDown, 0, 1);
    harness_.StepFrames(2);
    Send(WindowEventKind::KeyUp, 'A');
    harness_.StepFrames(2);
    // Events sent after a pass wait for the next pass's pump.
    const std::vector<std::string> expected = {"000:0", "000:0", "110:1", "010:0", "001:0"};
    EXPECT_EQ(g_frames, expected);
    // The left button claimed the window's own pointer slot 0.
    EXPECT_LT(g_PointerSlots[0].state, 0);
    EXPECT_EQ(g_PointerSlots[0].pointerId, 0);
}

TEST_F(RunnerDevicesTest, ANewRunStartsWithEveryPointerFree) {
    // Two presses without a release hold slots 0 and 1; a run stopped then
    // must not hand the next run's mouse to device 1.
    Send(WindowEventKind::MouseButtonDown, 0, 1);
    Send(WindowEventKind::MouseButtonDown, 0, 1);
    harness_.StepFrames(2);
    ASSERT_LT(g_PointerSlots[1].state, 0);
    harness_.Stop();
    ASSERT_TRUE(harness_.Start(Game()));
    for (const PointerSlot& slot : g_PointerSlots) EXPECT_EQ(slot.state, IO_POINTER_FREE);
    WindowEvent move;
    move.kind = WindowEventKind::MouseMove;
    move.x = 40;
    move.y = 30;
    harness_.Window()->Inject(move);
    harness_.Window()->SetCursorPosition(40, 30);
    harness_.StepFrames(2);
    EXPECT_EQ(CallReal("device_mouse_raw_x", {0}), 40);
    EXPECT_EQ(CallReal("device_mouse_raw_y", {0}), 30);
}

TEST_F(RunnerDevicesTest, TimeSourcesAreFedByTheFrameAndFireInTheUpdate) {
    Function_Add("record_fire", RecordFire, 0);
    int32_t callback = -1;
    ASSERT_TRUE(Function_FindByName("record_fire", &callback));
    // One call in three frames, and one after 50 ms of the fake clock.
    CallReal("call_later", {3, TIME_SOURCE_FRAMES, double(callback)});
    CallReal("call_later", {0.05, TIME_SOURCE_SECONDS, double(callback)});
    EXPECT_EQ(TimeSource_CallLaterRoot()->children.size(), 2u);
    harness_.StepFrames(10);
    ASSERT_EQ(g_fireTimes.size(), 2u);
    EXPECT_GE(g_fireTimes[1], 50000) << "the seconds source fired before its time";
    EXPECT_TRUE(TimeSource_CallLaterRoot()->children.empty());
    harness_.Stop();
    EXPECT_EQ(TimeSource_Global(), nullptr) << "shutdown frees the time sources";
}

TEST_F(RunnerDevicesTest, TheNullWindowGetsNoGraphicsDevice) {
    const uint64_t begun = GR_FramesBegun();
    EXPECT_FALSE(Runner_HasGraphicsDevice());
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(GR_FramesBegun(), begun);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(RunnerDevicesTest, AssetNamesAndTagsLastAsLongAsTheGameData) {
    harness_.Stop();
    databuild::Description tagged;
    const uint32_t fontKey = uint32_t(ASSET_FONT) << 24;
    tagged.tags = databuild::Tags{1, {"hub"}, {{fontKey, {"hub"}}}};
    ASSERT_TRUE(harness_.Start(Game(tagged)));
    EXPECT_NE(Value_Hooks().assetName, nullptr);
    ASSERT_NE(Tags_Manager().GetTags(0, ASSET_FONT), nullptr);
    harness_.Stop();
    // The tag texts lived in the freed game data: none may be left behind.
    EXPECT_EQ(Tags_Manager().GetTags(0, ASSET_FONT), nullptr);
    EXPECT_EQ(Value_Hooks().assetName, nullptr);
}

}  // namespace
