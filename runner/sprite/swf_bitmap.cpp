// The bitmaps of older SWF vector data, stored in the data itself: JPEG
// (with the shared tables, alone, or with a zlib alpha plane), PNG, GIF,
// palette images and direct pixels, each decoded into an RGBA8 texture of
// the bitmap item through the runner's image decoders.
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_stream.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"
#include "runner/sprite/sprite.h"

namespace {

// Decoded pixels and the way to free them.
struct Pixels {
    void* data = nullptr;
    void (*release)(void*) = nullptr;
    int32_t width = 0, height = 0;
    ~Pixels() {
        if (data) release(data);
    }
};

void FreeBlock(void* p) { MemoryManager_Free(p); }

// The shared tables and an image as one JPEG stream: the tables' end marker
// and the image's start marker between them are dropped, so the decoder
// reads the tables' segments as part of the image's header.
std::vector<uint8_t> JoinJPEG(const uint8_t* tables, uint32_t tablesLength, const uint8_t* image, uint32_t length) {
    uint32_t keepTables = tablesLength;
    if (keepTables >= 2 && tables[keepTables - 2] == 0xFF && tables[keepTables - 1] == 0xD9) keepTables -= 2;
    uint32_t skipImage = 0;
    if (keepTables > 0 && length >= 2 && image[0] == 0xFF && image[1] == 0xD8) skipImage = 2;
    std::vector<uint8_t> joined(tables, tables + keepTables);
    joined.insert(joined.end(), image + skipImage, image + length);
    return joined;
}

// The pixels an encoded image decodes to pay the budget before they are
// made: a small blob announcing a large image is refused.
constexpr int64_t kPixelsPerUnit = 256;

bool PayFor(bool (*getSize)(const void*, size_t, int32_t*, int32_t*), const uint8_t* blob, size_t size,
            LoadBudget* budget, std::string* problem) {
    int32_t w = 0, h = 0;
    if (!budget || !getSize(blob, size, &w, &h)) return true;  // the decoder refuses what it cannot size
    if (!budget->Take(uint64_t((int64_t(w) * h + kPixelsPerUnit - 1) / kPixelsPerUnit))) {
        *problem = "an image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels from " +
                   std::to_string(size) + " bytes";
        return false;
    }
    return true;
}

bool DecodeJPEG(const uint8_t* blob, size_t size, Pixels* out, LoadBudget* budget, std::string* problem) {
    if (!PayFor(ReadJPEG_GetSize, blob, size, budget, problem)) return false;
    out->data = ReadJPEG(blob, size, &out->width, &out->height);
    out->release = ReadJPEG_Free;
    return true;
}

// Each pixel's alpha from the zlib-compressed plane of one byte a pixel. A
// plane that inflates past the pixel count is refused; a short one leaves
// the rest opaque.
bool ApplyAlphaPlane(Pixels* p, const uint8_t* plane, uint32_t length, std::string* problem) {
    const int64_t pixels = int64_t(p->width) * p->height;
    ByteStream packed(plane, length);
    ByteStream alpha;
    const int32_t code = packed.InflateTo(&alpha, pixels);
    if (code == -1) {
        *problem = "alpha plane larger than the image";
        return false;
    }
    // A damaged plane keeps the colour image opaque.
    if (code != 0) return true;
    auto* rgba = static_cast<uint8_t*>(p->data);
    const int64_t n = alpha.GetSize() < pixels ? alpha.GetSize() : pixels;
    for (int64_t i = 0; i < n; ++i) rgba[i * 4 + 3] = alpha.Data()[i];
    return true;
}

// Kinds 5 and 8: one index byte a pixel in rows padded to 4 bytes, palette
// entries of 4 bytes taken as bytes 2, 1, 0, 3.
bool DecodePalette(const uint8_t* indices, uint32_t length, const uint8_t* palette, uint32_t paletteLength,
                   int32_t w, int32_t h, Pixels* out, std::string* problem) {
    if (!Image_SizeAllowed(w, h)) return true;
    const uint64_t stride = (uint64_t(w) + 3) / 4 * 4;
    if (uint64_t(length) < stride * uint64_t(h - 1) + uint64_t(w)) return true;  // too short: no texture
    const uint32_t entries = paletteLength / 4;
    auto* rgba = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, false));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t index = indices[uint64_t(y) * stride + uint64_t(x)];
            if (index >= entries) {
                MemoryManager_Free(rgba);
                *problem = "palette index " + std::to_string(index) + " past the " + std::to_string(entries) +
                           " entries";
                return false;
            }
            const uint8_t* e = palette + size_t(index) * 4;
            uint8_t* p = rgba + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = e[2];
            p[1] = e[1];
            p[2] = e[0];
            p[3] = e[3];
        }
    }
    out->data = rgba;
    out->release = FreeBlock;
    out->width = w;
    out->height = h;
    return true;
}

