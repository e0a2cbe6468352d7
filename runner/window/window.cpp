// The main window's life: creation from the game's window size and header
// switches, destruction, bringing it to the front, its caption, and the
// message box.
#include "runner/window/window.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/options.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window_display.h"
#include "runner/window/window_input.h"
#include "runner/window/window_wallpaper.h"

WindowGameSettings g_WindowGameSettings;
MainWindowState g_MainWindow;
int32_t DisplayResetRequest = 0;
CanvasSize PendingCanvasSize = {-1, -1};
bool PendingCanvasUserRequest = false;
bool g_WindowActivationDebug = false;

namespace {

WindowRunnerHooks g_hooks = {Window_DefaultGameEnd, nullptr, nullptr, nullptr};

// The size the window gets on a display of screenWidth x screenHeight:
// each side at most the screen's, the other side scaled with it when the
// game keeps its aspect ratio.
void ClampToScreen(int32_t* width, int32_t* height, int32_t screenWidth, int32_t screenHeight,
                   bool keepAspect) {
    if (*width > screenWidth) {
        float ratio = static_cast<float>(screenWidth) / static_cast<float>(*width);
        *width = screenWidth;
        if (keepAspect) *height = static_cast<int32_t>(static_cast<float>(*height) * ratio);
    }
    // Window managers draw decorations outside the client area and keep the
    // title bar reachable, so the client area alone is held to the screen.
    if (*height > screenHeight) {
        float ratio = static_cast<float>(screenHeight) / static_cast<float>(*height);
        *height = screenHeight;
        if (keepAspect) *width = static_cast<int32_t>(static_cast<float>(*width) * ratio);
    }
}

// A style word from the inherited block; a value that names no style is
// taken as the plain windowed style.
WindowStyle StyleFromBlock(uint32_t word) {
    if (word > static_cast<uint32_t>(WindowStyle::Fullscreen)) return WindowStyle::Windowed;
    return static_cast<WindowStyle>(word);
}

WindowBackend& ActiveBackend() {
    if (!PlatformWindow_IsInstalled()) return PlatformWindow_Start(SdlWindow_CreateBackend, "sdl");
    return PlatformWindow_Backend();
}

}  // namespace

void Window_SetRunnerHooks(const WindowRunnerHooks& hooks) {
    g_hooks = hooks;
    if (!g_hooks.gameEnd) g_hooks.gameEnd = Window_DefaultGameEnd;
}

const WindowRunnerHooks& Window_GetRunnerHooks() { return g_hooks; }

void Window_DefaultGameEnd(int32_t exitCode) {
    g_pOutputConsole->Output("###game_end###%d\n", exitCode);
    Window_PostQuit();
}

void Window_PostQuit() { g_MainWindow.quitPosted = true; }

