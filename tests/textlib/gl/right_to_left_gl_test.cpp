// Arabic and Hebrew on screen, end to end on the OpenGL device (SDL's
// offscreen driver on Mesa) through the harness on the real start-up, no
// service faked: the data builder makes "fnt_dejavu" from the packaged
// DejaVu Sans (Latin, Hebrew, Arabic and the Arabic presentation forms), the
// library imports it at start-up, and the probe object draws an Arabic line
// and a Hebrew line in it. The Arabic line's glyph data (getter on) holds
// the contextual presentation forms with the lam-alef ligature, and in the
// frame read back the first letter of each line, in reading order, is the
// rightmost one drawn.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"
#include "tools/databuild/databuild_images.h"

namespace right_to_left_gl_test {

VNL_VAR(draw);
VNL_VAR(allow_glyph_data_getter);
VNL_VAR(get_glyph_data);
VNL_VAR(get_glyph_count);
VNL_VAR(unicode);
VNL_VAR(left);
VNL_VAR(right);

constexpr double kX = 100;
constexpr double kArabicY = 100, kHebrewY = 200;

struct Glyph {
    double unicode, left, right;
};
struct Line {
    double y = 0;
    std::vector<Glyph> glyphs;
};
int32_t g_draws = 0;
Line g_lines[2];

// "سلام": seen, lam, alef, meem; "שלום": shin, lamed, vav, final mem.
const char* const kArabic = "[fnt_dejavu]\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
const char* const kHebrew = "[fnt_dejavu]\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";

void DrawLine(vnl::Frame& f, const char* text, double y, Line* line) {
    const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, text);
    textlib::CallOn(f, element, vnl_var_allow_glyph_data_getter, {true});
    if (!textlib::CallOn(f, element, vnl_var_draw, {kX, y}).IsUndefined()) ++g_draws;
    line->y = y;
    line->glyphs.clear();
    const int32_t count = textlib::CallOn(f, element, vnl_var_get_glyph_count).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value glyph = textlib::CallOn(f, element, vnl_var_get_glyph_data, {i});
        line->glyphs.push_back({vnl::Member(glyph, vnl_var_unicode).Real(), vnl::Member(glyph, vnl_var_left).Real(),
                                vnl::Member(glyph, vnl_var_right).Real()});
    }
}

// The probe's Draw event: the two lines, then their glyph data.
void DrawText(CInstance* self, CInstance* other) {
    vnl::Frame f("right_to_left_gl_test_draw", self, other);
    f.Line(1);
    DrawLine(f, kArabic, kArabicY, &g_lines[0]);
    f.Line(2);
    DrawLine(f, kHebrew, kHebrewY, &g_lines[1]);
}

class RightToLeftGl : public RoomGlFixture {
protected:
    RightToLeftGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_draws = 0;
        g_lines[0] = g_lines[1] = {};
        RoomGlFixture::SetUp();
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawText)};
};

// Writes the frame's pixels for review when VANDREL_REVIEW_PNG_DIR names a
// folder.
void WriteForReview(const std::vector<uint32_t>& pixels, int width, int height, const char* name) {
    const char* folder = std::getenv("VANDREL_REVIEW_PNG_DIR");
    if (folder == nullptr || pixels.empty()) return;
    databuild::Image image;
    image.width = width;
    image.height = height;
    for (uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) image.rgba.push_back(uint8_t(pixel >> shift));
    }
    const std::vector<uint8_t> png = databuild::EncodePng(image);
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

TEST_F(RightToLeftGl, ArabicIsShapedAndBothLinesReadFromTheRight) {
    databuild::Description game = textlib_fixture::Data();
    databuild::FontDescription dejavu;
    dejavu.name = "fnt_dejavu";
    dejavu.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    dejavu.size = 32;
    dejavu.ranges = {{32, 126}, {0x590, 0x5FF}, {0x600, 0x6FF}, {0xFE70, 0xFEFF}};
    game.fonts->push_back(dejavu);
    (*game.textureGroups)[0].fonts.push_back(int32_t(game.fonts->size() - 1));
    game.header->windowWidth = 640;  // the room's size: one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_draws, 4);

    // Seen initial, the lam-alef ligature's final form, meem isolated.
    const Line& arabic = g_lines[0];
    ASSERT_EQ(arabic.glyphs.size(), 3u);
    EXPECT_EQ(arabic.glyphs[0].unicode, 0xFEB3);
    EXPECT_EQ(arabic.glyphs[1].unicode, 0xFEFC);
    EXPECT_EQ(arabic.glyphs[2].unicode, 0xFEE1);
    const Line& hebrew = g_lines[1];
    ASSERT_EQ(hebrew.glyphs.size(), 4u);
    EXPECT_EQ(hebrew.glyphs[0].unicode, 0x05E9);
    EXPECT_EQ(hebrew.glyphs[3].unicode, 0x05DD);

    const int x0 = int(kX) - 20, y0 = int(kArabicY) - 20, width = 240, height = 180;
    const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    WriteForReview(pixels, width, height, "right_to_left_gl.png");
    const uint32_t background = pixels[0];

    for (const Line& line : g_lines) {
        const Glyph& first = line.glyphs[0];
        for (size_t g = 1; g < line.glyphs.size(); ++g) {
            EXPECT_LT(line.glyphs[g].left, first.left) << "glyph " << g << " lies left of the first letter";
        }
        // The lit columns of the line's band, in the element's space.
        double leftmost = 1e9, rightmost = -1e9;
        int litInFirst = 0;
        const int top = int(line.y) - y0, bottom = top + 60;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[size_t(y * width + x)] == background) continue;
                const double px = x0 + x + 0.5 - kX;
                leftmost = std::min(leftmost, px);
                rightmost = std::max(rightmost, px);
                litInFirst += px >= first.left && px < first.right;
            }
        }
        EXPECT_GE(litInFirst, 20) << "the first letter is drawn at " << first.left << " to " << first.right;
        EXPECT_GE(rightmost, first.left) << "the rightmost ink is the first letter's";
        EXPECT_LE(rightmost, first.right + 1);
        EXPECT_LT(leftmost, first.left) << "the other letters are drawn to its left";
    }
}

}  // namespace right_to_left_gl_test
