// Baked fonts on the OpenGL device (SDL's offscreen driver on Mesa) through
// the harness on the real start-up, no service faked. A fixture font of
// solid digits baked with the two-pixel outline keeps its glyph pixels
// exactly (alpha included) and gets opaque black within two texels around
// them, and a shadow falls by its offset; the probe object then draws outlined digits with a font
// tag, effects, alignment, a transform and a blend. On the game's own data file each of the eight
// bake programs compiles and draws its effect.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_code.h"
#include "game/game_manifest.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/textlib/gl/game_data_gl_run.h"
#include "tests/textlib/gl/text_shader_gl_support.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace font_bake_gl_test {

VNL_VAR(align);
VNL_VAR(transform);
VNL_VAR(blend);
VNL_VAR(draw);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__source_sprite);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_delete);
VNL_FUNC(buffer_get_address);
VNL_FUNC(buffer_get_surface);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_sprite);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(gpu_set_blendenable);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_set_target);

constexpr uint32_t kGrey = 0xFF808080u;
constexpr double kTextX = 200, kTextY = 150;

// A page's pixels as bytes, four a pixel in the order the surface holds them
// (the checks below only use colours alike in every channel order).
struct Page {
    int size = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* At(int x, int y) const {
        return bytes.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
    }
    bool Is(int x, int y, uint8_t grey, uint8_t alpha) const {
        const uint8_t* p = At(x, y);
        return p[0] == grey && p[1] == grey && p[2] == grey && p[3] == alpha;
    }
};

// The sprite drawn with blending off into a surface of its size, read back.
Page ReadSprite(vnl::Frame& f, const vnl::Value& sprite, int size) {
    const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, size, size);
    vnl::Call(f, vnl_fn_surface_set_target, surface);
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, false);
    vnl::Call(f, vnl_fn_draw_sprite, sprite, 0, 0, 0);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, true);
    vnl::Call(f, vnl_fn_surface_reset_target);
    const vnl::Value buffer = vnl::Call(f, vnl_fn_buffer_create, size * size * 4, 0, 1);
    vnl::Call(f, vnl_fn_buffer_get_surface, buffer, surface, 0);
    Page page;
    page.size = size;
    page.bytes.resize(size_t(size) * size_t(size) * 4);
    const auto* address = reinterpret_cast<const uint8_t*>(
        RValue_ToPointer(vnl::Call(f, vnl_fn_buffer_get_address, buffer).Raw()));
    if (address != nullptr) std::memcpy(page.bytes.data(), address, page.bytes.size());
    vnl::Call(f, vnl_fn_buffer_delete, buffer);
    vnl::Call(f, vnl_fn_surface_free, surface);
    return page;
}

// A baked glyph's rectangle on its page, in page pixels.
struct Rect {
    int left, top, right, bottom;
};
Rect GlyphRect(vnl::Frame& f, const vnl::Value& font, double code, int size) {
    const vnl::Value grid = vnl::Member(font, vnl_var___glyph_data_grid);
    const vnl::Value column =
        vnl::Call(f, vnl_fn_ds_map_find_value, vnl::Member(font, vnl_var___glyphs_map), code);
    const vnl::Value uvs =
        vnl::Call(f, vnl_fn_sprite_get_uvs, vnl::Member(font, vnl_var___source_sprite), 0);
    const double su0 = vnl::Index(uvs, 0).Real(), sv0 = vnl::Index(uvs, 1).Real();
    const double su = vnl::Index(uvs, 2).Real() - su0, sv = vnl::Index(uvs, 3).Real() - sv0;
    const auto edge = [&](int32_t row, double origin, double span) {
        const double uv = vnl::Call(f, vnl_fn_ds_grid_get, grid, column, row).Real();
        return int((uv - origin) / span * size + 0.5);
    };
    return {edge(textlib::GLYPH_U0, su0, su), edge(textlib::GLYPH_V0, sv0, sv),
            edge(textlib::GLYPH_U1, su0, su), edge(textlib::GLYPH_V1, sv0, sv)};
}

// The digits font: space and 0 to 9, each a solid white 8 by 14 image
// advancing 10.
databuild::FontDescription DigitsFont() {
    using textlib_fixture::BoxGlyph;
    databuild::FontDescription font;
    font.name = "fnt_test";
    font.size = 20;
    font.ranges = {{32, 57}};
    databuild::FontRaster raster;
    raster.family = "Fixture Digits";
    raster.ascender = 16;
    raster.lineHeight = 20;
    std::vector<uint32_t> codes = {' '};
    for (uint32_t c = '0'; c <= '9'; ++c) codes.push_back(c);
    for (uint32_t code : codes) {
        raster.glyphs.push_back(BoxGlyph(code));
    }
    font.raster = raster;
    return font;
}

