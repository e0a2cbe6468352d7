// Mapping window positions to the room: where the application surface lies
// in the window (the letterbox rectangle) and which room position a window
// pixel shows, through the highest-numbered visible view whose port holds
// it. A view shows its camera's rectangle.
// Main thread only.
#pragma once

#include <cstdint>

// The rectangle of the window's client area that shows the application
// surface: the whole client area unless the game keeps the aspect ratio and
// the surface is in use, else centred with the surface's aspect ratio kept
// (edges rounded to the nearest pixel). right and bottom are excluded.
void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The room position shown at a window pixel (truncated toward zero). Without
// a room the point less the letterbox offset.
void Window_PositionToRoom(int32_t windowX, int32_t windowY, double* roomX, double* roomY);
// With visible views, the position of the camera of the view whose port
// holds the window pixel (the highest-numbered such view); false when no
// visible view's port holds it. The input's view hook.
bool Window_ViewAtWindow(int32_t windowX, int32_t windowY, float* viewX, float* viewY);
// A pointer device's position in the room: 0, 0 outside devices 0 to 9, the
// client position without a room.
void Window_MouseRoomPosition(int32_t device, double* roomX, double* roomY);
