// The runner's QOI-style format: every op, the index and its hash, runs
// clipped at the last pixel, the bzip2-packed form, and truncated, mismatched
// or hostile images refused.
#include <gtest/gtest.h>

#include <vector>

#include "image_test_util.h"
#include "runner/sprite/read_fioq.h"

namespace fioq_tests {

namespace {

using namespace image_test;

// Hand-written op bytes are wrapped into images by MakeFioq and MakePacked, decoded by ReadFioq
// and compared with literal colours. Decoding starts from opaque black, kStart, so that is the
// expected colour until an op changes a channel. A successful decode returns a block and sets the
// size; a refused one returns null, sets width and height to -1 and logs the failure.
const RGBA kStart{0, 0, 0, 255};

// Rows ending in 0x3F tell storing from not storing: 0x80 changes no channel, yet 0x3F then finds
// the pixel, while after the run 0x40 the slot still holds its initial zeros, alpha included.
TEST(FioqDecode, OpsChangeTheCurrentPixelAndTheIndex) {
    struct Case {
        const char* name;
        uint16_t width;
        Bytes ops;
        std::vector<RGBA> want;
    };
    // Differences are two's complement fields added modulo 256. 0x9C is 10 01 11 00: red +1, green
    // -1 (255), blue 0. 0xCF 0x87 carries 5, 4 and 4 bits: 15, -8, 7. 0xE8 0x3F 0xE1 carries four
    // 5-bit fields: -16, 15, -1, +1, the last wrapping alpha from 255 to 0. The low bits of 0xF5,
    // 0101, select green and alpha. Slot 0x3F agrees with xoring the channels and keeping six
    // bits: 1^2^3^255 is 255, and 255 & 63 is 63.
    const Case cases[] = {
        {"channels then short run", 2, {0xFE, 16, 32, 48, 0x40}, {{16, 32, 48, 255}, {16, 32, 48, 255}}},
        {"index before any store", 1, {0x00}, {{0, 0, 0, 0}}},
        {"diff 80 stores the pixel", 2, {0x80, 0x3F}, {kStart, kStart}},
        {"F0 stores the pixel", 2, {0xF0, 0x3F}, {kStart, kStart}},
        {"runs do not store", 2, {0x40, 0x3F}, {kStart, {0, 0, 0, 0}}},
        {"1-byte diff wraps", 1, {0x9C}, {{1, 255, 0, 255}}},
        {"2-byte diff", 1, {0xCF, 0x87}, {{15, 248, 7, 255}}},
        {"3-byte diff with alpha", 1, {0xE8, 0x3F, 0xE1}, {{240, 15, 255, 0}}},
        {"some channels", 1, {0xF5, 7, 9}, {{0, 7, 0, 9}}},
        {"index by hash", 3, {0xFE, 1, 2, 3, 0xFE, 9, 9, 9, 0x3F}, {{1, 2, 3, 255}, {9, 9, 9, 255}, {1, 2, 3, 255}}},
        {"run clipped at the last pixel", 3, {0x7F, 0xFF}, {kStart, kStart, kStart}},
        {"ops after the last pixel ignored", 1, {0x80, 0xC0}, {kStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes blob = MakeFioq(c.width, 1, c.ops);
        int32_t w = 0, h = 0;
        BlockGuard pixels{ReadFioq(blob.data(), blob.size(), &w, &h)};
        ASSERT_NE(pixels.block, nullptr);
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, 1);
        EXPECT_EQ(AllPixels(pixels.block, w, h), c.want);
    }
}

TEST(FioqDecode, LongRunWritesUpTo8224Pixels) {
    // The long run holds 13 bits plus 33: 0x1FFF + 33 = 8224 pixels, and the 0xFE op before it
    // writes one more, 8225 in all.
    const Bytes blob = MakeFioq(8225, 1, {0xFE, 1, 2, 3, 0x7F, 0xFF});
    int32_t w = 0, h = 0;
    BlockGuard pixels{ReadFioq(blob.data(), blob.size(), &w, &h)};
    ASSERT_NE(pixels.block, nullptr);
    EXPECT_EQ(AllPixels(pixels.block, w, h), std::vector<RGBA>(8225, RGBA{1, 2, 3, 255}));
    // One pixel more than the run covers: the stream ends early.
    LogCapture log;
    const Bytes longer = MakeFioq(8226, 1, {0xFE, 1, 2, 3, 0x7F, 0xFF});
    EXPECT_EQ(ReadFioq(longer.data(), longer.size(), &w, &h), nullptr);
    EXPECT_EQ(w, -1);
}

TEST(FioqDecode, PackedImageUnpacksToTheSamePixels) {
    const Bytes inner = MakeFioq(2, 2, {0xFE, 7, 8, 9, 0x42});
    const Bytes packed = MakePacked(2, 2, inner);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadFioq_GetSize(packed.data(), packed.size(), &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    BlockGuard pixels{ReadFioq(packed.data(), packed.size(), &w, &h)};
    ASSERT_NE(pixels.block, nullptr);
    EXPECT_EQ(AllPixels(pixels.block, 2, 2), std::vector<RGBA>(4, RGBA{7, 8, 9, 255}));
}

TEST(FioqDecode, EveryTruncatedStreamFails) {
    // The four ops write one pixel each, the final run of 33 being clipped to one, so the last
    // pixel needs the last byte and no shorter prefix is complete.
    const Bytes blob = MakeFioq(4, 1, {0xFE, 10, 20, 30, 0xCF, 0x87, 0xE8, 0x3F, 0xE1, 0x60, 0x00});
    int32_t w = 0, h = 0;
    BlockGuard whole{ReadFioq(blob.data(), blob.size(), &w, &h)};
    ASSERT_NE(whole.block, nullptr);
    LogCapture log;
    for (size_t length = 0; length < blob.size(); ++length) {
        const Bytes cut(blob.begin(), blob.begin() + length);
        EXPECT_EQ(ReadFioq(cut.data(), cut.size(), &w, &h), nullptr) << length;
        EXPECT_EQ(w, -1);
    }
    EXPECT_EQ(log.lines.size(), blob.size());
}

TEST(FioqDecode, BadHeadersAndPackedDataAreRefused) {
    const Bytes inner = MakeFioq(2, 1, {0x41});
    Bytes wrongMagic = MakeFioq(1, 1, {0x80});
    wrongMagic[0] = 'g';
    Bytes innerNotFioq = inner;
    innerNotFioq[0] = 'x';
    Bytes damagedPacked = MakePacked(2, 1, inner);
    // Xor with a nonzero value is sure to change the byte, whatever the packer wrote there.
    damagedPacked[damagedPacked.size() - 6] ^= 0x55;
    const Bytes packed = MakePacked(2, 1, inner);
    struct Case {
        const char* name;
        Bytes blob;
    };
    // Outer 1 x 2 and inner 2 x 1 both hold two pixels, so that row is refused only if the
    // dimensions themselves are compared, not the pixel count.
    const Case cases[] = {
        {"wrong magic", wrongMagic},
        {"no width", MakeFioq(0, 1, {0x80})},
        {"too wide", MakeFioq(IMAGE_MAX_DIMENSION + 1, 1, {0x7F, 0xFF, 0x7F, 0xFF})},
        {"stream too short for the size", MakeFioq(9000, 1, {0x7F})},
        {"packed inner not fioq", MakePacked(2, 1, innerNotFioq)},
        {"packed inner of another size", MakePacked(1, 2, inner)},
        {"packed size too small", MakePacked(2, 1, inner, int64_t(inner.size()) - 1)},
        {"packed size below a header", MakePacked(2, 1, inner, 11)},
        {"packed size absurd", MakePacked(2, 1, inner, 0xFFFFFFFFLL)},
        {"packed data damaged", damagedPacked},
        {"packed data cut", Bytes(packed.begin(), packed.end() - 5)},
        {"packed data missing", Bytes(packed.begin(), packed.begin() + 12)},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the -1 below must come from this call.
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadFioq(c.blob.data(), c.blob.size(), &w, &h), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    EXPECT_GE(log.lines.size(), std::size(cases));
    int32_t w = 0, h = 0;
    EXPECT_FALSE(ReadFioq_GetSize(wrongMagic.data(), wrongMagic.size(), &w, &h));
    EXPECT_FALSE(ReadFioq_GetSize(inner.data(), 11, &w, &h));
}

}  // namespace

}  // namespace fioq_tests
