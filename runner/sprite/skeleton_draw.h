// The runner-wide values of skeleton drawing: the shader the tint-black
// uniform was looked up in, its handle and the last value sent, and the
// world vertex buffer every draw reuses. Also the one line the collision
// drawing is made of. Main thread.
#pragma once

#include <cstdint>

struct ShaderEntry;

// The name of the tint-black uniform a shader may declare.
constexpr const char* kSkeletonTintBlackUniform = "vn_SpineTintBlackColour";

struct SkeletonDrawValues {
    ShaderEntry* tintShader = nullptr;
    int32_t tintHandle = -1;
    float lastTint[4] = {0, 0, 0, 0};
    // 128-byte aligned, counted in 8-byte units; only grows, dropping its
    // contents when it does.
    float* worldVertices = nullptr;
    uint32_t worldCapacity = 0;
};

// The values (tests read them).
const SkeletonDrawValues& SkeletonDraw_Values();
// Back to their start (the buffer freed): end of game and tests.
void SkeletonDraw_Reset();
// The world vertex buffer with room for at least units 8-byte units: a
// region asks for 4, a mesh for its world vertex length, raised to the next
// power of two when the buffer grows.
float* SkeletonDraw_WorldVertices(uint32_t units, bool mesh);

// One line of the collision drawing: without a shader the ordinary line in
// the draw colour; under a shader a two-vertex line list on the white
// texture (nothing without it).
void Skeleton_DrawLine(float x1, float y1, float x2, float y2);
