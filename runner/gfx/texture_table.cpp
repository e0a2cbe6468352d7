// The texture table: slots, creation, lookup with first-use decoding and the
// fallback placeholder, and release.
#include "runner/gfx/texture_table.h"

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/sprite/bitmap32.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_dds.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"

namespace {

std::vector<TextureEntry*> g_table;
// Every slot of g_table below it is in use.
size_t g_firstFree = 0;

bool ValidId(int32_t id) { return id >= 0 && size_t(id) < g_table.size() && g_table[size_t(id)]->inUse; }

void ClearEntry(TextureEntry* e) {
    *e = TextureEntry{};
}

// Width and height from an image's header, without decoding its pixels.
bool ImageSize(const uint8_t* blob, size_t size, int32_t* width, int32_t* height) {
    *width = *height = -1;
    int32_t levels = 0, format = 0, depth = 0;
    switch (Image_DetectFormat(blob, size)) {
        case ImageFormat::PNG: return ReadPNG_GetSize(blob, size, width, height);
        case ImageFormat::GIF: return ReadGIF_GetSize(blob, size, width, height);
        case ImageFormat::JPEG: return ReadJPEG_GetSize(blob, size, width, height);
        case ImageFormat::Fioq: return ReadFioq_GetSize(blob, size, width, height);
        case ImageFormat::Raw: return ReadRAW_Header(blob, size, width, height, &depth) && depth != 1;
        case ImageFormat::DDS: return ReadDDS_Header(blob, size, width, height, &levels, &format);
        default: return false;
    }
}

// Sizes an entry from its image's header: the page is drawn at the image's
// own size until it is made resident.
void TakeImageSize(TextureEntry* e, int32_t w, int32_t h) {
    e->imageWidth = int16_t(w);
    e->imageHeight = int16_t(h);
    e->width = e->actualWidth = int16_t(w);
    e->height = e->actualHeight = int16_t(h);
    e->texelWidth = 1.0f / float(w);
    e->texelHeight = 1.0f / float(h);
}

// Gives an entry its GPU texture from a DDS image: the blocks go to the
// device as they are. A device without the block format keeps the load error
// (with one console line), and the placeholder is drawn instead.
bool MakeResidentBlocks(int32_t id, TextureEntry* e) {
    int32_t w = 0, h = 0, levels = 0, format = 0;
    if (!ReadDDS_Header(e->blob, e->blobSize, &w, &h, &levels, &format) || !GR_TextureFormatIsBlock(format)) {
        e->loadError = -1;
        return false;
    }
    uint32_t support = 0;
    const GfxFormat device = GR_TextureFormatToDevice(format);
    if (!g_pDevice || GfxFailed(g_pDevice->CheckFormatSupport(device, &support)) ||
        !(support & GFX_FORMAT_SUPPORT_TEXTURE2D) || w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize()) {
        Core_OutputPrintf("Texture %d: the graphics device does not take its block-compressed format %d (%d x %d)\n",
                          id, format, w, h);
        e->loadError = -1;
        return false;
    }
    size_t size = 0;
    void* blocks = ReadDDS_Data(e->blob, e->blobSize, &size);
    GPUTexture* t = blocks ? GPUTexture_CreateFromPixels(blocks, size, w, h, nullptr, format, TEXCREATE_COPY_WHOLE)
                           : nullptr;
    ReadDDS_Free(blocks);
    if (!t) {
        e->loadError = -1;
        return false;
    }
    t->textureId = id;
    e->texture = t;
    e->placeholder = 0;
    TakeImageSize(e, w, h);
    return true;
}

// Gives an entry its GPU texture from its image: the first-use decode of a
// page. False (load error set) when the image cannot be decoded or is larger
// than the device takes.
bool MakeResident(int32_t id, TextureEntry* e) {
    if (!e->blob || e->loadError != 0) return false;
    if (Image_DetectFormat(e->blob, e->blobSize) == ImageFormat::DDS) return MakeResidentBlocks(id, e);
    int32_t w = -1, h = -1;
    void* pixels = Image_Decode(e->blob, e->blobSize, &w, &h, e->scaled, true);
    if (!pixels) {
        Core_OutputPrintf("an error occured\n");
        e->loadError = -1;
        return false;
    }
    if (w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize()) {
        Core_OutputPrintf("Texture %d of size %d x %d is bigger than the maximum allowable dimension (%d)\n", id, w,
                          h, GR_GetMaxTextureSize());
        MemoryManager_Free(pixels);
        e->loadError = -1;
        return false;
    }
    GPUTexture* t = GPUTexture_CreateFromPixels(pixels, size_t(w) * size_t(h) * 4, w, h, nullptr, TEXFMT_RGBA8,
                                                TEXCREATE_COPY_WHOLE);
    MemoryManager_Free(pixels);
    if (!t) {
        e->loadError = -1;
        return false;
    }
    if (e->mipLevels > 0) {
        t->mipHint = e->mipLevels;
        t->flags |= GPUTEX_MARKED_FOR_MIPS;
    }
    // The image stays encoded in the entry; the decoded copy lives only
    // until the first upload.
    t->flags |= GPUTEX_FROM_IMAGE;
    t->textureId = id;
    e->texture = t;
    e->placeholder = 0;
    e->actualWidth = int16_t(w);
    e->actualHeight = int16_t(h);
    // Texture coordinates stay measured against the image's own size, so a
    // page halved by the global texture scale is drawn over the same area.
    e->texelWidth = 1.0f / float(e->imageWidth > 0 ? e->imageWidth : w);
    e->texelHeight = 1.0f / float(e->imageHeight > 0 ? e->imageHeight : h);
    return true;
}

// Lends the entry the fallback image's GPU texture; false when there is none.
bool BorrowFallback(TextureEntry* e) {
    const TexturePageEntry* fallback = EmbeddedImage_Fallback();
    if (!fallback) return false;
    const int32_t fid = fallback->textureId;
    if (!GR_Texture_EnsureLoaded(fid, false, true, false, false)) return false;
    TextureEntry* f = g_table[size_t(fid)];
    if (f == e || f->placeholder || !f->texture) return false;
    e->texture = f->texture;
    e->placeholder = 1;
    return true;
}

// Lends the entry the first frame texture of the load manager's default
// sprite; false when there is none or it cannot be had.
bool BorrowDefaultSprite(TextureEntry* e) {
    const TextureLoadManager* m = TextureLoadManager::Get();
    if (!m || m->defaultSprite < 0 || !m->Hooks().firstFrameTexture) return false;
    const int32_t sid = m->Hooks().firstFrameTexture(m->defaultSprite);
    if (sid < 0 || !GR_Texture_EnsureLoaded(sid, true, true, false, false)) return false;
    TextureEntry* s = GR_Texture_GetEntry(sid);
    if (!s || s == e || s->placeholder || !s->texture) return false;
    e->texture = s->texture;
    e->placeholder = 1;
    return true;
}

int32_t Finish(int32_t id, GPUTexture* t, int32_t width, int32_t height) {
    TextureEntry* e = g_table[size_t(id)];
    e->texture = t;
    e->inUse = 1;
    e->placeholder = 0;
    e->width = int16_t(width);
    e->height = int16_t(height);
    if (t) {
        t->textureId = id;
        e->actualWidth = int16_t(t->width);
        e->actualHeight = int16_t(t->height);
        e->texelWidth = t->width > 0 ? 1.0f / float(t->width) : 1.0f;
        e->texelHeight = t->height > 0 ? 1.0f / float(t->height) : 1.0f;
    }
    return id;
}

}  // namespace

