// CBitmap32, the runner's working 32-bit image: what run-time sprite frames
// keep, what collision masks and bounding boxes are computed from and what
// the texture table turns into textures. Each pixel is the bytes R, G, B, A
// in memory (the layout of an RGBA8 texture); opaque means alpha != 0. Main
// thread, or a worker that owns the object.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/sprite/bitmap.h"

// The pixels of a CBitmap32: byte size (width x height x 4 when valid) and
// the pixel pointer (null when empty).
struct CBitmap32PixelArray {
    int32_t byteSize;
    uint32_t* pixels;
};

// An inclusive pixel rectangle.
struct BitmapBounds {
    float left;
    float top;
    float right;
    float bottom;
};

class CBitmap32 {
public:
    // A width x height bitmap (sizes below 1 become 1) filled with the colour
    // 0xRRGGBB, opaque. Invalid when the size does not fit the byte size.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // Converts a bitmap of format 6 or 7: the first three bytes of each
    // source pixel give red, green and blue. Alpha is 255, or with keepAlpha
    // (format 7 only) the source's fourth byte. removeBackground makes the
    // bottom-left pixel's colour transparent and bleeds colour into the
    // transparent pixels; smooth (with it) softens the cut edge. Other formats
    // give an invalid, empty bitmap.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha = false);
    // A copy; an invalid source gives an invalid copy without pixels.
    CBitmap32(const CBitmap32& other);
    // The rectangle (x, y, width, height) of other; invalid unless other is
    // valid and the rectangle lies inside it.
    CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    // The smallest rectangle holding every opaque pixel; all 0 when the
    // bitmap is invalid or empty or has no opaque pixel.
    void GetOpaqueBounds(BitmapBounds* bounds) const;
    // A new format-7 TBitmap with the same pixel bytes; null when invalid.
    std::unique_ptr<TBitmap> ToTBitmap() const;
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    const CBitmap32PixelArray& GetPixelArray() const { return pixels; }
    // Over the overlap with mask, lowers each alpha to the mask pixel's
    // (red + green + blue) / 3.
    void SetAlphaFromBitmap(const CBitmap32& mask);
    // Nearest-neighbour resize; nothing when invalid, when the size is
    // unchanged or when the new size is below 1 or too large.
    void Resize(int32_t newWidth, int32_t newHeight);

    uint8_t valid = 0;
    int32_t width = 0;
    int32_t height = 0;
    CBitmap32PixelArray pixels{0, nullptr};

private:
    bool Allocate(int32_t newWidth, int32_t newHeight);
    void RemoveBackground(bool smooth);
    uint8_t* Pixel(int32_t x, int32_t y) const {
        return reinterpret_cast<uint8_t*>(pixels.pixels) + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};
