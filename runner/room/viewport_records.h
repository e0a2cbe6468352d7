// The view-port records: where each view of the last drawn frame showed the
// room in the window (its port, view rectangle, angle, surface and camera).
// Room_UpdateViews registers them every frame; pixel reads map room
// positions through them. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t VIEWPORT_RECORD_COUNT = 32;

struct ViewPortRecord {
    bool registered = false;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// Stores entry n and marks it registered; n outside 0 to 31 is ignored.
void ViewPort_Register(int32_t n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                           int32_t cameraId);
// Unmarks entry n; n outside 0 to 31 is ignored.
void ViewPort_Unregister(int32_t n);
// Unmarks all 32 records and turns the application surface and its use
// back on (the start of a run).
void ViewPort_ResetAll();
// Entry n, or null outside 0 to 31.
const ViewPortRecord* ViewPort_Get(int32_t n);

// The render-target pixel a room position shows in a view: the position
// rounded to the nearest integer, or, when the view's record is registered,
// has a view size and names a live camera, the position carried through the
// camera's view-projection matrix into the view's port (rounded).
void View_RoomToWindow(int32_t view, float x, float y, int32_t* pixelX, int32_t* pixelY);
