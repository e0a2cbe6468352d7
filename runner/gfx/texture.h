// GPU textures: the runner's texture objects behind texture pages, surfaces
// and depth buffers. A GPUTexture knows its size and format, keeps the CPU
// pixels it was made from, and creates its device objects lazily, the first
// time it is bound, prefetched or read. Also here: the white texture bound on
// empty stages, the engine render target every frame is drawn into, the
// eight pixel-shader stage bindings and the render-target stack. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"

// Texture format codes (surface_* constants name 6 and 9 to 15).
constexpr int TEXFMT_RGBA8 = 6;
constexpr int TEXFMT_DEPTH_NONE = 7;
constexpr int TEXFMT_DEPTH24_STENCIL8 = 8;
constexpr int TEXFMT_R16F = 9;
constexpr int TEXFMT_R32F = 10;
constexpr int TEXFMT_RGBA4 = 11;
constexpr int TEXFMT_R8 = 12;
constexpr int TEXFMT_RG8 = 13;
constexpr int TEXFMT_RGBA16F = 14;
constexpr int TEXFMT_RGBA32F = 15;
constexpr int TEXFMT_BC7 = 16;

// The device format of a format code (UNKNOWN for codes without one).
GfxFormat GR_TextureFormatToDevice(int format);
// Bytes of one pixel of a format code (1 for block formats, counted per block row).
int GR_TextureFormatBytesPerPixel(int format);
// The script name of a surface format code ("surface_rgba8unorm" for 6),
// "unknown" for others.
const char* GR_TextureFormatName(int format);
// True for the 4 x 4 block-compressed formats.
bool GR_TextureFormatIsBlock(int format);
// Bytes of one level of a format at a size (block rows for block formats).
size_t GR_TextureLevelBytes(int format, int width, int height);
// Distance in bytes between rows (or block rows) of a level.
uint32_t GR_TextureRowPitch(int format, int width);

// Creation flags of GPUTexture_Create.
constexpr uint32_t TEXCREATE_RENDER_TARGET = 0x2;
constexpr uint32_t TEXCREATE_DEPTH = 0x4;
constexpr uint32_t TEXCREATE_MARK_MIPS = 0x20;
constexpr uint32_t TEXCREATE_KEEP_ON_FLUSH = 0x40;
constexpr uint32_t TEXCREATE_COPY_WHOLE = 0x80;

// GPUTexture flags.
constexpr uint32_t GPUTEX_NOT_SCALABLE = 0x2;
constexpr uint32_t GPUTEX_MARKED_FOR_MIPS = 0x10;
constexpr uint32_t GPUTEX_HAS_MIPS = 0x20;
constexpr uint32_t GPUTEX_MAY_HAVE_MIPS = 0x40;
constexpr uint32_t GPUTEX_RESIDENT = 0x80;
constexpr uint32_t GPUTEX_KEEP_ON_FLUSH = 0x100;
constexpr uint32_t GPUTEX_DEPTH = 0x200;
constexpr uint32_t GPUTEX_STORED_MIPS = 0x400;
// Made from an encoded image of the texture table: the CPU pixels are dropped
// once uploaded and the image is decoded again whenever the texture is made
// resident again.
constexpr uint32_t GPUTEX_FROM_IMAGE = 0x800;

// Flags of the resident part.
constexpr uint32_t GPUTEXD3D_UNRESOLVED = 0x1;
constexpr uint32_t GPUTEXD3D_MULTISAMPLED = 0x2;

// The resident part of a texture: the device objects and the description
// they were made with.
struct GPUTextureD3D {
    GfxTexture2DDesc desc;
    std::unique_ptr<GfxTexture2D> texture;
    std::unique_ptr<GfxShaderResourceView> srv;
    std::unique_ptr<GfxTexture2D> msTexture;
    std::unique_ptr<GfxRenderTargetView> rtv;
    std::unique_ptr<GfxDepthStencilView> dsv;
    uint32_t flags = 0;
};

// A texture. Lives in one list of all textures, newest first.
struct GPUTexture {
    int32_t format = TEXFMT_RGBA8;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipHint = 0;
    int32_t textureId = -1;
    int32_t samples = 1;
    uint32_t flags = 0;
    std::unique_ptr<GPUTextureD3D> d3d;
    std::vector<uint8_t> pixels;  // CPU pixels; empty for targets and resident images
    GPUTexture* next = nullptr;

    // Resets the fields (id -1, one sample, no flags, no pixels) and links
    // the texture at the head of the list.
    void Init(int w, int h, int mips);
    // Drops the device objects; the texture and its pixels stay.
    void ReleaseD3D();
    // Draws a rectangle of source at (x, y) of the current render target,
    // which the caller has made this texture.
    void CopyRect(int x, int y, GPUTexture* source, int sx, int sy, int w, int h);
};

