// Tests of the matrix routines (worked by hand for row vectors, p' = p x M)
// and of the matrix table: derived matrices, the frustum cache, and what the
// built-in transform buffer receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "gfx_test_support.h"

namespace {

// Checks matrices by sending hand-picked points through them and comparing where they land, which
// tests the meaning of a matrix and not just its elements. Transform does the multiplication on
// its own, apart from the routines under test, and ExpectMatrixNear compares two matrices element
// by element. The later tests write world, view and projection into the runner's matrix table on
// the fixture's device, then read back what is derived from them. Those tests start from identity
// matrices, and several expected values rest on that.
struct Vec4 {
    float x, y, z, w;
};

// Multiplies the row vector p by m, so the translation sits in the bottom row, m[3][0] to m[3][2].
// There is no divide by w: callers that test a perspective projection do it themselves.
Vec4 Transform(const Vec4& p, const Matrix4& m) {
    return Vec4{
        p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0],
        p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1],
        p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2],
        p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + p.w * m.m[3][3],
    };
}

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << "m[" << r << "][" << c << "]";
    }
}

TEST(MatrixTest, ProductAppliesTheLeftMatrixFirst) {
    struct ProductCase {
        Matrix4 a, b;
        Vec4 point, expected;
    };
    // Tracing the second case: x = 1 moves to 2 and is then scaled to 4. In the opposite order,
    // the third case, 1 is scaled to 2 and moved to 3.
    const ProductCase cases[] = {
        {Matrix_Identity(), Matrix_Translation(1, 2, 3), {1, 1, 1, 1}, {2, 3, 4, 1}},
        {Matrix_Translation(1, 0, 0), Matrix_Scaling(2, 2, 2), {1, 0, 0, 1}, {4, 0, 0, 1}},  // move, then scale
        {Matrix_Scaling(2, 2, 2), Matrix_Translation(1, 0, 0), {1, 0, 0, 1}, {3, 0, 0, 1}},  // scale, then move
    };
    for (const ProductCase& c : cases) {
        Matrix4 ab, ab2;
        Matrix_Product(&ab, c.a, c.b);
        Matrix_Product2(&ab2, c.a, c.b);
        const Vec4 p = Transform(c.point, ab);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
        EXPECT_FLOAT_EQ(p.z, c.expected.z);
        EXPECT_FLOAT_EQ(p.w, c.expected.w);
        // Both product routines must agree, so checking the points against one of them covers the
        // other.
        ExpectMatrixNear(ab2, ab);
    }
    // The output may alias an input.
    Matrix4 m = Matrix_Translation(1, 0, 0);
    Matrix_Product(&m, m, Matrix_Scaling(2, 2, 2));
    // The bottom row shows the order again: the move by 1 has been doubled to 2. A product that
    // wrote its output while still reading the input would spoil these values.
    ExpectMatrixNear(m, Matrix4{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 0, 0, 1}}});
}

TEST(MatrixTest, DegenerateProjectionsAreTheIdentity) {
    struct DegenerateCase {
        float a, b, znear, zfar;
    };
    // Zero for the first size, zero for the second, and equal near and far planes: each would make
    // a projection divide by zero. For the field-of-view form the first two are the angle and the
    // aspect ratio.
    const DegenerateCase cases[] = {{0, 10, 1, 100}, {10, 0, 1, 100}, {10, 10, 5, 5}};
    for (const DegenerateCase& c : cases) {
        Matrix4 ortho, perspective, fov;
        Matrix_BuildOrtho(&ortho, c.a, c.b, c.znear, c.zfar);
        Matrix_BuildPerspective(&perspective, c.a, c.b, c.znear, c.zfar);
        Matrix_BuildPerspectiveFov(&fov, c.a, c.b, c.znear, c.zfar);
        ExpectMatrixNear(ortho, Matrix_Identity());
        ExpectMatrixNear(perspective, Matrix_Identity());
        ExpectMatrixNear(fov, Matrix_Identity());
    }
}

