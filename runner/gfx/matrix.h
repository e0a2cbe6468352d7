// 4 x 4 matrices for the drawing code and the matrix table that every draw
// reads: view, projection, world and the two products derived from them.
// Points are row vectors multiplied on the left (p' = p x M), translation
// sits in row 3, projections are left-handed with depth from 0 to 1.
#pragma once

#include <cstdint>

// A 4 x 4 matrix of floats stored row by row (m[row][column]).
struct Matrix4 {
    float m[4][4];
};

// A plane a x + b y + c z + d = 0.
struct FrustumPlane {
    float a, b, c, d;
};

// Indices of the matrix table.
constexpr int MATRIX_VIEW = 0;
constexpr int MATRIX_PROJECTION = 1;
constexpr int MATRIX_WORLD = 2;
constexpr int MATRIX_WORLD_VIEW = 3;
constexpr int MATRIX_WORLD_VIEW_PROJECTION = 4;
constexpr int MATRIX_TABLE_COUNT = 5;

// The identity matrix.
Matrix4 Matrix_Identity();

// out = a x b (transforming by a, then by b). out may alias a or b.
void Matrix_Product(Matrix4* out, const Matrix4& a, const Matrix4& b);
// The same product, the form that sprite, particle and frustum code call.
void Matrix_Product2(Matrix4* out, const Matrix4& a, const Matrix4& b);

// A view matrix looking from eye towards target with the given up direction.
void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float target[3], const float up[3]);
// An orthographic projection; the identity when width, height or the depth
// range is degenerate.
void Matrix_BuildOrtho(Matrix4* out, float width, float height, float znear, float zfar);
// A perspective projection from the view volume's size at the near plane;
// the identity when degenerate.
void Matrix_BuildPerspective(Matrix4* out, float width, float height, float znear, float zfar);
// A perspective projection from a vertical field of view in radians and an
// aspect ratio; the identity when degenerate.
void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float znear, float zfar);
// A rotation about Z by an angle in degrees.
void Matrix_BuildRotationZ(Matrix4* out, float degrees);
// A move by (x, y, z), and a scale by (x, y, z) about the origin.
Matrix4 Matrix_Translation(float x, float y, float z = 0.0f);
Matrix4 Matrix_Scaling(float x, float y, float z = 1.0f);
// The six planes of the frustum of m (left, right, top, bottom, near, far),
// each scaled so that (a, b, c) has length 1.
void Matrix_FrustumPlanes(FrustumPlane planes[6], const Matrix4& m);

// Copies matrix index (0 to 4) of the table out. Main thread.
void GR_GetMatrix(int index, Matrix4* out);
// The address of matrix index of the table (the five are contiguous, 320 bytes).
const Matrix4* GR_GetMatrixPtr(int index);
// Stores matrix index after flushing the batch, recomputes world-view and
// world-view-projection and hands the table to the applied user shader.
// Nothing without a device. Main thread.
void GR_SetMatrix(int index, const Matrix4& m);
// Stores any of world, view and projection (null keeps one) at once, with
// one flush and one recomputation. Nothing without a device. Main thread.
void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection);
// The planes of view x projection, rebuilt when the view or projection
// changed since the last call.
const FrustumPlane* GR_GetFrustumPlanes();
// The largest length of the world matrix's three axis columns (how much it
// can stretch a radius), rebuilt when the matrices changed since the last call.
float GR_GetWorldScale();
// True when a sphere reaches into the view frustum: its centre taken through
// the world matrix and its radius stretched by the world scale when
// transformed, else both as given.
bool GR_SphereInFrustum(float x, float y, float z, float radius, bool transformed);
