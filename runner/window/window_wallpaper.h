// The window's side of the live-wallpaper mode ("-wallpaper"): the monitor
// list and the area the wallpaper covers ("-monitor"), the wallpaper origin,
// the covered flag the frame's covering test keeps, and the desktop mouse
// hook's procedure that feeds desktop mouse messages to the window. There is
// no desktop wallpaper host here: the window is an ordinary borderless one
// over that area. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window_backend.h"

// A rectangle in desktop coordinates, right and bottom exclusive.
struct WallpaperRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The wallpaper's view of the desktop, built when the window is created in
// wallpaper mode (empty list and origin (0, 0) otherwise).
struct WallpaperWindowState {
    std::vector<WallpaperRect> monitors;  // the display list, in the backend's order
    int32_t primaryMonitor = 0;           // index of the primary display (the first)
    int32_t originX = 0;                  // top-left of the covered area
    int32_t originY = 0;
    // Set by the frame's covering test; while set the hook passes nothing on.
    bool covered = false;
};

extern WallpaperWindowState g_WallpaperWindow;

// The monitor rectangles of a display list, in its order.
std::vector<WallpaperRect> Wallpaper_MonitorsFromDisplays(const std::vector<DisplayInfo>& displays);
// The area the wallpaper covers for the "-monitor" mode and number: the union
// of all monitors for "span", the primary one for "main", monitor n for a
// number in range, the primary one for any other number. An empty list
// gives the empty rectangle.
WallpaperRect Wallpaper_CoveredArea(const std::vector<WallpaperRect>& monitors, int32_t primary,
                                    int32_t monitorMode, int32_t monitorNumber);
// Fills the monitor list from the backend's displays and the origin from the
// area "-monitor" names; answers the area. Window creation, wallpaper mode.
WallpaperRect Wallpaper_SetUpWindowArea(const std::vector<DisplayInfo>& displays);
// Forgets the monitors and the origin (window destroyed, next run).
void Wallpaper_ResetWindowState();

// The mouse messages the desktop hook passes on, by their system numbers.
constexpr uint32_t WALLPAPER_WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WALLPAPER_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WALLPAPER_WM_LBUTTONUP = 0x0202;
constexpr uint32_t WALLPAPER_WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WALLPAPER_WM_RBUTTONUP = 0x0205;
constexpr uint32_t WALLPAPER_WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WALLPAPER_WM_MBUTTONUP = 0x0208;
constexpr uint32_t WALLPAPER_WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WALLPAPER_WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WALLPAPER_WM_XBUTTONUP = 0x020C;

// The desktop mouse hook's procedure for one hooked event: while the
// wallpaper is not covered and the main window exists, the message goes to
// MainWndProc with no extra word (so no wheel movement and the second X
// button) and the screen point less the wallpaper origin packed as the
// system packs a client point (16 bits each, read back unsigned).
void Wallpaper_MouseHookProc(uint32_t message, WindowPoint screen);
