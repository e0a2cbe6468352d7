// CBitmap32: construction from colours, bitmaps and rectangles, background
// removal with colour bleeding and edge smoothing, bounds, masks and resize.
#include "runner/sprite/bitmap32.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runner/core/memory_manager.h"

namespace {

// Alpha taken from a pixel for each transparent pixel in the 3 x 3 square around it. A pixel of
// alpha 255 on a straight cut edge has three such neighbours and ends at 255 - 96 = 159. With more
// of them it stops at 31, because a value below the step is no longer lowered.
constexpr uint8_t kSmoothStep = 32;

}  // namespace

// The fields are reset first, so a failure leaves an invalid bitmap without pixels. The old block
// is not freed here: callers have none yet or have just freed it. A zero side succeeds and gives a
// valid bitmap whose pixel pointer is null.
bool CBitmap32::Allocate(int32_t newWidth, int32_t newHeight) {
    valid = 0;
    width = 0;
    height = 0;
    pixels = {0, nullptr};
    // byteSize is an int32, which caps the block at INT32_MAX bytes: 23170 x 23170 needs
    // 2147395600 and passes, 23171 x 23171 does not.
    if (newWidth < 0 || newHeight < 0 || int64_t(newWidth) * newHeight * 4 > INT32_MAX) return false;
    const size_t bytes = size_t(newWidth) * size_t(newHeight) * 4;
    uint32_t* block = nullptr;
    if (bytes != 0) {
        block = static_cast<uint32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
        if (!block) return false;
    }
    valid = 1;
    width = newWidth;
    height = newHeight;
    pixels = {int32_t(bytes), block};
    return true;
}

CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colour) {
    if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
    // Building the bytes in memory order keeps the layout R, G, B, A whatever the byte order of
    // the machine. Colour 0xFF8000 gives 255, 128, 0, 255.
    const uint8_t rgba[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 255};
    for (int32_t i = 0; i < width * height; ++i) std::memcpy(&pixels.pixels[i], rgba, 4);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    if (!bitmap) return;
    const int32_t format = bitmap->GetFormat();
    // keepAlpha needs a fourth source byte, which a 24-bit pixel does not have.
    const bool usable = keepAlpha ? format == BITMAP_FORMAT_32BIT
                                  : (format == BITMAP_FORMAT_24BIT || format == BITMAP_FORMAT_32BIT);
    if (!usable || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) return;
    const size_t sourceStep = format == BITMAP_FORMAT_24BIT ? 3 : 4;
    // Each row's address is asked of the source, so its stride may be larger than the bytes its
    // pixels need.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        // A source whose rows cannot be had gives an invalid bitmap, not a
        // black one.
        if (!bitmap->GetPixels(y, &row, &stride) || !row || size_t(stride) < sourceStep * size_t(width)) {
            // The block has to go before Allocate overwrites the pointer to it. The negative sizes
            // then make Allocate fail on purpose, which leaves the reset, invalid state.
            MemoryManager_Free(pixels.pixels);
            Allocate(-1, -1);
            return;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* in = row + size_t(x) * sourceStep;
            uint8_t* out = Pixel(x, y);
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = keepAlpha ? in[3] : 255;
        }
    }
    bitmap->ReleasePixels(nullptr);
    // Runs last because it marks transparency in the alpha bytes that the loop above has just
    // filled.
    if (removeBackground) RemoveBackground(smooth);
}

CBitmap32::CBitmap32(const CBitmap32& other) {
    if (!other.valid || !Allocate(other.width, other.height)) return;
    // A bitmap with a zero side has null pixel pointers, which must not reach memcpy.
    if (pixels.byteSize != 0) std::memcpy(pixels.pixels, other.pixels.pixels, size_t(pixels.byteSize));
}

CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The sums are taken in 64 bits so that x + w cannot wrap. The rectangle may touch the far
    // edge: x = 6 with w = 4 fits a width of 10.
    if (!other.valid || x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > other.width ||
        int64_t(y) + h > other.height || !Allocate(w, h)) {
        return;
    }
    for (int32_t row = 0; row < h && w > 0; ++row) {
        std::memcpy(Pixel(0, row), other.Pixel(x, y + row), size_t(w) * 4);
    }
}

CBitmap32::~CBitmap32() { MemoryManager_Free(pixels.pixels); }

