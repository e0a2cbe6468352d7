// The window's back ends for the window and display built-ins: fullscreen
// and border switches that keep the client area in place, position and size
// requests (deferred to the display reset while one is pending), the
// monitors, the window colour and the mouse lock.
#include "runner/window/window_display.h"

#include <algorithm>
#include <cmath>

#include "runner/gamedata/options.h"
#include "runner/input/input_state.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"

int32_t WindowDeferredPositionX = -1;
int32_t WindowDeferredPositionY = -1;

namespace {

bool g_mouseLocked = false;

WindowBackend* OpenWindow() {
    WindowBackend* window = g_MainWindow.mainWindow;
    return window != nullptr && window->HasWindow() ? window : nullptr;
}

bool HasBorder(WindowStyle style) { return style == WindowStyle::Windowed || style == WindowStyle::Sizeable; }

// The frame a style puts around the client area: the backend's frame while
// the style has a border, none otherwise.
WindowFrame FrameOf(const WindowBackend& window, WindowStyle style) {
    return HasBorder(style) ? window.GetFrameSizes() : WindowFrame{};
}

// Where the client area sits inside the outer window of a frame: half the
// side frames across; down, the caption plus half of what the frame has
// beyond it (the caption being the top frame less the bottom one).
WindowPoint ClientOffset(const WindowFrame& frame) {
    const int32_t caption = std::max(frame.top - frame.bottom, 0);
    WindowPoint offset;
    offset.x = (frame.left + frame.right) / 2;
    offset.y = (frame.top + frame.bottom - caption) / 2 + caption;
    return offset;
}

// The outer window's top-left for the client area at `client` in `frame`.
WindowPoint OuterTopLeft(WindowPoint client, const WindowFrame& frame) {
    return {client.x - frame.left, client.y - frame.top};
}

// Gives the window a new style and a client size. With the borderless style
// the client area stays where it is on screen; with a bordered style the
// outer window keeps its top-left and the frame grows inward from there.
void Restyle(WindowBackend& window, WindowStyle from, WindowStyle to, WindowPoint clientSize) {
    const WindowFrame oldFrame = FrameOf(window, from);
    const WindowPoint outer = OuterTopLeft(window.GetPosition(), oldFrame);
    DisplayResetRequest = 1;
    window.SetStyle(to);
    WindowPoint client;
    if (!HasBorder(to)) {
        const WindowPoint offset = ClientOffset(oldFrame);
        client = {outer.x + offset.x, outer.y + offset.y};
    } else {
        const WindowFrame newFrame = FrameOf(window, to);
        client = {outer.x + newFrame.left, outer.y + newFrame.top};
    }
    window.SetClientSize(clientSize.x, clientSize.y);
    window.SetPosition(client.x, client.y);
}

void SetCurrentStyle(WindowStyle style) {
    g_MainWindow.currentStyle = style;
    g_pSharedRunnerBlock->currentStyle = static_cast<uint32_t>(style);
}

}  // namespace

void Window_ResetDisplayState() {
    g_mouseLocked = false;
    WindowDeferredPositionX = WindowDeferredPositionY = -1;
    // A reset asked for by the last window (a size from its room or a
    // script, a centring) is not the new window's: left pending, the next
    // game would open at the old game's size and reset in its first frame.
    DisplayResetRequest = 0;
    PendingCanvasSize = {-1, -1};
    PendingCanvasUserRequest = false;
    WindowCentreAfterReset = false;
}

bool Window_IsFullscreen() { return g_pSharedRunnerBlock->fullscreen != 0; }
bool Window_GetBorderlessFullscreen() { return g_pSharedRunnerBlock->borderlessFullscreenEnabled != 0; }
void Window_EnableBorderlessFullscreen(bool enable) {
    g_pSharedRunnerBlock->borderlessFullscreenEnabled = enable ? 1 : 0;
}

void Window_SetFullscreen(bool full) {
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    if (full == (block.fullscreen != 0)) return;
    if (full) {
        // The client size is the back buffer's outside fullscreen.
        block.savedWindowedWidth = block.clientWidth;
        block.savedWindowedHeight = block.clientHeight;
    }
    block.fullscreen = full ? 1 : 0;
    DisplayResetRequest = 1;
    WindowBackend* window = OpenWindow();
    if (!block.borderlessFullscreenEnabled || window == nullptr) return;
    const MainWindowState& state = g_MainWindow;
    if (full) {
        Restyle(*window, state.currentStyle, state.borderlessStyle, window->GetClientSize());
        return;
    }
    WindowPoint size = window->GetClientSize();
    if (block.savedWindowedWidth > 0 && block.savedWindowedHeight > 0)
        size = {block.savedWindowedWidth, block.savedWindowedHeight};
    // The fullscreen window has no frame: its top-left stays.
    Restyle(*window, WindowStyle::Fullscreen, state.currentStyle, size);
}

void Window_SetShowBorder(bool show) {
    MainWindowState& state = g_MainWindow;
    const WindowStyle wanted = show ? state.windowedStyle : state.borderlessStyle;
    if (wanted == state.currentStyle) return;
    const WindowStyle from = state.currentStyle;
    SetCurrentStyle(wanted);
    WindowBackend* window = OpenWindow();
    if (Window_IsFullscreen() || window == nullptr) return;
    Restyle(*window, from, wanted, window->GetClientSize());
}

bool Window_GetShowBorder() { return g_MainWindow.currentStyle == g_MainWindow.windowedStyle; }

