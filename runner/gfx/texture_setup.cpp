// Residency of textures: creating the device objects of a texture from its
// pixels (with a mip chain computed on the CPU when the mip mode asks for
// one), render targets and depth targets, the re-creation rules when the mip
// mode changes, and releasing the device objects again.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_internal.h"
#include "runner/gfx/texture_table.h"

namespace {

// The limit applies to each side on its own: CreateD3DObjects logs and gives up on a larger image
// instead of clamping it, so the texture is left without device objects.
constexpr int kLargestDimension = 16384;

// One level of RGBA8 pixels.
struct Level {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The next smaller level: 2 x 2 means, or pair means along a one-pixel-thin
// image's longer side.
Level HalveLevel(const uint8_t* src, int w, int h) {
    // Sizes round down, so the last column or row of an odd side adds nothing: a 5 x 3 image
    // becomes 2 x 1, made from its top-left 4 x 2 pixels.
    Level out;
    out.width = std::max(w / 2, 1);
    out.height = std::max(h / 2, 1);
    out.pixels.resize(size_t(out.width) * out.height * 4);
    uint8_t* dst = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* d = dst + (size_t(y) * out.width + x) * 4;
            if (w >= 2 && h >= 2) {
                const uint8_t* a = src + (size_t(2 * y) * w + 2 * x) * 4;
                const uint8_t* b = a + size_t(w) * 4;
                for (int c = 0; c < 4; ++c) d[c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4]) / 4);
            } else {
                // Rows are one pixel long when w is 1, so 2 * y is then a pixel index as well. At
                // least one side must be 2 or more, since a 1 x 1 image has no second pixel to
                // read.
                int i = w >= 2 ? 2 * x : 2 * y;
                const uint8_t* a = src + size_t(i) * 4;
                const uint8_t* b = a + 4;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((a[c] + b[c]) / 2);
                // Alpha is halved before the sum, unlike the colours above: two alphas of 255 give
                // 127 + 127 = 254, where two colour values of 255 give 255.
                d[3] = uint8_t(a[3] / 2 + b[3] / 2);
            }
        }
    }
    return out;
}

int FullChainLength(int w, int h) {
    int levels = 1;
    // Halving the longer side rounds down just as HalveLevel does, so the count matches the levels
    // it yields: 300 x 200 runs 300, 150, 75, 37, 18, 9, 4, 2, 1, which is 9 levels.
    for (int s = std::max(w, h); s > 1; s /= 2) ++levels;
    return levels;
}

// A failure is reported and handed back as false. Only callers that cannot go on without the
// object test the result; a failed view is left unset and the set-up continues.
bool Report(GfxResult hr, const char* call) {
    if (GfxSucceeded(hr)) return true;
    GR_ReportHResult(hr, call, __FILE__, __LINE__);
    return false;
}

// Frees a block decoded for one upload.
struct DecodedFree {
    void operator()(void* block) const { MemoryManager_Free(block); }
};

// Creates the device objects; see SetupD3DTexture.
void CreateD3DObjects(GPUTexture* texture, int mipMode, const uint8_t* image, int w, int h);

}  // namespace

void SetupD3DTexture(GPUTexture* texture, int mipMode, const void* pixels, int width, int height) {
    if (!texture || !g_pDevice || !g_pContext) return;
    // The flag describes the device objects about to be made, so it starts cleared and is set
    // again once a computed chain has been uploaded.
    texture->flags &= ~GPUTEX_HAS_MIPS;
    const uint8_t* image = nullptr;
    std::unique_ptr<void, DecodedFree> decoded;
    int w = texture->width, h = texture->height;
    // Pixels are taken from the caller first, then from the copy kept in the texture, then from
    // the encoded image. If none of these applies, image stays null, which CreateD3DObjects takes
    // to mean a target.
    if (pixels) {
        image = static_cast<const uint8_t*>(pixels);
        w = width;
        h = height;
    } else if (!texture->pixels.empty()) {
        image = texture->pixels.data();
    } else if (texture->flags & GPUTEX_FROM_IMAGE) {
        // An image texture is never a target: without its pixels it makes no
        // device objects at all.
        decoded.reset(GR_Texture_DecodeImage(texture));
        // Since d3d is still null after this return, the next GPUTexture_MakeReady tries the
        // decode again.
        if (!decoded) return;
        image = static_cast<const uint8_t*>(decoded.get());
    }
    CreateD3DObjects(texture, mipMode, image, w, h);
    // This has to follow the upload, because image may point into these pixels. Later re-creations
    // decode the image again, and swapping with an empty vector gives up the storage, which
    // clear() would not.
    if (texture->flags & GPUTEX_FROM_IMAGE) std::vector<uint8_t>().swap(texture->pixels);
}

