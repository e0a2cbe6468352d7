// PNG decoding: every colour type and depth to 8-bit RGBA, transparency
// chunks, the global texture scale, the shared reader state, and damaged or
// hostile files refused with their messages.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "image_test_util.h"
#include "runner/sprite/read_png.h"

namespace png_tests {

namespace {

using namespace image_test;

// Decoder tests share two pieces of process-wide state, the image held by the reader and the
// global texture scale. Both are put back after each test, so the tests can run in any order.
class PNGDecode : public ::testing::Test {
protected:
    void TearDown() override {
        // Without this, the next test's ReadPNG_Decode would get this test's image back instead of
        // decoding its own.
        ReadPNG_Release();
        g_TextureGlobalScale.store(1);
    }
};

// Rows are the raw scanline bytes, packed at the given bit depth. Palette, transparency and
// interlacing keep their defaults, and the caller sets them afterwards where a case needs them.
PNGSpec Spec(int width, int height, int colourType, int bitDepth, Bytes rows) {
    PNGSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = colourType;
    spec.bitDepth = bitDepth;
    spec.rows = std::move(rows);
    return spec;
}

TEST_F(PNGDecode, EveryColourTypeBecomesEightBitRGBA) {
    struct Case {
        const char* name;
        PNGSpec spec;
        std::vector<RGBA> want;
    };
    // The row bytes are indices into three RGB triples. Only two alpha entries are given, so index
    // 0 gets alpha 0, index 1 gets 128, and index 2, having no entry, comes out opaque at 255.
    PNGSpec paletteAlpha = Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    paletteAlpha.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    paletteAlpha.paletteAlpha = {0, 128};
    PNGSpec paletteOpaque = paletteAlpha;
    paletteOpaque.paletteAlpha.clear();
    // The only pixel equals the transparent colour, yet the table wants alpha 255 here and in the
    // grey case: unlike palette alpha, a matching colour key leaves the pixel opaque.
    PNGSpec rgbTransparent = Spec(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    rgbTransparent.transparentColour = {1, 2, 3};
    PNGSpec greyTransparent = Spec(1, 1, PNG_COLOR_TYPE_GRAY, 8, {9});
    greyTransparent.transparentColour = {9};
    // Pixel i is (i, 2i, 3i), for instance (8, 16, 24) for the last one. No two pixels are alike,
    // so one put in the wrong place by the interlace passes shows up in the comparison.
    PNGSpec interlaced = Spec(3, 3, PNG_COLOR_TYPE_RGB, 8, {});
    std::vector<RGBA> interlacedWant;
    for (uint8_t i = 0; i < 9; ++i) {
        interlaced.rows.insert(interlaced.rows.end(), {i, uint8_t(i * 2), uint8_t(i * 3)});
        interlacedWant.push_back({i, uint8_t(i * 2), uint8_t(i * 3), 255});
    }
    interlaced.interlaced = true;
    // Samples below 8 bits are stretched to the full range: 0xA0 starts with the bits 1, 0, 1,
    // giving 255, 0, 255. 16-bit samples are stored high byte first and keep that byte, so 0x12
    // 0x34 becomes 0x12.
    const Case cases[] = {
        {"rgba8", Spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), {{1, 2, 3, 4}}},
        {"rgb8", Spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"grey8", Spec(1, 2, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), {{7, 7, 7, 255}, {200, 200, 200, 255}}},
        {"grey-alpha8", Spec(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 60}), {{50, 50, 50, 60}}},
        {"grey1", Spec(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}),
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"rgb16", Spec(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01}), {{0x12, 0xAB, 0xFF, 255}}},
        {"rgba16", Spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 4, 0}), {{1, 2, 3, 4}}},
        {"palette+tRNS", paletteAlpha, {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}}},
        {"palette", paletteOpaque, {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}}},
        {"rgb+tRNS", rgbTransparent, {{1, 2, 3, 255}}},
        {"grey+tRNS", greyTransparent, {{9, 9, 9, 255}}},
        {"interlaced", interlaced, interlacedWant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = MakePNG(c.spec);
        int32_t w = 0, h = 0;
        BlockGuard pixels{ReadPNG_DecodeToBlock(png.data(), png.size(), &w, &h, false)};
        // These must stop the test on failure, because AllPixels reads w times h pixels from the
        // block.
        ASSERT_NE(pixels.block, nullptr);
        ASSERT_EQ(w, c.spec.width);
        ASSERT_EQ(h, c.spec.height);
        EXPECT_EQ(AllPixels(pixels.block, w, h), c.want);
        EXPECT_TRUE(ReadPNG_GetSize(png.data(), png.size(), &w, &h));
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
    }
}