TEST(MatrixTest, ProjectionsMapTheViewVolumeToClipSpace) {
    struct ClipCase {
        const char* name;
        Matrix4 m;
        Vec4 point;
        float x, y, depth;  // after the divide by w
    };
    Matrix4 ortho, perspective, fov;
    // A volume 200 wide and 100 high, centred on the axis, so its edges are at x = 100 and y = 50
    // either side; z from 1 to 11 maps to depth 0 to 1.
    Matrix_BuildOrtho(&ortho, 200, 100, 1, 11);
    // The size of 4 x 2 holds at the near plane, z = 1, where the edge is at (2, 1). It grows with
    // z, so at z = 101 the edge is at (202, 101).
    Matrix_BuildPerspective(&perspective, 4, 2, 1, 101);
    // A vertical angle of 90 degrees gives a half height equal to z, and the aspect ratio of 2
    // doubles the half width: at z = 10 the edge is (20, 10). The depth scale is 101 / 100 = 1.01,
    // so the depth there is (10.1 - 1.01) / 10 = 0.909.
    Matrix_BuildPerspectiveFov(&fov, std::numbers::pi_v<float> / 2.0f, 2.0f, 1, 101);
    const ClipCase cases[] = {
        {"ortho near corner", ortho, {100, 50, 1, 1}, 1, 1, 0},
        {"ortho far corner", ortho, {-100, -50, 11, 1}, -1, -1, 1},
        {"perspective centre near", perspective, {0, 0, 1, 1}, 0, 0, 0},
        {"perspective centre far", perspective, {0, 0, 101, 1}, 0, 0, 1},
        {"perspective edge at near", perspective, {2, 1, 1, 1}, 1, 1, 0},
        {"perspective edge at far", perspective, {202, 101, 101, 1}, 1, 1, 1},
        {"fov edge", fov, {20, 10, 10, 1}, 1, 1, (10.0f * 1.01f - 1.01f) / 10.0f},
    };
    for (const ClipCase& c : cases) {
        const Vec4 p = Transform(c.point, c.m);
        // For the perspective matrices w comes out as the view depth, so the divide is what
        // shrinks distant points; for the orthographic one w stays 1.
        EXPECT_NEAR(p.x / p.w, c.x, 1e-5f) << c.name;
        EXPECT_NEAR(p.y / p.w, c.y, 1e-5f) << c.name;
        EXPECT_NEAR(p.z / p.w, c.depth, 1e-5f) << c.name;
    }
}

TEST(MatrixTest, LookAtPutsTheTargetStraightAhead) {
    struct LookCase {
        float eye[3], target[3], up[3];
        Vec4 probe, expected;
    };
    // In view space the target lies on the positive z axis at its distance from the eye, 10 in the
    // first two cases. In the second, y stays 2 and is not tripled, so the length of up must be
    // divided out.
    const LookCase cases[] = {
        {{0, 0, -10}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0, 1}, {0, 0, 10, 1}},
        {{0, 0, -10}, {0, 0, 0}, {0, 3, 0}, {1, 2, 0, 1}, {1, 2, 10, 1}},  // up need not be unit length
        {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1, 1}, {1, 0, 5, 1}},      // looking down -x: +z is right
    };
    for (const LookCase& c : cases) {
        Matrix4 view;
        Matrix_BuildLookAt(&view, c.eye, c.target, c.up);
        const Vec4 p = Transform(c.probe, view);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f);
        EXPECT_NEAR(p.w, c.expected.w, 1e-5f);
    }
}

TEST(MatrixTest, RotationZTurnsAnticlockwiseOnAYDownScreen) {
    struct RotationCase {
        float degrees;
        float x, y;
    };
    // A turn of 90 degrees takes (1, 0) to (0, -1), which is upwards where y grows down the
    // screen.
    const RotationCase cases[] = {{0, 1, 0}, {90, 0, -1}, {180, -1, 0}, {-90, 0, 1}};
    for (const RotationCase& c : cases) {
        Matrix4 m;
        Matrix_BuildRotationZ(&m, c.degrees);
        const Vec4 p = Transform({1, 0, 0, 1}, m);
        EXPECT_NEAR(p.x, c.x, 1e-5f) << c.degrees;
        EXPECT_NEAR(p.y, c.y, 1e-5f) << c.degrees;
    }
}