namespace {

void CreateD3DObjects(GPUTexture* texture, int mipMode, const uint8_t* image, int w, int h) {
    bool target = image == nullptr;
    bool depth = target && (texture->flags & GPUTEX_DEPTH);
    if (w <= 0 || h <= 0) return;
    if (w > kLargestDimension || h > kLargestDimension) {
        Log_Write(LogLevel::Error, "gfx",
                  "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger "
                  "than the maximum allowable dimension (%d)",
                  texture->width, texture->height, kLargestDimension);
        return;
    }

    GfxFormat format = GR_TextureFormatToDevice(texture->format);
    if (format == GfxFormat::R8G8B8A8_UNORM && !target) texture->flags |= GPUTEX_MAY_HAVE_MIPS;

    int levels = 1;
    // Mode 1 gives a chain to each texture that may have one, mode 2 only to marked ones. The hint
    // counts levels below the full-size one: 256 x 256 has 9 levels, and a hint of 3 cuts them to
    // 4.
    if ((texture->flags & GPUTEX_MAY_HAVE_MIPS) &&
        (mipMode == 1 || (mipMode == 2 && (texture->flags & GPUTEX_MARKED_FOR_MIPS)))) {
        levels = FullChainLength(w, h);
        if (texture->mipHint > 0) levels = std::min(levels, texture->mipHint + 1);
    }
    // For stored mips the hint is the total number of levels, full size included, and it overrides
    // the mip mode; a hint of 0 still gives one level.
    if (texture->flags & GPUTEX_STORED_MIPS) levels = std::max(texture->mipHint, 1);

    auto part = std::make_unique<GPUTextureD3D>();
    GfxTexture2DDesc& desc = part->desc;
    desc.width = uint32_t(w);
    desc.height = uint32_t(h);
    desc.mipLevels = uint32_t(levels);
    desc.format = format;
    desc.bindFlags = GFX_BIND_SHADER_RESOURCE;

    int msLevel = GR_GetMultisampleLevel();
    uint32_t quality = 0;
    if (target && msLevel > 0) {
        GfxFormat checked = depth ? GfxFormat::D24_UNORM_S8_UINT : format;
        Report(g_pDevice->CheckMultisampleQualityLevels(checked, uint32_t(msLevel), &quality),
               "GR_D3D_Device->CheckMultisampleQualityLevels");
    }
    // Zero quality levels means the device does not offer this sample count for the format, so the
    // target falls back to a single sample.
    bool multisampled = quality > 0;

    if (depth) {
        // Typeless storage lets two views read the same bits differently: as depth and stencil for
        // drawing, and as a depth value for shaders.
        desc.format = GfxFormat::R24G8_TYPELESS;
        desc.bindFlags = GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE;
        if (multisampled) desc.sampleCount = uint32_t(msLevel);
        if (!Report(g_pDevice->CreateTexture2D(desc, nullptr, &part->texture), "GR_D3D_Device->CreateTexture2D"))
            return;
        GfxViewDimension dim = multisampled ? GfxViewDimension::Texture2DMS : GfxViewDimension::Texture2D;
        GfxDepthStencilViewDesc dsv{GfxFormat::D24_UNORM_S8_UINT, dim, 0};
        Report(g_pDevice->CreateDepthStencilView(part->texture.get(), &dsv, &part->dsv),
               "GR_D3D_Device->CreateDepthStencilView");
        GfxShaderResourceViewDesc srv{GfxFormat::R24_UNORM_X8_TYPELESS, dim, 0, uint32_t(levels)};
        Report(g_pDevice->CreateShaderResourceView(part->texture.get(), &srv, &part->srv),
               "GR_D3D_Device->CreateShaderResourceView");
        if (multisampled) part->flags |= GPUTEXD3D_MULTISAMPLED;
    } else {
        if (target && multisampled) {
            // A multisampled colour target is a pair: drawing goes to this texture, while shaders
            // read the single-sampled one made below, which GPUTexture_MakeReady fills by
            // resolving.
            GfxTexture2DDesc ms = desc;
            ms.sampleCount = uint32_t(msLevel);
            ms.bindFlags = GFX_BIND_RENDER_TARGET;
            if (Report(g_pDevice->CreateTexture2D(ms, nullptr, &part->msTexture), "GR_D3D_Device->CreateTexture2D"))
                part->flags |= GPUTEXD3D_MULTISAMPLED;
        } else if (target) {
            desc.bindFlags |= GFX_BIND_RENDER_TARGET;
        }
        if (!Report(g_pDevice->CreateTexture2D(desc, nullptr, &part->texture), "GR_D3D_Device->CreateTexture2D"))
            return;
        if (image) {
            Report(g_pContext->UpdateSubresource(part->texture.get(), 0, nullptr, image,
                                                 GR_TextureRowPitch(texture->format, w), 0),
                   "GR_D3D_Context->UpdateSubresource");
            if (levels > 1 && format == GfxFormat::R8G8B8A8_UNORM) {
                Level level{w, h, {}};
                const uint8_t* src = image;
                for (int l = 1; l < levels; ++l) {
                    // The source may be the current level's own pixels. The new level is built in
                    // separate storage and assigned only after the call returns, so the source
                    // stays valid while it is read.
                    level = HalveLevel(src, level.width, level.height);
                    src = level.pixels.data();
                    Report(g_pContext->UpdateSubresource(part->texture.get(), uint32_t(l), nullptr, src,
                                                         uint32_t(level.width) * 4u, 0),
                           "GR_D3D_Context->UpdateSubresource");
                    // A stored level count can exceed what the size allows, and HalveLevel must
                    // not be given a 1 x 1 image.
                    if (level.width == 1 && level.height == 1) break;
                }
                texture->flags |= GPUTEX_HAS_MIPS;
            }
        }
        GfxShaderResourceViewDesc srv{format, GfxViewDimension::Texture2D, 0, uint32_t(levels)};
        Report(g_pDevice->CreateShaderResourceView(part->texture.get(), &srv, &part->srv),
               "GR_D3D_Device->CreateShaderResourceView");
        if (target) {
            GfxResource* on = part->msTexture ? static_cast<GfxResource*>(part->msTexture.get())
                                              : part->texture.get();
            GfxRenderTargetViewDesc rtv{format, part->msTexture ? GfxViewDimension::Texture2DMS
                                                                : GfxViewDimension::Texture2D, 0};
            Report(g_pDevice->CreateRenderTargetView(on, &rtv, &part->rtv), "GR_D3D_Device->CreateRenderTargetView");
        }
    }
    texture->samples = multisampled ? msLevel : 1;
    // The part is attached only now, so a failed texture creation above leaves d3d null and the
    // residency flag untouched.
    texture->d3d = std::move(part);
    const bool wasResident = (texture->flags & GPUTEX_RESIDENT) != 0;
    texture->flags |= GPUTEX_RESIDENT;
    if (!wasResident) TextureGroup_ResidencyChanged(texture, true);
}

}  // namespace

