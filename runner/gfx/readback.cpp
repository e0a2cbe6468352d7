// Read-back and write of texture pixels through staging textures, depth
// buffers, the rectangle copy between textures, format support, and the
// remembered viewport and scissor.
#include "runner/gfx/readback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/viewport.h"

namespace {

// Moves pixels between textures and memory, and keeps the viewport and scissor last asked for.
// Reads copy the texture into a staging texture and map that; depth writes do the same and copy
// the result back, while colour writes go straight to the texture. The transfers flush the vertex
// batch before touching pixels, so drawing already queued is taken into account. Pixel blocks
// handed back come from MemoryManager_Alloc and pass to the caller. GPUTexture::CopyRect works by
// drawing instead, and afterwards sets the viewport and scissor from the remembered viewport.
GfxIntRect g_scissor;

// A format qualifies as a surface only if the device reports all four abilities, so the test
// compares the masked bits with the whole mask rather than with zero.
constexpr uint32_t kSurfaceSupport = GFX_FORMAT_SUPPORT_TEXTURE2D | GFX_FORMAT_SUPPORT_SHADER_SAMPLE |
                                     GFX_FORMAT_SUPPORT_RENDER_TARGET | GFX_FORMAT_SUPPORT_BLENDABLE;

// A staging texture like the texture's level 0 (or w x h of it).
std::unique_ptr<GfxTexture2D> MakeStaging(const GfxTexture2DDesc& like, uint32_t w, uint32_t h,
                                          uint32_t access) {
    GfxTexture2DDesc desc;
    desc.width = w;
    desc.height = h;
    // Same format as the source, because the device copies between the two textures convert
    // nothing.
    desc.format = like.format;
    desc.usage = GfxUsage::Staging;
    desc.cpuAccessFlags = access;
    std::unique_ptr<GfxTexture2D> staging;
    GfxResult hr = g_pDevice->CreateTexture2D(desc, nullptr, &staging);
    if (GfxFailed(hr)) GR_ReportHResult(hr, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    return staging;
}

bool MapStaging(GfxTexture2D* staging, GfxMap mode, GfxMappedSubresource* mapped) {
    GfxResult hr = g_pContext->Map(staging, 0, mode, 0, mapped);
    // A map that succeeds without giving a pointer counts as failed, so callers may use the data
    // unchecked after true. They unmap only in that case.
    if (GfxSucceeded(hr) && mapped->data) return true;
    GR_ReportHResult(hr, "GR_D3D_Context->Map", __FILE__, __LINE__);
    return false;
}

// The texture made resident for a read or write; null without device objects.
GPUTextureD3D* ReadyForTransfer(GPUTexture* texture) {
    if (!texture || !g_pDevice || !g_pContext) return nullptr;
    GPUTexture_MakeReady(texture, true, -1);
    return texture->d3d && texture->d3d->texture ? texture->d3d.get() : nullptr;
}

}  // namespace

// Also sets the scissor to the same rectangle, so a narrower scissor has to be set after the
// viewport, not before. The rectangle is remembered even without a context.
void GR_D3D_SetViewport(int x, int y, int width, int height) {
    g_RememberedViewport = {x, y, width, height};
    if (g_pContext) {
        GfxViewport vp{float(x), float(y), float(width), float(height), 0.0f, 1.0f};
        g_pContext->RSSetViewports(1, &vp);
    }
    GR_SetScissor(x, y, width, height);
}

void GR_SetScissor(int x, int y, int width, int height) {
    g_scissor = {x, y, width, height};
    if (g_pContext) {
        // The device takes edges, not sizes: x = 10 with width 100 gives a right edge of 110.
        GfxRect rect{x, y, x + width, y + height};
        g_pContext->RSSetScissorRects(1, &rect);
    }
}

GfxIntRect GR_GetScissor() { return g_scissor; }

bool GR_FormatSupported(int format) {
    if (g_pDevice && GR_IsGraphicsReady()) {
        uint32_t support = 0;
        GfxFormat device = GR_TextureFormatToDevice(format);
        if (device == GfxFormat::UNKNOWN) return false;
        if (GfxFailed(g_pDevice->CheckFormatSupport(device, &support))) return false;
        return (support & kSurfaceSupport) == kSurfaceSupport;
    }
    // Without a ready device there is nothing to ask, so a fixed list answers; the result for a
    // format can therefore change once the device is up.
    switch (format) {
        case TEXFMT_RGBA8:
        case TEXFMT_R16F:
        case TEXFMT_R32F:
        case TEXFMT_R8:
        case TEXFMT_RG8:
        case TEXFMT_RGBA16F:
        case TEXFMT_RGBA32F: return true;
        default: return false;
    }
}

bool GR_Texture_FormatSupported(int format) { return GR_FormatSupported(format); }

// The block returned is w x h with tight rows, even when part of the region lies outside the
// texture. Pixels outside are not written and stay as the allocation gave them. Null means an
// empty region, one wholly outside, or a device failure.
void* Graphics::ReadTexturePixels(GPUTexture* texture, int x, int y, int w, int h) {
    GR_FlushVerts();
    if (!texture || w <= 0 || h <= 0) return nullptr;
    // Clipped in 64 bits: a region far off the left or top edge cannot wrap.
    const int64_t skipX = x < 0 ? -int64_t(x) : 0, skipY = y < 0 ? -int64_t(y) : 0;
    const int rx = std::max(x, 0), ry = std::max(y, 0);
    // Reading 10 columns from x = -2 skips 2, starts at texture column 0 and copies 8. From x = 95
    // in a texture 100 wide, 5 are copied. A region past either edge gives zero or less and ends
    // below.
    const auto rw = int(std::min<int64_t>(w - skipX, texture->width - rx));
    const auto rh = int(std::min<int64_t>(h - skipY, texture->height - ry));
    if (rw <= 0 || rh <= 0) return nullptr;
    GPUTextureD3D* part = ReadyForTransfer(texture);
    if (!part) return nullptr;
    // The staging texture only holds the region that lies inside.
    std::unique_ptr<GfxTexture2D> staging = MakeStaging(part->desc, uint32_t(rw), uint32_t(rh), GFX_CPU_ACCESS_READ);
    if (!staging) return nullptr;
    // Right and bottom are exclusive, and a depth range of 0 to 1 selects the single slice of a 2D
    // texture.
    GfxBox box{uint32_t(rx), uint32_t(ry), 0, uint32_t(rx + rw), uint32_t(ry + rh), 1};
    GfxResult hr = g_pContext->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, part->texture.get(), 0, &box);
    if (GfxFailed(hr)) {
        GR_ReportHResult(hr, "GR_D3D_Context->CopySubresourceRegion", __FILE__, __LINE__);
        return nullptr;
    }
    GfxMappedSubresource mapped;
    if (!MapStaging(staging.get(), GfxMap::Read, &mapped)) return nullptr;
    size_t b = size_t(GR_TextureFormatBytesPerPixel(texture->format));
    size_t pitch = size_t(w) * b;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(pitch * size_t(h), __FILE__, __LINE__, true));
    const auto* src = static_cast<const uint8_t*>(mapped.data);
    for (int i = 0; i < rh; ++i) {
        // Rows are copied one at a time because the mapped rows may be padded to rowPitch, while
        // the block's rows are exactly w pixels. The skipped rows and columns shift the data to
        // its place in the region asked for.
        std::memcpy(block + size_t(i + skipY) * pitch + size_t(skipX) * b, src + size_t(i) * mapped.rowPitch,
                    size_t(rw) * b);
    }
    g_pContext->Unmap(staging.get(), 0);
    return block;
}