// With a scale of 4, 100 x 60 becomes 25 x 15, while the 3 x 1 image keeps its size.
TEST_F(PNGDecode, GlobalScaleReducesOnlyScaledImagesOfTwoOrMorePixels) {
    std::vector<RGBA> big(100 * 60, RGBA{1, 2, 3, 4});
    const Bytes png = MakeRGBAPNG(100, 60, big);
    const Bytes thin = MakeRGBAPNG(3, 1, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
    g_TextureGlobalScale.store(4);
    int32_t w = 0, h = 0;
    ASSERT_NE(ReadPNG_Decode(png.data(), png.size(), &w, &h, true), nullptr);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 15);
    // The held image has to go first, or decoding the thin one would answer 25 x 15 again.
    ReadPNG_Release();
    ASSERT_NE(ReadPNG_Decode(thin.data(), thin.size(), &w, &h, true), nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    ReadPNG_Release();
    // The global scale is still 4 here; the false argument alone keeps the full size.
    BlockGuard unscaled{ReadPNG_DecodeToBlock(png.data(), png.size(), &w, &h, false)};
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 60);
}

TEST_F(PNGDecode, SharedStateHoldsTheFirstImageUntilReleased) {
    const Bytes first = MakeRGBAPNG(1, 1, {{1, 2, 3, 4}});
    const Bytes second = MakeRGBAPNG(2, 1, {{5, 6, 7, 8}, {9, 9, 9, 9}});
    int32_t w = 0, h = 0;
    void* a = ReadPNG_Decode(first.data(), first.size(), &w, &h, false);
    ASSERT_NE(a, nullptr);
    // Nothing was released, so the second file is ignored: the same pointer comes back, with the
    // first image's width of 1.
    void* b = ReadPNG_Decode(second.data(), second.size(), &w, &h, false);
    EXPECT_EQ(b, a);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(PixelAt(b, 1, 0, 0), (RGBA{1, 2, 3, 4}));
    ReadPNG_Release();
    // A second release with nothing held must do no harm.
    ReadPNG_Release();
    void* c = ReadPNG_Decode(second.data(), second.size(), &w, &h, false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(PixelAt(c, 2, 0, 0), (RGBA{5, 6, 7, 8}));
}

TEST_F(PNGDecode, BadSignatureIsNotAPNG) {
    Bytes png = MakeRGBAPNG(1, 1, {{1, 2, 3, 4}});
    png[1] = 'Q';
    LogCapture log;
    int32_t w = 0, h = 0;
    EXPECT_EQ(ReadPNG_Decode(png.data(), png.size(), &w, &h, false), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // Seven bytes are one short of the PNG signature. This call logs the second of the two
    // expected lines.
    EXPECT_FALSE(ReadPNG_GetSize(png.data(), 7, &w, &h));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Not a PNG", "Not a PNG"}));
}

TEST_F(PNGDecode, EveryTruncationBeforeTheEndChunkFails) {
    std::vector<RGBA> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 255};
    const Bytes png = MakeRGBAPNG(16, 16, pixels);
    // The end chunk has no data: 4 bytes of length, 4 of type and 4 of CRC. The longest cut tried
    // therefore lacks that chunk and one byte before it.
    const size_t endChunk = 12;
    LogCapture log;
    for (size_t length = 0; length + endChunk < png.size(); ++length) {
        // An exact-size copy, so that a read past the end is seen by ASan.
        const Bytes cut(png.begin(), png.begin() + length);
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadPNG_Decode(cut.data(), cut.size(), &w, &h, false), nullptr) << length;
        EXPECT_EQ(w, -1);
        BlockGuard block{ReadPNG_DecodeToBlock(cut.data(), cut.size(), &w, &h, false)};
        EXPECT_EQ(block.block, nullptr) << length;
    }
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
}

