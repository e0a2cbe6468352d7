// The wallpaper's monitor list, covered area and origin, and the desktop
// mouse hook's procedure.
#include "runner/window/window_wallpaper.h"

#include <algorithm>

#include "runner/gamedata/command_line_options.h"
#include "runner/window/window.h"

// Turns the display list into monitor rectangles, picks the area the wallpaper covers, and feeds
// desktop mouse messages to the window as its own events. Wallpaper_SetUpWindowArea stores the
// monitors and the area's top-left in this shared state. Wallpaper_MouseHookProc later subtracts
// that origin from each screen point and hands the result to MainWndProc, so the set-up has to run
// first; until then the origin is (0, 0).
WallpaperWindowState g_WallpaperWindow;

std::vector<WallpaperRect> Wallpaper_MonitorsFromDisplays(const std::vector<DisplayInfo>& displays) {
    std::vector<WallpaperRect> monitors;
    monitors.reserve(displays.size());
    for (const DisplayInfo& d : displays) {
        // Position plus size gives the exclusive edge: a display at x 1920, 1280 wide, spans 1920
        // to 3200.
        monitors.push_back({d.x, d.y, d.x + d.width, d.y + d.height});
    }
    return monitors;
}

WallpaperRect Wallpaper_CoveredArea(const std::vector<WallpaperRect>& monitors, int32_t primary,
                                    int32_t monitorMode, int32_t monitorNumber) {
    if (monitors.empty()) return WallpaperRect{};
    const int32_t count = static_cast<int32_t>(monitors.size());
    if (monitorMode == MONITOR_MODE_SPAN) {
        // Starts from a real monitor, since a zero rectangle would pull the desktop point (0, 0)
        // into every union. {-1920, 0, 0, 1080} and {0, 0, 2560, 1440} give {-1920, 0, 2560,
        // 1440}; gaps between monitors are covered too.
        WallpaperRect area = monitors[0];
        for (const WallpaperRect& m : monitors) {
            area.left = std::min(area.left, m.left);
            area.top = std::min(area.top, m.top);
            area.right = std::max(area.right, m.right);
            area.bottom = std::max(area.bottom, m.bottom);
        }
        return area;
    }
    // The list is not empty here, so index 0 is a valid fallback. Monitor numbers count from 0:
    // with two monitors, 1 picks the second and 2 leaves the primary.
    int32_t index = primary >= 0 && primary < count ? primary : 0;
    if (monitorMode == MONITOR_MODE_NUMBER && monitorNumber >= 0 && monitorNumber < count) {
        index = monitorNumber;
    }
    return monitors[static_cast<size_t>(index)];
}

WallpaperRect Wallpaper_SetUpWindowArea(const std::vector<DisplayInfo>& displays) {
    WallpaperWindowState& w = g_WallpaperWindow;
    w.monitors = Wallpaper_MonitorsFromDisplays(displays);
    // The backend lists the primary display first.
    w.primaryMonitor = 0;
    const WallpaperRect area =
        Wallpaper_CoveredArea(w.monitors, w.primaryMonitor, g_CommandLineOptions.monitorMode,
                              g_CommandLineOptions.monitorNumber);
    w.originX = area.left;
    w.originY = area.top;
    return area;
}

// Assigning a fresh state clears the covered flag as well.
void Wallpaper_ResetWindowState() { g_WallpaperWindow = WallpaperWindowState{}; }

void Wallpaper_MouseHookProc(uint32_t message, WindowPoint screen) {
    if (g_WallpaperWindow.covered || g_MainWindow.mainWindow == nullptr) return;
    // The hook hands the window no extra word: the wheel's delta and the X
    // button's number, both in its high half, read as 0.
    const uint32_t wParam = 0;
    // The mask on x keeps a negative difference from spilling into y's half. With origin (-1920,
    // 0), screen point (-1820, 50) packs to 0x00320064 and reads back as (100, 50).
    const uint32_t lParam = (static_cast<uint32_t>(screen.x - g_WallpaperWindow.originX) & 0xFFFFu) |
                            ((static_cast<uint32_t>(screen.y - g_WallpaperWindow.originY) & 0xFFFFu) << 16);
    WindowEvent event;
    event.x = static_cast<int32_t>(lParam & 0xFFFFu);
    event.y = static_cast<int32_t>(lParam >> 16);
    const int32_t xButton = (wParam >> 16) == 1 ? 4 : 5;
    switch (message) {
        case WALLPAPER_WM_MOUSEMOVE: event.kind = WindowEventKind::MouseMove; break;
        case WALLPAPER_WM_LBUTTONDOWN: event.kind = WindowEventKind::MouseButtonDown; event.button = 1; break;
        case WALLPAPER_WM_LBUTTONUP: event.kind = WindowEventKind::MouseButtonUp; event.button = 1; break;
        case WALLPAPER_WM_RBUTTONDOWN: event.kind = WindowEventKind::MouseButtonDown; event.button = 2; break;
        case WALLPAPER_WM_RBUTTONUP: event.kind = WindowEventKind::MouseButtonUp; event.button = 2; break;
        case WALLPAPER_WM_MBUTTONDOWN: event.kind = WindowEventKind::MouseButtonDown; event.button = 3; break;
        case WALLPAPER_WM_MBUTTONUP: event.kind = WindowEventKind::MouseButtonUp; event.button = 3; break;
        case WALLPAPER_WM_XBUTTONDOWN: event.kind = WindowEventKind::MouseButtonDown; event.button = xButton; break;
        case WALLPAPER_WM_XBUTTONUP: event.kind = WindowEventKind::MouseButtonUp; event.button = xButton; break;
        case WALLPAPER_WM_MOUSEWHEEL:
            event.kind = WindowEventKind::MouseWheel;
            event.wheelDelta = static_cast<int16_t>(wParam >> 16);
            break;
        // Other messages stop here, before an event with no kind chosen reaches MainWndProc.
        default: return;
    }
    // Called directly rather than through Window_PumpEvents, so the event observer does not see
    // these events.
    MainWndProc(event);
}
