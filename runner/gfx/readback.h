// Moving pixels between textures and memory (screenshots, surface reads and
// writes, depth buffers), the rectangle copy into the current target, the
// question whether a format can be a surface, and the low-level viewport and
// scissor setters with the values they remember. Every operation first draws
// the pending batch so that it lands in the textures. Main thread.
#pragma once

#include <cstdint>

#include "runner/gfx/texture.h"

// Remembers and sets the viewport (depth 0 to 1) and sets the scissor to the
// same rectangle.
void GR_D3D_SetViewport(int x, int y, int width, int height);
// Remembers and sets the scissor rectangle.
void GR_SetScissor(int x, int y, int width, int height);
// The scissor as last set (gpu_get_scissor, layer drawing).
GfxIntRect GR_GetScissor();

// True when a format code can be a surface: with a ready device as the
// device reports (2D texture, sampling, render target and blending), else
// for 6, 9, 10, 12, 13, 14 and 15.
bool GR_FormatSupported(int format);
// The same question for surface_format_is_supported.
bool GR_Texture_FormatSupported(int format);

namespace Graphics {
// Reads a rectangle of a texture into a new zero-filled block of
// width x height pixels (rows from the top, no padding), freed by the caller
// with MemoryManager_Free; parts outside the texture stay zero. Null when the
// rectangle misses the texture or the texture cannot be made resident.
void* ReadTexturePixels(GPUTexture* texture, int x, int y, int width, int height);
// The same call under the name screenshot code uses.
void* GrabTexture(GPUTexture* texture, int x, int y, int width, int height);
}  // namespace Graphics

// Reads a rectangle of the engine render target; its format code goes to
// formatOut when given.
void* GR_ReadEngineTarget(int x, int y, int width, int height, int* formatOut);
// The depth of every pixel of a depth texture as floats 0 to 1, in a block
// the caller frees; null for a multisampled or non-resident texture.
float* GR_ReadDepthPixels(GPUTexture* depthTexture);
// Replaces the depth of every pixel (clamped to 0 to 1), keeping the stencil
// bits; false below feature level 10.1, for a multisampled texture or one
// that cannot be made resident.
bool GR_WriteDepthPixels(const float* depths, GPUTexture* depthTexture);
// Writes a block of width x height pixels of the texture's format at its
// top-left corner, cut at its right and bottom edges.
void GR_WriteTexturePixels(const void* pixels, GPUTexture* texture, int width, int height);
