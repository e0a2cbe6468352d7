// The window's back ends for the window and display built-ins and the
// display reset: fullscreen, border, position and size requests, the
// monitors, the window colour, the mouse lock and the deferred position.
// Geometry follows the window backend: positions are the client area's
// top-left on the desktop, and the outer window is the client area grown by
// the backend's frame sizes while the style has a border. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window_backend.h"

// The position a request made while a display reset was pending asks the
// reset to apply (the client area's top-left; -1, -1 none). The reset
// forgets it once applied.
extern int32_t WindowDeferredPositionX;
extern int32_t WindowDeferredPositionY;

// Unlocks the mouse and forgets the deferred position and the pending
// display reset with its size request and centring (a window's start and
// end).
void Window_ResetDisplayState();

// The fullscreen switch and the borderless-fullscreen choice of the block.
bool Window_IsFullscreen();
bool Window_GetBorderlessFullscreen();
void Window_EnableBorderlessFullscreen(bool enable);
// Switches fullscreen: nothing when unchanged; going fullscreen saves the
// windowed client size (once); exclusive fullscreen is left to the display
// reset, borderless fullscreen restyles the window keeping its client area.
void Window_SetFullscreen(bool full);
// Shows or hides the border: the client area keeps its place when the border
// goes, the window keeps its top-left when it comes back. In fullscreen only
// the style to return to changes.
void Window_SetShowBorder(bool show);
// True while the current style is the windowed style.
bool Window_GetShowBorder();
// Puts the client area's top-left at (x, y): nothing in fullscreen; while a
// display reset is pending the reset applies it.
void Window_SetPosition(int32_t x, int32_t y);
// Asks for a client size: nothing for a side of 0 or below or the current
// size; else the display reset applies it, the window resized at once
// unless fullscreen.
void Window_SetSize(int32_t width, int32_t height);
// Warps the cursor to a client point while the window has focus.
void Window_SetMousePosition(int32_t x, int32_t y);
// The game's window size as last decided.
int32_t Window_GetCurrentWidth();
int32_t Window_GetCurrentHeight();
// The window colour (alpha 0xFF) the room drawing clears the window with.
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);

// The mouse lock: while locked the cursor is hidden and the input measures
// movement from the client centre after a warm-up of ten updates.
void Window_SetMouseLocked(bool lock);
bool Window_GetMouseLocked();

// A monitor rectangle (right and bottom excluded).
struct MonitorRect {
    int32_t left, top, right, bottom;
};
// The attached monitors in the backend's order.
std::vector<MonitorRect> Monitor_List();
// For each monitor, 8 values: the part of (x1, y1, x2, y2) on it (zeros when
// none), then the monitor's rectangle. The count is the monitor count.
std::vector<double> Monitor_ListIntersecting(double x1, double y1, double x2, double y2);
// The monitor the rectangle overlaps most (strictly larger overlap wins);
// with no overlap the nearest one by closest points when allowed, else -1.
int32_t Monitor_PickForRect(int32_t x, int32_t y, int32_t width, int32_t height,
                            const std::vector<MonitorRect>& monitors, bool allowNearest);
// Brings a window lying on no monitor to the edge of the nearest one (the
// display reset).
void Window_FitToMonitors();
