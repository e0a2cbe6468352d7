// Fonts rasterised at run time and distance-field fonts, through the whole
// runner on the OpenGL device with no service faked: a game object's Create
// event adds "DejaVuSans" with font_add (found in the system font folders
// with ".ttf" appended) and its Draw event draws a Latin and a Cyrillic line
// with it; the frame read back matches the glyph images FreeType renders,
// placed by their metrics and kerning. A data-file distance-field font,
// built with the engine shaders, drawn four times its size keeps edges at
// most two pixels wide.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace font_add_gl_tests {

namespace {

constexpr int kWidth = 200, kHeight = 80;
constexpr uint32_t kBackColour = 0xFF600000u;  // dark blue, 0xAABBGGRR
const char* const kLatin = "Vandrel AVAWAY 123";
const char* const kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";  // Привет, мир
constexpr int kX = 3, kLatinY = 2, kCyrillicY = 40;

double g_font = -99;
bool g_sdf = false;

double Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    const double answer = result.kind == VALUE_REF ? double(RValue_RefIndex(&result)) : result.real;
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return answer;
}

void CreateEvent(CInstance*, CInstance*) {
    if (!g_sdf) g_font = Call("font_add", {TextArgument("DejaVuSans"), RealArgument(20), RealArgument(0), RealArgument(0), RealArgument(32), RealArgument(255)});
}
void DrawEvent(CInstance*, CInstance*) {
    Call("draw_set_colour", {RealArgument(0xFFFFFF)});
    if (g_sdf) {
        Call("draw_set_font", {RealArgument(0)});
        Call("draw_text_transformed", {RealArgument(20), RealArgument(0), TextArgument("I"), RealArgument(4), RealArgument(4), RealArgument(0)});
        return;
    }
    Call("draw_set_font", {RealArgument(g_font)});
    Call("draw_text", {RealArgument(kX), RealArgument(kLatinY), TextArgument(kLatin)});
    Call("draw_text", {RealArgument(kX), RealArgument(kCyrillicY), TextArgument(kCyrillic)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_writer_create", reinterpret_cast<CompiledFunction>(CreateEvent), nullptr},
    {"vnl_Event_writer_draw", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

databuild::Description Game(int width, int height) {
    databuild::ObjectDescription writer;
    writer.name = "obj_writer";
    writer.events = {{0, 0, 0}, {8, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(writer, "rm_fonts", kBackColour);
    game.header->version = 17;
    game.header->windowWidth = width;
    game.header->windowHeight = height;
    game.rooms->front().width = width;
    game.rooms->front().height = height;
    return game;
}

// The expected frame: the background with white glyphs blended over it.
class Picture {
public:
    Picture() : red_(size_t(kWidth) * kHeight, 0) {}
    void Stamp(int x, int y, uint8_t alpha) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        float& r = red_[size_t(y) * kWidth + size_t(x)];
        r = r + (1.0f - r) * float(alpha) / 255.0f;
    }
    // The expected packed colour: white over the background by coverage.
    uint32_t At(int x, int y) const {
        const float a = red_[size_t(y) * kWidth + size_t(x)];
        const auto mix = [a](int back) { return uint32_t(std::lround(255.0f * a + float(back) * (1.0f - a))); };
        return 0xFF000000u | mix(0x60) << 16 | mix(0) << 8 | mix(0);
    }
    // A line drawn with FreeType's own rendering at the runner's metrics:
    // 26.6 values rounded up, the kerning of the face's table rounded.
    void Line(FT_Face face, const char* text, int x, int y) {
        std::vector<uint32_t> codes;
        GR_Text_Decode(text, &codes);
        codes.pop_back();
        const FT_Pos ascender = face->size->metrics.ascender;
        int pen = x;
        FT_UInt previous = 0;
        for (uint32_t c : codes) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            FT_Vector kern{0, 0};
            if (previous && FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0) pen += int(kern.x >> 6);
            previous = index;
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_DEFAULT), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_GlyphSlot g = face->glyph;
            const int left = pen + int((g->metrics.horiBearingX + 63) >> 6);
            const int top = y + int((ascender - g->metrics.horiBearingY + 63) >> 6);
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    Stamp(left + int(col), top + int(r), g->bitmap.buffer[int(r) * g->bitmap.pitch + int(col)]);
                }
            }
            pen += int((g->metrics.horiAdvance + 63) >> 6);
        }
    }

private:
    std::vector<float> red_;
};

class FontAddGl : public RoomGlFixture {
protected:
    FontAddGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(FontAddGl, FontAddDrawsLatinAndCyrillicLikeFreeType) {
    g_sdf = false;
    g_font = -99;
    ROOM_GL_START(Game(kWidth, kHeight));
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GE(g_font, 0) << "font_add found DejaVuSans with .ttf appended";

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, TestFontFile("DejaVuSans.ttf").c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 20 * 64, 96, 96), 0);
    Picture expected;
    expected.Line(face, kLatin, kX, kLatinY);
    expected.Line(face, kCyrillic, kX, kCyrillicY);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    int differing = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t want = expected.At(x, y), got = GlTest_EnginePixel(x, y) | 0xFF000000u;
            inked += want != expected.At(kWidth - 1, kHeight - 1);
            if (!GlTest_Near(got, want, 8) && ++differing <= 5) {
                ADD_FAILURE() << std::hex << got << " for " << want << std::dec << " at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 600);
    EXPECT_EQ(Call("font_add", {TextArgument("no-such-font"), RealArgument(20), RealArgument(0), RealArgument(0), RealArgument(32), RealArgument(255)}), -1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The 'I' of a 32-pixel distance-field font drawn at four times its size: a
// row through its stem goes from background to white within two pixels on
// each side (a coverage image would spread each edge over four).
TEST_F(FontAddGl, ADistanceFieldFontScaledFourTimesKeepsSharpEdges) {
    g_sdf = true;
    constexpr int side = 160;
    databuild::Description game = Game(side, side);
    databuild::FontDescription font;
    font.name = "fnt_field";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 32;
    font.ranges = {{'I', 'I'}};
    font.spread = 8;
    game.fonts = std::vector<databuild::FontDescription>{font};
    game.texturePageSize = 256;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    const int y = side / 2;
    std::vector<float> row;
    for (int x = 0; x < side; ++x) row.push_back(float(GlTest_EnginePixel(x, y) & 0xFF) / 255.0f);
    int full = 0, partial = 0;
    for (float r : row) {
        full += r > 0.9f;
        partial += r > 0.1f && r <= 0.9f;
    }
    EXPECT_GT(full, 8) << "the stem is drawn";
    EXPECT_LT(full, 30) << "and only the stem: the field is inside-positive";
    EXPECT_LE(partial, 4) << "two edges of at most two pixels each";
    g_sdf = false;
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace font_add_gl_tests
