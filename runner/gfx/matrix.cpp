// Matrix products and builders, the matrix table and the view-frustum cache.
#include "runner/gfx/matrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/state_objects.h"

namespace {

// View, projection, world, world-view, world-view-projection; contiguous so
// that a user shader receives all five in one write.
Matrix4 g_MatrixTable[MATRIX_TABLE_COUNT] = {
    Matrix_Identity(), Matrix_Identity(), Matrix_Identity(), Matrix_Identity(), Matrix_Identity(),
};
// Every plane (0, 0, 1, 0) until the first request computes them.
FrustumPlane g_Frustum[6] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
// Cleared when the view or projection is stored, but not for the world matrix, which has no part
// in the planes.
bool g_FrustumValid = false;
float g_WorldScale = 1.0f;
bool g_WorldScaleValid = false;
// The world matrix is the identity (the usual 2D case): a point it moves
// stays where it is, so the culling test skips the product.
bool g_WorldIsIdentity = true;

// The vector must have a length, since the division has no guard for zero.
void Normalise(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// The result is written while the inputs are still being read, so out must not be a or b.
void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The comparison is exact: a matrix off by the smallest rounding error counts as not the identity
// and merely costs the full product in the culling test.
bool IsIdentity(const Matrix4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

void RecomputeDerived() {
    g_WorldScaleValid = false;
    g_WorldIsIdentity = IsIdentity(g_MatrixTable[MATRIX_WORLD]);
    // World-view has to come first, because the next product is built from it.
    Matrix_Product(&g_MatrixTable[MATRIX_WORLD_VIEW], g_MatrixTable[MATRIX_WORLD],
                   g_MatrixTable[MATRIX_VIEW]);
    Matrix_Product(&g_MatrixTable[MATRIX_WORLD_VIEW_PROJECTION], g_MatrixTable[MATRIX_WORLD_VIEW],
                   g_MatrixTable[MATRIX_PROJECTION]);
}

// Hands the new table to whoever reads it: the applied user shader at once,
// the built-in transform buffer at the next built-in draw.
void PublishTable() {
    GR_Shader_SetMatrices(&g_MatrixTable[0].m[0][0]);
    GR_D3D_MarkTransformDirty();
}

}  // namespace

Matrix4 Matrix_Identity() {
    Matrix4 m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

void Matrix_Product(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    // Collected in a local so that out may be one of the inputs. Order matters: scaling by 2 and
    // then moving by 5 takes x = 1 to 7, while the reverse order takes it to 12.
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        const float a0 = a.m[row][0], a1 = a.m[row][1], a2 = a.m[row][2], a3 = a.m[row][3];
        r.m[row][0] = a0 * b.m[0][0] + a1 * b.m[1][0] + a2 * b.m[2][0] + a3 * b.m[3][0];
        r.m[row][1] = a0 * b.m[0][1] + a1 * b.m[1][1] + a2 * b.m[2][1] + a3 * b.m[3][1];
        r.m[row][2] = a0 * b.m[0][2] + a1 * b.m[1][2] + a2 * b.m[2][2] + a3 * b.m[3][2];
        r.m[row][3] = a0 * b.m[0][3] + a1 * b.m[1][3] + a2 * b.m[2][3] + a3 * b.m[3][3];
    }
    *out = r;
}

void Matrix_Product2(Matrix4* out, const Matrix4& a, const Matrix4& b) { Matrix_Product(out, a, b); }

// Builds the camera's axes and writes them as columns, as row vectors need. With eye (0, 0, -10),
// target at the origin and up (0, 1, 0), the axes come out as x, y and z themselves and the last
// row holds 10 for z, so the origin lies 10 in front. Eye and target must differ, and up must not
// be parallel to the line of sight, or a normalisation has no length to divide by.
void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float target[3], const float up[3]) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    Cross(x, u, z);
    Normalise(x);
    float y[3];
    // Up need not be at right angles to the line of sight, so the true vertical axis is derived
    // again from the other two.
    Cross(y, z, x);
    Normalise(y);
    *out = Matrix4{{
        {x[0], y[0], z[0], 0.0f},
        {x[1], y[1], z[1], 0.0f},
        {x[2], y[2], z[2], 0.0f},
        {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f},
    }};
}