TEST(MatrixTest, FrustumPlanesAreUnitAndFaceInwards) {
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, 200, 100, 1, 11);
    FrustumPlane planes[6];
    Matrix_FrustumPlanes(planes, projection);
    struct PointCase {
        Vec4 point;
        int outsidePlane;  // -1 inside every plane
    };
    // The points outside lie just past one face of the volume, so a single plane may reject them.
    // The numbering this fixes is left, right, top, bottom, near, far.
    const PointCase cases[] = {
        {{0, 0, 5, 1}, -1},   {{-101, 0, 5, 1}, 0}, {{101, 0, 5, 1}, 1}, {{0, 51, 5, 1}, 2},
        {{0, -51, 5, 1}, 3},  {{0, 0, 0.5f, 1}, 4}, {{0, 0, 12, 1}, 5},
    };
    // With a normal of length 1 the plane equation gives a true distance: the point at x = -101 is
    // at -1 from the left plane, which stands at x = -100.
    for (const FrustumPlane& p : planes) EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5f);
    for (const PointCase& c : cases) {
        for (int i = 0; i < 6; ++i) {
            const float distance = planes[i].a * c.point.x + planes[i].b * c.point.y + planes[i].c * c.point.z + planes[i].d;
            if (i == c.outsidePlane) {
                EXPECT_LT(distance, 0.0f) << "plane " << i;
            } else {
                EXPECT_GE(distance, 0.0f) << "plane " << i << " point " << c.point.x << "," << c.point.y << "," << c.point.z;
            }
        }
    }
}

using MatrixTableTest = NullDeviceTest;

TEST_F(MatrixTableTest, SettingAMatrixRecomputesTheProducts) {
    const Matrix4 world = Matrix_Translation(10, 20, 0);
    const Matrix4 view = Matrix_Scaling(2, 2, 1);
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, 640, 480, 0, 1);
    GR_SetMatrix(MATRIX_WORLD, world);
    GR_SetMatrix(MATRIX_VIEW, view);
    GR_SetMatrix(MATRIX_PROJECTION, projection);

    Matrix4 worldView, wvp, expected;
    GR_GetMatrix(MATRIX_WORLD_VIEW, &worldView);
    GR_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, &wvp);
    Matrix_Product(&expected, world, view);
    ExpectMatrixNear(worldView, expected);
    // Uses expected as both output and left input, which Matrix_Product allows, to extend world x
    // view by the projection.
    Matrix_Product(&expected, expected, projection);
    ExpectMatrixNear(wvp, expected);
    // Writing a derived matrix is overwritten at once.
    GR_SetMatrix(MATRIX_WORLD_VIEW, Matrix_Scaling(9, 9, 9));
    GR_GetMatrix(MATRIX_WORLD_VIEW, &worldView);
    Matrix_Product(&expected, world, view);
    ExpectMatrixNear(worldView, expected);
    // The table is contiguous, in table order.
    EXPECT_EQ(GR_GetMatrixPtr(MATRIX_WORLD), GR_GetMatrixPtr(MATRIX_VIEW) + 2);
}

TEST_F(MatrixTableTest, SetMatricesKeepsWhatIsNotGiven) {
    const Matrix4 view = Matrix_Translation(0, 0, 5);
    // A null pointer leaves that matrix as it was, so the world and the projection keep their
    // identity values.
    GR_SetMatrices(nullptr, &view, nullptr);
    Matrix4 world, stored;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &stored);
    ExpectMatrixNear(world, Matrix_Identity());
    ExpectMatrixNear(stored, view);
    // The derived matrix must follow this call too; with an identity world it equals the view.
    GR_GetMatrix(MATRIX_WORLD_VIEW, &stored);
    ExpectMatrixNear(stored, view);
}

TEST_F(MatrixTableTest, WithoutADeviceNothingChanges) {
    // Takes the device away for the two calls below. The fixture still owns the object, so the
    // pointer can be put back from it afterwards.
    g_pDevice = nullptr;
    GR_SetMatrix(MATRIX_WORLD, Matrix_Translation(1, 1, 1));
    GR_SetMatrices(nullptr, nullptr, nullptr);
    g_pDevice = device.get();
    Matrix4 world;
    GR_GetMatrix(MATRIX_WORLD, &world);
    ExpectMatrixNear(world, Matrix_Identity());
}

