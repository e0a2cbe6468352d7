// The window's OpenGL context calls, and the fallback to the null device
// when no OpenGL context can be had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/window/null/null_window.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/core/log.h"

namespace {

// Capture is handed no context pointer, so it collects its lines in this global; a test clears it
// before installing the sink.
std::vector<std::string> g_lines;
void Capture(LogLevel, const char* area, const char* text, void*) {
    g_lines.push_back(std::string(area) + ": " + text);
}

TEST(GlWindowContextTest, ContextLivesWithTheWindow) {
    // The last argument, 0, leaves a value already set in the environment as it is, so a run can
    // still pick another video driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window) GTEST_SKIP() << "SDL video cannot start";
    EXPECT_FALSE(window->CreateGLContext(3, 3));  // no window yet
    WindowCreateParams params;
    params.width = 8;
    params.height = 8;
    ASSERT_TRUE(window->CreateWindow(params));
    // A machine without the context skips the rest of the test, while a window that cannot be made
    // is a failure.
    if (!window->CreateGLContext(3, 3)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    EXPECT_TRUE(window->HasGLContext());
    EXPECT_TRUE(window->CreateGLContext(3, 3));  // kept
    EXPECT_TRUE(window->MakeGLContextCurrent());
    window->SwapGLWindow();
    window->DestroyWindow();
    EXPECT_FALSE(window->HasGLContext());
    EXPECT_FALSE(window->MakeGLContextCurrent());
}

TEST(GlFallbackTest, NoContextGivesTheNullDeviceWithALogLine) {
    NullWindowBackend nullWindow;
    WindowCreateParams params;
    ASSERT_TRUE(nullWindow.CreateWindow(params));
    EXPECT_FALSE(nullWindow.CreateGLContext(3, 3));
    EXPECT_EQ(GlGfx_CreateDevice(nullWindow), nullptr);

    // The active window backend is the null one here.
    PlatformWindow_Install(nullptr);
    g_lines.clear();
    // The previous sink is kept and put back, with the factory, before the first ASSERT below. A
    // failed ASSERT returns from the test at once and would otherwise leave Capture and the gl
    // factory in place for later tests.
    LogSink old = Log_SetSink(Capture, nullptr);
    PlatformGfx_SetFactory(GlGfx_CreateDeviceForActiveWindow, "gl");
    const GfxFeatureLevel levels[] = {GfxFeatureLevel::Level_11_0};
    std::unique_ptr<GfxDevice> device;
    GfxResult result = PlatformGfx_CreateDevice(GfxDriverType::Hardware, levels, 1, &device, nullptr);
    PlatformGfx_SetFactory(nullptr, nullptr);
    Log_SetSink(old, nullptr);
    ASSERT_EQ(result, GFX_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->Name(), "null");
    bool logged = false;
    // A substring is enough, since Capture puts the area in front and a reason may follow.
    for (const std::string& line : g_lines) {
        logged = logged || line.find("gl graphics backend could not start") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

}  // namespace