// What the creators report about the image.
struct GR_ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t mipCount = 0;
    int32_t format = 0;
};

// The head of the texture list (newest first).
GPUTexture* GR_TextureListHead();
// Largest width and height of a plain texture (2048 until the device is known).
int GR_GetMaxTextureSize();
// Sets the maximum size from the device's feature level.
void GR_SetMaxTextureSize(GfxFeatureLevel level);
// The white texture and the engine render target (null while not made).
GPUTexture* GR_WhiteTexture();
GPUTexture* GR_EngineTarget();
// Shader-resource binds counted since the last reset (shown as "tswaps").
int GR_TextureSwapCount();
void GR_ResetTextureSwapCount();
// Vertex batches drawn ("vbatches") and vertices allocated in the batch in
// the current overlay frame (zeroed as each drawn frame starts).
int GR_VertexBatchCount();
int GR_AllocatedVertexCount();

// Creates a texture; see the creation flags. A plain texture gets
// zero-filled CPU pixels for its (clamped) size.
GPUTexture* GPUTexture_Create(int width, int height, int mipHint, uint32_t createFlags, int format);
// Creates a texture from a pixel block of the given format and copies the
// pixels in (whole with TEXCREATE_COPY_WHOLE, else through CopySurface).
GPUTexture* GPUTexture_CreateFromPixels(const void* pixels, size_t byteSize, int width, int height,
                                        GR_ImageInfo* info, int format, uint32_t createFlags);

namespace Graphics {
// Copies a pixel block into a texture's CPU pixels (and to the resident
// texture); false with a console line on a format mismatch or a short block.
bool CopySurface(GPUTexture* texture, int width, int height, const void* pixels, size_t byteSize,
                 int format);
}  // namespace Graphics

// Sends a rectangle of the CPU pixels to the resident texture.
bool GR_UploadRect(GPUTexture* texture, int x, int y, int width, int height);

// Creates the device objects of a texture (see the mip modes of MakeReady);
// pixels, when given, replace the image.
void SetupD3DTexture(GPUTexture* texture, int mipMode, const void* pixels, int width, int height);
// Makes a texture resident, re-creating it when the mip mode asks for a
// different chain; with resolve, resolves an unresolved multisampled target.
void GPUTexture_MakeReady(GPUTexture* texture, bool resolve, int mipMode,
                          const void* pixels = nullptr, int width = 0, int height = 0);
// MakeReady with the current "mipenable" sampler state of stage 0.
void GR_Texture_Prefetch(GPUTexture* texture);
// MakeReady with decoded pixels handed over by a decode job.
void GR_Texture_SetupFromPixels(GPUTexture* texture, const void* pixels, int width, int height);

// Drops a texture's device objects and every target-stack slot holding it.
void GR_Texture_Flush(GPUTexture* texture);
// Flushes every texture (those kept on flush only when forced).
void GR_Texture_FlushAll(bool forced);
// Frees a texture; raises a runtime error and frees nothing when it is a
// current colour target (the engine render target excepted).
void GR_Texture_Release(GPUTexture* texture);

// The white texture, the engine render target and their lifetime.
void GR_Texture_CreateWhite();
void GR_CreateEngineTarget();
void GR_Texture_ReleaseDefaults();
void GR_Texture_ResetDefaults();
void GR_RecreateEngineTarget();
// Frees every texture of the list (device release and tests).
void GR_Texture_FreeAllGPU();

// The texture bound on a stage (null while the white texture stands in).
GPUTexture* GR_GetStageTexture(int stage);
// Stage bindings: binds a texture or none (white) on stage 0 to 7.
void GR_BindStageTexture(int stage, GPUTexture* texture, bool forced);
// Unbinds every stage and binds the white texture on all eight.
void GR_ResetStageTextures();
// Forgets the stage bindings without touching the device (device release).
void GR_ForgetStageTextures();

// Binds the current level of the render-target stack.
void GR_ApplyRenderTargets();
// The current level of the render-target stack (0 to 8).
int GR_RenderTargetLevel();
// The colour texture of a slot (0 to 3) or the depth texture (slot 4) of the
// current level.
GPUTexture* GR_GetRenderTargetSlot(int slot);
// Slots of one level: colour 0 to 3, then depth.
constexpr int GR_RENDER_TARGET_SLOTS = 5;
// Copies the current level's slots out, or puts copied slots back (flushing
// first and binding them).
void GR_GetRenderTargetSlots(GPUTexture* slots[GR_RENDER_TARGET_SLOTS]);
void GR_SetRenderTargetSlots(GPUTexture* const slots[GR_RENDER_TARGET_SLOTS]);
// Empties every level of the stack and goes back to level 0.
void GR_ResetRenderTargetStack();
// The back buffer's view, bound when no target is set (device code sets it).
void GR_SetBackBufferView(GfxRenderTargetView* view, int width, int height);
