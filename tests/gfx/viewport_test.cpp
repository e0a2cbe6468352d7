// The 2D view: where world corners land in clip space, the cull rectangle,
// the 2D depth, the port size and the view region of cameras.
#include <cmath>

#include "tests/gfx/device_test_support.h"

namespace {

using ViewportTest = RunnerDeviceTest;

void ToClip(float x, float y, float out[2]) {
    Matrix4 m;
    GR_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, &m);
    float cx = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    float cy = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
    float cw = x * m.m[0][3] + y * m.m[1][3] + m.m[3][3];
    out[0] = cx / cw;
    out[1] = cy / cw;
}

TEST_F(ViewportTest, View2DMapsWorldCornersToViewportCorners) {
    Start();
    GR_SetView2D(0, 0, 640, 480, 0);
    float clip[2];
    ToClip(0, 0, clip);
    EXPECT_NEAR(clip[0], -1.0f, 1e-5);
    EXPECT_NEAR(clip[1], 1.0f, 1e-5);  // clip y = +1 is the top row
    ToClip(640, 480, clip);
    EXPECT_NEAR(clip[0], 1.0f, 1e-5);
    EXPECT_NEAR(clip[1], -1.0f, 1e-5);
    // A quarter turn keeps the centre where it was.
    GR_SetView2D(0, 0, 640, 480, 90);
    ToClip(320, 240, clip);
    EXPECT_NEAR(clip[0], 0.0f, 1e-5);
    EXPECT_NEAR(clip[1], 0.0f, 1e-5);
}

TEST_F(ViewportTest, CullRectangleGrowsAndRotates) {
    struct Case {
        float x, y, w, h, angle;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {0, 0, 640, 480, 0, -0.999f, -0.999f, 640.999f, 480.999f},
        {10, 20, 200, 100, 90, 60, -30, 160, 170},
        {10, 20, 200, 100, 180, 10, 20, 210, 120},
    };
    for (const Case& c : cases) {
        GR_SetCullRect(c.x, c.y, c.w, c.h, c.angle);
        const GR_CullRect& r = GR_GetCullRect();
        EXPECT_NEAR(r.left, c.left, 1e-3) << c.angle;
        EXPECT_NEAR(r.top, c.top, 1e-3) << c.angle;
        EXPECT_NEAR(r.right, c.right, 1e-3) << c.angle;
        EXPECT_NEAR(r.bottom, c.bottom, 1e-3) << c.angle;
    }
}

TEST_F(ViewportTest, DepthIsClamped) {
    const float cases[][2] = {{20000, 16000}, {-20000, -16000}, {123.5f, 123.5f}};
    for (const auto& c : cases) {
        GR_SetDepth(c[0]);
        EXPECT_EQ(GR_GetDepth(), c[1]);
    }
    GR_SetDepth(0);
}

TEST_F(ViewportTest, PortSizeIsCappedToTheClientArea) {
    Start();
    GR_SetPortSize(1000, 30);
    int w = 0, h = 0;
    GR_GetPortSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 30);
    int vx, vy, vw, vh;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    EXPECT_EQ(vw, 64);
    EXPECT_EQ(vh, 30);
    EXPECT_EQ(GR_GetViewRegion().height, 30.0f);
}

// A point through the view matrix into back-buffer pixels: each axis takes
// its own column of the matrix and half the port's side in whole pixels.
TEST_F(ViewportTest, ViewToBackBufferUsesTheViewMatrixAndHalfThePort) {
    Start();
    GR_SetPortSize(63, 29);
    int w = 0, h = 0;
    GR_GetPortSize(&w, &h);
    ASSERT_EQ(w, 63);
    ASSERT_EQ(h, 29);
    Matrix4 view = Matrix_Identity();
    view.m[0][0] = 2.0f;
    view.m[1][0] = 0.5f;
    view.m[3][0] = -10.0f;
    view.m[0][1] = 0.25f;
    view.m[1][1] = 3.0f;
    view.m[3][1] = 7.0f;
    GR_SetMatrix(MATRIX_VIEW, view);
    EXPECT_FLOAT_EQ(View_ToBackBufferX(10, 4), 20 + 2 - 10 + 31);
    EXPECT_FLOAT_EQ(View_ToBackBufferY(10, 4), 2.5f + 12 + 7 + 14);
    EXPECT_FLOAT_EQ(View_ToBackBufferX(0, 0), -10 + 31);
}

TEST_F(ViewportTest, CameraViewRegion) {
    Start();
    // An orthographic camera: the region is the rectangle the view shows.
    GR_SetView2D(100, 50, 320, 240, 0);
    Matrix4 view, projection;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    GR_SetView2D(0, 0, 1, 1, 0);
    GR_UpdateViewRegion(view, projection, nullptr, nullptr);
    const GR_ViewRegion& r = GR_GetViewRegion();
    EXPECT_NEAR(r.x, 100.0f, 1e-2);
    EXPECT_NEAR(r.y, 50.0f, 1e-2);
    EXPECT_NEAR(r.width, 320.0f, 1e-2);
    EXPECT_NEAR(r.height, 240.0f, 1e-2);

    // A perspective camera sees the whole room (1 x 1 without one).
    Matrix4 perspective;
    Matrix_BuildPerspective(&perspective, 320, 240, 1, 1000);
    GR_UpdateViewRegion(view, perspective, nullptr, nullptr);
    EXPECT_EQ(GR_GetViewRegion().width, 1.0f);
    GraphicsHost host = GR_Host();
    host.roomSize = [](int32_t* w, int32_t* h) {
        *w = 800;
        *h = 600;
        return true;
    };
    GR_SetHost(host);
    GR_UpdateViewRegion(view, perspective, nullptr, nullptr);
    EXPECT_EQ(GR_GetViewRegion().width, 800.0f);
    EXPECT_EQ(GR_GetCullRect().bottom, 600.999f);
}

TEST_F(ViewportTest, InverseOfSingularMatrixIsRefused) {
    Matrix4 zero{};
    EXPECT_FALSE(Matrix_Invert(&zero));
    Matrix4 m = Matrix_Identity();
    m.m[3][0] = 5;
    m.m[0][0] = 2;
    ASSERT_TRUE(Matrix_Invert(&m));
    EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[3][0], -2.5f);
}

}  // namespace