void* Graphics::GrabTexture(GPUTexture* texture, int x, int y, int width, int height) {
    return ReadTexturePixels(texture, x, y, width, height);
}

void* GR_ReadEngineTarget(int x, int y, int width, int height, int* formatOut) {
    GR_FlushVerts();
    GPUTexture* target = GR_EngineTarget();
    // The format is stored before the read, so it is set even if the read then returns null;
    // without an engine target it is left untouched.
    if (formatOut && target) *formatOut = target->format;
    return Graphics::ReadTexturePixels(target, x, y, width, height);
}

// Returns one float per texel, row by row, at the device texture's own size. Multisampled textures
// are refused, since they cannot be copied into a single-sample staging texture.
float* GR_ReadDepthPixels(GPUTexture* texture) {
    if (!texture || texture->samples > 1) return nullptr;
    GR_FlushVerts();
    GPUTextureD3D* part = ReadyForTransfer(texture);
    if (!part) return nullptr;
    uint32_t w = part->desc.width, h = part->desc.height;
    std::unique_ptr<GfxTexture2D> staging = MakeStaging(part->desc, w, h, GFX_CPU_ACCESS_READ);
    if (!staging) return nullptr;
    GfxResult hr = g_pContext->CopyResource(staging.get(), part->texture.get());
    if (GfxFailed(hr)) {
        GR_ReportHResult(hr, "GR_D3D_Context->CopyResource", __FILE__, __LINE__);
        return nullptr;
    }
    GfxMappedSubresource mapped;
    if (!MapStaging(staging.get(), GfxMap::Read, &mapped)) return nullptr;
    auto* out = static_cast<float*>(MemoryManager_Alloc(size_t(w) * h * 4, __FILE__, __LINE__, true));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t texel;
            std::memcpy(&texel, row + size_t(x) * 4, 4);
            // Depth is in the low 24 bits and stencil in the top 8. A 24-bit integer fits a float
            // exactly, so 0xFFFFFF becomes exactly 1.0.
            out[size_t(y) * w + x] = float(texel & 0xFFFFFFu) / 16777215.0f;
        }
    }
    g_pContext->Unmap(staging.get(), 0);
    return out;
}

