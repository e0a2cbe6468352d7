// The view-mapping table: where each view of the last drawn frame showed the
// room in the window (its port, view rectangle, angle, surface and camera).
// Room_UpdateViews fills it every frame; pixel reads map room positions
// through it. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t VIEW_MAPPING_COUNT = 32;

struct ViewWindowMapping {
    bool used = false;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// Stores entry n and marks it used; n outside 0 to 31 is ignored.
void View_SetWindowMapping(int32_t n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                           int32_t cameraId);
// Marks entry n unused; n outside 0 to 31 is ignored.
void View_ClearWindowMapping(int32_t n);
// Entry n, or null outside 0 to 31.
const ViewWindowMapping* View_GetWindowMapping(int32_t n);

// The render-target pixel a room position shows in a view: the position
// rounded to the nearest integer, or, when the view's mapping is in use and
// names a live camera, the position carried through the camera's
// view-projection matrix into the view's port.
void Window_MapToView(int32_t view, float x, float y, int32_t* pixelX, int32_t* pixelY);