bool Window_Create(int32_t width, int32_t height) {
    MainWindowState& state = g_MainWindow;
    state.mainWindow = nullptr;
    state.captureCount = 0;
    state.closing = false;
    state.quitPosted = false;
    state.visible = true;
    state.minimized = false;
    Window_ResetDisplayState();

    const WindowInputHandlers& input = Window_GetInputHandlers();
    if (input.createGamepadSlots) input.createGamepadSlots();

    WindowBackend& backend = ActiveBackend();
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    const uint32_t options = g_WindowGameSettings.headerOptions;

    WindowCreateParams params;
    if (g_RunnerFirstProcess) {
        std::vector<DisplayInfo> displays = backend.GetDisplays();
        // With no display to measure, the game's own size is taken as is.
        DisplayInfo screen;
        screen.width = width;
        screen.height = height;
        if (!displays.empty()) screen = displays[0];
        const bool wallpaper = g_CommandLineOptions.wallpaper;
        if (wallpaper && !displays.empty()) {
            // The wallpaper's area is the game's size and its screen.
            const WallpaperRect area = Wallpaper_SetUpWindowArea(displays);
            screen.x = area.left;
            screen.y = area.top;
            screen.width = width = area.right - area.left;
            screen.height = height = area.bottom - area.top;
        }
        const int32_t defaultWidth = width;
        const int32_t defaultHeight = height;
        ClampToScreen(&width, &height, screen.width, screen.height,
                      (options & WINDOW_HEADER_KEEP_ASPECT) != 0);
        block.clientWidth = block.windowWidth = width;
        block.clientHeight = block.windowHeight = height;

        state.windowedStyle =
            (options & WINDOW_HEADER_SIZEABLE) ? WindowStyle::Sizeable : WindowStyle::Windowed;
        state.borderlessStyle = WindowStyle::Borderless;
        state.currentStyle = (options & WINDOW_HEADER_BORDERLESS) || wallpaper ? state.borderlessStyle
                                                                                : state.windowedStyle;
        params.style = state.currentStyle;
        if ((options & WINDOW_HEADER_START_FULLSCREEN) || wallpaper) {
            // A wallpaper is a plain borderless window over its area, which
            // may span several displays.
            params.style = wallpaper ? WindowStyle::Borderless : WindowStyle::Fullscreen;
            state.savedWindowedWidth = defaultWidth;
            state.savedWindowedHeight = defaultHeight;
        }
        state.currentWindowWidth = defaultWidth;
        state.currentWindowHeight = defaultHeight;

        // Centred on the primary display (a wallpaper fills its area).
        params.x = screen.x + (screen.width - width) / 2;
        params.y = screen.y + (screen.height - height) / 2;
        block.windowX = params.x;
        block.windowY = params.y;
    } else {
        // A child runner takes over its parent's window as it was.
        block.windowWidth = block.clientWidth;
        block.windowHeight = block.clientHeight;
        if (block.fullscreen) {
            state.savedWindowedWidth = state.currentWindowWidth;
            state.savedWindowedHeight = state.currentWindowHeight;
        }
        state.currentWindowWidth = block.clientWidth;
        state.currentWindowHeight = block.clientHeight;
        width = block.clientWidth;
        height = block.clientHeight;
        params.x = block.windowX;
        params.y = block.windowY;
        params.style = StyleFromBlock(block.creationStyle);
        state.savedWindowedWidth = block.savedWindowedWidth;
        state.savedWindowedHeight = block.savedWindowedHeight;
    }
    params.width = width;
    params.height = height;

    g_pStartupConsole->Output("CreateWindowEx\n");
    if (!backend.CreateWindow(params)) {
        g_pOutputConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    if (!g_RunnerFirstProcess) {
        state.currentStyle = StyleFromBlock(block.currentStyle);
        state.borderlessStyle = StyleFromBlock(block.borderlessStyle);
        state.windowedStyle = StyleFromBlock(block.windowedStyle);
    }
    block.currentStyle = static_cast<uint32_t>(state.currentStyle);
    block.borderlessStyle = static_cast<uint32_t>(state.borderlessStyle);
    block.windowedStyle = static_cast<uint32_t>(state.windowedStyle);
    block.windowHandle = reinterpret_cast<uintptr_t>(backend.NativeWindow());
    backend.ShowWindow();

    state.mainWindow = &backend;
    Window_SetCaption(g_WindowGameSettings.displayName.c_str());
    // The user may drag the window only within the size limits the game set.
    backend.SetSizeLimits(block.minimumWidth, block.minimumHeight, block.maximumWidth,
                          block.maximumHeight);

    if ((options & WINDOW_HEADER_SHOW_CURSOR) && g_GameOptions.cursorShown) {
        state.currentCursor = CursorKind::Arrow;
        state.cursorKind = 0;
    } else {
        state.currentCursor = CursorKind::None;
        state.cursorKind = -1;
    }
    backend.SetCursor(state.currentCursor);
    return true;
}

void Window_Destroy() {
    MainWindowState& state = g_MainWindow;
    if (!state.mainWindow) return;
    state.mainWindow->DestroyWindow();
    state.mainWindow = nullptr;
    Wallpaper_ResetWindowState();
    state.captureCount = 0;
    Window_ResetDisplayState();
}

void Window_BringToFront() {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (!window) return;
    window->ShowWindow();
    window->Raise();
}

bool Window_IsForeground() {
    return g_MainWindow.mainWindow != nullptr && g_MainWindow.mainWindow->HasFocus();
}

namespace {

constexpr float kDefaultDpi = 96.0f;

// A resolution of the primary display; kDefaultDpi when unknown.
float PrimaryDpi(float DisplayInfo::*axis) {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (window == nullptr || !window->HasWindow()) return kDefaultDpi;
    const std::vector<DisplayInfo> displays = window->GetDisplays();
    const float dpi = displays.empty() ? 0.0f : displays[0].*axis;
    return dpi > 0.0f ? dpi : kDefaultDpi;
}

}  // namespace

float Display_GetDpiX() { return PrimaryDpi(&DisplayInfo::dpiX); }
float Display_GetDpiY() { return PrimaryDpi(&DisplayInfo::dpiY); }

void Window_SetCaption(const char* text) {
    g_MainWindow.caption = text ? text : "";
    if (g_MainWindow.mainWindow) g_MainWindow.mainWindow->SetTitle(g_MainWindow.caption.c_str());
}

int32_t Platform_MessageBox(const char* text) { return Platform_MessageBoxTitled(text, g_MainWindow.caption.c_str()); }

int32_t Platform_MessageBoxTitled(const char* text, const char* title) {
    const char* body = text ? text : "";
    const std::string caption = title ? title : "";
    // The log keeps what the box said even where no one sees a screen.
    Log_Write(LogLevel::Warning, "window", "---- message: %s ----", caption.c_str());
    for (const char* line = body; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
        Log_Write(LogLevel::Warning, "window", "%.*s", length, line);
        if (!end) break;
        line = end + 1;
    }
    Log_Write(LogLevel::Warning, "window", "---- end of message ----");
    return PlatformWindow_Backend().ShowMessageBox(caption.c_str(), body) ? 1 : 0;
}

void Window_ShowFailure(const char* text) {
    if (Platform_MessageBox(text) == 0) g_pOutputConsole->Output("%s\n", text ? text : "");
}

bool WindowCentreAfterReset = false;

namespace {

// The cursor of a window_set_cursor kind; false for kinds without one.
bool CursorOfKind(int32_t kind, CursorKind* cursor) {
    switch (kind) {
        case 0: case -2: *cursor = CursorKind::Arrow; return true;
        case -1: case -5: *cursor = CursorKind::None; return true;
        case -3: *cursor = CursorKind::Cross; return true;
        case -4: *cursor = CursorKind::IBeam; return true;
        case -6: *cursor = CursorKind::SizeNESW; return true;
        case -7: *cursor = CursorKind::SizeNS; return true;
        case -8: *cursor = CursorKind::SizeNWSE; return true;
        case -9: *cursor = CursorKind::SizeWE; return true;
        case -10: *cursor = CursorKind::UpArrow; return true;
        case -11: *cursor = CursorKind::Wait; return true;
        case -12: case -21: *cursor = CursorKind::Hand; return true;
        case -19: *cursor = CursorKind::AppStarting; return true;
        case -22: *cursor = CursorKind::SizeAll; return true;
        default: break;
    }
    if (kind <= -13 && kind >= -18) {
        *cursor = CursorKind::No;
        return true;
    }
    return false;
}

}  // namespace

void Window_SetCursorKind(int32_t kind) {
    MainWindowState& state = g_MainWindow;
    state.cursorKind = kind;
    CursorKind cursor;
    if (!CursorOfKind(kind, &cursor) || !g_GameOptions.cursorShown) return;
    state.currentCursor = cursor;
    // A locked mouse shows no cursor; unlocking brings this one back.
    if (state.mainWindow != nullptr) state.mainWindow->SetCursor(Window_GetMouseLocked() ? CursorKind::None : cursor);
}

int32_t Window_GetCursorKind() { return g_MainWindow.cursorKind; }

void Window_Center() {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (window == nullptr || !window->HasWindow() || g_pSharedRunnerBlock->fullscreen) return;
    const std::vector<DisplayInfo> displays = window->GetDisplays();
    if (displays.empty()) return;
    const DisplayInfo& display = displays[0];
    const WindowFrame frame = window->GetFrameSizes();
    const WindowPoint client = window->GetClientSize();
    const int32_t outerWidth = frame.left + client.x + frame.right;
    const int32_t outerHeight = frame.top + client.y + frame.bottom;
    // The window's outer top-left, then the client area inside its frame.
    const int32_t x = display.x + (display.width - outerWidth) / 2;
    const int32_t y = display.y + (display.height - outerHeight) / 2;
    window->SetPosition(x + frame.left, y + frame.top);
    if (DisplayResetRequest != 0) WindowCentreAfterReset = true;
}
