// Texture creation and release: the format table, the list of textures,
// creation from sizes and pixel blocks, CPU pixel copies and rectangle
// uploads, flushing and freeing, the white texture and the engine render
// target.
#include <algorithm>
#include <cstring>

#include "runner/debug/debug_overlay_state.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_internal.h"

namespace {

// For block formats bytesPerPixel is 1 and gives no real size; row and level sizes come from
// GR_TextureRowPitch and GR_TextureLevelBytes.
struct FormatRow {
    GfxFormat device;
    int bytesPerPixel;
    bool block;
};

// The one table behind the format queries. Codes 1 to 5 are block formats without a constant;
// TEXFMT_DEPTH_NONE has no row, so it gets the default, UNKNOWN with 1 byte.
FormatRow FormatOf(int format) {
    switch (format) {
        case 1:
        case 2: return {GfxFormat::BC1_UNORM, 1, true};
        case 3:
        case 4: return {GfxFormat::BC2_UNORM, 1, true};
        case 5: return {GfxFormat::BC3_UNORM, 1, true};
        case TEXFMT_RGBA8: return {GfxFormat::R8G8B8A8_UNORM, 4, false};
        // Typeless, because the same memory can then be seen through a depth view and through a
        // shader view, each naming its own format.
        case TEXFMT_DEPTH24_STENCIL8: return {GfxFormat::R24G8_TYPELESS, 4, false};
        case TEXFMT_R16F: return {GfxFormat::R16_FLOAT, 2, false};
        case TEXFMT_R32F: return {GfxFormat::R32_FLOAT, 4, false};
        case TEXFMT_RGBA4: return {GfxFormat::B4G4R4A4_UNORM, 2, false};
        case TEXFMT_R8: return {GfxFormat::R8_UNORM, 1, false};
        case TEXFMT_RG8: return {GfxFormat::R8G8_UNORM, 2, false};
        case TEXFMT_RGBA16F: return {GfxFormat::R16G16B16A16_FLOAT, 8, false};
        case TEXFMT_RGBA32F: return {GfxFormat::R32G32B32A32_FLOAT, 16, false};
        case TEXFMT_BC7: return {GfxFormat::BC7_UNORM, 1, true};
        default: return {GfxFormat::UNKNOWN, 1, false};
    }
}

// The list runs through GPUTexture::next. Init adds a texture, and GR_Texture_Release and
// GR_Texture_FreeAllGPU take it out before deleting it.
GPUTexture* g_listHead = nullptr;
int g_maxTextureSize = 2048;
GPUTexture* g_white = nullptr;
GPUTexture* g_engineTarget = nullptr;
int g_textureSwaps = 0;

}  // namespace

GfxFormat GR_TextureFormatToDevice(int format) { return FormatOf(format).device; }
int GR_TextureFormatBytesPerPixel(int format) { return FormatOf(format).bytesPerPixel; }
const char* GR_TextureFormatName(int format) {
    switch (format) {
        case TEXFMT_RGBA8: return "surface_rgba8unorm";
        case TEXFMT_R16F: return "surface_r16float";
        case TEXFMT_R32F: return "surface_r32float";
        case TEXFMT_RGBA4: return "surface_rgba4unorm";
        case TEXFMT_R8: return "surface_r8unorm";
        case TEXFMT_RG8: return "surface_rg8unorm";
        case TEXFMT_RGBA16F: return "surface_rgba16float";
        case TEXFMT_RGBA32F: return "surface_rgba32float";
        default: return "unknown";
    }
}

bool GR_TextureFormatIsBlock(int format) { return FormatOf(format).block; }

// Widths round up to whole blocks: 10 pixels of BC7 are 3 blocks, so 48 bytes, while 10 pixels of
// RGBA8 are 40 bytes.
uint32_t GR_TextureRowPitch(int format, int width) {
    if (width <= 0) return 0;
    // BC1 keeps 8 bytes per 4 x 4 block, the other block formats 16.
    if (GR_TextureFormatIsBlock(format)) return uint32_t((width + 3) / 4) * (format == 1 || format == 2 ? 8u : 16u);
    return uint32_t(width) * uint32_t(GR_TextureFormatBytesPerPixel(format));
}

// Heights round up the same way: a 10 x 10 BC1 level has 3 block rows of 24 bytes, 72 in all.
size_t GR_TextureLevelBytes(int format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    size_t rows = GR_TextureFormatIsBlock(format) ? size_t((height + 3) / 4) : size_t(height);
    return rows * GR_TextureRowPitch(format, width);
}