// Device objects are made when there are none, or made anew when their mips do not suit the mode.
// Otherwise the caller's pixels are ignored and at most a pending resolve is done.
void GPUTexture_MakeReady(GPUTexture* texture, bool resolve, int mipMode, const void* pixels, int width,
                          int height) {
    if (!texture) return;
    uint32_t f = texture->flags;
    bool need = !texture->d3d;
    if (!need) {
        switch (mipMode) {
            case 0: need = (f & GPUTEX_HAS_MIPS) && !(f & GPUTEX_STORED_MIPS); break;
            case 1: need = !(f & GPUTEX_HAS_MIPS) && (f & GPUTEX_MAY_HAVE_MIPS); break;
            case 2:
                // Mode 2 works both ways: a marked texture lacking its chain gains one, and an
                // unmarked texture with a computed chain loses it. Stored mips are kept.
                need = ((f & GPUTEX_MARKED_FOR_MIPS) && (f & GPUTEX_MAY_HAVE_MIPS) && !(f & GPUTEX_HAS_MIPS)) ||
                       ((f & GPUTEX_HAS_MIPS) && !(f & GPUTEX_MARKED_FOR_MIPS) && !(f & GPUTEX_STORED_MIPS));
                break;
            default: break;
        }
    }
    if (need) {
        if (texture->d3d) texture->ReleaseD3D();
        SetupD3DTexture(texture, mipMode, pixels, width, height);
        return;
    }
    GPUTextureD3D* part = texture->d3d.get();
    // Clearing the unresolved flag afterwards keeps later calls from repeating the copy.
    // Multisampled depth targets have no msTexture and are passed over.
    if (resolve && g_pContext && (part->flags & GPUTEXD3D_MULTISAMPLED) && (part->flags & GPUTEXD3D_UNRESOLVED) &&
        part->msTexture) {
        g_pContext->ResolveSubresource(part->texture.get(), 0, part->msTexture.get(), 0, part->desc.format);
        part->flags &= ~GPUTEXD3D_UNRESOLVED;
    }
}

void GR_Texture_Prefetch(GPUTexture* texture) {
    GPUTexture_MakeReady(texture, true, int(RenderStateManager::GetSamplerState(0, SS_MIPENABLE)));
}

void GR_Texture_SetupFromPixels(GPUTexture* texture, const void* pixels, int width, int height) {
    GPUTexture_MakeReady(texture, true, int(RenderStateManager::GetSamplerState(0, SS_MIPENABLE)),
                         pixels, width, height);
}

void GPUTexture::ReleaseD3D() {
    if (!d3d) return;
    // The group is told only when the flag really changes, matching the call in CreateD3DObjects,
    // so gains and losses of residency stay paired.
    const bool wasResident = (flags & GPUTEX_RESIDENT) != 0;
    flags &= ~GPUTEX_RESIDENT;
    if (wasResident) TextureGroup_ResidencyChanged(this, false);
    GR_ForgetStageTexture(this);
    // Views go before the resources they were made on.
    d3d->rtv.reset();
    d3d->srv.reset();
    d3d->dsv.reset();
    d3d->texture.reset();
    d3d->msTexture.reset();
    d3d.reset();
}
