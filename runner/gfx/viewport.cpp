// The port, the viewport, the 2D view and the view region.
#include "runner/gfx/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"

namespace {

int g_portWidth = 640;
int g_portHeight = 480;
// The viewport last set, as x, y, width and height; GR_GetViewport answers from this copy.
int g_viewport[4] = {0, 0, 640, 480};
GR_ViewRegion g_region;
GR_CullRect g_cull;
float g_depth = 0.0f;

constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

// Looks along z at the centre of the rectangle from z = -16000, the lower limit of GR_ClampDepth.
// Turning the up vector instead of the eye makes the view rotate about its centre.
void BuildView2D(float x, float y, float width, float height, float angle, Matrix4* view,
                 Matrix4* projection) {
    float cx = x + width / 2, cy = y + height / 2;
    float eye[3] = {cx, cy, -16000.0f};
    float target[3] = {cx, cy, 0.0f};
    // Angle 0 gives up = (0, 1, 0) and angle 90 gives (-1, 0, 0), within rounding.
    float up[3] = {std::sin(-angle * kDegToRad), std::cos(-angle * kDegToRad), 0.0f};
    Matrix_BuildLookAt(view, eye, target, up);
    // The negative height turns y downwards.
    Matrix_BuildOrtho(projection, width, -height, 1.0f, 32000.0f);
}

// p x m for a row vector p.
void Transform(const float p[4], const Matrix4& m, float out[4]) {
    // There is no division by w, so this suits the orthographic case; GR_UpdateViewRegion leaves
    // before calling it for a perspective projection.
    for (int c = 0; c < 4; ++c) {
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + p[3] * m.m[3][c];
    }
}

float Distance3(const float a[4], const float b[4]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

float GR_ClampDepth(float z) { return std::clamp(z, -16000.0f, 16000.0f); }
void GR_SetDepth(float z) { g_depth = GR_ClampDepth(z); }
void GR_SetDepthUnclamped(float z) { g_depth = z; }
float GR_GetDepth() { return g_depth; }

void GR_SetViewport(int x, int y, int width, int height) {
    if (!g_pDevice) return;
    // Pending vertices were issued for the old viewport, so they must be drawn before it changes.
    GR_FlushVerts();
    g_viewport[0] = x;
    g_viewport[1] = y;
    g_viewport[2] = width;
    g_viewport[3] = height;
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_GetViewport(int* x, int* y, int* width, int* height) {
    if (x) *x = g_viewport[0];
    if (y) *y = g_viewport[1];
    if (width) *width = g_viewport[2];
    if (height) *height = g_viewport[3];
}

void GR_GetPortSize(int* outWidth, int* outHeight) {
    if (outWidth) *outWidth = g_portWidth;
    if (outHeight) *outHeight = g_portHeight;
}

// Takes the point into view space with z as 0, where the view centre is the origin, then shifts by
// half the port. The centre of a view thus lands at 320 on a port 640 wide. The projection is not
// applied, so a view unit counts as one pixel whatever the view's size.
float View_ToBackBufferX(float x, float y) {
    const Matrix4* view = GR_GetMatrixPtr(MATRIX_VIEW);
    return x * view->m[0][0] + y * view->m[1][0] + view->m[3][0] + float(g_portWidth / 2);
}

float View_ToBackBufferY(float x, float y) {
    const Matrix4* view = GR_GetMatrixPtr(MATRIX_VIEW);
    return x * view->m[0][1] + y * view->m[1][1] + view->m[3][1] + float(g_portHeight / 2);
}

void GR_SetScreenSize(int width, int height) {
    int displayWidth = 0, displayHeight = 0;
    GR_GetMonitorSize(&displayWidth, &displayHeight);
    // A display size that comes back as 0 sets no limit. A request of 2000 x 900 on a 1920 x 1080
    // display becomes 1920 x 900.
    if (displayWidth > 0) width = std::min(width, displayWidth);
    if (displayHeight > 0) height = std::min(height, displayHeight);
    if (width <= 0 || height <= 0 || (width == g_portWidth && height == g_portHeight)) return;
    // The window is asked first: the port never grows past the client area.
    if (GR_Host().screenSizeChanged) GR_Host().screenSizeChanged(width, height);
    // This clamps again, to the window as it now is, so a window that did not grow still bounds
    // the port.
    GR_SetPortSize(width, height);
}

void GR_SetPortSize(int width, int height) {
    width = std::min(width, GR_GetWindowWidth());
    height = std::min(height, GR_GetWindowHeight());
    // An unchanged size returns before the view is touched, so the current view survives; a real
    // change replaces it with the whole port, unrotated.
    if (width == g_portWidth && height == g_portHeight) return;
    g_portWidth = width;
    g_portHeight = height;
    // Without a device the port size and the view are still updated, but the recorded viewport
    // keeps its old values.
    if (g_pDevice) {
        GR_FlushVerts();
        g_viewport[0] = g_viewport[1] = 0;
        g_viewport[2] = width;
        g_viewport[3] = height;
        GR_D3D_SetViewport(0, 0, width, height);
    }
    GR_SetView2D(0, 0, float(width), float(height), 0);
}

void GR_SetView2D(float x, float y, float width, float height, float angle) {
    g_region = {x, y, width, height, angle};
    GR_SetCullRect(x, y, width, height, angle);
    Matrix4 view, projection;
    BuildView2D(x, y, width, height, angle, &view, &projection);
    GR_SetMatrices(nullptr, &view, &projection);
}

// Sets the same two matrices as GR_SetView2D but does not itself store a region or a cull
// rectangle.
void GR_SetView2DMatrices(float x, float y, float width, float height, float angle) {
    Matrix4 view, projection;
    BuildView2D(x, y, width, height, angle, &view, &projection);
    GR_SetMatrix(MATRIX_VIEW, view);
    GR_SetMatrix(MATRIX_PROJECTION, projection);
}

void GR_SetCullRect(float x, float y, float width, float height, float angle) {
    // Nearly unrotated views skip the trigonometry and get a margin of just under one unit on all
    // four sides.
    if (std::fabs(angle) < 0.001f) {
        g_cull = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
        return;
    }
    float a = angle * kDegToRad;
    float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // Size of the upright box around the rotated rectangle; the absolute sine and cosine make it
    // hold in all quadrants. A 640 x 480 view turned by 90 degrees needs w = 480 and h = 640.
    float w = c * width + s * height, h = s * width + c * height;
    // The box keeps the rectangle's centre. In that example, placed at 0, 0, it runs from 80, -80
    // to 560, 560.
    g_cull = {x + (width - w) / 2, y + (height - h) / 2, x + (width + w) / 2, y + (height + h) / 2};
}

// Works the rectangle, size and angle back out of matrices. The inverses are optional inputs that
// save computing them here.
void GR_UpdateViewRegion(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                         const Matrix4* inverseViewProjection) {
    // With row vectors, a non-zero entry here makes w depend on z, which means perspective. Such a
    // view has no single rectangle, so the whole room is used.
    if (projection.m[2][3] != 0.0f) {
        int w = 1, h = 1;
        GR_GetRoomSize(&w, &h);
        g_region = {0, 0, float(w), float(h), 0};
        GR_SetCullRect(0, 0, float(w), float(h), 0);
        return;
    }
    Matrix4 invView = inverseView ? *inverseView : view;
    if (!inverseView) Matrix_Invert(&invView);
    Matrix4 invViewProj;
    if (inverseViewProjection) {
        invViewProj = *inverseViewProjection;
    } else {
        // View comes first because points are row vectors multiplied from the left.
        Matrix_Product(&invViewProj, view, projection);
        Matrix_Invert(&invViewProj);
    }
    // Midpoints of the four clip-space edges. Opposite ones lie a full width or height apart once
    // taken back to the world, whatever the rotation.
    const float left[4] = {-1, 0, 0, 1}, right[4] = {1, 0, 0, 1};
    const float top[4] = {0, 1, 0, 1}, bottom[4] = {0, -1, 0, 1};
    float l[4], r[4], t[4], b[4];
    Transform(left, invViewProj, l);
    Transform(right, invViewProj, r);
    Transform(top, invViewProj, t);
    Transform(bottom, invViewProj, b);
    float width = Distance3(l, r), height = Distance3(t, b);
    // The last row of the inverse view is the eye position, and the region starts half its size
    // before it: an eye at 320, 240 with a size of 640 x 480 gives 0, 0.
    float x = invView.m[3][0] - width / 2, y = invView.m[3][1] - height / 2;
    float dx = t[0] - b[0], dy = t[1] - b[1];
    float d = Distance3(t, b);
    // Angle between the bottom-to-top direction and the +y axis. The clamp keeps rounding from
    // pushing the cosine past 1, where acos has no result, and a zero length counts as angle 0.
    float q = std::acos(std::clamp(d > 0 ? dy / d : 1.0f, -1.0f, 1.0f));
    // acos covers just half a turn, so the sign of dx picks the side: a quarter turn is 90 degrees
    // with dx positive and 270 with dx negative.
    float angle = dx < 0 ? (kTwoPi - q) / kTwoPi * 360.0f : q / kTwoPi * 360.0f;
    g_region = {x, y, width, height, angle};
    GR_SetCullRect(x, y, width, height, angle);
}

const GR_ViewRegion& GR_GetViewRegion() { return g_region; }
const GR_CullRect& GR_GetCullRect() { return g_cull; }

bool GR_GetPixel(int x, int y, uint32_t* outValue) {
    *outValue = 0;
    int format = 0;
    // The engine render target is RGBA8; its pixel is the colour number.
    void* block = GR_ReadEngineTarget(x, y, 1, 1, &format);
    // A failed read leaves the 0 stored above in outValue.
    if (!block) return false;
    std::memcpy(outValue, block, 4);
    // The block belongs to this function once read, so it is freed after the copy.
    MemoryManager_Free(block);
    return true;
}

// Inverts in place by cofactors divided by the determinant. The cofactors go to a local array
// because m points into the matrix itself and is read until the determinant is done. A diagonal of
// 2, 4, 5, 1 gives inv[0] = 20 and a determinant of 40, hence 0.5.
bool Matrix_Invert(Matrix4* matrix) {
    const float* m = &matrix->m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row times the first column of cofactors gives the determinant without further
    // products of three.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Returning before anything is written leaves a singular matrix unchanged. The test is for
    // exactly zero, so a nearly singular matrix is still inverted, with large values.
    if (det == 0.0f) return false;
    float r = 1.0f / det;
    float* out = &matrix->m[0][0];
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * r;
    return true;
}
