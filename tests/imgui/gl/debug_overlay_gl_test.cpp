// The open debug overlay on the OpenGL device, headless through SDL's
// offscreen driver: a frame read back shows the main menu bar drawn over
// the game's picture at the top and the picture untouched below it; a
// script-made view's window drawn over the picture where it was placed; the
// FPS window expanded with its title-bar strip and its plot.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/imgui/overlay_plot.h"
#include "runner/vm/function_registry.h"
#include "tests/support/gl_window.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace debug_overlay_gl_test {

// Colour as the runner packs it: 0xAABBGGRR.
constexpr uint32_t kClearColour = 0xFF2040C0u;

void ClearRoom() {
    GR_Clear(kClearColour, 1.0f, 0, 7);
}

uint32_t Pixel(int x, int y) {
    int format = 0;
    void* pixels = GR_ReadEngineTarget(x, y, 1, 1, &format);
    if (pixels == nullptr) return 0;
    uint32_t pixel = 0;
    std::memcpy(&pixel, pixels, 4);
    MemoryManager_Free(pixels);
    return pixel;
}

// The runner started on a game of one room of the size, cleared to
// kClearColour every frame, on the GL device; false (skipped) without one.
class GlRun {
public:
    bool Start(int32_t width, int32_t height) {
        GlTest_ChooseOffscreenDriver();
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) return false;
        PlatformWindow_Install(std::move(window));
        installed_ = true;
        Run_ResetServices();
        Run_Services().drawRoom = ClearRoom;
        databuild::Description game;
        game.header->roomOrder = {0};
        game.header->windowWidth = width;
        game.header->windowHeight = height;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        if (!harness.Start(options)) return false;
        return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0;
    }
    ~GlRun() {
        if (harness.Started()) {
            EXPECT_EQ(harness.Stop(), 0);
        }
        Run_ResetServices();
        Function_FreeAll();
        if (installed_) PlatformWindow_Install(nullptr);
    }

    RunnerHarness harness;

private:
    bool installed_ = false;
};

TEST(DebugOverlayGl, TheMenuBarIsDrawnOverTheGamePicture) {
    GlRun run;
    if (!run.Start(96, 64)) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    run.harness.StepFrames(1);
    EXPECT_EQ(Pixel(10, 4), kClearColour) << "closed, nothing is drawn over the picture";

    // Open, with no window: only the menu bar.
    g_DebugOverlayFlags = DEBUG_OVERLAY_OPEN;
    run.harness.StepFrames(2);
    EXPECT_NE(Pixel(10, 4), kClearColour) << "the menu bar";
    EXPECT_NE(Pixel(80, 4), kClearColour) << "the menu bar spans the window";
    EXPECT_EQ(Pixel(10, 50), kClearColour) << "the picture below it";
}

TEST(DebugOverlayGl, AViewWindowIsDrawnOverTheGamePicture) {
    GlRun run;
    if (!run.Start(256, 192)) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    run.harness.StepFrames(1);
    EXPECT_EQ(Pixel(120, 110), kClearColour);
    RValue view = CallReleasing("dbg_view", {TextArgument("Probe"), RealArgument(1), RealArgument(60),
                                             RealArgument(50), RealArgument(150), RealArgument(120)});
    EXPECT_EQ(RValue_Kind(&view), VALUE_PTR);
    run.harness.StepFrames(3);
    EXPECT_NE(Pixel(120, 110), kClearColour) << "inside the view's window";
    EXPECT_NE(Pixel(65, 55), kClearColour) << "its title bar";
    EXPECT_EQ(Pixel(20, 170), kClearColour) << "the picture beside it";
}

uint8_t Channel(uint32_t pixel, int shift) {
    return uint8_t((pixel >> shift) & 0xffu);
}

TEST(DebugOverlayGl, TheFpsWindowsStripAndPlotAreDrawnOverTheGamePicture) {
    GlRun run;
    if (!run.Start(800, 400)) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    run.harness.StepFrames(1);
    RealResult(CallReleasing("show_debug_overlay", {RealArgument(1), RealArgument(0)}));
    // Five blank frames, then the window.
    run.harness.StepFrames(8);
    ImGuiWindow* window = ImGui::FindWindowByName("###FPS");
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->Collapsed);
    const OverlayPlotRecord* plot = OverlayPlot_Record("##Scrolling");
    ASSERT_NE(plot, nullptr);

    // The strip starts at the multiple of 75 past the title text; its first
    // white mark is there, over the title bar.
    const ImVec2 title = ImGui::CalcTextSize(window->Name, nullptr, true);
    const int offset = ((int(title.x) + 75) / 75) * 75;
    ASSERT_LT(offset + 75, int(window->Size.x)) << "room for the strip";
    const int markX = int(window->Pos.x) + offset;
    const int markY = int(window->Pos.y + ImGui::GetStyle().FramePadding.y + title.y / 2);
    const uint32_t mark = Pixel(markX, markY);
    for (int shift : {0, 8, 16}) EXPECT_GE(Channel(mark, shift), 0xc0) << std::hex << mark;
    EXPECT_NE(Pixel(markX - 20, markY), mark) << "the title bar beside the mark";

    // The plot's rectangle covers the picture; below the window it shows.
    const ImVec2 centre((plot->transform.rectMin.x + plot->transform.rectMax.x) / 2,
                        (plot->transform.rectMin.y + plot->transform.rectMax.y) / 2);
    EXPECT_NE(Pixel(int(centre.x), int(centre.y)), kClearColour) << "the plot";
    EXPECT_GT(plot->transform.rectMax.x - plot->transform.rectMin.x, 100.0f);
    const int below = int(window->Pos.y + window->Size.y) + 10;
    ASSERT_LT(below, 400);
    EXPECT_EQ(Pixel(int(centre.x), below), kClearColour) << "the picture below the window";

    // Collapsed to its title bar, the strip is still drawn.
    RealResult(CallReleasing("show_debug_overlay", {RealArgument(1), RealArgument(1)}));
    run.harness.StepFrames(3);
    ASSERT_TRUE(window->Collapsed);
    const uint32_t collapsedMark = Pixel(markX, markY);
    for (int shift : {0, 8, 16}) EXPECT_GE(Channel(collapsedMark, shift), 0xc0) << std::hex << collapsedMark;
    EXPECT_EQ(Pixel(int(centre.x), int(centre.y)), kClearColour) << "no plot while collapsed";
}

}  // namespace debug_overlay_gl_test