void* GR_Texture_DecodeImage(const GPUTexture* texture) {
    if (!texture || !(texture->flags & GPUTEX_FROM_IMAGE) || !ValidId(texture->textureId)) return nullptr;
    const TextureEntry* e = g_table[size_t(texture->textureId)];
    if (e->texture != texture || !e->blob) return nullptr;
    int32_t w = -1, h = -1;
    void* pixels = Image_Decode(e->blob, e->blobSize, &w, &h, e->scaled, true);
    if (pixels && (w != texture->width || h != texture->height)) {
        MemoryManager_Free(pixels);
        pixels = nullptr;
    }
    if (!pixels) Core_OutputPrintf("Texture %d could not be decoded again\n", texture->textureId);
    return pixels;
}

int32_t GR_Texture_AllocId() {
    // The search starts past the slots known to be in use, so n pages are
    // made in time linear in n.
    for (size_t i = g_firstFree; i < g_table.size(); ++i) {
        if (!g_table[i]->inUse) {
            ClearEntry(g_table[i]);
            g_firstFree = i + 1;
            return int32_t(i);
        }
    }
    g_table.push_back(new TextureEntry{});
    g_firstFree = g_table.size();
    return int32_t(g_table.size() - 1);
}

int32_t GR_Texture_CreatePage(const uint8_t* blob, size_t size, bool scaled) {
    const int32_t id = GR_Texture_AllocId();
    TextureEntry* e = g_table[size_t(id)];
    e->inUse = 1;
    e->width = e->height = e->actualWidth = e->actualHeight = 1;
    e->texelWidth = e->texelHeight = 1.0f;
    if (!blob) return id;
    int32_t w = 0, h = 0;
    if (!ImageSize(blob, size, &w, &h)) {
        // Unknown bytes keep their id with no image.
        Core_OutputPrintf("an error occured\n");
        e->loadError = -1;
        return id;
    }
    e->blob = blob;
    e->blobSize = size;
    e->scaled = scaled;
    TakeImageSize(e, w, h);
    return id;
}

