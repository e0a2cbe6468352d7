// The runner's frames on the OpenGL device: start-up makes the device on an
// offscreen SDL window, each frame is begun and presented through the run
// services, and what the room drawing cleared to reads back from the engine
// render target.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/function_registry.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace {

// Colour as the runner packs it: 0xAABBGGRR.
constexpr uint32_t kClearColour = 0xFF2040C0u;

void ClearRoom() {
    GR_Clear(kClearColour, 1.0f, 0, 7);
}

class RunnerGlFrames : public ::testing::Test {
protected:
    void SetUp() override {
        GlTest_ChooseOffscreenDriver();
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) GTEST_SKIP() << "SDL video cannot start";
        PlatformWindow_Install(std::move(window));
        Run_ResetServices();
        Run_Services().drawRoom = ClearRoom;
    }

    void TearDown() override {
        Run_ResetServices();
        Function_FreeAll();
        PlatformWindow_Install(nullptr);
    }

    static HarnessOptions Game() {
        databuild::Description game;
        game.header->roomOrder = {0};
        game.header->windowWidth = 64;
        game.header->windowHeight = 48;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return options;
    }

    RunnerHarness harness_;
};

TEST_F(RunnerGlFrames, FramesAreBegunAndPresentedAndTheClearReadsBack) {
    ASSERT_TRUE(harness_.Start(Game()));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_TRUE(Runner_HasGraphicsDevice());
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
    // Start-up's "Start Frame" began the first frame, which the first pass
    // goes on drawing; every pass presents.
    const uint64_t begun = GR_FramesBegun();
    const uint64_t presented = GR_PresentCount();
    EXPECT_EQ(harness_.StepFrames(4), 4);
    EXPECT_EQ(GR_FramesBegun(), begun + 3);
    EXPECT_EQ(GR_PresentCount(), presented + 4);

    int format = 0;
    void* pixels = GR_ReadEngineTarget(10, 10, 1, 1, &format);
    ASSERT_NE(pixels, nullptr);
    uint32_t pixel = 0;
    std::memcpy(&pixel, pixels, 4);
    MemoryManager_Free(pixels);
    EXPECT_EQ(pixel, kClearColour);

    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_FALSE(Runner_HasGraphicsDevice()) << "shutdown releases the device";
}

// A splash.png beside the game data is shown for five presented frames
// before the first frame, letterboxed over opaque black; "-headless" shows
// none. The half-second steps pass on the harness's fake clock.
TEST_F(RunnerGlFrames, TheSplashIsPresentedFiveTimesLetterboxedOverBlack) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("vandrel_splash_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> data = Game().gameData;
    std::ofstream(folder / "data.win", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // 16 x 16 green in a 64 x 48 window: margins of 8 pixels left and right.
    std::vector<uint32_t> green(16 * 16, 0xFF00FF00u);
    // Written as given, not through the save area an earlier run installed.
    PNGWrite_SetPathMapper(nullptr);
    ASSERT_TRUE(write_png_file((folder / "splash.png").string().c_str(), green.data(), 16, 16, nullptr));

    struct Case {
        const char* arguments;
        uint64_t presents;
    };
    for (const Case& c : {Case{"", 5}, Case{"-headless", 0}}) {
        SCOPED_TRACE(c.arguments);
        HarnessOptions options;
        options.gameDataPath = (folder / "data.win").string();
        options.arguments = c.arguments;
        const uint64_t before = GR_PresentCount();
        const bool started = harness_.Start(options);
        ASSERT_TRUE(started || *c.arguments != '\0');
        if (*c.arguments == '\0' && (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0)) {
            harness_.Stop();
            std::filesystem::remove_all(folder);
            GTEST_SKIP() << "no OpenGL 3.3 core context here";
        }
        EXPECT_EQ(GR_PresentCount() - before, c.presents);
        if (c.presents > 0) {
            const struct {
                int x, y;
                uint32_t colour;
            } probes[] = {{2, 24, 0xFF000000u}, {61, 10, 0xFF000000u}, {9, 1, 0xFF00FF00u}, {32, 24, 0xFF00FF00u},
                          {54, 46, 0xFF00FF00u}};
            for (const auto& p : probes) {
                int format = 0;
                void* pixels = GR_ReadEngineTarget(p.x, p.y, 1, 1, &format);
                ASSERT_NE(pixels, nullptr);
                uint32_t pixel = 0;
                std::memcpy(&pixel, pixels, 4);
                MemoryManager_Free(pixels);
                EXPECT_EQ(pixel, p.colour) << "at (" << p.x << ", " << p.y << ")";
            }
        }
        harness_.Stop();
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
