// Compositions enlarged by a whole "scale": drawn at the canvas's size, then
// each pixel a k x k block, the origin given at the canvas's size as a pixel
// map's is; frames enlarged alike; scales outside 1 to 16, or enlargements
// past the image limits, refused on the member "scale".
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_generate.h"

namespace game_compose_scale_test {

namespace {

// Each colour is a name and its red, green, blue and alpha. The pixel comparisons below repeat
// these bytes, so a change here must be made there too.
const std::vector<game::PaletteColour> kPalette = {
    {"ink", 0x0d, 0x0b, 0x14, 255}, {"aqua", 0x58, 0xd8, 0xc6, 255}, {"red", 0xd9, 0x43, 0x4b, 255}};

// The only source image is one row of two pixels, aqua on the left and red on the right. Two
// different colours make a shift or a mirrored block visible.
std::map<std::string, std::string> Files() {
    return {{"sprites/dot.px", "size 2 1\norigin 0 0\na aqua\nr red\nframe\nar\n"}};
}

// Runs the generator without touching the disk: the reader looks names up in Files() and returns
// false for others. Errors are cleared first, so a test may pass one vector to several calls and
// still find its own message at the front.
bool Compose(const std::string& text, game::GeneratedImage* out, std::vector<std::string>* errors) {
    game::GenerateSources sources;
    sources.palette = &kPalette;
    sources.readFile = [](const std::string& file, std::string* contents) {
        const std::map<std::string, std::string> files = Files();
        const auto f = files.find(file);
        if (f == files.end()) return false;
        *contents = f->second;
        return true;
    };
    errors->clear();
    return game::GenerateImage(text, "sprites/t.gen", "spr_t", std::nullopt, sources, out, errors);
}

// Checks no bounds, so the caller must keep x and y inside the image. In an image 15 wide, (8, 8)
// starts at byte (8 * 15 + 8) * 4 = 512.
std::array<uint8_t, 4> PixelAt(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ComposeScale, EachPixelBecomesABlockAndTheOriginScales) {
    game::GeneratedImage plain, big;
    std::vector<std::string> errors;
    // Both compositions share this text, so they differ in their scale alone. The layer's place is
    // in canvas pixels and is not multiplied by hand for the larger one.
    const std::string layers = R"("layers": [{"source": "sprites/dot.px", "at": [1, 2]}]})";
    ASSERT_TRUE(Compose(R"({"kind": "compose", "size": [5, 4], "origin": [2, 4], "background": "ink", )" + layers,
                    &plain, &errors))
        << errors[0];
    ASSERT_TRUE(Compose(R"({"kind": "compose", "size": [5, 4], "origin": [2, 4], "background": "ink", "scale": 3, )" +
                        layers,
                    &big, &errors))
        << errors[0];
    ASSERT_EQ(big.map.frames.size(), 1u);
    const databuild::Image& image = big.map.frames[0];
    EXPECT_EQ(image.width, 15);
    EXPECT_EQ(image.height, 12);
    EXPECT_EQ(big.map.width, 15);
    EXPECT_EQ(big.map.height, 12);
    EXPECT_EQ(big.map.originX, 6);
    EXPECT_EQ(big.map.originY, 12);
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 15; ++x) {
            // Whole division leads back to the canvas pixel: x of 6, 7 and 8 all give 2.
            ASSERT_EQ(PixelAt(image, x, y), PixelAt(plain.map.frames[0], x / 3, y / 3)) << x << "," << y;
        }
    }
    // The red pixel at (2, 2) of the canvas fills (6..8, 6..8).
    EXPECT_EQ(PixelAt(image, 8, 8), (std::array<uint8_t, 4>{0xd9, 0x43, 0x4b, 255}));
    // One step further right is canvas pixel (3, 2), which the layer does not cover, so the
    // background shows and the block is seen to end at 8.
    EXPECT_EQ(PixelAt(image, 9, 8), (std::array<uint8_t, 4>{0x0d, 0x0b, 0x14, 255}));
}

TEST(ComposeScale, EveryFrameIsEnlarged) {
    game::GeneratedImage out;
    std::vector<std::string> errors;
    ASSERT_TRUE(Compose(R"({"kind": "compose", "size": [2, 1], "scale": 2, "frames": [
                          {"layers": [{"source": "sprites/dot.px"}]},
                          {"layers": [{"source": "sprites/dot.px", "at": [-1, 0]}]}]})",
                    &out, &errors))
        << errors[0];
    ASSERT_EQ(out.map.frames.size(), 2u);
    const std::array<uint8_t, 4> aqua{0x58, 0xd8, 0xc6, 255}, red{0xd9, 0x43, 0x4b, 255}, clear{0, 0, 0, 0};
    // One row for each frame is enough, since a canvas one pixel high becomes two equal rows at
    // scale 2.
    const std::array<uint8_t, 4> expected[2][4] = {{aqua, aqua, red, red}, {red, red, clear, clear}};
    for (size_t f = 0; f < 2; ++f) {
        // The size is asserted before any pixel is read, because PixelAt would read past a smaller
        // image.
        ASSERT_EQ(out.map.frames[f].width, 4);
        ASSERT_EQ(out.map.frames[f].height, 2);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(out.map.frames[f], x, y), expected[f][x]) << f << x << y;
        }
    }
}

// The last two cases would be 8192 and 2048 pixels on a side. Their scales are within 1 to 16, so
// it is the enlarged size that is refused, and the message still names the scale.
TEST(ComposeScale, BadScalesAreRefusedOnTheirMember) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"kind": "compose", "size": [2, 2], "scale": 0, "layers": [{"source": "sprites/dot.px"}]})",
         "sprites/t.gen: member \"scale\": out of range 1 to 16"},
        {R"({"kind": "compose", "size": [2, 2], "scale": 17, "layers": [{"source": "sprites/dot.px"}]})",
         "sprites/t.gen: member \"scale\": out of range 1 to 16"},
        {R"({"kind": "compose", "size": [2, 2], "scale": 1.5, "layers": [{"source": "sprites/dot.px"}]})",
         "sprites/t.gen: member \"scale\": not a whole number"},
        // 512 x 512 is allowed; sixteen times that on a side is not.
        {R"({"kind": "compose", "size": [512, 512], "scale": 16, "layers": [{"source": "sprites/dot.px"}]})",
         "sprites/t.gen: member \"scale\": the enlarged image would be larger than"},
        {R"({"kind": "compose", "size": [1024, 1024], "scale": 2, "layers": [{"source": "sprites/dot.px"}]})",
         "sprites/t.gen: member \"scale\": the enlarged image would be larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        game::GeneratedImage out;
        std::vector<std::string> errors;
        EXPECT_FALSE(Compose(c.text, &out, &errors));
        ASSERT_FALSE(errors.empty());
        // Searching backwards from position 0 matches only at the start, so the message must begin
        // with the file and member; what follows is left open.
        EXPECT_EQ(errors[0].rfind(c.expected, 0), 0u) << errors[0];
    }
}

}  // namespace

}  // namespace game_compose_scale_test
