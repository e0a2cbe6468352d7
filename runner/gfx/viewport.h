// The 2D world space the runner draws in (y pointing down): the port size,
// the viewport, the 2D view with its view and projection matrices, the
// visible world rectangle and angle (view region), the cull rectangle that
// drawing tests against, and the depth 2D vertices are written at. Main
// thread.
#pragma once

#include <cstdint>

#include "runner/gfx/matrix.h"

// The visible world rectangle and its angle in degrees.
struct GR_ViewRegion {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float angle = 0.0f;
};

// The axis-aligned rectangle drawing culls against.
struct GR_CullRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// A depth clamped to -16000 .. 16000.
float GR_ClampDepth(float z);
// Sets the depth that 2D vertices are written at (clamped).
void GR_SetDepth(float z);
// Sets the 2D depth as given, without the clamp (gpu_set_depth).
void GR_SetDepthUnclamped(float z);
// The depth that 2D vertices are written at.
float GR_GetDepth();

// Flushes the batch and sets the viewport (and the scissor to the same
// rectangle); nothing without a device.
void GR_SetViewport(int x, int y, int width, int height);
// The viewport as last set through GR_SetViewport or the port size.
void GR_GetViewport(int* x, int* y, int* width, int* height);
// The port size (640 x 480 until initialisation).
void GR_GetPortSize(int* outWidth, int* outHeight);
// A point through the view matrix into back-buffer pixels, in single
// precision: x m00 + y m10 + m30 + half the port width (whole pixels), and
// x m01 + y m11 + m31 + half the port height. Main thread.
float View_ToBackBufferX(float x, float y);
float View_ToBackBufferY(float x, float y);
// Sets the port size, each side capped to the window's client size; on a
// change the viewport becomes the whole port and the 2D view covers it.
void GR_SetPortSize(int width, int height);
// Sets the screen size (the port size), clamped to the display: when it
// differs from the current one, the host's window follows it and the port,
// viewport and 2D view take it. Rooms call it when they start.
void GR_SetScreenSize(int width, int height);

// Sets the view region, the cull rectangle and the view and projection of a
// 2D view of a world rectangle rotated by angle degrees.
void GR_SetView2D(float x, float y, float width, float height, float angle);
// Sets only the view and projection of such a view.
void GR_SetView2DMatrices(float x, float y, float width, float height, float angle);
// Sets the cull rectangle: the view rectangle grown by 0.999, or the bounds
// of the rotated rectangle about its centre.
void GR_SetCullRect(float x, float y, float width, float height, float angle);
// Derives the view region and cull rectangle from a camera's matrices; the
// inverses may be null and are then computed.
void GR_UpdateViewRegion(const Matrix4& view, const Matrix4& projection, const Matrix4* inverseView,
                         const Matrix4* inverseViewProjection);
// The view region and the cull rectangle as last set.
const GR_ViewRegion& GR_GetViewRegion();
const GR_CullRect& GR_GetCullRect();

// Reads the pixel at (x, y) of the engine render target as a colour
// (0xAABBGGRR); false, with 0, when nothing could be read.
bool GR_GetPixel(int x, int y, uint32_t* outValue);

// Replaces m by its inverse; false, leaving m as it was, when the
// determinant is exactly 0.
bool Matrix_Invert(Matrix4* m);