TEST_F(MatrixTableTest, FrustumFollowsViewAndProjection) {
    Matrix4 projection;
    Matrix_BuildOrtho(&projection, 200, 100, 1, 11);
    GR_SetMatrix(MATRIX_PROJECTION, projection);
    const FrustumPlane left = GR_GetFrustumPlanes()[0];
    // On the left plane a * x + d = 0, so at x = -100 d must be 100 * a. Comparing the ratio this
    // way holds for a normal of whatever length.
    EXPECT_NEAR(left.d, 100.0f * left.a, 1e-3f);  // x = -100 is the left edge
    GR_SetMatrix(MATRIX_VIEW, Matrix_Translation(50, 0, 0));  // the world moves right
    const FrustumPlane moved = GR_GetFrustumPlanes()[0];
    // The view adds 50 to x, so the world point that reaches the edge at -100 is x = -150. This
    // also shows that the planes kept from the earlier call were worked out afresh.
    EXPECT_NEAR(moved.d, 150.0f * moved.a, 1e-3f);
    // The world matrix does not change the view volume.
    GR_SetMatrix(MATRIX_WORLD, Matrix_Translation(1000, 0, 0));
    EXPECT_NEAR(GR_GetFrustumPlanes()[0].d, moved.d, 1e-5f);
}

// With identity view and projection the planes are the clip-space bounds
// x >= -w, x <= w, y <= w, y >= -w, z >= 0 and z <= w, in that order.
TEST_F(MatrixTableTest, FrustumPlanesOfIdentityMatricesAreTheClipBounds) {
    const Matrix4 identity = Matrix_Identity();
    // The world is passed as null because it plays no part in the planes.
    GR_SetMatrices(nullptr, &identity, &identity);
    const FrustumPlane expected[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                      {0, 1, 0, 1}, {0, 0, 1, 0},  {0, 0, -1, 1}};
    const FrustumPlane* planes = GR_GetFrustumPlanes();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(planes[i].a, expected[i].a);
        EXPECT_FLOAT_EQ(planes[i].b, expected[i].b);
        EXPECT_FLOAT_EQ(planes[i].c, expected[i].c);
        EXPECT_FLOAT_EQ(planes[i].d, expected[i].d);
    }
}

TEST_F(MatrixTableTest, WorldScaleFollowsEveryWayTheWorldChanges) {
    // The scale is kept between calls (culling asks for it once a sprite),
    // so each way of setting the world must be seen at the next call.
    EXPECT_FLOAT_EQ(GR_GetWorldScale(), 1.0f);
    GR_SetMatrix(MATRIX_WORLD, Matrix_Scaling(2, 3, 1));
    // The largest factor counts: 2, 3 and 1 give 3 here, and 0.5, 0.25 and 0.5 give 0.5 further
    // down.
    EXPECT_FLOAT_EQ(GR_GetWorldScale(), 3.0f);
    const Matrix4 halved = Matrix_Scaling(0.5f, 0.25f, 0.5f);
    GR_SetMatrices(&halved, nullptr, nullptr);
    EXPECT_FLOAT_EQ(GR_GetWorldScale(), 0.5f);
    GR_SetMatrix(MATRIX_VIEW, Matrix_Scaling(4, 4, 4));  // the view does not count
    EXPECT_FLOAT_EQ(GR_GetWorldScale(), 0.5f);
    GR_SetMatrix(MATRIX_WORLD, Matrix_Translation(10, 20, 0));
    // A translation has unit scale, so the earlier 0.5 must not linger.
    EXPECT_FLOAT_EQ(GR_GetWorldScale(), 1.0f);
}

TEST_F(MatrixTableTest, WorldTranslationReachesTheTransformBuffer) {
    GR_SetMatrix(MATRIX_WORLD, Matrix_Translation(7, -3, 0));
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    // Clears the one 16-byte vertex. Its contents do not matter, since the test looks at the
    // constants sent with the draw.
    std::memset(at, 0, 16);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 1u);
    // Refers to the vertex-stage constants in slot 0, as the fixture's device recorded them with
    // the draw.
    const std::vector<uint8_t>& transform = device->Draws()[0].vsConstants[0];
    ASSERT_EQ(transform.size(), D3D_TRANSFORM_BUFFER_SIZE);
    Matrix4 wvp;
    // Byte 128 is where a third 64-byte matrix starts, after two others, and it is the combined
    // matrix that is read from there.
    std::memcpy(&wvp, transform.data() + 128, 64);
    // View and projection are still the identity, so the combined matrix is the world alone: (1,
    // 1) moves by (7, -3) to (8, -2).
    const Vec4 p = Transform({1, 1, 0, 1}, wvp);
    EXPECT_FLOAT_EQ(p.x, 8.0f);
    EXPECT_FLOAT_EQ(p.y, -2.0f);
}

}  // namespace
