// Devanagari on screen, end to end on the OpenGL device (SDL's offscreen
// driver on Mesa) through the harness on the real start-up, no service
// faked: the fixture's font tagged "Ruzovazo Krutidev" in the data's TAGS
// chunk is imported as a Krutidev font, and the probe object draws
// "कि" in it. The element's glyph data (getter on) holds the Krutidev codes
// of f then d, in that order, and the frame read back shows the two glyphs
// side by side where the glyph data places them.
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace devanagari_gl_test {

VNL_VAR(draw);
VNL_VAR(allow_glyph_data_getter);
VNL_VAR(get_glyph_data);
VNL_VAR(get_glyph_count);
VNL_VAR(unicode);
VNL_VAR(left);
VNL_VAR(right);

constexpr double kX = 100, kY = 100;

struct Glyph {
    double unicode, left, right;
};
struct Seen {
    int32_t draws = 0;
    double count = -1;
    std::vector<Glyph> glyphs;
};
Seen g_seen;

// The probe's Draw event: the text in the Krutidev font, then its glyph data.
void DrawText(CInstance* self, CInstance* other) {
    vnl::Frame f("devanagari_gl_test_draw", self, other);
    f.Line(1);
    // "[fnt_krutidev]" then U+0915 U+093F.
    const vnl::Value element =
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "[fnt_krutidev]\xE0\xA4\x95\xE0\xA4\xBF");
    textlib::CallOn(f, element, vnl_var_allow_glyph_data_getter, {true});
    f.Line(2);
    if (!textlib::CallOn(f, element, vnl_var_draw, {kX, kY}).IsUndefined()) ++g_seen.draws;
    f.Line(3);
    g_seen.count = textlib::CallOn(f, element, vnl_var_get_glyph_count).Real();
    g_seen.glyphs.clear();
    for (int32_t i = 0; i < int32_t(g_seen.count); ++i) {
        const vnl::Value glyph = textlib::CallOn(f, element, vnl_var_get_glyph_data, {i});
        g_seen.glyphs.push_back({vnl::Member(glyph, vnl_var_unicode).Real(), vnl::Member(glyph, vnl_var_left).Real(),
                                 vnl::Member(glyph, vnl_var_right).Real()});
    }
}

class DevanagariGl : public RoomGlFixture {
protected:
    DevanagariGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_seen = {};
        RoomGlFixture::SetUp();
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawText)};
};

TEST_F(DevanagariGl, KiIsDrawnAsTheKrutidevShortIThenKa) {
    textlib_fixture::FixtureOptions options;
    options.krutidevFont = true;
    databuild::Description game = textlib_fixture::Data(options);
    game.header->windowWidth = 640;  // the room's size: one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_seen.draws, 2);

    ASSERT_EQ(g_seen.count, 2);
    ASSERT_EQ(g_seen.glyphs.size(), 2u);
    EXPECT_EQ(g_seen.glyphs[0].unicode, 0xFFFF + 102) << "the font's f, the short-i";
    EXPECT_EQ(g_seen.glyphs[1].unicode, 0xFFFF + 100) << "the font's d, ka";
    ASSERT_LT(g_seen.glyphs[0].right, g_seen.glyphs[1].right);

    // Each glyph of the made-up font is a lit 8 by 14 box in its 10-wide
    // cell; the two lie side by side from the element's place.
    const int x0 = int(kX) - 10, y0 = int(kY) - 10, width = 50, height = 40;
    const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    const uint32_t background = pixels[0];
    int lit[2] = {0, 0}, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[size_t(y * width + x)] == background) continue;
            const double px = x0 + x + 0.5 - kX;
            int cell = -1;
            for (int g = 0; g < 2; ++g) {
                if (px >= g_seen.glyphs[size_t(g)].left && px < g_seen.glyphs[size_t(g)].right) cell = g;
            }
            (cell < 0 ? outside : lit[cell])++;
        }
    }
    EXPECT_GE(lit[0], 8 * 14 * 3 / 4) << "the short-i is drawn";
    EXPECT_GE(lit[1], 8 * 14 * 3 / 4) << "ka is drawn";
    EXPECT_EQ(outside, 0) << "nothing outside the two glyphs";
}

}  // namespace devanagari_gl_test
