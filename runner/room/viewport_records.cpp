#include "runner/room/viewport_records.h"

#include <cmath>

#include "runner/room/camera.h"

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
}

const ViewPortRecord* ViewPort_Get(int32_t n) { return InRange(n) ? &g_records[n] : nullptr; }

void Window_MapToView(int32_t view, float x, float y, int32_t* pixelX, int32_t* pixelY) {
    *pixelX = RoundToPixel(x);
    *pixelY = RoundToPixel(y);
    if (!InRange(view) || !g_records[view].registered) return;
    const ViewPortRecord& m = g_records[view];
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
    const double nx = cx / cw, ny = cy / cw;
    *pixelX = RoundToPixel(m.portX + (nx + 1.0) * 0.5 * m.portWidth);
    *pixelY = RoundToPixel(m.portY + (ny + 1.0) * 0.5 * m.portHeight);
}
