// The renderer of vector shapes: a shape's meshes transformed on the CPU
// into static scratch tables, edges widened into anti-aliasing fringes,
// colours put through a draw's colour transform, gradient and bitmap fills
// mapped onto their textures, and everything written as triangle lists into
// the vertex batch at the current drawing depth. The scratch tables are
// shared by every draw: main thread only, not re-entrant.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/gfx/matrix.h"

class CSprite;
class GPUVertexBuffer;
struct GPUTexture;
struct VectorMatrix;
struct VectorShape;

// Most fill or outline points (and fringe points, and colours) a mesh may
// have; a fill beyond it is not drawn, an outline beyond it is cut.
constexpr uint32_t VECTOR_SCRATCH_POINTS = 65536;

// The colour transform of a draw: the effective multiplier of each colour
// byte (byte 0 red .. byte 3 alpha; 256 = 1) and the addends.
struct VectorColourTransform {
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

// The effective multipliers ((tint byte + 1) x multiplier) >> 8 of a tint
// (vertex colour layout, alpha in the top byte) and the addends as given.
VectorColourTransform VectorColour_Transform(uint32_t tint, const int32_t multiply[4], const int32_t add[4]);
// A colour put through the transform: each byte m x c / 256 + add held to
// 0 .. 255.
uint32_t VectorColour_Apply(const VectorColourTransform& t, uint32_t colour);
// The colour of a textured fill's vertices: each byte m + add held to 0 .. 255.
uint32_t VectorColour_TexturedFill(const VectorColourTransform& t);

// A stored matrix as a drawing matrix (the same layout).
Matrix4 VectorMatrix_ToMatrix4(const VectorMatrix& stored);

// The mapping from gradient space to the unit square both frame draws pass:
// u = x / 32768 + 0.5, v = y / 32768 + 0.5.
Matrix4 VectorGradient_Mapping();

// The fringe width in shape units of a shape drawn through matrix at the
// current depth, world, view, projection and viewport: 1 / R (1 when R is
// not above 0) x level, R half the larger screen length of the shape's unit
// vectors.
float Vector_FringeFactor(const Matrix4& matrix, float level);

// Draws a shape of sprite (whose frames and dictionary its fills name)
// through matrix: an untextured shape from the vector sprite cache while its
// limit is above 0 and it has room; otherwise fills then outlines per mesh,
// fringes first when antiAlias is on. Plain vertices use stride 24 with spriteTexture at (u, v)
// when texturedVertices is set, else stride 16 untextured. Returns the
// triangles written (a fringe edge counts 2). Main thread only.
int VectorShape_Render(CSprite* sprite, VectorShape* shape, const Matrix4& matrix, float fringeFactor,
                       bool antiAlias, bool texturedVertices, const Matrix4& gradientMapping, uint32_t tint,
                       const int32_t multiply[4], const int32_t add[4], GPUTexture* spriteTexture, float u, float v);
// Writes what the direct path draws of an untextured shape, in shape space
// (no matrix; fringe points at position + factor x offset), into a new
// static vertex buffer of the plain-vertex format; vertexCount receives its
// vertices (none: no buffer). Answers true.
bool VectorShape_Tessellate(CSprite* sprite, std::unique_ptr<GPUVertexBuffer>* result, int32_t* vertexCount,
                            VectorShape* shape, float fringeFactor, bool antiAlias, bool texturedVertices,
                            const Matrix4& gradientMapping, uint32_t tint, const int32_t multiply[4],
                            const int32_t add[4], GPUTexture* spriteTexture, float u, float v);
