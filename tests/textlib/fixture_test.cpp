// The fixture's own data: the made-up font, written from its ready raster,
// reads back with its fixed metrics, kerning and name in the runner, and
// the library's shader counts as compiled on the null device.
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "tests/textlib/textlib_fixture.h"


namespace fixture_test {

using textlib_fixture::TextlibRun;

TEST_F(TextlibRun, TheMadeUpFontReadsBackWithItsFixedMetrics) {
    ASSERT_TRUE(Start());
    for (const char* name : {"ruzovazo_fallback_font", "fnt_fixed"}) {
        SCOPED_TRACE(name);
        const CFontVN* font = Font_Get(Font_Find(name));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->name, "Fixture Sans");
        EXPECT_EQ(font->lineHeight, 20);
        EXPECT_EQ(font->ascender, 16);
        EXPECT_EQ(font->glyphs.size(), textlib_fixture::MadeUpRaster().glyphs.size());
        for (const uint32_t ch : {uint32_t(' '), uint32_t('?'), uint32_t('z'), 0x416u}) {
            const FontGlyph* glyph = font->GetGlyph(ch);
            ASSERT_NE(glyph, nullptr) << ch;
            EXPECT_EQ(glyph->shift, 10) << ch;
            EXPECT_EQ(glyph->w, ch == ' ' ? 0 : 8) << ch;
            EXPECT_EQ(glyph->h, ch == ' ' ? 0 : 14) << ch;
        }
        EXPECT_EQ(CFontVN::Kerning(font->GetGlyph('V'), 'A'), -2);
        EXPECT_EQ(CFontVN::Kerning(font->GetGlyph('A'), 'V'), 0);
    }
    EXPECT_TRUE(Call(vnl_fn_shader_is_compiled, {textlib::TextShader()}).Bool());
}

}  // namespace fixture_test
