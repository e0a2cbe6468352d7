// Tests of the SDL window backend under SDL's offscreen driver: the window
// opens and reports its own events through the backend; a driver that does
// not exist leaves the runner on the null backend instead of failing.
#include "platform/window/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"

namespace {

std::unique_ptr<WindowBackend> OpenOffscreen() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return SdlWindow_CreateBackend();
}

// Takes events until one of the kind arrives; false when the queue runs dry.
bool WaitForEvent(WindowBackend& backend, WindowEventKind kind, WindowEvent* found) {
    WindowEvent event;
    while (backend.PollEvent(&event)) {
        if (event.kind == kind) {
            *found = event;
            return true;
        }
    }
    return false;
}

TEST(SdlWindowTest, OpensAWindowUnderTheOffscreenDriver) {
    std::unique_ptr<WindowBackend> backend = OpenOffscreen();
    if (!backend) GTEST_SKIP() << "SDL cannot start its offscreen video driver here";

    EXPECT_STREQ(backend->Name(), "sdl");
    EXPECT_TRUE(backend->IsHeadless());
    std::vector<DisplayInfo> displays = backend->GetDisplays();
    ASSERT_FALSE(displays.empty());
    EXPECT_GT(displays[0].width, 0);

    WindowCreateParams params;
    params.title = "Vandrel test";
    params.x = 10;
    params.y = 20;
    params.width = 320;
    params.height = 240;
    params.style = WindowStyle::Sizeable;
    ASSERT_TRUE(backend->CreateWindow(params));
    EXPECT_TRUE(backend->HasWindow());
    EXPECT_NE(backend->NativeWindow(), nullptr);
    EXPECT_EQ(backend->GetClientSize().x, 320);
    EXPECT_EQ(backend->GetClientSize().y, 240);

    WindowEvent event;
    backend->ShowWindow();
    EXPECT_TRUE(WaitForEvent(*backend, WindowEventKind::Shown, &event));
    backend->SetClientSize(400, 300);
    EXPECT_EQ(backend->GetClientSize().x, 400);
    EXPECT_EQ(backend->GetClientSize().y, 300);
    backend->SetTitle("renamed");
    backend->SetClipboardText("clip");
    EXPECT_EQ(backend->GetClipboardText(), "clip");

    // Headless: no box is shown and nothing blocks.
    EXPECT_FALSE(backend->ShowMessageBox("title", "text"));
    backend->SetCursor(CursorKind::IBeam);
    backend->SetCursor(CursorKind::None);
    backend->SetMouseCapture(true);
    backend->SetMouseCapture(false);
    backend->DestroyWindow();
    EXPECT_FALSE(backend->HasWindow());
    EXPECT_EQ(backend->NativeWindow(), nullptr);
}

std::vector<std::string> g_logLines;

void CaptureLog(LogLevel, const char* area, const char* text, void*) {
    g_logLines.push_back(std::string(area) + ": " + text);
}

TEST(SdlWindowTest, UnknownVideoDriverFallsBackToTheNullBackendWithALogLine) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    g_logLines.clear();
    Log_SetSink(CaptureLog, nullptr);
    WindowBackend& backend = PlatformWindow_Start(SdlWindow_CreateBackend, "sdl");
    Log_SetSink(nullptr, nullptr);

    EXPECT_STREQ(backend.Name(), "null");
    ASSERT_EQ(g_logLines.size(), 2u);
    EXPECT_NE(g_logLines[0].find("SDL video could not start"), std::string::npos) << g_logLines[0];
    EXPECT_NE(g_logLines[1].find("sdl window backend could not start"), std::string::npos)
        << g_logLines[1];
    PlatformWindow_Install(nullptr);
}

}  // namespace