int32_t GR_Texture_Create(int32_t width, int32_t height, const void* pixels, size_t byteSize, int32_t format,
                          uint32_t flags) {
    if (!pixels) return -1;
    const size_t raw = width > 0 && height > 0
                           ? size_t(width) * size_t(height) * size_t(GR_TextureFormatBytesPerPixel(format))
                           : 0;
    if ((flags & TEXCREATE_COPY_WHOLE) || (raw != 0 && byteSize == raw)) {
        if (!Image_SizeAllowed(width, height)) return -1;
        // A block of whole rows is copied row by row, so that a texture
        // clamped to the device's limit keeps the image's top-left part.
        const bool rows = raw != 0 && byteSize >= raw && !GR_TextureFormatIsBlock(format);
        const uint32_t copy = rows ? 0 : TEXCREATE_COPY_WHOLE;
        GPUTexture* t = GPUTexture_CreateFromPixels(pixels, byteSize, width, height, nullptr, format, copy);
        if (!t) return -1;
        return Finish(GR_Texture_AllocId(), t, width, height);
    }
    const int32_t id = GR_Texture_CreateFromBlob(pixels, byteSize);
    if (id >= 0) {
        g_table[size_t(id)]->width = int16_t(width);
        g_table[size_t(id)]->height = int16_t(height);
    }
    return id;
}

int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->valid || !bitmap->pixels.pixels) return -1;
    return GR_Texture_Create(bitmap->width, bitmap->height, bitmap->pixels.pixels,
                             size_t(bitmap->width) * size_t(bitmap->height) * 4, TEXFMT_RGBA8, 0);
}

int32_t GR_Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alpha) {
    if (!alpha || !Image_SizeAllowed(width, height)) return -1;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFFFFFFu | (uint32_t(alpha[i]) << 24);
    return GR_Texture_Create(width, height, pixels.data(), pixels.size() * 4, TEXFMT_RGBA8, TEXCREATE_COPY_WHOLE);
}

