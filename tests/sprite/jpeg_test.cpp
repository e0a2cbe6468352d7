// JPEG decoding: grey, colour and four-component images, the size reader,
// and damaged or truncated data failing with the library's message instead
// of a read past the blob.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image_test_util.h"
#include "runner/sprite/read_jpeg.h"

namespace jpeg_tests {

namespace {

using namespace image_test;

// Encodes samples with MakeJPEG, decodes them with ReadJPEG and compares pixels, then feeds in cut
// and patched copies that must fail. The images are flat over whole 8 x 8 blocks where values are
// compared, so compression adds little or no error. Failure means a null block and sizes of -1.
TEST(JPEGDecode, ComponentsBecomeRGBA) {
    struct Case {
        const char* name;
        int components;
        Bytes sample;  // one pixel, repeated over a flat 16 x 8 image
        RGBA want;
        int tolerance;
    };
    // Grey must come back exactly, while the other two are allowed rounding. The four CMYK samples
    // land in r, g, b and a as they are, so 160 ends up as alpha.
    const Case cases[] = {
        {"grey", 1, {77}, {77, 77, 77, 255}, 0},
        {"rgb", 3, {200, 100, 50}, {200, 100, 50, 255}, 2},
        {"cmyk", 4, {10, 60, 110, 160}, {10, 60, 110, 160}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes samples;
        for (int i = 0; i < 16 * 8; ++i) samples.insert(samples.end(), c.sample.begin(), c.sample.end());
        const Bytes jpeg = MakeJPEG(16, 8, c.components, samples);
        int32_t w = 0, h = 0;
        BlockGuard pixels{ReadJPEG(jpeg.data(), jpeg.size(), &w, &h)};
        ASSERT_NE(pixels.block, nullptr);
        ASSERT_EQ(w, 16);
        ASSERT_EQ(h, 8);
        for (const RGBA& p : AllPixels(pixels.block, w, h)) {
            EXPECT_LE(std::abs(p.r - c.want.r), c.tolerance);
            EXPECT_LE(std::abs(p.g - c.want.g), c.tolerance);
            EXPECT_LE(std::abs(p.b - c.want.b), c.tolerance);
            EXPECT_LE(std::abs(p.a - c.want.a), c.tolerance);
        }
        EXPECT_TRUE(ReadJPEG_GetSize(jpeg.data(), jpeg.size(), &w, &h));
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
    }
}

TEST(JPEGDecode, RowsRunTopToBottom) {
    // 8 x 16: the top 8 x 8 block black, the bottom one white.
    Bytes samples(8 * 16, 0);
    // The first 64 samples are rows 0 to 7, so the edge lies on a block border and both halves
    // stay flat.
    for (size_t i = 8 * 8; i < samples.size(); ++i) samples[i] = 255;
    const Bytes jpeg = MakeJPEG(8, 16, 1, samples);
    int32_t w = 0, h = 0;
    BlockGuard pixels{ReadJPEG(jpeg.data(), jpeg.size(), &w, &h)};
    ASSERT_NE(pixels.block, nullptr);
    EXPECT_EQ(PixelAt(pixels.block, w, 3, 2), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels.block, w, 3, 13), (RGBA{255, 255, 255, 255}));
}

TEST(JPEGDecode, DamagedOrTruncatedDataFails) {
    Bytes samples(32 * 32);
    // A varied pattern gives a longer compressed stream, and so more places to cut it.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
    const Bytes jpeg = MakeJPEG(32, 32, 1, samples);
    LogCapture log;
    // Tries each proper prefix, from nothing to all but the last byte, so even a damaged end
    // marker must fail.
    for (size_t length = 0; length < jpeg.size(); ++length) {
        // Copied to its own allocation, so that a read past the cut leaves the buffer instead of
        // finding the rest of the image.
        const Bytes cut(jpeg.begin(), jpeg.begin() + length);
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadJPEG(cut.data(), cut.size(), &w, &h), nullptr) << length;
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    EXPECT_TRUE(log.Has("ReadJPEG :: Premature end of input file"));

    // Starts with the three bytes that mark a JPEG, but no valid segment follows.
    Bytes notJPEG = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x04};
    Bytes hugeFrame = jpeg;
    bool patched = false;
    for (size_t i = 0; i + 8 < hugeFrame.size() && !patched; ++i) {
        // FF C0 opens the baseline frame header: two marker bytes, two of length and one of
        // precision put the height at offsets 5 and 6. 65535 is above libjpeg's usual limit of
        // 65500.
        if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {
            hugeFrame[i + 5] = hugeFrame[i + 6] = 0xFF;  // height 65535
            patched = true;
        }
    }
    // Without the patch the copy would still be a good JPEG and the checks below would mean
    // nothing.
    ASSERT_TRUE(patched);
    for (const Bytes* bad : {&notJPEG, &hugeFrame}) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadJPEG(bad->data(), bad->size(), &w, &h), nullptr);
        // The size reader must fail as well, since both faults lie in the headers it has to parse.
        EXPECT_FALSE(ReadJPEG_GetSize(bad->data(), bad->size(), &w, &h));
    }
}

}  // namespace

}  // namespace jpeg_tests
