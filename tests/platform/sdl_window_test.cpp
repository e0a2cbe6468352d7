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

namespace sdl_window_tests {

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

// Every event waiting now. SDL ends a drain at a marker it queues, so events
// queued after a partial drain come with the one after it: two drains.
std::vector<WindowEvent> Drain(WindowBackend& backend) {
    std::vector<WindowEvent> events;
    WindowEvent event;
    for (int pass = 0; pass < 2; ++pass) {
        while (backend.PollEvent(&event)) events.push_back(event);
    }
    return events;
}

// Injected keys come back through the event queue with the codes asked
// for; a lock key's press toggles its lock in the live key state.
TEST(SdlWindowTest, InjectedKeysArriveAsKeyEventsAndLocksToggle) {
    std::unique_ptr<WindowBackend> backend = OpenOffscreen();
    if (!backend) GTEST_SKIP() << "SDL cannot start its offscreen video driver here";
    WindowCreateParams params;
    params.width = 64;
    params.height = 48;
    ASSERT_TRUE(backend->CreateWindow(params));
    Drain(*backend);
    for (int32_t vk : {32, 65, 96, 105, 37, 112, 160, 165}) {
        SCOPED_TRACE(vk);
        backend->InjectKey(vk, true);
        backend->InjectKey(vk, false);
        const std::vector<WindowEvent> events = Drain(*backend);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, WindowEventKind::KeyDown);
        EXPECT_EQ(events[1].kind, WindowEventKind::KeyUp);
        // The sided codes arrive as the key events' generic Shift and Alt.
        EXPECT_EQ(events[0].vk, vk == 160 ? 16 : vk == 165 ? 18 : vk);
        EXPECT_EQ(events[1].vk, events[0].vk);
    }
    backend->InjectKey(0, true);
    EXPECT_TRUE(Drain(*backend).empty()) << "a code no key gives is not sent";

    const int32_t before = backend->KeyState(144) & 1;
    backend->InjectKey(144, true);
    backend->InjectKey(144, false);
    EXPECT_EQ(backend->KeyState(144) & 1, before ^ 1);
    backend->InjectKey(144, true);
    backend->InjectKey(144, false);
    EXPECT_EQ(backend->KeyState(144) & 1, before);
    EXPECT_EQ(backend->KeyState(65) & 0x8000, 0) << "injection leaves the held keys alone";
    Drain(*backend);
    // Headless there is no pointer over the window to read; warping is safe.
    WindowPoint cursor;
    backend->WarpMouse(10, 10);
    if (backend->GetCursorPosition(&cursor)) {
        EXPECT_GE(cursor.x, 0);
    }
    backend->DestroyWindow();
    EXPECT_FALSE(backend->GetCursorPosition(&cursor));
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

}  // namespace sdl_window_tests
