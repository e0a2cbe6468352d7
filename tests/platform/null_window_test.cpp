// Tests of the null window backend and of the backend selection: injected
// events come back in order and move the window's state as a real window's
// would, and a backend that cannot start is replaced by the null backend
// with a log line.
#include "platform/window/null/null_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"

namespace null_window_tests {

namespace {

// The size matters for Resized; the other kinds used here leave it at zero.
WindowEvent Event(WindowEventKind kind, int32_t width = 0, int32_t height = 0) {
    WindowEvent event;
    event.kind = kind;
    event.width = width;
    event.height = height;
    return event;
}

// Queues four events first and then takes them one at a time, checking after each that the state
// moved by just that event.
TEST(NullWindowTest, InjectedEventsComeBackInOrderAndMoveTheWindowState) {
    NullWindowBackend backend;
    WindowCreateParams params;
    params.title = "T";
    params.width = 320;
    params.height = 200;
    ASSERT_TRUE(backend.CreateWindow(params));
    // Creating the window does not give it focus; that takes a FocusGained event.
    EXPECT_FALSE(backend.HasFocus());

    backend.Inject(Event(WindowEventKind::FocusGained));
    backend.Inject(Event(WindowEventKind::Resized, 640, 480));
    backend.Inject(Event(WindowEventKind::Minimized));
    backend.Inject(Event(WindowEventKind::FocusLost));
    // State changes only once the event is taken, in the order injected.
    EXPECT_FALSE(backend.HasFocus());

    WindowEvent event;
    ASSERT_TRUE(backend.PollEvent(&event));
    EXPECT_EQ(event.kind, WindowEventKind::FocusGained);
    EXPECT_TRUE(backend.HasFocus());
    ASSERT_TRUE(backend.PollEvent(&event));
    EXPECT_EQ(event.kind, WindowEventKind::Resized);
    EXPECT_EQ(backend.GetClientSize().x, 640);
    EXPECT_EQ(backend.GetClientSize().y, 480);
    ASSERT_TRUE(backend.PollEvent(&event));
    EXPECT_EQ(event.kind, WindowEventKind::Minimized);
    // A minimised window has no client area.
    EXPECT_EQ(backend.GetClientSize().x, 0);
    ASSERT_TRUE(backend.PollEvent(&event));
    EXPECT_EQ(event.kind, WindowEventKind::FocusLost);
    EXPECT_FALSE(backend.HasFocus());
    // With the queue empty, PollEvent returns false, which is how a caller's loop knows to stop.
    EXPECT_FALSE(backend.PollEvent(&event));
}

// Calls made before creation are ignored without an error, and they leave nothing behind: the size
// still reads 0.
TEST(NullWindowTest, WindowCallsNeedAnOpenWindowAndCreationCanBeMadeToFail) {
    NullWindowBackend backend;
    backend.SetTitle("ignored");
    backend.SetClientSize(10, 10);
    EXPECT_FALSE(backend.HasWindow());
    EXPECT_EQ(backend.GetClientSize().x, 0);

    // The failure setting stays on until it is taken back, and a failed creation leaves no window.
    backend.SetFailCreate(true);
    EXPECT_FALSE(backend.CreateWindow(WindowCreateParams{}));
    EXPECT_FALSE(backend.HasWindow());
    backend.SetFailCreate(false);
    ASSERT_TRUE(backend.CreateWindow(WindowCreateParams{}));
    // A zero in either direction rejects the whole size, so the width stays at the 640 that
    // default parameters give.
    backend.SetClientSize(0, 50);  // not a size
    EXPECT_EQ(backend.GetClientSize().x, 640);
    backend.DestroyWindow();
    EXPECT_FALSE(backend.HasWindow());
}

TEST(NullWindowTest, ClipboardKeepsTextAndTheEmptyTextClearsIt) {
    NullWindowBackend backend;
    EXPECT_FALSE(backend.HasClipboardText());
    EXPECT_EQ(backend.GetClipboardText(), "");
    // The two escaped bytes are one UTF-8 character. They must come back unchanged, so the text is
    // not converted on the way.
    backend.SetClipboardText("h\xC3\xA9llo");
    EXPECT_TRUE(backend.HasClipboardText());
    EXPECT_EQ(backend.GetClipboardText(), "h\xC3\xA9llo");
    backend.SetClipboardText("");
    EXPECT_FALSE(backend.HasClipboardText());
}

// CaptureLog is a plain function, so the lines it collects have to live outside the test.
std::vector<std::string> g_logLines;

void CaptureLog(LogLevel, const char* area, const char* text, void*) {
    g_logLines.push_back(std::string(area) + ": " + text);
}

// Returning no backend is how a factory reports that it could not start.
std::unique_ptr<WindowBackend> FailingFactory() { return nullptr; }

TEST(WindowSelectionTest, NullBackendStandsInUntilOneIsInstalledAndReplacesOneThatCannotStart) {
    // Removes whatever is installed, so the test starts from the uninstalled state in any order of
    // tests. The backend can be asked for even then.
    PlatformWindow_Install(nullptr);
    EXPECT_FALSE(PlatformWindow_IsInstalled());
    EXPECT_STREQ(PlatformWindow_Backend().Name(), "null");

    g_logLines.clear();
    Log_SetSink(CaptureLog, nullptr);
    WindowBackend& backend = PlatformWindow_Start(FailingFactory, "test");
    // The sink is taken out before the checks, so the exact count below covers only what the start
    // logged.
    Log_SetSink(nullptr, nullptr);

    EXPECT_TRUE(PlatformWindow_IsInstalled());
    EXPECT_STREQ(backend.Name(), "null");
    // The returned reference and the installed backend must be one object, or callers would watch
    // different event queues.
    EXPECT_EQ(&backend, &PlatformWindow_Backend());
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("test window backend could not start"), std::string::npos)
        << g_logLines[0];
    // Leaves nothing installed for tests that run later in this process.
    PlatformWindow_Install(nullptr);
}

}  // namespace

}  // namespace null_window_tests
