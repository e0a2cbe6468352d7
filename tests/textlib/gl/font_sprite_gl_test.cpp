// Sprite fonts and superfonts end to end on the OpenGL device (SDL's
// offscreen driver on Mesa) through the harness on the real start-up, no
// service faked: the fixture's probe object makes a sprite font from the
// fixture's three-frame sprite and a superfont of the fallback font and
// that sprite font in its Create event, and draws a text in each in its
// Draw event. The frame read back shows each character's sprite frame,
// trimmed, where the layout put it, and the superfont's text shows glyphs
// of both its fonts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace font_sprite_gl_test {

using textlib_fixture::kGlyphFrames;

VNL_VAR(draw);
VNL_FUNC(asset_get_index);

constexpr uint32_t kGrey = 0xFF808080u;
constexpr double kSpriteTextX = 100, kSpriteTextY = 100;
constexpr double kSuperTextX = 100, kSuperTextY = 200;
constexpr double kSeparation = 1;

int g_draws = 0;

// The probe's Create event: the sprite font ("ABC" on the three frames,
// proportional) and a superfont of every fallback glyph with "A" taken from
// the sprite font.
void MakeFonts(CInstance* self, CInstance* other) {
    vnl::Frame f("font_sprite_gl_test_create", self, other);
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_sprite_ext, vnl::Call(f, vnl_fn_asset_get_index, "spr_glyphs"),
              "ABC", true, kSeparation);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_super_create, "fnt_super");
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_super_glyph_copy_all, "fnt_super", "ruzovazo_fallback_font", false);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_super_glyph_copy, "fnt_super", "spr_glyphs", true, "A");
}

// The probe's Draw event: one text in each font.
void DrawTexts(CInstance* self, CInstance* other) {
    vnl::Frame f("font_sprite_gl_test_draw", self, other);
    textlib::CallOn(f, vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "[spr_glyphs]ABC"), vnl_var_draw,
                    {kSpriteTextX, kSpriteTextY});
    textlib::CallOn(f, vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "[fnt_super]Aa"), vnl_var_draw,
                    {kSuperTextX, kSuperTextY});
    ++g_draws;
}

// Where the pixels of one colour lie in a read-back rectangle.
struct Patch {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

class FontSpriteGl : public RoomGlFixture {
protected:
    FontSpriteGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_draws = 0;
        RoomGlFixture::SetUp();
    }
    // The read-back rectangle at (x0, y0).
    struct Region {
        int x0, y0, width, height;
        std::vector<uint32_t> pixels;
        // The pixels near the colour (channels within 40), in engine
        // target coordinates.
        Patch Find(uint8_t r, uint8_t g, uint8_t b) const {
            Patch patch;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                    if (std::abs(int(p & 0xFF) - r) > 40 || std::abs(int((p >> 8) & 0xFF) - g) > 40 ||
                        std::abs(int((p >> 16) & 0xFF) - b) > 40) {
                        continue;
                    }
                    ++patch.count;
                    patch.left = std::min(patch.left, x0 + x), patch.right = std::max(patch.right, x0 + x + 1);
                    patch.top = std::min(patch.top, y0 + y), patch.bottom = std::max(patch.bottom, y0 + y + 1);
                }
            }
            return patch;
        }
    };
    Region Read(int x0, int y0, int width, int height) {
        Region region{x0, y0, width, height, GlTest_EngineRect(x0, y0, width, height)};
        EXPECT_EQ(region.pixels.size(), size_t(width * height));
        region.pixels.resize(size_t(width * height));
        return region;
    }
    textlib_fixture::ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                                        reinterpret_cast<CompiledFunction>(&MakeFonts)};
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawTexts)};
};

TEST_F(FontSpriteGl, SpriteFrameGlyphsAndASuperfontOfBothFontsDraw) {
    textlib_fixture::FixtureOptions options;
    options.spriteFonts = true;
    databuild::Description game = textlib_fixture::Data(options);
    game.header->windowWidth = 640;
    game.header->windowHeight = 480;
    databuild::LayerRecord background = RoomGl_BackgroundLayer(kGrey);
    background.id = 2;  // the instances' layer is 1
    (*game.rooms)[0].layers.push_back(background);
    ROOM_GL_START(game);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_draws, 2);

    // The sprite font's text: each frame's trimmed image, where its glyph's
    // offsets put it. The pen starts at the text's x; each quad starts at
    // the pen minus the sprite's x origin, and at the line's top plus the
    // frame's trim offset minus the y origin; the pen advances by the
    // trimmed width plus the separation.
    const Region text = Read(int(kSpriteTextX) - 20, int(kSpriteTextY) - 20, 80, 50);
    double pen = kSpriteTextX;
    Patch patches[3];
    for (int i = 0; i < 3; ++i) {
        const textlib_fixture::GlyphFrame& frame = kGlyphFrames[i];
        SCOPED_TRACE(i);
        const Patch patch = text.Find(frame.r, frame.g, frame.b);
        patches[i] = patch;
        EXPECT_EQ(patch.count, frame.width * frame.height) << "the whole trimmed image, nothing else";
        EXPECT_EQ(patch.right - patch.left, frame.width);
        EXPECT_EQ(patch.bottom - patch.top, frame.height);
        EXPECT_EQ(patch.left, int(pen - textlib_fixture::kGlyphOriginX));
        pen += frame.width + kSeparation;
    }
    // The frames keep their vertical places relative to each other.
    EXPECT_EQ(patches[1].top - patches[0].top, kGlyphFrames[1].top - kGlyphFrames[0].top);
    EXPECT_EQ(patches[2].top - patches[0].top, kGlyphFrames[2].top - kGlyphFrames[0].top);
    EXPECT_NEAR(patches[0].top, kSpriteTextY + kGlyphFrames[0].top - textlib_fixture::kGlyphOriginY, 1);

    // The superfont's text: "A" drawn by the sprite's red frame, "a" by the
    // fallback font's white box, to its right.
    const Region super = Read(int(kSuperTextX) - 20, int(kSuperTextY) - 20, 80, 60);
    const Patch red = super.Find(255, 0, 0), white = super.Find(255, 255, 255);
    EXPECT_EQ(red.count, kGlyphFrames[0].width * kGlyphFrames[0].height);
    EXPECT_EQ(white.count, 8 * 14) << "the fallback font's box glyph";
    EXPECT_GE(white.left, red.right);
    EXPECT_EQ(super.Find(0, 255, 0).count, 0);

    // For review: the two texts as a PNG where the environment asks for one.
    if (const char* folder = std::getenv("VANDREL_REVIEW_PNG_DIR")) {
        const Region both = Read(int(kSpriteTextX) - 20, int(kSpriteTextY) - 20, 100, 140);
        databuild::Image image{both.width, both.height, std::vector<uint8_t>(both.pixels.size() * 4)};
        for (size_t i = 0; i < both.pixels.size(); ++i) {
            for (int c = 0; c < 4; ++c) image.rgba[i * 4 + size_t(c)] = uint8_t(both.pixels[i] >> (8 * c));
        }
        const std::vector<uint8_t> png = databuild::EncodePng(image);
        std::ofstream(std::string(folder) + "/sprite_font_texts.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
}

}  // namespace font_sprite_gl_test