int g_draws = 0;

// The probe's Draw event: the baked digits with effects, aligned, turned,
// scaled and blended.
void DrawDigits(CInstance* self, CInstance* other) {
    vnl::Frame f("font_bake_gl_test_draw", self, other);
    vnl::Value element =
        vnl::Call(f, vnl_self_vnl_Script_ruzovazo, "[fnt_test_out] [rainbow] [pulse] 123");
    element = textlib::CallOn(f, element, vnl_var_align, {1, 2});
    element = textlib::CallOn(f, element, vnl_var_transform, {1.5, 1.5, 10});
    element = textlib::CallOn(f, element, vnl_var_blend, {4235519, 0.8});
    textlib::CallOn(f, element, vnl_var_draw, {kTextX, kTextY});
    ++g_draws;
}

class FontBakeGl : public RoomGlFixture {
protected:
    FontBakeGl() : RoomGlFixture(textlib_fixture::DescriptorInit) {}
    void SetUp() override {
        g_draws = 0;
        RoomGlFixture::SetUp();
    }
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("font_bake_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    textlib_fixture::ScriptSwap draw_{"vnl_Object_obj_textlib_probe_Draw_0",
                                      reinterpret_cast<CompiledFunction>(&DrawDigits)};
};

TEST_F(FontBakeGl, TheTwoPixelOutlineSurroundsGlyphsThatKeepTheirPixels) {
    textlib_fixture::FixtureOptions options;
    options.bakeShaders = true;
    databuild::Description game = textlib_fixture::Data(options);
    game.header->windowWidth = 640;
    game.header->windowHeight = 480;
    game.fonts->push_back(DigitsFont());
    (*game.textureGroups)[0].fonts.push_back(uint32_t(game.fonts->size() - 1));
    databuild::LayerRecord background = RoomGl_BackgroundLayer(kGrey);
    background.id = 2;  // the instances' layer is 1
    (*game.rooms)[0].layers.push_back(background);
    ROOM_GL_START(game);

    constexpr int kSize = 256;
    vnl::Frame f("font_bake_gl_test", nullptr, nullptr);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, "fnt_test",
              "fnt_test_out", 0, false, kSize);
    const vnl::Value font =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, "fnt_test_out");
    const Page page = ReadSprite(f, vnl::Member(font, vnl_var___source_sprite), kSize);
    for (double code = '0'; code <= '9'; ++code) {
        SCOPED_TRACE(char(code));
        const Rect cell = GlyphRect(f, font, code, kSize);
        ASSERT_EQ(cell.right - cell.left, 8 + 4);
        ASSERT_EQ(cell.bottom - cell.top, 14 + 4);
        int glyph = 0, outline = 0, wrong = 0;
        for (int y = cell.top; y < cell.bottom; ++y) {
            for (int x = cell.left; x < cell.right; ++x) {
                const bool inImage = x >= cell.left + 2 && x < cell.right - 2 &&
                                     y >= cell.top + 2 && y < cell.bottom - 2;
                if (inImage ? page.Is(x, y, 0xFF, 0xFF) : page.Is(x, y, 0, 0xFF)) {
                    ++(inImage ? glyph : outline);
                } else {
                    ++wrong;
                }
            }
        }
        EXPECT_EQ(glyph, 8 * 14) << "the glyph's own pixels, alpha exactly";
        EXPECT_EQ(outline, 12 * 18 - 8 * 14) << "opaque black two texels around";
        EXPECT_EQ(wrong, 0);
        // The gap after the cell stays clear.
        EXPECT_EQ(page.At(cell.right, cell.top)[3], 0);
        EXPECT_EQ(page.At(cell.left, cell.bottom)[3], 0);
    }

    // A shadow 3 right and 2 down: the cell grows by those on the right and
    // at the bottom, and the shadow fills them.
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_bake_shadow, "fnt_test", "fnt_test_shadow", 3, 2,
              0, 1, 0, false);
    const vnl::Value shadowed =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, "fnt_test_shadow");
    const Page shadowPage = ReadSprite(f, vnl::Member(shadowed, vnl_var___source_sprite), 2048);
    const Rect cell = GlyphRect(f, shadowed, '1', 2048);
    ASSERT_EQ(cell.right - cell.left, 8 + 3);
    ASSERT_EQ(cell.bottom - cell.top, 14 + 2);
    EXPECT_TRUE(shadowPage.Is(cell.left, cell.top, 0xFF, 0xFF)) << "the glyph at the cell's corner";
    EXPECT_TRUE(shadowPage.Is(cell.right - 1, cell.bottom - 1, 0, 0xFF))
        << "the shadow's far corner";
    EXPECT_TRUE(shadowPage.Is(cell.left + 8, cell.top + 2, 0, 0xFF))
        << "right of the glyph, shifted down";
    EXPECT_EQ(shadowPage.At(cell.left + 8, cell.top + 1)[3], 0)
        << "above the shadow (at the page's top edge)";
    EXPECT_EQ(shadowPage.At(cell.left + 2, cell.top + 14)[3], 0) << "left of the shadow";

    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_draws, 2);
    const int x0 = int(kTextX) - 60, y0 = int(kTextY) - 70, width = 120, height = 140;
    const std::vector<uint32_t> pixels = GlTest_EngineRect(x0, y0, width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    int dark = 0, coloured = 0;
    for (uint32_t pixel : pixels) {
        const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF),
                  b = int((pixel >> 16) & 0xFF);
        if (std::max({r, g, b}) < 60) {
            ++dark;
        } else if (std::max({std::abs(r - 0x80), std::abs(g - 0x80), std::abs(b - 0x80)}) > 24) {
            ++coloured;  // the digits, tinted by the rainbow and the blend
        }
    }
    // Three digits scaled 1.5: about 3 x 18 x 27 texels of outline and
    // 3 x 12 x 21 of glyph.
    EXPECT_GT(dark, 3 * 150) << "outlines drawn";
    EXPECT_GT(coloured, 3 * 150) << "the digits inside them";
}