GPUTexture* GR_TextureListHead() { return g_listHead; }
int GR_GetMaxTextureSize() { return g_maxTextureSize; }
GPUTexture* GR_WhiteTexture() { return g_white; }
GPUTexture* GR_EngineTarget() { return g_engineTarget; }
int GR_TextureSwapCount() { return g_textureSwaps; }
void GR_ResetTextureSwapCount() { g_textureSwaps = 0; }
// Two counters rise together: g_textureSwaps is cleared by GR_ResetTextureSwapCount, the overlay's
// own is not.
void GR_CountTextureSwap() {
    ++g_textureSwaps;
    ++g_DebugOverlayCounters.textureSwaps;
}
int GR_VertexBatchCount() { return g_DebugOverlayCounters.vertexBatches; }
int GR_AllocatedVertexCount() { return g_DebugOverlayCounters.allocatedVertices; }

void GR_SetMaxTextureSize(GfxFeatureLevel level) {
    switch (level) {
        case GfxFeatureLevel::Level_9_3: g_maxTextureSize = 4096; break;
        case GfxFeatureLevel::Level_10_0:
        case GfxFeatureLevel::Level_10_1: g_maxTextureSize = 8192; break;
        case GfxFeatureLevel::Level_11_0:
        case GfxFeatureLevel::Level_11_1: g_maxTextureSize = 16384; break;
        default: g_maxTextureSize = 2048; break;
    }
}

// Call it once per texture: it links without looking whether the texture is already in the list,
// and a second call on the head would make it its own successor. The format is left as it is, so
// GPUTexture_Create can set it beforehand.
void GPUTexture::Init(int w, int h, int mips) {
    width = w;
    height = h;
    mipHint = mips;
    textureId = -1;
    samples = 1;
    flags = 0;
    d3d.reset();
    pixels.clear();
    next = g_listHead;
    g_listHead = this;
}

GPUTexture* GPUTexture_Create(int width, int height, int mipHint, uint32_t createFlags, int format) {
    auto* texture = new GPUTexture;
    texture->format = format;
    // An empty size still gives a linked, valid object of 0 x 0, but without pixels and without
    // the flags asked for.
    if (width <= 0 || height <= 0) {
        texture->Init(0, 0, mipHint);
        return texture;
    }
    bool target = (createFlags & TEXCREATE_RENDER_TARGET) != 0;
    // Render target wins over depth: with both creation flags, as for the engine render target,
    // GPUTEX_DEPTH is not set. Targets of either kind keep their full size and get no CPU pixels.
    bool depth = !target && (createFlags & TEXCREATE_DEPTH) != 0;
    if (target || depth) {
        texture->Init(width, height, 0);
    } else {
        // The pixels are sized for the clamped texture: every reader of them
        // (uploads, copies, set-up) uses the texture's own size, and a hostile
        // size must not reach the allocator unclamped.
        texture->Init(std::min(width, g_maxTextureSize), std::min(height, g_maxTextureSize), mipHint);
        texture->pixels.assign(GR_TextureLevelBytes(format, texture->width, texture->height), 0);
    }
    if (depth) texture->flags |= GPUTEX_DEPTH;
    if (createFlags & TEXCREATE_MARK_MIPS) texture->flags |= GPUTEX_MARKED_FOR_MIPS;
    if (createFlags & TEXCREATE_KEEP_ON_FLUSH) texture->flags |= GPUTEX_KEEP_ON_FLUSH;
    return texture;
}

GPUTexture* GPUTexture_CreateFromPixels(const void* pixels, size_t byteSize, int width, int height,
                                        GR_ImageInfo* info, int format, uint32_t createFlags) {
    // Reports the clamped size, as the texture will have it: 3000 pixels at a limit of 2048 are
    // reported as 2048. Block formats report 8 bits per pixel.
    if (info) {
        info->width = std::min(width, g_maxTextureSize);
        info->height = std::min(height, g_maxTextureSize);
        info->bitsPerPixel = 8 * GR_TextureFormatBytesPerPixel(format);
        info->mipCount = 0;
        info->format = format;
    }
    GPUTexture* texture = GPUTexture_Create(width, height, 0, createFlags, format);
    if (!pixels) return texture;
    if (createFlags & TEXCREATE_COPY_WHOLE) {
        // One flat copy with no change of row pitch, so the source rows must be laid out as the
        // texture's are. The smaller size bounds it, and bytes the source does not supply stay
        // zero.
        std::memcpy(texture->pixels.data(), pixels, std::min(byteSize, texture->pixels.size()));
    } else {
        // The size goes in unclamped, since CopySurface needs the true source width to step
        // through its rows. If the copy is refused, the texture is still returned with its zero
        // pixels.
        Graphics::CopySurface(texture, width, height, pixels, byteSize, format);
    }
    return texture;
}

