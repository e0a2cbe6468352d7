// Markdown, regions and macros end to end on the OpenGL device (SDL's
// offscreen driver on Mesa) through the harness on the real start-up, no
// service faked: the fixture's probe object registers a macro in its
// Create event and, in its Draw event, draws a markdown text with a link
// followed by the macro's tag. The link's region is hit where its glyphs
// were drawn (read back) and missed beside them, and the macro's text is
// drawn after the link.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace markdown_region_gl_test {

VNL_VAR(draw);
VNL_VAR(get_glyph_count);
VNL_VAR(region_detect);

constexpr double kX = 200, kY = 200;

struct Seen {
    int32_t draws = 0;
    int32_t glyphs = 0;
    std::string text;
};
Seen g_seen;
vnl::Value g_element;

RValue* WorldMacro(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("markdown_region_gl_test::WorldMacro", self, other, result, argc, argv);
    return f.Return("World");
}

void Create(CInstance* self, CInstance* other) {
    vnl::Frame f("markdown_region_gl_test_create", self, other);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_add_macro, "who", vnl::Method(f, WorldMacro, false));
}

void Draw(CInstance* self, CInstance* other) {
    vnl::Frame f("markdown_region_gl_test_draw", self, other);
    const vnl::Value text =
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo_markdown_format, "[Link](go) [who]");
    g_seen.text = text.Text();
    g_element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, text);
    textlib::CallOn(f, g_element, vnl_var_draw, {kX, kY});
    g_seen.glyphs = textlib::CallOn(f, g_element, vnl_var_get_glyph_count).Int();
    ++g_seen.draws;
}

class MarkdownRegionGl : public RoomGlFixture {
protected:
    MarkdownRegionGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_seen = {};
        RoomGlFixture::SetUp();
    }
    void TearDown() override {
        g_element = vnl::Value();
        RoomGlFixture::TearDown();
    }
    textlib_fixture::ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                                        reinterpret_cast<CompiledFunction>(&Create)};
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&Draw)};
};

TEST_F(MarkdownRegionGl, TheLinksRegionIsHitWhereItsGlyphsAreDrawn) {
    databuild::Description game = textlib_fixture::Data();
    game.header->windowWidth = 640;  // the room's size: one pixel a room unit
    game.header->windowHeight = 480;
    ROOM_GL_START(game);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(g_seen.draws, 1);
    EXPECT_EQ(g_seen.text, "[region,go][d#16752607][b]Link[/region] [/color][/b][who]");
    EXPECT_EQ(g_seen.glyphs, 10) << "Link, a space and the macro's World";

    const int x0 = int(kX) - 20, y0 = int(kY) - 20, width = 240, height = 60;
    const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    const uint32_t background = pixels[0];
    vnl::Frame f("markdown_region_gl_test", nullptr, nullptr);
    int hits = 0, litOutside = 0;
    double hitRight = -1e9, litRight = -1e9;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pixels[size_t(y * width + x)] == background) continue;
            const double px = x0 + x + 0.5, py = y0 + y + 0.5;
            litRight = std::max(litRight, px);
            const vnl::Value name =
                textlib::CallOn(f, g_element, vnl_var_region_detect, {kX, kY, px, py});
            if (name.Text() == "go") {
                ++hits;
                hitRight = std::max(hitRight, px);
            } else {
                EXPECT_TRUE(name.IsUndefined());
                ++litOutside;
            }
        }
    }
    EXPECT_GT(hits, 0) << "the link's glyphs lie in its region";
    EXPECT_GT(litOutside, 0) << "the macro's glyphs lie outside it";
    // The macro's five letters follow the link's four.
    EXPECT_GT(litRight - hitRight, 40);
    // Beside the link: above it, and in the gap between the link and the macro.
    for (const auto& point : {std::pair{kX + 10, kY - 15}, std::pair{hitRight + 4, kY + 10}}) {
        EXPECT_TRUE(textlib::CallOn(f, g_element, vnl_var_region_detect,
                                    {kX, kY, point.first, point.second})
                        .IsUndefined())
            << point.first << "," << point.second;
    }
}

}  // namespace markdown_region_gl_test