int32_t GR_Texture_CreateTarget(int32_t width, int32_t height, bool renderTarget, bool clear, int32_t format) {
    uint32_t flags = renderTarget ? TEXCREATE_RENDER_TARGET : 0;
    if (format == TEXFMT_DEPTH_NONE || format == TEXFMT_DEPTH24_STENCIL8) flags |= TEXCREATE_DEPTH;
    GPUTexture* t = GPUTexture_Create(width, height, 0, flags, format);
    if (!t) return -1;
    return Finish(GR_Texture_AllocId(), t, width, height);
}

int32_t GR_Texture_CreateFromBlob(const void* blob, size_t size) {
    if (!blob || size == 0) return -1;
    int32_t w = 0, h = 0;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!ImageSize(bytes, size, &w, &h) || Image_DetectFormat(bytes, size) == ImageFormat::DDS) return -1;
    const int32_t id = GR_Texture_CreatePage(nullptr, 0, false);
    TextureEntry* e = g_table[size_t(id)];
    e->ownedBlob.assign(bytes, bytes + size);
    e->blob = e->ownedBlob.data();
    e->blobSize = size;
    TakeImageSize(e, w, h);
    return id;
}

bool GR_Texture_EnsureLoaded(int32_t id, bool assumeReady, bool force, bool synchronous, bool groupAware) {
    if (!ValidId(id)) return false;
    TextureEntry* e = g_table[size_t(id)];
    if (e->texture && !e->placeholder) return true;
    // A page whose image is at hand is made resident now.
    if (e->blob && e->loadError == 0) {
        GPUTexture* borrowed = e->placeholder ? e->texture : nullptr;
        if (MakeResident(id, e)) return true;
        if (borrowed) e->texture = borrowed;
        return assumeReady;
    }
    // External pages come from the texture load manager. A page whose file
    // failed is not read again on every draw; an explicit load retries.
    const TextureLoadManager* m = TextureLoadManager::Get();
    if (e->blob || !m || !(force || e->internal || m->autoload)) return assumeReady;
    if (e->loadError != 0 && !force) return assumeReady;
    return TextureLoadManager_EnsureLoaded(id, e, synchronous, groupAware) || assumeReady;
}

TextureEntry* GR_Texture_Get(int32_t id, bool assumeReady, bool force, bool synchronous, bool groupAware) {
    if (!ValidId(id)) return nullptr;
    TextureEntry* e = g_table[size_t(id)];
    if (GR_Texture_EnsureLoaded(id, assumeReady, force, synchronous, groupAware)) return e;
    if (e->texture && !e->placeholder) {
        Core_OutputPrintf("State error for texture %d\n", id);
        return e;
    }
    if (e->placeholder && e->texture) return e;
    return BorrowDefaultSprite(e) || BorrowFallback(e) ? e : nullptr;
}

GPUTexture* GR_Texture_FromImage(int32_t id, const uint8_t* data, size_t size) {
    if (!ValidId(id) || !data || size == 0) return nullptr;
    int32_t w = 0, h = 0;
    if (!ImageSize(data, size, &w, &h) || !Image_SizeAllowed(w, h)) return nullptr;
    TextureEntry* e = g_table[size_t(id)];
    e->ownedBlob.assign(data, data + size);
    e->blob = e->ownedBlob.data();
    e->blobSize = size;
    e->scaled = false;
    e->loadError = 0;
    if (Image_DetectFormat(data, size) == ImageFormat::DDS) {
        GPUTexture* borrowed = e->placeholder ? e->texture : nullptr;
        if (MakeResidentBlocks(id, e)) return e->texture;
        e->texture = borrowed;
        return nullptr;
    }
    auto* t = new GPUTexture;
    t->format = TEXFMT_RGBA8;
    t->Init(w, h, 0);
    t->flags |= GPUTEX_FROM_IMAGE;
    t->textureId = id;
    if (e->mipLevels > 0) {
        t->mipHint = e->mipLevels;
        t->flags |= GPUTEX_MARKED_FOR_MIPS;
    }
    // The borrowed placeholder is dropped, not released.
    e->texture = t;
    e->placeholder = 0;
    TakeImageSize(e, w, h);
    return t;
}