// Copies the top-left part that both images share, pads it by one pixel to the right and below,
// then refreshes the resident texture. An empty size on either side counts as success with nothing
// done.
bool Graphics::CopySurface(GPUTexture* texture, int w, int h, const void* pixels, size_t byteSize,
                           int format) {
    if (!texture || texture->width <= 0 || texture->height <= 0 || w <= 0 || h <= 0) return true;
    if (format != texture->format) {
        Core_OutputPrintf("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    size_t b = size_t(GR_TextureFormatBytesPerPixel(format));
    size_t rows = size_t(std::min(texture->height, h));
    // Full source rows are required, but only as many as fit the texture: 100 x 50 RGBA8 into a
    // texture 30 high needs 100 * 30 * 4 = 12000 bytes.
    if (byteSize < b * rows * size_t(w)) {
        Core_OutputPrintf("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    // Source and destination step separately: 100 RGBA8 pixels copied into a texture 128 wide
    // advance 400 bytes on one side and 512 on the other.
    size_t dstPitch = size_t(texture->width) * b;
    size_t srcPitch = size_t(w) * b;
    size_t cols = size_t(std::min(texture->width, w));
    // Stops textures without CPU pixels, such as render targets, before anything is written.
    if (texture->pixels.size() < dstPitch * size_t(texture->height)) return false;
    uint8_t* dst = texture->pixels.data();
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    for (size_t r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dstPitch, src + r * srcPitch, cols * b);
        // Repeat the last pixel once past the right edge, so filtering at the
        // edge of the image does not pull in what lies beyond it.
        if (w < texture->width) std::memcpy(dst + r * dstPitch + cols * b, src + r * srcPitch + (cols - 1) * b, b);
    }
    // Repeats the last row once below the image, then the corner pixel. It reads the row already
    // copied into the texture, so the loop above must have run.
    if (h < texture->height) {
        std::memcpy(dst + rows * dstPitch, dst + (rows - 1) * dstPitch, cols * b);
        if (w < texture->width)
            std::memcpy(dst + rows * dstPitch + cols * b, dst + (rows - 1) * dstPitch + (cols - 1) * b, b);
    }
    // Sends the whole image to level 0, not just the part copied. A texture that is not resident
    // yet gets its pixels when it is set up.
    if (texture->d3d && texture->d3d->texture && g_pContext) {
        g_pContext->UpdateSubresource(texture->d3d->texture.get(), 0, nullptr, texture->pixels.data(),
                                      uint32_t(dstPitch), 0);
    }
    return true;
}

bool GR_UploadRect(GPUTexture* texture, int x, int y, int width, int height) {
    if (!texture || texture->pixels.empty()) return false;
    // Not being resident is no failure: the CPU pixels already hold the image for the later
    // set-up.
    if (!texture->d3d || !texture->d3d->texture || !g_pContext) return true;
    // Clips the rectangle to the texture: x = -5 with width 20 leaves columns 0 to 14. A rectangle
    // wholly outside succeeds without an upload.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, texture->width), y1 = std::min(y + height, texture->height);
    if (x1 <= x0 || y1 <= y0) return true;
    size_t b = size_t(GR_TextureFormatBytesPerPixel(texture->format));
    size_t rowBytes = size_t(x1 - x0) * b;
    // The rows are packed tightly here, so the pitch handed to the device is rowBytes and not the
    // texture's own.
    std::vector<uint8_t> block(rowBytes * size_t(y1 - y0));
    for (int r = y0; r < y1; ++r) {
        const uint8_t* src = texture->pixels.data() + (size_t(r) * texture->width + x0) * b;
        std::memcpy(block.data() + size_t(r - y0) * rowBytes, src, rowBytes);
    }
    // Right and bottom are exclusive, and a depth range of 0 to 1 selects the single slice of a 2D
    // texture.
    GfxBox box{uint32_t(x0), uint32_t(y0), 0, uint32_t(x1), uint32_t(y1), 1};
    GfxResult hr = g_pContext->UpdateSubresource(texture->d3d->texture.get(), 0, &box, block.data(),
                                                 uint32_t(rowBytes), 0);
    if (GfxFailed(hr)) GR_ReportHResult(hr, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    return true;
}

void GR_Texture_Flush(GPUTexture* texture) {
    if (!texture) return;
    // The batch and the target stack let go of the texture before its device objects are dropped.
    // The slots are only cleared, so the device targets change at the next GR_ApplyRenderTargets.
    GR_Batch_ForgetTexture(texture);
    GR_ForgetRenderTargetSlots(texture);
    texture->ReleaseD3D();
}

void GR_Texture_FlushAll(bool forced) {
    for (GPUTexture* t = g_listHead; t; t = t->next) {
        if (!forced && (t->flags & GPUTEX_KEEP_ON_FLUSH)) continue;
        GR_Texture_Flush(t);
    }
}

void GR_Texture_Release(GPUTexture* texture) {
    if (!texture) return;
    RenderStateManager::ClearTexture(texture);
    GR_Batch_ForgetTexture(texture);
    // The engine render target may go while it is current, which lets GR_RecreateEngineTarget
    // replace it in place of raising the error.
    if (texture != g_engineTarget && GR_IsCurrentColourTarget(texture)) {
        Core_RaiseError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    GR_ForgetRenderTargetSlots(texture);
    // The stages go back to white in both the state record and the device while the texture still
    // exists. The unforced bind is enough, as the stage holds this texture and not null.
    for (int stage = 0; stage < 8; ++stage) {
        if (GR_GetStageTexture(stage) != texture) continue;
        RenderStateManager::SetTextureSlot(stage, nullptr);
        GR_BindStageTexture(stage, nullptr, false);
    }
    texture->ReleaseD3D();
    // Walks the links rather than the textures, so removing the head needs no case of its own.
    for (GPUTexture** link = &g_listHead; *link; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            break;
        }
    }
    // The creators return early while these pointers are set, so clearing them is what allows a
    // new texture to be made.
    if (texture == g_white) g_white = nullptr;
    if (texture == g_engineTarget) g_engineTarget = nullptr;
    delete texture;
}

// Frees without the current-target test of GR_Texture_Release and forgets stages without binding
// white. Each texture is unlinked before it is deleted, so the loop never reads a freed next.
void GR_Texture_FreeAllGPU() {
    while (g_listHead) {
        GPUTexture* t = g_listHead;
        g_listHead = t->next;
        GR_Batch_ForgetTexture(t);
        GR_ForgetRenderTargetSlots(t);
        GR_ForgetStageTexture(t);
        t->ReleaseD3D();
        delete t;
    }
    g_white = nullptr;
    g_engineTarget = nullptr;
}

void GR_Texture_CreateWhite() {
    if (g_white) return;
    g_white = GPUTexture_Create(16, 16, 0, 0, TEXFMT_RGBA8);
    // Filled before the texture is made ready, so the first upload is already white.
    std::fill(g_white->pixels.begin(), g_white->pixels.end(), uint8_t(0xFF));
    GPUTexture_MakeReady(g_white, false, -1);
}

void GR_CreateEngineTarget() {
    if (g_engineTarget) return;
    // At least 1 x 1, because GPUTexture_Create turns a zero size into an empty texture without
    // the target flags.
    int w = std::max(GR_GetWindowWidth(), 1), h = std::max(GR_GetWindowHeight(), 1);
    g_engineTarget = GPUTexture_Create(w, h, 0, TEXCREATE_KEEP_ON_FLUSH | TEXCREATE_DEPTH | TEXCREATE_RENDER_TARGET,
                                       TEXFMT_RGBA8);
    GPUTexture_MakeReady(g_engineTarget, false, -1);
}

void GR_Texture_ReleaseDefaults() {
    if (g_white) GR_Texture_Release(g_white);
    if (g_engineTarget) GR_Texture_Release(g_engineTarget);
}

// Releasing clears both pointers, without which the two creators would do nothing.
void GR_Texture_ResetDefaults() {
    GR_Texture_ReleaseDefaults();
    GR_Texture_CreateWhite();
    GR_CreateEngineTarget();
}

// The old target leaves every stack slot and the new one is not put into any; a caller that draws
// into it has to set it again.
void GR_RecreateEngineTarget() {
    if (g_engineTarget) GR_Texture_Release(g_engineTarget);
    GR_CreateEngineTarget();
}
