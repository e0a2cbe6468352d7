// GIF decoding: colour maps, the transparent index, bleed, a first image
// smaller than the screen, interlacing, and damaged or hostile files.
#include <gtest/gtest.h>

#include <vector>

#include "image_test_util.h"
#include "runner/sprite/read_gif.h"

namespace gif_tests {

namespace {

using namespace image_test;

const std::vector<RGBA> kMap = {{255, 0, 0, 0}, {0, 0, 255, 0}, {10, 20, 30, 0}, {1, 1, 1, 0}};

GIFSpec Simple(int width, int height, Bytes indices) {
    GIFSpec spec;
    spec.screenWidth = spec.width = width;
    spec.screenHeight = spec.height = height;
    spec.globalMap = kMap;
    spec.indices = std::move(indices);
    return spec;
}

std::vector<RGBA> Decode(const Bytes& gif, bool bleed, int32_t* width = nullptr) {
    int32_t w = 0, h = 0;
    BlockGuard pixels{ReadGIF(gif.data(), gif.size(), &w, &h, bleed)};
    if (!pixels.block) return {};
    if (width) *width = w;
    return AllPixels(pixels.block, w, h);
}

TEST(GIFDecode, IndicesTakeTheirColourAndTheTransparentIndexAlphaZero) {
    GIFSpec spec = Simple(3, 1, {0, 1, 2});
    EXPECT_EQ(Decode(MakeGIF(spec), false),
              (std::vector<RGBA>{{255, 0, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 255}}));
    spec.transparent = 1;
    EXPECT_EQ(Decode(MakeGIF(spec), false),
              (std::vector<RGBA>{{255, 0, 0, 255}, {0, 0, 255, 0}, {10, 20, 30, 255}}));
}

TEST(GIFDecode, LocalColourMapWinsOverTheGlobalOne) {
    GIFSpec spec = Simple(2, 1, {0, 1});
    spec.localMap = {{7, 7, 7, 0}, {8, 8, 8, 0}};
    EXPECT_EQ(Decode(MakeGIF(spec), false), (std::vector<RGBA>{{7, 7, 7, 255}, {8, 8, 8, 255}}));
}

TEST(GIFDecode, BleedGivesTransparentPixelsTheMeanOfOpaqueNeighbours) {
    // Red, transparent, blue: the middle takes (127, 0, 127) and stays clear.
    GIFSpec spec = Simple(3, 1, {0, 3, 1});
    spec.transparent = 3;
    const Bytes gif = MakeGIF(spec);
    EXPECT_EQ(Decode(gif, true)[1], (RGBA{127, 0, 127, 0}));
    EXPECT_EQ(Decode(gif, false)[1], (RGBA{1, 1, 1, 0}));
    // A transparent pixel with no opaque neighbour keeps its colour; one
    // recoloured earlier does not count for the next.
    GIFSpec row = Simple(4, 1, {0, 3, 3, 3});
    row.transparent = 3;
    EXPECT_EQ(Decode(MakeGIF(row), true),
              (std::vector<RGBA>{{255, 0, 0, 255}, {255, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}}));
}

TEST(GIFDecode, FirstImageIsPlacedOnTheScreenAtItsOffset) {
    GIFSpec spec = Simple(1, 1, {2});
    spec.screenWidth = 3;
    spec.screenHeight = 2;
    spec.left = 1;
    spec.top = 1;
    spec.background = 0;
    int32_t w = 0;
    EXPECT_EQ(Decode(MakeGIF(spec), false, &w),
              (std::vector<RGBA>{{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255},
                                 {255, 0, 0, 255}, {10, 20, 30, 255}, {255, 0, 0, 255}}));
    EXPECT_EQ(w, 3);
    spec.transparent = 3;
    EXPECT_EQ(Decode(MakeGIF(spec), false)[0], (RGBA{1, 1, 1, 0}));
    // An image reaching past the screen is clipped to it.
    spec.screenWidth = 1;
    spec.screenHeight = 1;
    spec.left = 0;
    spec.top = 0;
    spec.width = 2;
    spec.indices = {2, 0};
    EXPECT_EQ(Decode(MakeGIF(spec), false), (std::vector<RGBA>{{10, 20, 30, 255}}));
}

TEST(GIFDecode, BleedReachesTheClearPaddingNextToTheImageOnly) {
    // A red and a clear pixel at (1, 1) on a clear 4 x 3 screen: every clear
    // pixel touching the red one takes its colour, the rest keep the clear
    // index's.
    GIFSpec spec = Simple(2, 1, {0, 3});
    spec.screenWidth = 4;
    spec.screenHeight = 3;
    spec.left = 1;
    spec.top = 1;
    spec.transparent = 3;
    const RGBA red{255, 0, 0, 0};
    const RGBA clear{1, 1, 1, 0};
    EXPECT_EQ(Decode(MakeGIF(spec), true), (std::vector<RGBA>{red, red, red, clear,
                                                               red, {255, 0, 0, 255}, red, clear,
                                                               red, red, red, clear}));
    // Placed past the screen's corner, the image leaves a clear screen.
    spec.left = 4;
    spec.top = 3;
    EXPECT_EQ(Decode(MakeGIF(spec), true), std::vector<RGBA>(12, clear));
}

TEST(GIFDecode, InterlacedAndAnimatedFilesGiveTheFirstImageInRowOrder) {
    Bytes indices;
    for (int y = 0; y < 9; ++y) indices.push_back(uint8_t(y % 4));
    GIFSpec spec = Simple(1, 9, indices);
    spec.interlaced = true;
    spec.imageCount = 3;
    const std::vector<RGBA> pixels = Decode(MakeGIF(spec), false);
    ASSERT_EQ(pixels.size(), 9u);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(pixels[y].r, kMap[y % 4].r) << y;
}

TEST(GIFDecode, SizeComesFromTheLogicalScreen) {
    GIFSpec spec = Simple(1, 1, {0});
    spec.screenWidth = 5;
    spec.screenHeight = 4;
    const Bytes gif = MakeGIF(spec);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadGIF_GetSize(gif.data(), gif.size(), &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
}

// The GIF with its global colour map taken out.
Bytes WithoutGlobalMap(Bytes gif) {
    const size_t mapSize = size_t(3) << ((gif[10] & 7) + 1);
    gif[10] &= 0x7F;
    gif.erase(gif.begin() + 13, gif.begin() + 13 + long(mapSize));
    return gif;
}

// Without any colour map the image is the clear block of the screen's size.
TEST(GIFDecode, NoColourMapGivesTheClearBlock) {
    std::vector<uint8_t> indices(64);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 4);
    int32_t width = 0;
    const std::vector<RGBA> pixels = Decode(WithoutGlobalMap(MakeGIF(Simple(8, 8, indices))), false, &width);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(pixels, std::vector<RGBA>(64, RGBA{0, 0, 0, 0}));
}

TEST(GIFDecode, DamagedOrHostileFilesFail) {
    std::vector<uint8_t> indices(64);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 4);
    const Bytes good = MakeGIF(Simple(8, 8, indices));
    ASSERT_FALSE(Decode(good, false).empty());
    LogCapture log;
    // Every cut before the image's last data block ends.
    for (size_t length = 0; length + 2 < good.size(); ++length) {
        const Bytes cut(good.begin(), good.begin() + length);
        EXPECT_TRUE(Decode(cut, true).empty()) << length;
    }
    EXPECT_TRUE(log.Has("ReadGIF :: a GIF error occured"));

    Bytes hugeScreen = good;
    hugeScreen[6] = hugeScreen[7] = 0xFF;
    Bytes hugeImage = good;
    const size_t descriptor = 13 + 12;  // header, screen, 4-entry map
    ASSERT_EQ(hugeImage[descriptor], 0x2C);
    hugeImage[descriptor + 5] = hugeImage[descriptor + 6] = 0xFF;
    GIFSpec noImage = Simple(1, 1, {0});
    noImage.imageCount = 0;
    const Bytes refused[] = {hugeScreen, hugeImage, MakeGIF(noImage)};
    for (const Bytes& gif : refused) EXPECT_TRUE(Decode(gif, false).empty());
    int32_t w = 0, h = 0;
    EXPECT_FALSE(ReadGIF_GetSize(hugeScreen.data(), hugeScreen.size(), &w, &h));
    EXPECT_FALSE(ReadGIF_GetSize(good.data(), 5, &w, &h));
}

}  // namespace

}  // namespace gif_tests
