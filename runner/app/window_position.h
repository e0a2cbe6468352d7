// Mapping window positions to the room through the views of the last drawn
// frame (the view-port records): where the application surface lies in the
// window (the letterbox), a window pixel in port space, and the room position
// a view's camera shows there. Main thread only.
#pragma once

#include <cstdint>

struct RoomView;

// The rectangle of the window's client area that shows the application
// surface: the whole client area unless the game keeps the aspect ratio and
// the surface is in use, else centred with the surface's aspect ratio kept
// (edges rounded to the nearest pixel). right and bottom are excluded.
void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The letterbox bars' widths: the rectangle's left and top edges.
void Window_GetLetterboxOffsets(int32_t* offsetX, int32_t* offsetY);

// A window point through one view: nothing is written unless the view is 0
// to 31, its record is registered and its port has a size. The point in the
// port's own pixels, or, through the camera when it exists, the room point
// the camera shows there.
void View_WindowToRoom(int32_t view, int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY,
                       bool throughCamera);
// The room point at a window point: through the highest-numbered eligible
// view (registered, its room view visible and drawn to the screen) whose
// port holds it, else through the lowest-numbered eligible one; without a
// room or such views, the point scaled from the surface's rectangle to the
// room (to itself without a room).
void Window_PositionToRoom(int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY,
                           bool throughCamera);
// The highest-numbered eligible view whose port holds the window point; -1
// when none does.
int32_t View_FindAtWindowPos(int32_t windowX, int32_t windowY);
// The room view of the highest-numbered registered record whose port holds
// the window point, or null; the outputs get the mapping through the last
// view tried. The view belongs to the current room: use it at once.
const RoomView* View_FindScreenViewAt(int32_t windowX, int32_t windowY, int32_t* outX, int32_t* outY,
                                      bool throughCamera);
// A pointer device's position in the room through its camera: 0 outside
// devices 0 to 9, the client position without a room.
int32_t Window_MouseRoomX(int32_t device);
int32_t Window_MouseRoomY(int32_t device);
