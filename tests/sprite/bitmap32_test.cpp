// CBitmap32: construction, conversion from bitmaps with background removal,
// colour bleeding and smoothing, rectangles, bounds, masks and resizing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "image_test_util.h"
#include "runner/sprite/bitmap32.h"

namespace bitmap32_tests {

namespace {

using namespace image_test;

// Copies the bitmap's pixels, row after row from the top left, into a vector, so a test can
// compare a whole image with one ==. The vector holds its own values, which lets callers pass a
// temporary CBitmap32.
std::vector<RGBA> Pixels(const CBitmap32& bitmap) {
    return AllPixels(bitmap.GetPixelArray().pixels, bitmap.GetWidth(), bitmap.GetHeight());
}

// A TBitmap of format 6 (RGB triples) or 7 holding the given pixels.
std::unique_ptr<TBitmap> Source(int32_t format, int32_t width, int32_t height, const std::vector<RGBA>& pixels) {
    auto bitmap = TBitmap_Create();
    bitmap->SetFormat(format);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // GetPixels makes the block from the format, width and height set so far, so the three setters
    // have to run first.
    uint8_t* start = bitmap->GetPixels(0, &row, &stride);
    const size_t step = format == BITMAP_FORMAT_24BIT ? 3 : 4;
    // Pixels are packed with no gap between rows: in a 24-bit bitmap 3 wide, pixel 3 starts at
    // byte 9, which is row 1. A step of 3 drops the alpha byte. An empty list writes nothing and
    // leaves the new block zeroed.
    for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(start + i * step, &pixels[i], step);
    return bitmap;
}

// The last argument keeps the source's alpha; without it each pixel would come out with alpha 255.
// The temporary TBitmap dies at the end of the return statement, so the result relies on having
// pixels of its own.
CBitmap32 FromPixels(int32_t width, int32_t height, const std::vector<RGBA>& pixels) {
    return CBitmap32(Source(BITMAP_FORMAT_32BIT, width, height, pixels).get(), false, false, true);
}

TEST(CBitmap32, ColourConstructorFillsOpaqueAndClampsTheSize) {
    // Both sizes are raised to 1, hence 1 x 1 x 4 = 4 bytes. The colour has red in its high byte:
    // 0x102030 gives red 0x10, green 0x20, blue 0x30.
    CBitmap32 bitmap(0, -5, 0x102030);
    ASSERT_TRUE(bitmap.valid);
    EXPECT_EQ(bitmap.GetWidth(), 1);
    EXPECT_EQ(bitmap.GetHeight(), 1);
    EXPECT_EQ(bitmap.GetPixelArray().byteSize, 4);
    EXPECT_EQ(Pixels(bitmap), (std::vector<RGBA>{{0x10, 0x20, 0x30, 255}}));
    // 2147483647 x 2 x 4 bytes does not fit a 32-bit size. The bitmap must end up invalid with
    // null pixels, not with a small block sized by a wrapped product.
    CBitmap32 huge(INT32_MAX, 2, 0);
    EXPECT_FALSE(huge.valid);
    EXPECT_EQ(huge.GetPixelArray().pixels, nullptr);
}

TEST(CBitmap32, ConversionTakesRGBFromFormatsSixAndSeven) {
    // Neither alpha is 255, so a result that kept the source's alpha differs from one that was
    // made opaque.
    const std::vector<RGBA> in = {{1, 2, 3, 4}, {5, 6, 7, 0}};
    const std::vector<RGBA> opaque = {{1, 2, 3, 255}, {5, 6, 7, 255}};
    EXPECT_EQ(Pixels(CBitmap32(Source(BITMAP_FORMAT_24BIT, 2, 1, in).get(), false, false)), opaque);
    EXPECT_EQ(Pixels(CBitmap32(Source(BITMAP_FORMAT_32BIT, 2, 1, in).get(), false, false)), opaque);
    EXPECT_EQ(Pixels(CBitmap32(Source(BITMAP_FORMAT_32BIT, 2, 1, in).get(), false, false, true)), in);
    for (int32_t format : {1, 2, 3, 4, 5}) {
        // No pixels are passed, because Source would write 4 bytes for each, more than a row of
        // these formats holds.
        CBitmap32 other(Source(format, 2, 1, {}).get(), false, false);
        EXPECT_FALSE(other.valid) << format;
        EXPECT_EQ(other.GetPixelArray().pixels, nullptr);
    }
    // Keeping alpha needs a source that has it, so the 24-bit format is refused here although it
    // converts without the flag.
    EXPECT_FALSE(CBitmap32(Source(BITMAP_FORMAT_24BIT, 2, 1, in).get(), false, false, true).valid);
}

TEST(CBitmap32, BackgroundRemovalClearsTheKeyColourAndBleedsNeighbours) {
    // 3 x 2 over a 24-bit source; the key is the bottom-left colour K.
    const RGBA K{0, 255, 0, 0}, R{200, 0, 0, 0}, B{0, 0, 200, 0};
    auto source = Source(BITMAP_FORMAT_24BIT, 3, 2, {K, R, K, K, B, K});
    CBitmap32 bitmap(source.get(), true, false);
    // Bleeding changes the colour of a cleared pixel but leaves its alpha at 0. Only opaque
    // neighbours give colour: the bottom-left pixel turns blue from B, not red from the cleared
    // pixel above it.
    EXPECT_EQ(Pixels(bitmap), (std::vector<RGBA>{
                                  {200, 0, 0, 0},    // right neighbour R
                                  {200, 0, 0, 255},  // R stays opaque
                                  {200, 0, 0, 0},    // left neighbour R
                                  {0, 0, 200, 0},    // right neighbour B (above is clear)
                                  {0, 0, 200, 255},  // B
                                  {0, 0, 200, 0},    // left neighbour B
                              }));
}

TEST(CBitmap32, SmoothingTakesThirtyTwoPerTransparentNeighbour) {
    // The middle of a 3 x 1 row between two key pixels loses 32 twice.
    const RGBA K{9, 9, 9, 0}, W{255, 255, 255, 0};
    // The only row is also the bottom row, so the key is its first pixel, K. W then has a cleared
    // pixel on each side: 255 - 2 x 32 = 191.
    CBitmap32 smoothed(Source(BITMAP_FORMAT_24BIT, 3, 1, {K, W, K}).get(), true, true);
    EXPECT_EQ(Pixels(smoothed)[1].a, 191);
    CBitmap32 unsmoothed(Source(BITMAP_FORMAT_24BIT, 3, 1, {K, W, K}).get(), true, false);
    EXPECT_EQ(Pixels(unsmoothed)[1].a, 255);
    // Smoothing needs background removal.
    CBitmap32 alone(Source(BITMAP_FORMAT_24BIT, 3, 1, {K, W, K}).get(), false, true);
    // Pixel 0 has the key colour, so it would show alpha 0 if the smoothing flag alone switched
    // removal on.
    EXPECT_EQ(Pixels(alone)[0].a, 255);
}

TEST(CBitmap32, CopiesAndRectangles) {
    const std::vector<RGBA> in = {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {5, 0, 0, 1}, {6, 0, 0, 1}};
    const CBitmap32 whole = FromPixels(3, 2, in);
    EXPECT_EQ(Pixels(CBitmap32(whole)), in);
    // Columns 1 and 2 of both rows: source indices 1, 2, 4 and 5, whose red values are 2, 3, 5 and
    // 6.
    EXPECT_EQ(Pixels(CBitmap32(whole, 1, 0, 2, 2)),
              (std::vector<RGBA>{{2, 0, 0, 1}, {3, 0, 0, 1}, {5, 0, 0, 1}, {6, 0, 0, 1}}));
    struct Rect {
        int32_t x, y, w, h;
    };
    // In turn: 2 + 2 passes the width 3, 1 + 2 passes the height 2, a negative x, a negative
    // width, and an x + w that overflows 32 bits and could look small to a plain sum check.
    for (const Rect& r : {Rect{2, 0, 2, 1}, Rect{0, 1, 1, 2}, Rect{-1, 0, 1, 1}, Rect{0, 0, -1, 1},
                          Rect{INT32_MAX, 0, 2, 1}}) {
        EXPECT_FALSE(CBitmap32(whole, r.x, r.y, r.w, r.h).valid) << r.x << "," << r.y << "," << r.w;
    }
    // A rectangle of no width inside the source is legal. It is valid with 0 bytes, so an empty
    // bitmap and an invalid one are told apart by the valid flag.
    const CBitmap32 empty(whole, 1, 1, 0, 1);
    EXPECT_TRUE(empty.valid);
    EXPECT_EQ(empty.GetPixelArray().byteSize, 0);
    CBitmap32 invalid(Source(BITMAP_FORMAT_8BIT, 1, 1, {}).get(), false, false);
    EXPECT_FALSE(CBitmap32(invalid).valid);
    // An invalid source is refused even for a rectangle of no size, which a valid source would
    // allow.
    EXPECT_FALSE(CBitmap32(invalid, 0, 0, 0, 0).valid);
}

TEST(CBitmap32, OpaqueBoundsAreInclusive) {
    // Alpha 9 counts as opaque for the bounds; a pixel need not reach 255.
    const RGBA clear{1, 1, 1, 0}, solid{1, 1, 1, 9};
    std::vector<RGBA> pixels(4 * 3, clear);
    BitmapBounds bounds{};
    FromPixels(4, 3, pixels).GetOpaqueBounds(&bounds);
    EXPECT_EQ(bounds.left + bounds.top + bounds.right + bounds.bottom, 0.0f);
    // Solid pixels at (1, 1) and (2, 2). The right and bottom edges name the last solid column and
    // row, 2, so the box is right - left + 1 = 2 pixels wide.
    pixels[1 * 4 + 1] = solid;
    pixels[2 * 4 + 2] = solid;
    FromPixels(4, 3, pixels).GetOpaqueBounds(&bounds);
    EXPECT_EQ(bounds.left, 1.0f);
    EXPECT_EQ(bounds.top, 1.0f);
    EXPECT_EQ(bounds.right, 2.0f);
    EXPECT_EQ(bounds.bottom, 2.0f);
}

TEST(CBitmap32, ResizeTakesTheNearestPixel) {
    std::vector<RGBA> pixels(16);
    // Red holds the pixel's own index, so each result below shows which source pixel was taken.
    for (uint8_t i = 0; i < 16; ++i) pixels[i] = {i, 0, 0, 255};
    CBitmap32 bitmap = FromPixels(4, 4, pixels);
    bitmap.Resize(2, 2);
    EXPECT_EQ(bitmap.GetPixelArray().byteSize, 16);
    // Source position is target position x old size / new size, rounded down: columns and rows 0
    // and 2, so indices 0, 2, 8 and 10.
    EXPECT_EQ(Pixels(bitmap), (std::vector<RGBA>{{0, 0, 0, 255}, {2, 0, 0, 255}, {8, 0, 0, 255}, {10, 0, 0, 255}}));
    bitmap.Resize(3, 1);
    // This starts from the 2 x 2 result, not the original. Columns 0, 1 and 2 x 2 / 3 give 0, 0
    // and 1, so the red values are 0, 0 and 2.
    EXPECT_EQ(Pixels(bitmap), (std::vector<RGBA>{{0, 0, 0, 255}, {0, 0, 0, 255}, {2, 0, 0, 255}}));
    bitmap.Resize(0, 5);
    // A size of 0 leaves the bitmap as it was, 3 wide.
    EXPECT_EQ(bitmap.GetWidth(), 3);
}

TEST(CBitmap32, AlphaFromMaskOverTheOverlap) {
    CBitmap32 bitmap = FromPixels(2, 2, std::vector<RGBA>(4, RGBA{7, 7, 7, 200}));
    const CBitmap32 mask = FromPixels(1, 2, {{30, 60, 91, 255}, {255, 255, 255, 255}});
    bitmap.SetAlphaFromBitmap(mask);
    // The mask's grey is the mean of its colours, (30 + 60 + 91) / 3 = 60, and it lowers the alpha
    // from 200 to 60. White, 255, does not raise 200. Column 1 lies outside the mask, which is 1
    // wide, and keeps its alpha.
    EXPECT_EQ(Pixels(bitmap), (std::vector<RGBA>{{7, 7, 7, 60}, {7, 7, 7, 200}, {7, 7, 7, 200}, {7, 7, 7, 200}}));
}

TEST(CBitmap32, ToTBitmapKeepsThePixelBytes) {
    const std::vector<RGBA> in = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    auto tbitmap = FromPixels(1, 2, in).ToTBitmap();
    ASSERT_NE(tbitmap, nullptr);
    EXPECT_EQ(tbitmap->GetFormat(), BITMAP_FORMAT_32BIT);
    // The round trip has to keep alpha on the way back, or 4 and 8 would both read as 255.
    EXPECT_EQ(Pixels(CBitmap32(tbitmap.get(), false, false, true)), in);
    CBitmap32 invalid(Source(BITMAP_FORMAT_8BIT, 1, 1, {}).get(), false, false);
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

}  // namespace

}  // namespace bitmap32_tests