// Kinds 6, 7 and 9: 4 bytes b0 b1 b2 b3 a pixel become b2 b1 b0 b3.
void DecodeDirect(const uint8_t* bytes, uint32_t length, int32_t w, int32_t h, Pixels* out) {
    if (!Image_SizeAllowed(w, h) || uint64_t(length) < uint64_t(w) * uint64_t(h) * 4) return;
    const size_t n = size_t(w) * size_t(h);
    auto* rgba = static_cast<uint8_t*>(MemoryManager_Alloc(n * 4, __FILE__, __LINE__, false));
    for (size_t i = 0; i < n; ++i) {
        rgba[i * 4 + 0] = bytes[i * 4 + 2];
        rgba[i * 4 + 1] = bytes[i * 4 + 1];
        rgba[i * 4 + 2] = bytes[i * 4 + 0];
        rgba[i * 4 + 3] = bytes[i * 4 + 3];
    }
    out->data = rgba;
    out->release = FreeBlock;
    out->width = w;
    out->height = h;
}

}  // namespace

bool SWFBitmap_Decode(uint32_t kind, int32_t width, int32_t height, const uint8_t* const blobs[3],
                      const uint32_t lengths[3], const uint8_t* tables, uint32_t tablesLength, LoadBudget* budget,
                      SWFBitmapPixels* out, std::string* problem) {
    Pixels pixels;
    bool paid = true;
    switch (kind) {
        case 0:
            if (tablesLength > 0 && tables) {
                const std::vector<uint8_t> joined = JoinJPEG(tables, tablesLength, blobs[0], lengths[0]);
                paid = DecodeJPEG(joined.data(), joined.size(), &pixels, budget, problem);
            } else {
                paid = DecodeJPEG(blobs[0], lengths[0], &pixels, budget, problem);
            }
            break;
        case 1: paid = DecodeJPEG(blobs[0], lengths[0], &pixels, budget, problem); break;
        case 2:
            paid = DecodeJPEG(blobs[0], lengths[0], &pixels, budget, problem);
            if (pixels.data && lengths[1] > 0 && !ApplyAlphaPlane(&pixels, blobs[1], lengths[1], problem)) return false;
            break;
        case 3:
            paid = PayFor(ReadPNG_GetSize, blobs[0], lengths[0], budget, problem);
            if (paid) pixels.data = ReadPNG_DecodeToBlock(blobs[0], lengths[0], &pixels.width, &pixels.height, false);
            pixels.release = FreeBlock;
            break;
        case 4:
            paid = PayFor(ReadGIF_GetSize, blobs[0], lengths[0], budget, problem);
            if (paid) pixels.data = ReadGIF(blobs[0], lengths[0], &pixels.width, &pixels.height, false);
            pixels.release = ReadGIF_Free;
            break;
        case 5:
        case 8:
            if (!DecodePalette(blobs[0], lengths[0], blobs[2], lengths[2], width, height, &pixels, problem)) {
                return false;
            }
            break;
        case 6:
        case 7:
        case 9: DecodeDirect(blobs[0], lengths[0], width, height, &pixels); break;
        default: break;  // kinds above 9 make nothing
    }
    if (!paid) return false;
    out->rgba.clear();
    out->width = out->height = 0;
    if (!pixels.data) return true;
    const auto* bytes = static_cast<const uint8_t*>(pixels.data);
    out->rgba.assign(bytes, bytes + size_t(pixels.width) * size_t(pixels.height) * 4);
    out->width = pixels.width;
    out->height = pixels.height;
    return true;
}

bool CSprite::DecodeSWFBitmap(SWFItem* item, uint32_t kind, int32_t width, int32_t height,
                              const uint8_t* const blobs[3], const uint32_t lengths[3], const uint8_t* tables,
                              uint32_t tablesLength, LoadBudget* budget, std::string* problem) {
    SWFBitmapPixels pixels;
    if (!SWFBitmap_Decode(kind, width, height, blobs, lengths, tables, tablesLength, budget, &pixels, problem)) {
        return false;
    }
    if (pixels.rgba.empty()) return true;
    item->bitmap.textureId =
        GR_Texture_Create(pixels.width, pixels.height, pixels.rgba.data(), pixels.rgba.size(), TEXFMT_RGBA8, 0);
    item->bitmap.texture = item->bitmap.textureId >= 0 ? GR_Texture_GetD3D(item->bitmap.textureId) : nullptr;
    item->bitmap.width = pixels.width;
    item->bitmap.height = pixels.height;
    return true;
}