TEST_F(PNGDecode, DamagedOrHostileFilesFail) {
    const Bytes good = MakeRGBAPNG(4, 4, std::vector<RGBA>(16, RGBA{1, 2, 3, 4}));
    Bytes damaged = good;
    // The last 12 bytes are the end chunk and the 4 before them the CRC of the image data, so this
    // flips a bit in the fourth-last data byte.
    damaged[damaged.size() - 20] ^= 0x40;  // inside the image data: CRC mismatch
    // One pixel over the limit, at one bit each: 16385 pixels round up to 2049 bytes of row data.
    PNGSpec wide = Spec(IMAGE_MAX_DIMENSION + 1, 1, PNG_COLOR_TYPE_GRAY, 1, Bytes((IMAGE_MAX_DIMENSION + 8) / 8));
    const Bytes tooWide = MakePNG(wide);
    LogCapture log;
    const Bytes* refused[] = {&damaged, &tooWide};
    for (const Bytes* png : refused) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadPNG_Decode(png->data(), png->size(), &w, &h, false), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    int32_t w = 0, h = 0;
    // The width limit also applies when only the size is asked for.
    EXPECT_FALSE(ReadPNG_GetSize(tooWide.data(), tooWide.size(), &w, &h));
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
}

// A PNG whose header says width x height, with the image data of a 1 x 1
// image: a small damaged file that announces a large image.
Bytes WithHeaderSize(Bytes png, uint32_t width, uint32_t height) {
    // Signature, then the IHDR chunk: length, type, width and height, ..., CRC.
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored high byte first, so 16384 is written as 00 00 40 00.
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the 4 type bytes and 13 header bytes, but not the length before them. It must
    // match the new size, or the file would be refused for a bad checksum before its size
    // mattered.
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST_F(PNGDecode, DataTooShortForTheHeadersSizeIsRefusedBeforeDecoding) {
    const Bytes small = MakeRGBAPNG(1, 1, {RGBA{1, 2, 3, 4}});
    // Both sides are exactly at the limit, so the dimension check passes. At four bytes a pixel
    // the image would need 1 GiB.
    const Bytes huge = WithHeaderSize(small, IMAGE_MAX_DIMENSION, IMAGE_MAX_DIMENSION);
    int32_t w = 0, h = 0;
    // The size alone still reads.
    ASSERT_TRUE(ReadPNG_GetSize(huge.data(), huge.size(), &w, &h));
    EXPECT_EQ(w, IMAGE_MAX_DIMENSION);
    LogCapture log;
    EXPECT_EQ(ReadPNG_DecodeToBlock(huge.data(), huge.size(), &w, &h, false), nullptr);
    EXPECT_EQ(ReadPNG_Decode(huge.data(), huge.size(), &w, &h, false), nullptr);
    // The failed decode has overwritten the 16384 that the size query stored.
    EXPECT_EQ(w, -1);
    EXPECT_TRUE(log.Has("ReadPNG :: " + std::to_string(huge.size()) + " bytes cannot hold a 16384 x 16384 image"));
    // A size the data can hold gets as far as the data: it fails there.
    const Bytes wide = WithHeaderSize(small, 64, 1);
    // Emptied so that the two checks below see only what the 64 x 1 decode logs.
    log.lines.clear();
    EXPECT_EQ(ReadPNG_DecodeToBlock(wide.data(), wide.size(), &w, &h, false), nullptr);
    EXPECT_TRUE(log.Has("ReadPNG :: a PNG error occured"));
    EXPECT_FALSE(log.Has("ReadPNG :: " + std::to_string(wide.size()) + " bytes cannot hold a 64 x 1 image"));
}

}  // namespace

}  // namespace png_tests