// Three passes in a fixed order: cut out the key colour, bleed colour into the cut pixels, then
// thin the edge. The later two find their pixels by the alpha 0 that the first one writes.
void CBitmap32::RemoveBackground(bool smooth) {
    if (!valid || width == 0 || height == 0) return;
    uint8_t key[3];
    std::memcpy(key, Pixel(0, height - 1), 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = Pixel(x, y);
            // Only the three colour bytes are compared, and exactly. A pixel of the key colour
            // inside the picture is cut out as well.
            if (std::memcmp(p, key, 3) == 0) p[3] = 0;
        }
    }
    // Transparent pixels take the colour of their first opaque neighbour (left,
    // right, above, below) so that filtering at the cut edge shows no key
    // colour; their alpha stays 0, so recoloured pixels never spread further.
    static const int kDx[4] = {-1, 1, 0, 0};
    static const int kDy[4] = {0, 0, -1, 1};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = Pixel(x, y);
            if (p[3] != 0) continue;
            for (int i = 0; i < 4; ++i) {
                const int32_t nx = x + kDx[i];
                const int32_t ny = y + kDy[i];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const uint8_t* q = Pixel(nx, ny);
                if (q[3] == 0) continue;
                std::memcpy(p, q, 3);
                break;
            }
        }
    }
    if (!smooth) return;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (Pixel(x, y)[3] != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    // The square includes the transparent pixel itself, but its alpha 0 is below
                    // the step and stays as it is.
                    uint8_t* q = Pixel(nx, ny);
                    if (q[3] >= kSmoothStep) q[3] = uint8_t(q[3] - kSmoothStep);
                }
            }
        }
    }
}

void CBitmap32::GetOpaqueBounds(BitmapBounds* bounds) const {
    *bounds = {0, 0, 0, 0};
    if (!valid || width == 0 || height == 0) return;
    // The limits start inside out, so the first opaque pixel sets all four.
    int32_t left = width;
    int32_t top = height;
    int32_t right = -1;
    int32_t bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (Pixel(x, y)[3] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // right is still -1 only when no opaque pixel was met; the zero rectangle written at the start
    // then stands.
    if (right < 0) return;
    *bounds = {float(left), float(top), float(right), float(bottom)};
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const {
    if (!valid) return nullptr;
    auto bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* start = bitmap->GetPixels(0, &row, &stride);
    if (!start) return nullptr;
    // One copy covers the whole image because both sides store rows of width x 4 bytes without
    // padding.
    if (pixels.byteSize != 0) std::memcpy(start, pixels.pixels, size_t(pixels.byteSize));
    bitmap->ReleasePixels(nullptr);
    return bitmap;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32& mask) {
    if (!valid || !mask.valid) return;
    const int32_t w = std::min(width, mask.width);
    const int32_t h = std::min(height, mask.height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* m = mask.Pixel(x, y);
            uint8_t* p = Pixel(x, y);
            // The mask's own alpha is not read. A mask pixel 255, 128, 1 gives 384 / 3 = 128: an
            // alpha of 200 drops to 128, one of 100 stays. White changes nothing and black clears.
            p[3] = std::min<uint8_t>(p[3], uint8_t((m[0] + m[1] + m[2]) / 3));
        }
    }
}

void CBitmap32::Resize(int32_t newWidth, int32_t newHeight) {
    if (!valid || (newWidth == width && newHeight == height)) return;
    if (newWidth < 1 || newHeight < 1 || int64_t(newWidth) * newHeight * 4 > INT32_MAX) return;
    // The new block is filled before the old one is freed, so a failed allocation leaves the
    // bitmap unchanged.
    auto* resized = static_cast<uint32_t*>(
        MemoryManager_Alloc(size_t(newWidth) * size_t(newHeight) * 4, __FILE__, __LINE__, true));
    if (!resized) return;
    for (int32_t j = 0; j < newHeight && width > 0 && height > 0; ++j) {
        // Rounds down to a source row, which stays below height because j is below newHeight.
        // Going from 4 rows to 2 takes rows 0 and 2; from 2 to 4 takes 0, 0, 1, 1. Columns work
        // the same way.
        const int32_t sy = int32_t(int64_t(j) * height / newHeight);
        for (int32_t i = 0; i < newWidth; ++i) {
            const int32_t sx = int32_t(int64_t(i) * width / newWidth);
            resized[size_t(j) * newWidth + i] = pixels.pixels[size_t(sy) * width + sx];
        }
    }
    MemoryManager_Free(pixels.pixels);
    width = newWidth;
    height = newHeight;
    pixels = {int32_t(size_t(newWidth) * newHeight * 4), resized};
}
