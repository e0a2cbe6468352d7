// The font table's run-time side: sprite fonts (frames, bounds, the added
// space), slots named "__newfont%d" and never reused, and data-file fonts
// that stay alive through replace and delete so that a restore gives back a
// live font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace font_table_tests {

namespace {

// A sprite of frames 10 x 12 whose opaque part of frame i is columns i to 5.
databuild::Sprite Glyphs(int frames) {
    databuild::Sprite s;
    s.name = "spr_glyphs";
    for (int f = 0; f < frames; ++f) {
        databuild::Image image{10, 12, std::vector<uint8_t>(10 * 12 * 4, 0)};
        for (int y = 0; y < 12; ++y) {
            for (int x = f; x <= 5; ++x) image.rgba[size_t(y * 10 + x) * 4 + 3] = 255;
        }
        s.frames.push_back(image);
    }
    return s;
}

class FontTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        databuild::Description d;
        d.header->version = 17;
        d.sprites = std::vector<databuild::Sprite>{Glyphs(2), Glyphs(0)};
        databuild::FontDescription f;
        f.name = "fnt_data";
        f.file = TestFontFile("DejaVuSansMono.ttf");
        f.ranges = {{65, 70}};
        d.fonts = std::vector<databuild::FontDescription>{f};
        file_ = databuild::Build(d);
        std::string error;
        ASSERT_TRUE(LoadFontData(file_, &error)) << error;
        const size_t sprt = TextChunkAt(file_, "SPRT");
        ASSERT_TRUE(Sprite_Load(file_.data(), file_.size(), file_.data() + sprt, TextRead32(file_, sprt - 4), &error))
            << error;
    }
    void TearDown() override {
        Font_Init();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
    }
    std::vector<uint8_t> file_;
};

TEST_F(FontTableTest, SpriteFontOfABCOnTwoFramesHasABAndAnAddedSpace) {
    struct Case {
        bool proportional;
        int16_t shiftA, offsetA, shiftB, offsetB;
    };
    // Proportional: frame 0 covers columns 0 to 5, frame 1 columns 1 to 5.
    for (const Case& c : {Case{true, 8, 0, 7, -1}, Case{false, 12, 0, 12, 0}}) {
        SCOPED_TRACE(c.proportional);
        const int32_t index = Font_AddSpriteExt(0, "ABC", c.proportional, 2);
        ASSERT_GE(index, 1);
        EXPECT_STREQ(Font_GetName(index), ("__newfont" + std::to_string(index)).c_str());
        const CFontVN* f = Font_Get(index);
        ASSERT_EQ(f->glyphs.size(), 3u);
        EXPECT_EQ(f->glyphs[0]->ch, ' ');
        EXPECT_EQ(f->glyphs[1]->ch, 'A');
        EXPECT_EQ(f->glyphs[2]->ch, 'B');
        const FontGlyph* a = f->GetGlyph('A');
        const FontGlyph* b = f->GetGlyph('B');
        EXPECT_EQ(a->w, 0);  // the frame that draws it
        EXPECT_EQ(b->w, 1);
        EXPECT_EQ(a->h, 12);
        EXPECT_EQ(a->shift, c.shiftA);
        EXPECT_EQ(a->offset, c.offsetA);
        EXPECT_EQ(b->shift, c.shiftB);
        EXPECT_EQ(b->offset, c.offsetB);
        EXPECT_EQ(f->GetGlyph(' ')->shift, std::max(c.shiftA, c.shiftB));
        EXPECT_EQ(f->GetGlyph('C'), nullptr);
        EXPECT_EQ(f->lineHeight, 12);
        EXPECT_EQ(f->first, 32u);
        EXPECT_EQ(f->last, 35u);
        EXPECT_EQ(f->name, "spr_glyphs");
        EXPECT_EQ(f->spriteIndex, 0);
    }
    // font_add_sprite's map: one character per frame from the first.
    const int32_t numbers = Font_AddSprite(0, '0', false, 0);
    ASSERT_GE(numbers, 0);
    EXPECT_EQ(Font_Get(numbers)->glyphs.size(), 3u);
    EXPECT_NE(Font_Get(numbers)->GetGlyph('1'), nullptr);
    // A sprite without frames, or none at all, makes no font and takes no slot.
    const int32_t count = Font_GetCount();
    EXPECT_EQ(Font_AddSpriteExt(1, "AB", true, 0), -1);
    EXPECT_EQ(Font_AddSpriteExt(7, "AB", true, 0), -1);
    EXPECT_EQ(Font_GetCount(), count);
}

TEST_F(FontTableTest, DeletedSlotsStayEmptyAndRestoreGivesBackALiveDataFont) {
    CFontVN* data = Font_Get(0);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(Font_ReplaceSpriteExt(0, 0, "AB", true, 0));
    EXPECT_NE(Font_Get(0), data);
    EXPECT_STREQ(Font_GetName(0), "fnt_data");  // the slot keeps its name
    EXPECT_FALSE(Font_ReplaceSpriteExt(0, 1, "AB", true, 0));  // no frames: the slot is unchanged
    EXPECT_FALSE(Font_ReplaceSpriteExt(9, 0, "AB", true, 0));
    Font_Restore(0);
    ASSERT_EQ(Font_Get(0), data);
    // Read through the restored font: under AddressSanitizer a destroyed
    // object would be reported here.
    EXPECT_EQ(Font_Get(0)->GetGlyph('A')->ch, 'A');
    EXPECT_EQ(Font_Get(0)->name, "DejaVu Sans Mono");

    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_EQ(Font_Get(0), nullptr);
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_data"), -1);
    const int32_t added = Font_AddSpriteExt(0, "AB", false, 0);
    EXPECT_EQ(added, 1);  // a new slot at the end, never the emptied one
    EXPECT_EQ(Font_CountUsed(), 1);
    Font_Restore(0);
    ASSERT_EQ(Font_Get(0), data);
    EXPECT_STREQ(Font_GetName(0), "fnt_data");
    EXPECT_EQ(Font_Get(0)->GetGlyph('B')->ch, 'B');
    Font_Restore(1);  // not a data-file slot: nothing happens
    EXPECT_NE(Font_Get(1), nullptr);
}

}  // namespace

}  // namespace font_table_tests