TextureEntry* GR_Texture_GetEntry(int32_t id) { return ValidId(id) ? g_table[size_t(id)] : nullptr; }

GPUTexture* GR_Texture_GetD3D(int32_t id) {
    TextureEntry* e = GR_Texture_Get(id, false, false, false, true);
    return e && !e->placeholder ? e->texture : nullptr;
}

float GR_Texture_GetUVWidth(int32_t id) {
    if (id == -1) return 1.0f;
    GR_Texture_EnsureLoaded(id, true, false, false, true);
    const TextureEntry* e = GR_Texture_Get(id, true, false, false, true);
    return e ? float(e->width) * e->texelWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id) {
    if (id == -1) return 1.0f;
    GR_Texture_EnsureLoaded(id, true, false, false, true);
    const TextureEntry* e = GR_Texture_Get(id, true, false, false, true);
    return e ? float(e->height) * e->texelHeight : 1.0f;
}

float GR_Texture_GetUVWidthTPE(const TexturePageEntry* entry) {
    return entry ? GR_Texture_GetUVWidth(entry->textureId) : 1.0f;
}

float GR_Texture_GetUVHeightTPE(const TexturePageEntry* entry) {
    return entry ? GR_Texture_GetUVHeight(entry->textureId) : 1.0f;
}

void GR_Texture_Preload(int32_t id) {
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return;
    TextureEntry* e = GR_Texture_Get(id, false, true, false, true);
    if (e && e->texture && !e->placeholder) GR_Texture_Prefetch(e->texture);
}

TextureEntry* GR_Texture_Touch(int32_t id) { return GR_Texture_Get(id, false, false, false, true); }

void GR_Texture_Unload(int32_t id) {
    if (id < 0 || size_t(id) >= g_table.size()) return;
    TextureEntry* e = g_table[size_t(id)];
    if (e->texture && !e->placeholder) {
        // Entries lent this texture as a placeholder lose it with its owner.
        for (TextureEntry* other : g_table) {
            if (other->placeholder && other->texture == e->texture) {
                other->texture = nullptr;
                other->placeholder = 0;
            }
        }
        GR_Texture_Release(e->texture);
        e->texture = nullptr;
    }
    if (!e->ownedBlob.empty()) {
        // A page read from its file goes back to waiting for the file.
        e->blob = nullptr;
        e->blobSize = 0;
        e->ownedBlob.clear();
        e->ownedBlob.shrink_to_fit();
    }
    if (e->dataIndex == -1) {
        e->inUse = 0;
        g_firstFree = std::min(g_firstFree, size_t(id));
        // A freed run-time slot keeps no image to be made again from.
        e->blob = nullptr;
        e->blobSize = 0;
        e->texture = nullptr;
        e->placeholder = 0;
    }
    TextureGroup_UpdateStatus(e->group);
}

void GR_Texture_FreeAll() {
    // Requests point at entries of the table.
    if (TextureLoadManager* m = TextureLoadManager::Get()) m->ForgetRequests();
    // Placeholders first, so that no entry holds a pointer to a texture that
    // its owner has already released.
    for (TextureEntry* e : g_table) {
        if (e->placeholder) {
            e->texture = nullptr;
            e->placeholder = 0;
        }
    }
    for (size_t i = 0; i < g_table.size(); ++i) GR_Texture_Unload(int32_t(i));
    GR_Texture_FreeTable();
}

void GR_Texture_FreeTable() {
    for (TextureEntry* e : g_table) delete e;
    g_table.clear();
    g_firstFree = 0;
    g_table.shrink_to_fit();
}

int32_t GR_Texture_SlotCount() { return int32_t(g_table.size()); }