void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar) {
    // Each of these values would make a divisor below zero.
    if (width == 0.0f || height == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    *out = Matrix4{};
    out->m[0][0] = 2.0f / width;
    out->m[1][1] = 2.0f / height;
    out->m[2][2] = 1.0f / (zfar - znear);
    // Shifts depth so that znear lands on 0 and zfar on 1: with 1 and 101 the scale is 0.01 and
    // the shift -0.01, so z = 101 gives 1.01 - 0.01 = 1.
    out->m[3][2] = znear / (znear - zfar);
    out->m[3][3] = 1.0f;
}

void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar) {
    if (width == 0.0f || height == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    *out = Matrix4{};
    out->m[0][0] = 2.0f * znear / width;
    out->m[1][1] = 2.0f * znear / height;
    out->m[2][2] = zfar / (zfar - znear);
    // Copies view depth into w, and m[3][3] stays 0, so the later divide by w shrinks things with
    // distance. With planes 1 and 101, z = 101 gives (102.01 - 1.01) / 101 = 1, and z = 1 gives 0.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float znear, float zfar) {
    if (fov == 0.0f || aspect == 0.0f || znear == zfar) {
        *out = Matrix_Identity();
        return;
    }
    // Half the angle spans half the height: a field of view of pi / 2 gives tan(pi / 4) = 1, so s
    // is 1, and an aspect of 2 halves the x scale.
    const float s = 1.0f / std::tan(fov / 2.0f);
    *out = Matrix4{};
    out->m[0][0] = s / aspect;
    out->m[1][1] = s;
    out->m[2][2] = zfar / (zfar - znear);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -znear * zfar / (zfar - znear);
}

void Matrix_BuildRotationZ(Matrix4* out, float degrees) {
    // The factor is pi / 180. By the signs below, 90 degrees takes (1, 0) to (0, -1), which is
    // counter-clockwise where y grows downwards.
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    *out = Matrix4{{
        {c, -s, 0.0f, 0.0f},
        {s, c, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
}

Matrix4 Matrix_Translation(float x, float y, float z) {
    Matrix4 m = Matrix_Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Matrix4 Matrix_Scaling(float x, float y, float z) {
    Matrix4 m = Matrix_Identity();
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

void Matrix_FrustumPlanes(FrustumPlane planes[6], const Matrix4& m) {
    // With row vectors, column c holds the coefficients that give clip coordinate c of a point, so
    // each clip limit can be read off as a plane.
    auto column = [&m](int c) { return FrustumPlane{m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; };
    auto add = [](FrustumPlane p, FrustumPlane q, float sign) {
        return FrustumPlane{p.a + sign * q.a, p.b + sign * q.b, p.c + sign * q.c, p.d + sign * q.d};
    };
    const FrustumPlane c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    // A visible point has x >= -w, that is w + x >= 0, hence the sum of the columns. The other
    // planes follow the same way, with the inside on the positive side.
    planes[0] = add(c3, c0, 1.0f);   // left
    planes[1] = add(c3, c0, -1.0f);  // right
    planes[2] = add(c3, c1, -1.0f);  // top
    planes[3] = add(c3, c1, 1.0f);   // bottom
    // Depth starts at 0 instead of -w, so z >= 0 needs no w column.
    planes[4] = c2;                  // near
    planes[5] = add(c3, c2, -1.0f);  // far
    for (int i = 0; i < 6; ++i) {
        FrustumPlane& p = planes[i];
        const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        p.a /= length;
        p.b /= length;
        p.c /= length;
        // d is scaled with the normal so that a x + b y + c z + d is a true distance. An
        // orthographic width of 200 gives the left plane (0.01, 0, 0, 1), which becomes (1, 0, 0,
        // 100) and is zero at x = -100.
        p.d /= length;
    }
}

void GR_GetMatrix(int index, Matrix4* out) {
    assert(index >= 0 && index < MATRIX_TABLE_COUNT);
    *out = g_MatrixTable[index];
}

const Matrix4* GR_GetMatrixPtr(int index) {
    assert(index >= 0 && index < MATRIX_TABLE_COUNT);
    // Points into the live table, so what it shows changes with the next store.
    return &g_MatrixTable[index];
}

void GR_SetMatrix(int index, const Matrix4& m) {
    assert(index >= 0 && index < MATRIX_TABLE_COUNT);
    if (g_pDevice == nullptr) return;
    // Flushed before the store, so that vertices already batched are drawn with the matrices they
    // were queued under.
    GR_FlushVerts();
    g_MatrixTable[index] = m;
    // Overwrites the two derived entries, so a matrix stored under index 3 or 4 does not survive
    // this call.
    RecomputeDerived();
    PublishTable();
    if (index == MATRIX_VIEW || index == MATRIX_PROJECTION) g_FrustumValid = false;
}

void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection) {
    if (g_pDevice == nullptr) return;
    GR_FlushVerts();
    if (view != nullptr) g_MatrixTable[MATRIX_VIEW] = *view;
    if (projection != nullptr) g_MatrixTable[MATRIX_PROJECTION] = *projection;
    if (world != nullptr) g_MatrixTable[MATRIX_WORLD] = *world;
    if (view != nullptr || projection != nullptr) g_FrustumValid = false;
    // World-view only depends on world and view; recomputing it always gives
    // the same result, so one recomputation serves every combination.
    RecomputeDerived();
    PublishTable();
}

const FrustumPlane* GR_GetFrustumPlanes() {
    // Worked out on demand, so a run of matrix changes without a culling test between them costs
    // no plane computation.
    if (!g_FrustumValid) {
        Matrix4 viewProjection;
        // The world matrix is left out, so the planes lie in world space; GR_SphereInFrustum
        // therefore takes a transformed sphere there before testing it.
        Matrix_Product(&viewProjection, g_MatrixTable[MATRIX_VIEW], g_MatrixTable[MATRIX_PROJECTION]);
        Matrix_FrustumPlanes(g_Frustum, viewProjection);
        g_FrustumValid = true;
    }
    return g_Frustum;
}

float GR_GetWorldScale() {
    // RecomputeDerived clears the flag on each store, whichever matrix changed.
    if (!g_WorldScaleValid) {
        const Matrix4& w = g_MatrixTable[MATRIX_WORLD];
        float largest = 0;
        for (int c = 0; c < 3; ++c) {
            largest = std::max(largest, std::sqrt(w.m[0][c] * w.m[0][c] + w.m[1][c] * w.m[1][c] + w.m[2][c] * w.m[2][c]));
        }
        g_WorldScale = largest;
        g_WorldScaleValid = true;
    }
    return g_WorldScale;
}

bool GR_SphereInFrustum(float x, float y, float z, float radius, bool transformed) {
    // The identity moves no finite point and scales nothing; a point with an
    // infinite or NaN coordinate draws nothing whichever way it is tested.
    if (transformed && !g_WorldIsIdentity) {
        const Matrix4& world = g_MatrixTable[MATRIX_WORLD];
        // Copies, because x and y are overwritten while the following lines still need the
        // original coordinates.
        const float px = x, py = y, pz = z;
        x = px * world.m[0][0] + py * world.m[1][0] + pz * world.m[2][0] + world.m[3][0];
        y = px * world.m[0][1] + py * world.m[1][1] + pz * world.m[2][1] + world.m[3][1];
        z = px * world.m[0][2] + py * world.m[1][2] + pz * world.m[2][2] + world.m[3][2];
        radius *= GR_GetWorldScale();
    }
    const FrustumPlane* planes = GR_GetFrustumPlanes();
    for (int i = 0; i < 6; ++i) {
        const FrustumPlane& p = planes[i];
        // The planes have unit normals, so the sum is the centre's signed distance. Against the
        // left plane (1, 0, 0, 100), a centre at x = -105 gives -5: a radius of 10 still reaches
        // in, a radius of 3 is rejected.
        if (p.a * x + p.b * y + p.c * z + p.d < -radius) return false;
    }
    // Passing all six tests is not proof of overlap: a sphere just outside a corner may pass too,
    // which costs a needless draw but hides nothing.
    return true;
}