// The array must hold one float for each texel of the device texture, in the layout
// GR_ReadDepthPixels returns. False means that nothing was written or that the device reported an
// error.
bool GR_WriteDepthPixels(const float* depths, GPUTexture* texture) {
    if (!depths || !texture || !g_pDevice) return false;
    if (uint32_t(GR_GetFeatureLevel()) < uint32_t(GfxFeatureLevel::Level_10_1) || texture->samples > 1) return false;
    GR_FlushVerts();
    GPUTextureD3D* part = ReadyForTransfer(texture);
    if (!part) return false;
    uint32_t w = part->desc.width, h = part->desc.height;
    std::unique_ptr<GfxTexture2D> staging =
        MakeStaging(part->desc, w, h, GFX_CPU_ACCESS_READ | GFX_CPU_ACCESS_WRITE);
    if (!staging) return false;
    // The texture's own texels come first, so the stencil bits survive the
    // copy back.
    GfxResult hr = g_pContext->CopyResource(staging.get(), part->texture.get());
    if (GfxFailed(hr)) {
        GR_ReportHResult(hr, "GR_D3D_Context->CopyResource", __FILE__, __LINE__);
        return false;
    }
    GfxMappedSubresource mapped;
    if (!MapStaging(staging.get(), GfxMap::ReadWrite, &mapped)) return false;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = static_cast<uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch;
        for (uint32_t x = 0; x < w; ++x) {
            float d = std::clamp(depths[size_t(y) * w + x], 0.0f, 1.0f);
            uint32_t texel;
            std::memcpy(&texel, row + size_t(x) * 4, 4);
            // Truncates to 24 bits and keeps the old stencil byte: depth 0.5 becomes 8388607, or
            // 0x7FFFFF, so a texel with stencil 0x2A ends as 0x2A7FFFFF. The clamp above keeps the
            // product inside 24 bits.
            texel = (texel & 0xFF000000u) | (uint32_t(d * 16777215.0f) & 0xFFFFFFu);
            std::memcpy(row + size_t(x) * 4, &texel, 4);
        }
    }
    // Has to come before the copy back, since a mapped texture cannot take part in a device copy.
    g_pContext->Unmap(staging.get(), 0);
    hr = g_pContext->CopyResource(part->texture.get(), staging.get());
    if (GfxFailed(hr)) GR_ReportHResult(hr, "GR_D3D_Context->CopyResource", __FILE__, __LINE__);
    return GfxSucceeded(hr);
}