// The game's data and descriptor, nothing faked: the eight bake programs.
class GameBakeShadersGl : public text_shader_gl::GameDataGlRun {};

TEST_F(GameBakeShadersGl, EachBakeProgramCompilesAndDrawsItsEffect) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    ASSERT_TRUE(harness_.Start(options));
    if (!text_shader_gl::ShaderGlWindow::OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    for (int32_t index = game::shd_ruzovazo_outline_4dir_1px;
         index <= game::shd_ruzovazo_shadow_8dir_2px; ++index) {
        const ShaderEntry* entry = Shader_Get(index);
        ASSERT_NE(entry, nullptr) << index;
        EXPECT_GE(entry->objectIndex, 0) << entry->name << ": " << entry->errorText;
    }
    // One bake through each program; black appears only where the program
    // drew its outline or shadow (the font's own pixels are white).
    const struct {
        const LinkRecord* baker;
        std::vector<vnl::Value> args;
    } bakes[] = {
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_4dir, {0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir, {0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, {0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_shadow, {2.0, 2.0, 0.0, 1.0, 0.0, false}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow,
         {2.0, 2.0, 0.0, 0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow,
         {2.0, 2.0, 1.0, 0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow,
         {2.0, 2.0, 2.0, 0.0, false, 1024.0}},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow,
         {2.0, 2.0, 3.0, 0.0, false, 1024.0}},
    };
    vnl::Frame f("font_bake_gl_test", nullptr, nullptr);
    int n = 0;
    for (const auto& bake : bakes) {
        const std::string name = "fnt_baked_" + std::to_string(n++);
        SCOPED_TRACE(name);
        std::vector<vnl::Value> args = {"ruzovazo_fallback_font", name.c_str()};
        args.insert(args.end(), bake.args.begin(), bake.args.end());
        if (args.size() == 5) {
            vnl::Call(f, *bake.baker, args[0], args[1], args[2], args[3], args[4]);
        } else {
            vnl::Call(f, *bake.baker, args[0], args[1], args[2], args[3], args[4], args[5], args[6],
                      args[7]);
        }
        const vnl::Value font =
            vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, name.c_str());
        const int size = bake.baker == &vnl_self_vnl_Script_ruzovazo_font_bake_shadow ? 2048 : 1024;
        const Page page = ReadSprite(f, vnl::Member(font, vnl_var___source_sprite), size);
        int effect = 0, glyph = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = page.At(x, y);
                if (p[3] == 0) continue;
                if (p[0] < 8 && p[1] < 8 && p[2] < 8) ++effect;
                if (p[0] > 248 && p[1] > 248 && p[2] > 248) ++glyph;
            }
        }
        EXPECT_GT(glyph, 1000) << "the glyphs";
        EXPECT_GT(effect, 1000) << "the effect around them";
    }
}

}  // namespace font_bake_gl_test
