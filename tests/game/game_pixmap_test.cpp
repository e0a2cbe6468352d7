// The pixel-map reader: drawn and derived frames with their colours, the
// enlargement of size, origin and pixels, the palette rule, and a table of
// malformed maps, each refused with its file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_pixmap.h"

namespace game_pixmap_tests {

namespace {

std::vector<game::PaletteColour> Palette() {
    return {{"ink", 0x0d, 0x0b, 0x14, 255}, {"red", 0xd9, 0x43, 0x4b, 255}, {"clear", 0, 0, 0, 0}};
}

// The pixel at (x, y) as 0xRRGGBBAA.
uint32_t At(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint32_t kInk = 0x0d0b14ffu, kRed = 0xd9434bffu, kClear = 0;

// Frames written and derived from one 3 x 2 picture, enlarged twice: each
// frame's pixels, the size and the origin are those of the enlarged map.
TEST(PixelMap, FramesAreDrawnDerivedAndEnlarged) {
    const std::string text =
        "# a test map\n"
        "size 3 2\n"
        "origin 1 2\n"
        "fps 8\n"
        "scale 2\n"
        "i ink\n"
        "r #d9434b\n"
        "\n"
        "frame\n"
        "ir.\n"
        "..i\n"
        "frame mirror 0\n"
        "frame flip 0\n"
        "frame shift 0 -1 1\n";
    game::PixelMap map;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadPixelMap(text, "sprites/t.px", Palette(), &map, &errors)) << errors[0];
    EXPECT_EQ(map.width, 6);
    EXPECT_EQ(map.height, 4);
    EXPECT_EQ(map.originX, 2);
    EXPECT_EQ(map.originY, 4);
    EXPECT_EQ(map.fps, 8.0f);
    EXPECT_EQ(map.frameLines, (std::vector<int32_t>{9, 12, 13, 14}));
    // Each frame before enlargement, row by row.
    const std::vector<std::vector<uint32_t>> expected = {
        {kInk, kRed, kClear, kClear, kClear, kInk},
        {kClear, kRed, kInk, kInk, kClear, kClear},
        {kClear, kClear, kInk, kInk, kRed, kClear},
        {kClear, kClear, kClear, kRed, kClear, kClear},
    };
    ASSERT_EQ(map.frames.size(), expected.size());
    for (size_t f = 0; f < expected.size(); ++f) {
        ASSERT_EQ(map.frames[f].width, 6);
        ASSERT_EQ(map.frames[f].height, 4);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                EXPECT_EQ(At(map.frames[f], x, y), expected[f][size_t((y / 2) * 3 + x / 2)])
                    << "frame " << f << " at " << x << "," << y;
            }
        }
    }
}

// Colours outside palette.txt are allowed only where the map says so; "."
// may be redefined; a clear hexadecimal colour always conforms.
TEST(PixelMap, ColoursOutsideThePaletteNeedOffpalette) {
    game::PixelMap map;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadPixelMap("size 2 1\norigin 0 0\noffpalette\nz #123456\n. red\nframe\nz.\n", "a.px",
                                   Palette(), &map, &errors));
    ASSERT_EQ(map.frames.size(), 1u);
    EXPECT_EQ(At(map.frames[0], 0, 0), 0x123456ffu);
    EXPECT_EQ(At(map.frames[0], 1, 0), kRed);
    EXPECT_TRUE(game::ReadPixelMap("size 1 1\norigin 0 0\nz #12345600\nframe\nz\n", "a.px", Palette(), &map,
                                   &errors));
    EXPECT_TRUE(errors.empty());
}

TEST(PixelMap, MalformedMapsAreRefusedWithFileAndLine) {
    const std::string head = "size 3 2\norigin 0 0\ni ink\n";  // lines 1-3
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {head + "frame\niii\nii\n", "m.px:6: the row has 2 characters, the size says 3"},
        {head + "frame\niii\niqi\n", "m.px:6: \"q\" is not a palette character"},
        {head + "frame\niii\n", "m.px:4: frame 0 has 1 rows, the size says 2"},
        {head + "frame\niii\nframe\niii\niii\n", "m.px:4: frame 0 has 1 rows, the size says 2"},
        {"origin 0 0\nframe\n...\n", "m.px:2: a frame before \"size <width> <height>\""},
        {"size 3 1\nframe\n...\n", "m.px:2: a frame before \"origin <x> <y>\""},
        {"size 3 1\norigin 0 0\n\nz #123456\nframe\nz..\n",
         "m.px:4: the colour of \"z\" is not in palette.txt (say \"offpalette\" to allow it)"},
        {head + "w white\n", "m.px:4: palette.txt has no colour \"white\""},
        {head + "i red\n", "m.px:4: the palette character \"i\" is given twice"},
        {head + "z #12345\n", "m.px:4: \"#12345\" is not a colour #rrggbb or #rrggbbaa"},
        {head + "frame mirror 0\n", "m.px:4: \"0\" is not an earlier frame"},
        {head + "frame\niii\niii\nframe spin 0\n", "m.px:7: a frame is \"frame\""},
        {head + "frame\niii\niii\nframe shift 0 4 0\n", "m.px:7: a shift is whole numbers within the frame"},
        {head + "frame\niii\niii\nscale 2\n", "m.px:7: keys and palette lines come before the first frame"},
        {"size 0 2\n", "m.px:1: size is \"size <width> <height>\""},
        {"size 3 2\nscale 17\n", "m.px:2: scale is \"scale <k>\", 1 to 16"},
        {"size 3 2\nfps fast\n", "m.px:2: fps is \"fps <frames per second>\""},
        {"size 3 2\ncolour 1\n", "m.px:2: \"colour\" is neither a key"},
        {head, "m.px:4: the map has no frame"},
    };
    for (const auto& c : cases) {
        game::PixelMap map;
        std::vector<std::string> errors;
        EXPECT_FALSE(game::ReadPixelMap(c.text, "m.px", Palette(), &map, &errors)) << c.text;
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0] << "\nexpected: " << c.error;
    }
}

// Derived frames copy a whole frame for a line of text: a map asking for
// many of a large frame is refused instead of growing without bound.
TEST(PixelMap, DerivedFramesDrawOnABudgetSetByTheTextsSize) {
    std::string text = "size 256 256\norigin 0 0\nframe\n";
    for (int i = 0; i < 256; ++i) text += std::string(256, '.') + "\n";
    std::string many = text;
    for (int i = 0; i < 8; ++i) text += "frame mirror 0\n";
    for (int i = 0; i < 40; ++i) many += "frame mirror 0\n";
    game::PixelMap map;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadPixelMap(text, "b.px", Palette(), &map, &errors));
    EXPECT_EQ(map.frames.size(), 9u);
    EXPECT_FALSE(game::ReadPixelMap(many, "b.px", Palette(), &map, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("too many frames for the size of the file"), std::string::npos) << errors[0];
    errors.clear();
    EXPECT_FALSE(game::ReadPixelMap("size 4096 4096\norigin 0 0\nscale 2\nframe\n", "b.px", Palette(), &map,
                                    &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("too large once enlarged"), std::string::npos) << errors[0];
}

}  // namespace

}  // namespace game_pixmap_tests
