// The GIF writer's colour quantiser on pixels made in memory: flat colours
// come back close (black and white exactly, through the reserved neurons),
// a gradient stays near its source, small frames are refused and frames
// under 3000 pixels still finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runner/room/gif_quantiser.h"

namespace gif_quantiser_tests {

namespace {

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

int Distance(const GifQuantised& table, uint8_t index, uint32_t pixel) {
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    const uint8_t* c = table.colours[index];
    return std::max({std::abs(c[0] - r), std::abs(c[1] - g), std::abs(c[2] - b)});
}

TEST(GifQuantiser, FlatColoursComeBackCloseAndBlackAndWhiteExactly) {
    const uint32_t colours[8] = {Rgb(0, 0, 0),     Rgb(255, 255, 255), Rgb(200, 30, 40),  Rgb(20, 180, 60),
                                 Rgb(40, 60, 210), Rgb(250, 220, 10),  Rgb(120, 120, 120), Rgb(90, 10, 150)};
    // 64 x 64 in eight bands of eight rows.
    std::vector<uint32_t> pixels(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pixels[size_t(y * 64 + x)] = colours[y / 8];
    GifQuantised table;
    std::vector<uint8_t> indices(pixels.size());
    ASSERT_TRUE(GifQuantiser_Run(pixels.data(), int32_t(pixels.size()), &table, indices.data()));
    for (int band = 0; band < 8; ++band) {
        const size_t at = size_t(band * 8 * 64 + 5);
        SCOPED_TRACE(testing::Message() << "band " << band);
        // Every pixel of a band maps to the same entry.
        for (int x = 0; x < 64; ++x) EXPECT_EQ(indices[size_t(band * 8 * 64 + x)], indices[at]);
        EXPECT_LE(Distance(table, indices[at], colours[band]), band < 2 ? 0 : 4);
    }
}

TEST(GifQuantiser, AGradientStaysNearItsSource) {
    // 256 x 128: red across, green down, blue fixed (8,192 colours).
    std::vector<uint32_t> pixels(256 * 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) pixels[size_t(y * 256 + x)] = Rgb(uint8_t(x), uint8_t(y * 2), 128);
    GifQuantised table;
    std::vector<uint8_t> indices(pixels.size());
    ASSERT_TRUE(GifQuantiser_Run(pixels.data(), int32_t(pixels.size()), &table, indices.data()));
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int d = Distance(table, indices[i], pixels[i]);
        worst = std::max(worst, d);
        total += d;
    }
    // 256 entries over 8,192 colours, trained on one pixel in 30: a mapping
    // gone wrong (sort, index or search) lands far off.
    EXPECT_LE(worst, 56);
    EXPECT_LE(total / double(pixels.size()), 14.0);
}

TEST(GifQuantiser, RefusesSmallFramesAndFinishesShortOnes) {
    struct Case {
        int32_t count;
        bool trained;
    };
    // 502 refused, 503 the least; 1600 (40 x 40) and 2999 give cycles under
    // one sample each.
    for (const Case c : {Case{500, false}, Case{502, false}, Case{503, true}, Case{1600, true}, Case{2999, true}}) {
        SCOPED_TRACE(testing::Message() << c.count << " pixels");
        std::vector<uint32_t> pixels(size_t(c.count));
        for (int32_t i = 0; i < c.count; ++i) pixels[size_t(i)] = Rgb(uint8_t(i * 7), uint8_t(i * 13), uint8_t(i));
        GifQuantised table{};
        std::vector<uint8_t> indices(size_t(c.count), 0xEE);
        EXPECT_EQ(GifQuantiser_Run(pixels.data(), c.count, &table, indices.data()), c.trained);
        if (!c.trained) {
            EXPECT_EQ(indices[0], 0xEE) << "nothing written";
        }
    }
}

}  // namespace

}  // namespace gif_quantiser_tests
