// The buffer surface hooks over the surface table and the graphics
// read-back and upload.
#include "runner/app/buffer_startup.h"

#include "runner/data/buffer_surface.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"

namespace {

// False means only that the id has no surface entry. A surface whose textures are gone is still
// found, with -1 in place of each missing texture id.
bool FindSurface(int32_t surfaceId, BufferSurface* out) {
    const SurfaceEntry* entry = GR_Surface_Get(surfaceId);
    if (entry == nullptr) return false;
    out->width = entry->width;
    out->height = entry->height;
    out->colourTexture = entry->colourTexture;
    out->depthTexture = entry->depthTexture;
    // A negative id means no texture, so it skips the lookup and leaves colour null.
    const GPUTexture* colour = entry->colourTexture >= 0 ? GR_Texture_GetD3D(entry->colourTexture) : nullptr;
    if (colour == nullptr) out->colourTexture = -1;
    // The pixel size comes from the texture's own format, and is 0 when there is no colour texture
    // to read it from.
    out->bytesPerPixel = colour != nullptr ? GR_TextureFormatBytesPerPixel(colour->format) : 0;
    if (out->depthTexture >= 0 && GR_Texture_GetD3D(out->depthTexture) == nullptr) out->depthTexture = -1;
    return true;
}

void* ReadPixels(int32_t texture, int32_t width, int32_t height) {
    GPUTexture* t = GR_Texture_GetD3D(texture);
    return t != nullptr ? Graphics::ReadTexturePixels(t, 0, 0, width, height) : nullptr;
}

// True tells the caller that the texture exists; the write itself reports no result here.
bool WritePixels(int32_t texture, const void* pixels, int32_t width, int32_t height) {
    GPUTexture* t = GR_Texture_GetD3D(texture);
    if (t == nullptr) return false;
    GR_WriteTexturePixels(pixels, t, width, height);
    return true;
}

// The size is an output, taken from the texture itself, and stays untouched when null is returned
// for a missing texture.
float* ReadDepth(int32_t texture, int32_t* width, int32_t* height) {
    GPUTexture* t = GR_Texture_GetD3D(texture);
    if (t == nullptr) return nullptr;
    *width = t->width;
    *height = t->height;
    return GR_ReadDepthPixels(t);
}

// The size must match exactly: a 64 by 64 block for a 128 by 64 texture is refused before anything
// is written.
bool WriteDepth(int32_t texture, const float* depths, int32_t width, int32_t height) {
    GPUTexture* t = GR_Texture_GetD3D(texture);
    // The device writes the whole texture from the block.
    if (t == nullptr || t->width != width || t->height != height) return false;
    return GR_WriteDepthPixels(depths, t);
}

}  // namespace

void Runner_ConnectBufferSurfaces() {
    BufferSurfaceHooks hooks;
    hooks.find = FindSurface;
    hooks.readPixels = ReadPixels;
    hooks.writePixels = WritePixels;
    hooks.readDepth = ReadDepth;
    hooks.writeDepth = WriteDepth;
    hooks.keepContents = GR_Surface_KeepContents;
    Buffer_SetSurfaceHooks(hooks);
}