void GR_WriteTexturePixels(const void* pixels, GPUTexture* texture, int w, int h) {
    GR_FlushVerts();
    if (!pixels || !texture) return;
    // Clips at the right and bottom only; the pixels always land at the texture's top left corner.
    int rw = std::min(w, texture->width), rh = std::min(h, texture->height);
    if (rw <= 0 || rh <= 0) return;
    GPUTextureD3D* part = ReadyForTransfer(texture);
    if (!part) return;
    uint32_t b = uint32_t(GR_TextureFormatBytesPerPixel(texture->format));
    // Taken from the caller's width, not the clipped one. For a 300-wide image on a 256-wide
    // texture each row still starts 300 pixels after the last, and its final 44 are passed over.
    uint32_t srcPitch = uint32_t(w) * b;
    GfxResult hr = GFX_OK;
    if (rw == w && rh == h) {
        GfxBox box{0, 0, 0, uint32_t(w), uint32_t(h), 1};
        hr = g_pContext->UpdateSubresource(part->texture.get(), 0, &box, pixels, srcPitch, 0);
    } else {
        const auto* src = static_cast<const uint8_t*>(pixels);
        // A clipped image goes up row by row, each with its own one-row box. The first failure
        // stops the loop, leaving the rows before it written, and is reported once below.
        for (int row = 0; row < rh && GfxSucceeded(hr); ++row) {
            GfxBox box{0, uint32_t(row), 0, uint32_t(rw), uint32_t(row + 1), 1};
            hr = g_pContext->UpdateSubresource(part->texture.get(), 0, &box, src + size_t(row) * srcPitch,
                                               srcPitch, 0);
        }
    }
    if (GfxFailed(hr)) GR_ReportHResult(hr, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
}

// Draws the source rectangle as a textured quad into the render target in force. No target is set
// here, and this texture's size serves only to shape the 2D view, so the caller must have bound it
// beforehand.
void GPUTexture::CopyRect(int x, int y, GPUTexture* source, int sx, int sy, int w, int h) {
    GR_FlushVerts();
    if (!source || source->width <= 0 || source->height <= 0) return;
    Matrix4 view, projection, world;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_SetView2DMatrices(0, 0, float(width), float(height), 0);

    // Texel positions become fractions of the source's size: sx = 64 and w = 128 in a source 256
    // wide give u from 0.25 to 0.75. If w and h are kept, the copy is one to one.
    float u0 = float(sx) / float(source->width), v0 = float(sy) / float(source->height);
    float u1 = float(sx + w) / float(source->width), v1 = float(sy + h) / float(source->height);
    float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h), z = GR_GetDepth();
    // Two triangles of format 24 (u, v, colour, x, y, z), clockwise on screen.
    const VertexTexColourPos corners[4] = {{u0, v0, 0xFFFFFFFFu, x0, y0, z}, {u1, v0, 0xFFFFFFFFu, x1, y0, z},
                                           {u1, v1, 0xFFFFFFFFu, x1, y1, z}, {u0, v1, 0xFFFFFFFFu, x0, y1, z}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    auto* out = static_cast<VertexTexColourPos*>(
        GR_AllocVerts(PRIM_TRIANGLELIST, source, VERTEX_FORMAT_TEX_COLOUR_POS, 6));
    for (int i = 0; i < 6; ++i) out[i] = corners[order[i]];
    // The quad has to be drawn before the saved matrices return, or it would be placed by the
    // caller's view.
    GR_FlushVerts();

    GR_SetMatrix(MATRIX_VIEW, view);
    GR_SetMatrix(MATRIX_PROJECTION, projection);
    GR_SetMatrix(MATRIX_WORLD, world);
    const GfxIntRect& vp = g_RememberedViewport;
    if (g_pContext) {
        GfxViewport viewport{float(vp.x), float(vp.y), float(vp.width), float(vp.height), 0.0f, 1.0f};
        g_pContext->RSSetViewports(1, &viewport);
    }
    // The scissor becomes the whole remembered viewport, not what it was before the call; a caller
    // with a narrower one must set it again.
    GR_SetScissor(vp.x, vp.y, vp.width, vp.height);
}
