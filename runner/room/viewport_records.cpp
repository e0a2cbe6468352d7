#include "runner/room/viewport_records.h"

#include <cmath>

#include "runner/room/camera.h"
#include "runner/room/room_draw.h"

namespace {

ViewPortRecord g_records[VIEWPORT_RECORD_COUNT];

bool InRange(int32_t n) { return n >= 0 && n < VIEWPORT_RECORD_COUNT; }

int32_t RoundToPixel(double value) {
    if (!(value > -2147483648.0 && value < 2147483647.0)) return value > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(std::lround(value));
}

}  // namespace

void ViewPort_Register(int32_t n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                           int32_t cameraId) {
    if (!InRange(n)) return;
    ViewPortRecord& m = g_records[n];
    m.registered = true;
    m.portX = portX;
    m.portY = portY;
    m.portWidth = portWidth;
    m.portHeight = portHeight;
    m.viewX = viewX;
    m.viewY = viewY;
    m.viewWidth = viewWidth;
    m.viewHeight = viewHeight;
    m.angle = angle;
    m.surfaceId = surfaceId;
    m.cameraId = cameraId;
}

void ViewPort_Unregister(int32_t n) {
    if (InRange(n)) g_records[n].registered = false;
}

void ViewPort_ResetAll() {
    for (ViewPortRecord& record : g_records) record.registered = false;
    AppSurface_ResetSwitches();
}

const ViewPortRecord* ViewPort_Get(int32_t n) { return InRange(n) ? &g_records[n] : nullptr; }

void View_RoomToWindow(int32_t view, float x, float y, int32_t* pixelX, int32_t* pixelY) {
    *pixelX = RoundToPixel(x);
    *pixelY = RoundToPixel(y);
    if (!InRange(view)) return;
    const ViewPortRecord& m = g_records[view];
    if (!m.registered || m.viewWidth == 0.0f || m.viewHeight == 0.0f) return;
    const ViewCamera* camera = Camera_Manager().GetCamera(m.cameraId);
    if (camera == nullptr) return;
    // Row vector times matrix, as the device's matrices are stored.
    const Matrix4& vp = camera->viewProjection;
    const double cx = double(x) * vp.m[0][0] + double(y) * vp.m[1][0] + vp.m[3][0];
    const double cy = double(x) * vp.m[0][1] + double(y) * vp.m[1][1] + vp.m[3][1];
    const double cw = double(x) * vp.m[0][3] + double(y) * vp.m[1][3] + vp.m[3][3];
    if (cw == 0.0) return;
    // The camera's matrices keep the room's y-down sense (the device's copy
    // is flipped when applied): -1 is the port's top-left on both axes.
    // Rounded, not truncated: the matrices leave a point on a pixel's edge a
    // hair short of it, which truncation would put one pixel back.
    *pixelX = RoundToPixel((cx / cw * 0.5 + 0.5) * m.portWidth + m.portX);
    *pixelY = RoundToPixel((cy / cw * 0.5 + 0.5) * m.portHeight + m.portY);
}
