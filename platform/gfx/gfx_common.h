// Rules shared by the graphics backends: the format table, level sizes and
// the checks of descriptions and copy, map and upload arguments, so both
// backends accept and refuse exactly the same calls. Backends only.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_types.h"

// How a texture format stores its pixels.
struct GfxFormatInfo {
    uint32_t bytesPerBlock = 0;  // bytes of one pixel, or of one 4 x 4 block
    bool compressed = false;     // 4 x 4 blocks
    bool depth = false;          // depth 24 + stencil 8 family
    bool renderable = false;     // may be a render target
};

// Texture formats only; false for vertex-only and unknown formats.
bool GfxFormat_TextureInfo(GfxFormat format, GfxFormatInfo* info);
// True when the two formats name the same bytes (the depth family, or equal).
bool GfxFormat_Compatible(GfxFormat a, GfxFormat b);
// Bytes of one row (of blocks for compressed formats) at a width.
uint32_t GfxFormat_RowBytes(GfxFormat format, uint32_t width);
// Rows (of blocks) at a height.
uint32_t GfxFormat_RowCount(GfxFormat format, uint32_t height);

// Levels of a full chain down to 1 x 1.
uint32_t Gfx_FullMipCount(uint32_t width, uint32_t height);
// Width or height of a level.
inline uint32_t Gfx_LevelSize(uint32_t size, uint32_t level) {
    uint32_t s = size >> level;
    return s ? s : 1;
}

// Description checks; GFX_OK or GFX_E_INVALIDARG (with a log line naming the
// fault). The texture check fills in mipLevels when it is 0.
GfxResult Gfx_CheckBufferDesc(const GfxBufferDesc& desc, const GfxSubresourceData* initialData);
GfxResult Gfx_CheckTextureDesc(GfxTexture2DDesc* desc, const GfxSubresourceData* initialData);
GfxResult Gfx_CheckInputElements(const GfxInputElementDesc* elements, uint32_t count,
                                 const GfxShaderReflection& vertexInputs);

// Whether a map of this mode fits a resource of this usage and access.
GfxResult Gfx_CheckMap(GfxResourceDimension dimension, GfxUsage usage, uint32_t cpuAccess,
                       GfxMap mode);

// A copy region resolved against both textures' level sizes: the source box
// (whole level when null) and the destination corner must lie inside.
struct GfxCopyRegion {
    uint32_t srcX = 0, srcY = 0, dstX = 0, dstY = 0, width = 0, height = 0;
};
GfxResult Gfx_ResolveCopy(const GfxTexture2DDesc& dst, uint32_t dstLevel, uint32_t dstX,
                          uint32_t dstY, const GfxTexture2DDesc& src, uint32_t srcLevel,
                          const GfxBox* srcBox, GfxCopyRegion* region);

// The state Direct3D uses when no object is bound.
const GfxBlendDesc& Gfx_DefaultBlendDesc();
const GfxDepthStencilDesc& Gfx_DefaultDepthStencilDesc();
const GfxRasterizerDesc& Gfx_DefaultRasterizerDesc();
const GfxSamplerDesc& Gfx_DefaultSamplerDesc();

// Convenience: the adapter and output names as UTF-16 from ASCII.
void Gfx_CopyName(char16_t* dst, uint32_t capacity, const char* ascii);