void Window_SetPosition(int32_t x, int32_t y) {
    WindowBackend* window = OpenWindow();
    if (window == nullptr || Window_IsFullscreen()) return;
    // The outer window goes where the client area lands at (x, y).
    const WindowFrame frame = FrameOf(*window, g_MainWindow.currentStyle);
    const WindowPoint offset = ClientOffset(frame);
    const int64_t outerX = int64_t(x) - offset.x, outerY = int64_t(y) - offset.y;
    const int32_t clientX = int32_t(std::clamp<int64_t>(outerX + frame.left, INT32_MIN, INT32_MAX));
    const int32_t clientY = int32_t(std::clamp<int64_t>(outerY + frame.top, INT32_MIN, INT32_MAX));
    if (DisplayResetRequest != 0) {
        WindowDeferredPositionX = clientX;
        WindowDeferredPositionY = clientY;
        return;
    }
    window->SetPosition(clientX, clientY);
}

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    WindowBackend* window = OpenWindow();
    if (window == nullptr) {
        // No window to ask: there is no system error code to give.
        g_pDebugConsole->Output("GetClientRect failed (%d)\n", 0);
    } else {
        const WindowPoint client = window->GetClientSize();
        if (client.x == width && client.y == height) return;
    }
    PendingCanvasUserRequest = true;
    PendingCanvasSize = {width, height};
    if (Window_IsFullscreen()) return;
    DisplayResetRequest = 1;
    if (window != nullptr) window->SetClientSize(width, height);
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    WindowBackend* window = OpenWindow();
    if (window != nullptr && window->HasFocus()) window->WarpMouse(x, y);
}

int32_t Window_GetCurrentWidth() { return g_MainWindow.currentWindowWidth; }
int32_t Window_GetCurrentHeight() { return g_MainWindow.currentWindowHeight; }

uint32_t Window_GetColour() { return g_GameOptions.windowColour | 0xFF000000u; }
void Window_SetColour(uint32_t colour) { g_GameOptions.windowColour = colour | 0xFF000000u; }

void Window_SetMouseLocked(bool lock) {
    if (lock == g_mouseLocked) return;
    IO_BeginMouseLockWarmUp();
    g_mouseLocked = lock;
    // The window's cursor stays the kind's; while locked none is shown.
    MainWindowState& state = g_MainWindow;
    if (!g_GameOptions.cursorShown || state.mainWindow == nullptr) return;
    state.mainWindow->SetCursor(lock ? CursorKind::None : state.currentCursor);
}

bool Window_GetMouseLocked() { return g_mouseLocked; }

std::vector<MonitorRect> Monitor_List() {
    std::vector<MonitorRect> monitors;
    const WindowBackend* window = g_MainWindow.mainWindow;
    if (window == nullptr) return monitors;
    for (const DisplayInfo& display : window->GetDisplays()) {
        const int64_t right = int64_t(display.x) + display.width, bottom = int64_t(display.y) + display.height;
        monitors.push_back({display.x, display.y, int32_t(std::min<int64_t>(right, INT32_MAX)),
                            int32_t(std::min<int64_t>(bottom, INT32_MAX))});
    }
    return monitors;
}

std::vector<double> Monitor_ListIntersecting(double x1, double y1, double x2, double y2) {
    const std::vector<MonitorRect> monitors = Monitor_List();
    std::vector<double> values(monitors.size() * 8, 0.0);
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorRect& m = monitors[i];
        double* group = &values[i * 8];
        if (x2 > m.left && x1 < m.right && y2 > m.top && y1 < m.bottom) {
            group[0] = std::max(x1, double(m.left));
            group[1] = std::max(y1, double(m.top));
            group[2] = std::min(x2, double(m.right));
            group[3] = std::min(y2, double(m.bottom));
        }
        group[4] = m.left;
        group[5] = m.top;
        group[6] = m.right;
        group[7] = m.bottom;
    }
    return values;
}

int32_t Monitor_PickForRect(int32_t x, int32_t y, int32_t width, int32_t height,
                            const std::vector<MonitorRect>& monitors, bool allowNearest) {
    const int64_t left = x, top = y, right = int64_t(x) + width, bottom = int64_t(y) + height;
    int32_t best = -1, nearest = -1;
    int64_t bestArea = -1;
    double nearestDistance = 0.0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorRect& m = monitors[i];
        const bool apart = right < m.left || left > m.right || bottom < m.top || top > m.bottom;
        if (!apart) {
            const int64_t area = (std::min<int64_t>(right, m.right) - std::max<int64_t>(left, m.left)) *
                                 (std::min<int64_t>(bottom, m.bottom) - std::max<int64_t>(top, m.top));
            if (area > bestArea) {
                bestArea = area;
                best = int32_t(i);
            }
            continue;
        }
        // The distance between the closest points of the two rectangles.
        const double dx = double(std::max<int64_t>({m.left - right, left - m.right, 0}));
        const double dy = double(std::max<int64_t>({m.top - bottom, top - m.bottom, 0}));
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = int32_t(i);
            nearestDistance = distance;
        }
    }
    if (best >= 0) return best;
    return allowNearest ? nearest : -1;
}

void Window_FitToMonitors() {
    WindowBackend* window = OpenWindow();
    if (window == nullptr) return;
    const std::vector<MonitorRect> monitors = Monitor_List();
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    const WindowPoint position = window->GetPosition();
    const int32_t width = block.clientWidth, height = block.clientHeight;
    if (monitors.empty() || Monitor_PickForRect(position.x, position.y, width, height, monitors, false) >= 0) return;
    const MonitorRect& m = monitors[size_t(Monitor_PickForRect(position.x, position.y, width, height, monitors, true))];
    int64_t x = position.x, y = position.y;
    if (x + width < m.left) {
        x = m.left;
    } else if (x > m.right) {
        x = int64_t(m.right) - width;
    }
    if (y + height < m.top) {
        y = m.top;
    } else if (y > m.bottom) {
        y = int64_t(m.bottom) - height;
    }
    Window_SetPosition(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                       int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
    Window_SetSize(width, height);
}
