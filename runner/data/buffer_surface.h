// The hooks through which buffers read and write the pixels and depth of
// surfaces. Surfaces and the graphics device lie above this area, so
// start-up installs the hooks; until then every surface counts as missing.
#pragma once

#include <cstdint>

// A surface as the buffer transfers see it.
struct BufferSurface {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourTexture = -1;  // texture id, -1 without one
    int32_t depthTexture = -1;   // texture id, -1 without a depth buffer
    int32_t bytesPerPixel = 0;   // of the colour texture's format
};

struct BufferSurfaceHooks {
    // Looks a surface up; false when there is no such surface.
    bool (*find)(int32_t surfaceId, BufferSurface* out) = nullptr;
    // The texture's width x height pixels, rows from the top, in a tracked
    // block (MemoryManager_Free); null when nothing could be read.
    void* (*readPixels)(int32_t texture, int32_t width, int32_t height) = nullptr;
    // Writes width x height pixels at the texture's top-left corner; false
    // when nothing was uploaded.
    bool (*writePixels)(int32_t texture, const void* pixels, int32_t width, int32_t height) = nullptr;
    // The depth of each pixel of a depth texture as floats 0 to 1 in a
    // tracked block, its size through the outputs; null when unreadable.
    float* (*readDepth)(int32_t texture, int32_t* width, int32_t* height) = nullptr;
    // Replaces the depth of a width x height depth texture; false when the
    // size differs or nothing was written.
    bool (*writeDepth)(int32_t texture, const float* depths, int32_t width, int32_t height) = nullptr;
    // Drops the texture's clear-on-first-use mark, so uploaded pixels are
    // not cleared when the surface next becomes a target.
    void (*keepContents)(int32_t texture) = nullptr;
};

// Installs the hooks (start-up; tests). Main thread.
void Buffer_SetSurfaceHooks(const BufferSurfaceHooks& hooks);
// The hooks as installed.
const BufferSurfaceHooks& Buffer_SurfaceHooks();
// True when a surface of that id exists (false before start-up installs the hooks).
bool Buffer_SurfaceExists(int32_t surfaceId);
