// Shared decoding: recognition by first bytes, halving, the raw formats, the
// decode-by-format entry and decode jobs through the job poster.
#include <gtest/gtest.h>

#include <vector>

#include "image_test_util.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"

namespace image_decode_tests {

namespace {

using namespace image_test;

// Builds tiny images in memory and checks detection, shrinking, raw headers, direct decoding and
// decode jobs against exact values. RawImage writes a 16-byte header (the tag and three
// little-endian words) and then a byte ramp whose length need not fit the header, so bad blobs can
// be made too. In the job tests an entry such as ReadPNG_Async posts to RunAtOnce, which runs the
// job on the spot, and Completion stores the outcome in g_result. The result can therefore be read
// as soon as the entry returns.
Bytes RawImage(uint32_t width, uint32_t height, uint32_t depth, size_t pixelBytes) {
    Bytes out = {'R', 'A', 'W', ' '};
    for (uint32_t v : {width, height, depth}) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    for (size_t i = 0; i < pixelBytes; ++i) out.push_back(uint8_t(i));
    return out;
}

TEST(ImageFormat, IsTakenFromTheFirstBytes) {
    struct Case {
        Bytes bytes;
        ImageFormat format;
    };
    // Cut-off signatures count as Unknown: FF D8 lacks the third JPEG byte, and a bare "GIF" is
    // too short. The last row is a blob of size zero.
    const Case cases[] = {
        {{0x89, 'P', 'N', 'G', 0x0D}, ImageFormat::PNG},
        {{'G', 'I', 'F', '8', '9'}, ImageFormat::GIF},
        {{'f', 'i', 'o', 'q'}, ImageFormat::Fioq},
        {{'2', 'z', 'o', 'q'}, ImageFormat::Fioq},
        {{0xFF, 0xD8, 0xFF}, ImageFormat::JPEG},
        {{'D', 'D', 'S', ' '}, ImageFormat::DDS},
        {{'R', 'A', 'W', ' '}, ImageFormat::Raw},
        {{0x13, 0xAB, 0xA1, 0x5C}, ImageFormat::RawPage},
        {{0xFF, 0xD8}, ImageFormat::Unknown},
        {{'G', 'I', 'F'}, ImageFormat::Unknown},
        {{'B', 'M', 0, 0}, ImageFormat::Unknown},
        {{}, ImageFormat::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image_DetectFormat(c.bytes.data(), c.bytes.size()), c.format) << c.bytes.size();
    }
}

TEST(ImageHalve, AveragesTwoByTwoBlocksInPlace) {
    // 4 x 2: each 2 x 2 block gives its truncated per-channel mean.
    std::vector<RGBA> pixels = {
        {0, 10, 255, 255}, {1, 20, 255, 0},   {100, 0, 0, 4}, {100, 0, 0, 4},
        {2, 30, 255, 255}, {4, 41, 254, 255}, {100, 0, 0, 4}, {101, 3, 0, 5},
    };
    // Source and target are the same array, so a result must not overwrite samples that a later
    // block still has to read.
    Image_Halve(2, 1, pixels.data(), 4, 2, pixels.data());
    // Red is (0 + 1 + 2 + 4) / 4 = 1.75, cut to 1, which tells truncation from rounding; alpha is
    // 765 / 4, cut to 191.
    EXPECT_EQ(pixels[0], (RGBA{1, 25, 254, 191}));
    EXPECT_EQ(pixels[1], (RGBA{100, 0, 0, 4}));
}

TEST(ImageHalve, OddSizesStepBySourceOverTarget) {
    // 5 x 2 to 2 x 1: the step is 2.5, so columns 0 and 2 start the blocks.
    std::vector<RGBA> pixels(10);
    for (int i = 0; i < 10; ++i) pixels[i] = {uint8_t(i * 10), 0, 0, 255};
    // The expected means are 120 / 4 = 30 and 200 / 4 = 50. Column 4 (values 40 and 90) falls in
    // neither block.
    Image_Halve(2, 1, pixels.data(), 5, 2, pixels.data());
    EXPECT_EQ(pixels[0].r, (0 + 10 + 50 + 60) / 4);
    EXPECT_EQ(pixels[1].r, (20 + 30 + 70 + 80) / 4);
}

TEST(ImageScaleDown, HalvesWhileTheFactorAndSizesAllow) {
    struct Case {
        int32_t width, height, factor, wantWidth, wantHeight;
    };
    // Both sides halve together until the factor is used up or a side is 1: 100 x 60 by 4 goes
    // through 50 x 30 to 25 x 15, 6 x 2 by 8 stops at 3 x 1 after one step, and 3 x 1 cannot
    // start.
    const Case cases[] = {
        {100, 60, 4, 25, 15}, {3, 1, 4, 3, 1}, {8, 8, 8, 1, 1}, {8, 8, 16, 1, 1}, {5, 9, 1, 5, 9}, {6, 2, 8, 3, 1},
    };
    for (const Case& c : cases) {
        std::vector<RGBA> pixels(size_t(c.width) * c.height, RGBA{9, 9, 9, 9});
        int32_t w = c.width;
        int32_t h = c.height;
        Image_ScaleDown(pixels.data(), &w, &h, c.factor);
        EXPECT_EQ(w, c.wantWidth);
        EXPECT_EQ(h, c.wantHeight);
        EXPECT_EQ(pixels[0], (RGBA{9, 9, 9, 9}));
    }
}

TEST(RawImages, HeaderIsCheckedAgainstTheBlob) {
    int32_t w = 0, h = 0, depth = 0;
    // Depth 0 takes four bytes a pixel, so 2 x 3 needs exactly 24; depth 1 below takes two, so 12.
    const Bytes good = RawImage(2, 3, 0, 24);
    ASSERT_TRUE(ReadRAW_Header(good.data(), good.size(), &w, &h, &depth));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(depth, 0);
    const Bytes sixteen = RawImage(2, 3, 1, 12);
    ASSERT_TRUE(ReadRAW_Header(sixteen.data(), sixteen.size(), &w, &h, &depth));
    EXPECT_EQ(depth, 1);

    LogCapture log;
    // In the overflow row, 2^30 x 4 x 4 is 2^34, whose low 32 bits are 0, so a 32-bit product
    // would seem to fit the 16 bytes present.
    const Bytes refused[] = {
        RawImage(2, 3, 0, 23),            // one byte short
        RawImage(2, 3, 1, 11),            // 16-bit, one byte short
        RawImage(0, 3, 0, 0),             // no pixels
        RawImage(0x40000000, 4, 0, 16),   // absurd width; w x h x 4 overflows 32 bits
        Bytes{'R', 'A', 'W', ' ', 1, 0},  // header cut short
    };
    for (const Bytes& blob : refused) EXPECT_FALSE(ReadRAW_Header(blob.data(), blob.size(), &w, &h, &depth));
    // One log line is expected for each refusal; the capture starts after the accepted headers.
    EXPECT_EQ(log.lines.size(), std::size(refused));
}

TEST(RawImages, PageHeaderGivesTwentyFourBitSizes) {
    // The width is in bytes 7 to 9 and the height in bytes 10 to 12, low byte first: 34 02 00 is
    // 0x234 and 00 01 00 is 0x100. The header is thus 13 bytes long and EE is already payload.
    Bytes page = {0x13, 0xAB, 0xA1, 0x5C, 0, 0, 0, 0x34, 0x02, 0x00, 0x00, 0x01, 0x00, 0xEE};
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadRawPage_Header(page.data(), page.size(), &w, &h));
    EXPECT_EQ(w, 0x234);
    EXPECT_EQ(h, 0x100);
    LogCapture log;
    // Twelve bytes cut off the last byte of the height.
    EXPECT_FALSE(ReadRawPage_Header(page.data(), 12, &w, &h));
    page[9] = 0x01;  // width 0x010234: past the largest side
    EXPECT_FALSE(ReadRawPage_Header(page.data(), page.size(), &w, &h));
}

TEST(ImageDecode, DecodesEachPixelFormatByItsFirstBytes) {
    const std::vector<RGBA> two = {{10, 20, 30, 255}, {40, 50, 60, 128}};
    const Bytes png = MakeRGBAPNG(2, 1, two);
    // Op FE carries RGB and leaves alpha at the starting 255; op FF carries all four channels.
    const Bytes fioq = MakeFioq(2, 1, {0xFE, 10, 20, 30, 0xFF, 40, 50, 60, 128});
    // Asks for the header alone, so that the real pixels can be appended in place of the ramp.
    Bytes raw = RawImage(2, 1, 0, 0);
    for (const RGBA& p : two) raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
    GIFSpec gif;
    gif.screenWidth = 2;
    gif.width = 2;
    gif.globalMap = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    gif.indices = {0, 1};
    const Bytes gifBytes = MakeGIF(gif);
    const Bytes* blobs[] = {&png, &fioq, &raw};
    for (const Bytes* blob : blobs) {
        int32_t w = 0, h = 0;
        // The guard owns the block, so it is freed even when an ASSERT below leaves the test
        // early.
        BlockGuard pixels{Image_Decode(blob->data(), blob->size(), &w, &h, true, true)};
        ASSERT_NE(pixels.block, nullptr);
        ASSERT_EQ(w, 2);
        ASSERT_EQ(h, 1);
        EXPECT_EQ(AllPixels(pixels.block, 2, 1), two);
    }
    int32_t w = 0, h = 0;
    BlockGuard gifPixels{Image_Decode(gifBytes.data(), gifBytes.size(), &w, &h, false, false)};
    ASSERT_NE(gifPixels.block, nullptr);
    // GIF is kept out of the shared loop because its palette has no alpha: the second pixel comes
    // back with 255 instead of 128.
    EXPECT_EQ(PixelAt(gifPixels.block, 2, 1, 0), (RGBA{40, 50, 60, 255}));
}

TEST(ImageDecode, RefusesFormatsThatAreNotRGBA) {
    LogCapture log;
    // The 16-bit raw image and the 1 x 1 raw page have complete headers, so it is their format
    // that is refused, not a short blob.
    const Bytes blobs[] = {
        RawImage(2, 1, 1, 4),
        Bytes{'D', 'D', 'S', ' ', 124, 0, 0, 0},
        Bytes{0x13, 0xAB, 0xA1, 0x5C, 0, 0, 0, 1, 0, 0, 1, 0, 0},
        Bytes{'B', 'M', 'P', '!'},
    };
    for (const Bytes& blob : blobs) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(Image_Decode(blob.data(), blob.size(), &w, &h, false, false), nullptr);
        // A failed decode overwrites the sizes with -1, so the zeros set above must not survive.
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    EXPECT_EQ(log.lines.size(), std::size(blobs));
}

// Runs posted jobs at once, or refuses them.
struct JobResult {
    std::vector<RGBA> pixels;
    int32_t width = 0;
    int32_t height = 0;
    int64_t user = 0;
    // Counted so that a completion that does not run, or runs twice, is noticed.
    int calls = 0;
};
// The poster and the completion are plain function pointers and cannot capture, so the tests share
// state with them through these globals.
JobResult g_result;
bool g_refuse = false;

// Stands in for a job queue: 1 means the job was taken and has already finished, -1 means it was
// refused and not run.
int64_t RunAtOnce(void (*function)(void*), void* argument, int32_t token) {
    if (g_refuse) return -1;
    function(argument);
    return 1;
}

// The completion owns the block it is handed, so the pixels are copied out before the block is
// freed.
void Completion(void* pixels, int32_t width, int32_t height, int64_t user) {
    ++g_result.calls;
    g_result.width = width;
    g_result.height = height;
    g_result.user = user;
    // The null test matters because a failure comes with sizes of -1, and -1 x -1 would make
    // AllPixels copy one pixel from a null pointer.
    g_result.pixels = pixels ? AllPixels(pixels, width, height) : std::vector<RGBA>{};
    MemoryManager_Free(pixels);
}

class DecodeJobs : public ::testing::Test {
protected:
    void SetUp() override {
        g_result = {};
        g_refuse = false;
        ImageDecode_SetJobPoster(RunAtOnce);
    }
    // The poster and the scale are process-wide; googletest runs this after a failed ASSERT too,
    // so later tests start from the defaults.
    void TearDown() override {
        ImageDecode_SetJobPoster(nullptr);
        g_TextureGlobalScale.store(1);
    }
};

TEST_F(DecodeJobs, EachFormatDecodesAndHandsBackTheUserValue) {
    using AsyncEntry = bool (*)(const void*, size_t, ImageDecodeCompletion, int64_t, int32_t, bool);
    const std::vector<RGBA> one = {{1, 2, 3, 255}};
    GIFSpec gif;
    // The second entry is unused, but giflib accepts only colour maps whose size is a power of
    // two.
    gif.globalMap = {{1, 2, 3, 0}, {0, 0, 0, 0}};
    gif.indices = {0};
    struct Case {
        AsyncEntry entry;
        Bytes blob;
    };
    const Case cases[] = {
        {ReadPNG_Async, MakeRGBAPNG(1, 1, one)},
        {ReadFioq_Async, MakeFioq(1, 1, {0xFE, 1, 2, 3})},
        {ReadGIF_Async, MakeGIF(gif)},
        {ReadJPEG_Async, MakeJPEG(8, 8, 1, Bytes(64, 77))},
    };
    // Wider than 32 bits, so a cut to int32_t on the way through the job would show. It also
    // changes for each format.
    int64_t user = 0x1234567890LL;
    for (const Case& c : cases) {
        g_result = {};
        ASSERT_TRUE(c.entry(c.blob.data(), c.blob.size(), Completion, user, -1, false));
        EXPECT_EQ(g_result.calls, 1);
        EXPECT_EQ(g_result.user, user);
        ASSERT_FALSE(g_result.pixels.empty());
        ++user;
    }
    // g_result still holds the last case here, the flat grey JPEG.
    EXPECT_EQ(g_result.width, 8);
    EXPECT_EQ(g_result.pixels[0], (RGBA{77, 77, 77, 255}));
}

TEST_F(DecodeJobs, PNGJobScalesOnlyWithTheFlag) {
    const Bytes png = MakeRGBAPNG(4, 2, std::vector<RGBA>(8, RGBA{8, 8, 8, 8}));
    g_TextureGlobalScale.store(2);
    ASSERT_TRUE(ReadPNG_Async(png.data(), png.size(), Completion, 0, -1, true));
    EXPECT_EQ(g_result.width, 2);
    EXPECT_EQ(g_result.height, 1);
    // The global scale is still 2, so the full 4 x 2 size shows that the flag alone turns scaling
    // off.
    ASSERT_TRUE(ReadPNG_Async(png.data(), png.size(), Completion, 0, -1, false));
    EXPECT_EQ(g_result.width, 4);
    EXPECT_EQ(g_result.height, 2);
}

TEST_F(DecodeJobs, FailedDecodeCallsTheCompletionWithNothing) {
    LogCapture log;
    const Bytes bad = MakeFioq(2, 2, {0x40});
    // The request is valid and gets posted, so the entry answers true; the failure is reported
    // through the completion alone.
    ASSERT_TRUE(ReadFioq_Async(bad.data(), bad.size(), Completion, 7, -1, false));
    EXPECT_EQ(g_result.calls, 1);
    EXPECT_EQ(g_result.width, -1);
    EXPECT_EQ(g_result.height, -1);
    EXPECT_TRUE(g_result.pixels.empty());
}

TEST_F(DecodeJobs, RefusedOrInvalidRequestsAnswerFalseWithoutACall) {
    const Bytes blob = MakeFioq(1, 1, {0xFE, 1, 2, 3});
    EXPECT_FALSE(ReadFioq_Async(nullptr, 4, Completion, 0, -1, false));
    EXPECT_FALSE(ReadFioq_Async(blob.data(), 0, Completion, 0, -1, false));
    EXPECT_FALSE(ReadFioq_Async(blob.data(), blob.size(), nullptr, 0, -1, false));
    g_refuse = true;
    // The blob is not a PNG, but that plays no part: the poster turns the job down before anything
    // is decoded.
    EXPECT_FALSE(ReadPNG_Async(blob.data(), blob.size(), Completion, 0, -1, false));
    ImageDecode_SetJobPoster(nullptr);
    EXPECT_FALSE(ReadGIF_Async(blob.data(), blob.size(), Completion, 0, -1, false));
    EXPECT_EQ(g_result.calls, 0);
}

}  // namespace

}  // namespace image_decode_tests
