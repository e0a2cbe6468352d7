// The FONT chunk: fonts written by the data builder from the packaged DejaVu
// faces read back in both entry layouts with the glyphs, kerning and page
// entry the builder rasterised; one bit per pixel without anti-aliasing; and
// malformed chunks refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_table.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace font_load_tests {

namespace {

// Two separate ranges leave a gap between 127 and 0x400, so a loaded font must report 32 as its
// first character and 0x44F as its last without treating everything between as present. Line
// height is left unset, which the builder handles differently from the explicit 0 in Mono().
databuild::FontDescription Sans() {
    databuild::FontDescription f;
    f.name = "fnt_sans";
    f.file = TestFontFile("DejaVuSans.ttf");
    f.size = 16;
    f.ranges = {{32, 127}, {0x400, 0x44F}};
    return f;
}

databuild::FontDescription Mono() {
    databuild::FontDescription f;
    f.name = "fnt_mono";
    f.file = TestFontFile("DejaVuSansMono.ttf");
    f.size = -12;  // stored as written, read as its absolute value
    f.ranges = {{32, 90}};
    f.charset = 1;
    f.antialias = 2;
    f.lineHeight = 0;  // the tallest glyph
    return f;
}

// A failed build is reported with EXPECT, not ASSERT, so the caller carries on with an empty
// vector. Callers that need a usable file must check the load that follows.
std::vector<uint8_t> Build(uint8_t version, std::vector<databuild::FontDescription> fonts) {
    databuild::Description d;
    d.header->version = version;
    d.fonts = std::move(fonts);
    std::string error;
    std::vector<uint8_t> file = databuild::Build(d, &error);
    EXPECT_FALSE(file.empty()) << error;
    return file;
}

// The font, texture and page tables are reached through free functions and outlive a test object,
// so each test clears them on the way out and the next one does not see its fonts.
class FontLoadTest : public ::testing::Test {
protected:
    void TearDown() override {
        Font_Init();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
    }
};

TEST_F(FontLoadTest, BothLayoutsRoundTripWhatTheBuilderRasterised) {
    databuild::FontRaster sans, mono;
    std::string error;
    // The expected values come from running the builder's own rasteriser with the same file, size
    // and ranges. Mono is asked for at 12 because its description stores -12.
    ASSERT_TRUE(databuild::RasteriseFont(Sans().file, 16, Sans().ranges, true, &sans, &error)) << error;
    ASSERT_TRUE(databuild::RasteriseFont(Mono().file, 12, Mono().ranges, true, &mono, &error)) << error;
    // Packing is repeated here to learn where the builder put each glyph. This relies on the
    // packer giving the same layout for the same raster, with atlas.x and atlas.y in the order of
    // sans.glyphs.
    const databuild::GlyphAtlas atlas = databuild::PackGlyphs(sans);
    int32_t tallestSans = 0, tallestMono = 0;
    for (const auto& g : sans.glyphs) tallestSans = std::max(tallestSans, g.image.height);
    for (const auto& g : mono.glyphs) tallestMono = std::max(tallestMono, g.image.height);

    // 15 stands for the entry layout without a stored line height and ascender, 17 for the one
    // with them. The second pass loads over the first without a reset, so a load must replace the
    // table: the count stays 3 and does not become 6.
    for (const uint8_t version : {uint8_t(15), uint8_t(17)}) {
        SCOPED_TRACE(int(version));
        // The absent font sits in the middle so that its slot has to be kept: Mono stays at index
        // 2, the count is 3 and only two are in use.
        databuild::FontDescription absent;
        absent.present = false;
        const std::vector<uint8_t> file = Build(version, {Sans(), absent, Mono()});
        ASSERT_TRUE(LoadFontData(file, &error)) << error;

        EXPECT_EQ(Font_GetCount(), 3);
        EXPECT_EQ(Font_GetDataFileCount(), 3);
        EXPECT_EQ(Font_CountUsed(), 2);
        EXPECT_EQ(Font_Get(1), nullptr);
        EXPECT_STREQ(Font_GetName(1), "<undefined>");
        EXPECT_STREQ(Font_GetName(0), "fnt_sans");
        EXPECT_EQ(Font_Find("fnt_mono"), 2);
        EXPECT_EQ(Font_Find("fnt_none"), -1);
        std::vector<int32_t> used;
        Font_ListUsed(&used);
        EXPECT_EQ(used, (std::vector<int32_t>{0, 2}));

        const CFontVN* f = Font_Get(0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->name, "DejaVu Sans");
        EXPECT_EQ(f->size, 16.0f);
        EXPECT_EQ(f->first, 32u);
        EXPECT_EQ(f->last, 0x44Fu);
        // Before 17 the line height falls back to the tallest glyph and the ascender to 0. From 17
        // on, both are the face's own values from the raster.
        EXPECT_EQ(f->lineHeight, version >= 17 ? sans.lineHeight : tallestSans);
        EXPECT_EQ(f->ascender, version >= 17 ? sans.ascender : 0);
        ASSERT_NE(f->GetPageEntry(), nullptr);
        EXPECT_NE(GR_Texture_GetEntry(f->GetPageEntry()->textureId), nullptr);
        ASSERT_EQ(f->glyphs.size(), sans.glyphs.size());
        size_t pairs = 0;
        for (size_t i = 0; i < sans.glyphs.size(); ++i) {
            const databuild::RasterGlyph& want = sans.glyphs[i];
            const FontGlyph* got = f->GetGlyph(want.ch);
            ASSERT_NE(got, nullptr) << want.ch;
            EXPECT_EQ(got->ch, want.ch);
            EXPECT_EQ(got->x, atlas.x[i]);
            EXPECT_EQ(got->y, atlas.y[i]);
            EXPECT_EQ(got->w, want.image.width);
            EXPECT_EQ(got->h, want.image.height);
            EXPECT_EQ(got->shift, want.shift);
            EXPECT_EQ(got->offset, want.offset);
            EXPECT_EQ(got->yoffset, want.yoffset);
            // The pair counts are summed because the lookup loop below only proves that expected
            // pairs exist; the total also catches extra ones.
            pairs += size_t(got->kerningCount);
        }
        EXPECT_EQ(pairs, sans.kerning.size());
        for (const databuild::RasterKerning& k : sans.kerning) {
            // A pair is stored with its second character and keyed by the one before it: for "AV"
            // the glyph of V is asked about A.
            EXPECT_EQ(CFontVN::Kerning(f->GetGlyph(k.ch), k.previous), k.amount) << k.previous << " " << k.ch;
        }
        // Cyrillic is there, and U+25AF, which DejaVu Sans has.
        EXPECT_EQ(f->GetGlyph(0x416)->ch, 0x416);
        // This character lies outside both requested ranges and above the font's last, yet it has
        // to be found under its own code.
        EXPECT_EQ(f->GetGlyph(0x25AF)->ch, 0x25AF);

        const CFontVN* m = Font_Get(2);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->size, 12.0f);
        EXPECT_EQ(m->first, 32u);
        EXPECT_EQ(m->charset, 1);
        EXPECT_EQ(m->antialias, 2);
        // Holds in both layouts: a stored 0 in format 17 also means the tallest glyph.
        EXPECT_EQ(m->lineHeight, tallestMono);
    }
}

TEST_F(FontLoadTest, RangeWordAndLineHeightRules) {
    databuild::FontDescription f = Mono();
    f.ranges = {{65, 70}};
    f.lineHeight = 31;
    std::string error;
    // Format 17 keeps a given line height; older formats take the tallest glyph.
    ASSERT_TRUE(LoadFontData(Build(17, {f}), &error)) << error;
    EXPECT_EQ(Font_Get(0)->lineHeight, 31);
    EXPECT_EQ(Font_Get(0)->first, 65u);
    ASSERT_TRUE(LoadFontData(Build(16, {f}), &error)) << error;
    // 31 is far above any letter from A to F at size 12, so a smaller value shows that the given
    // height was ignored.
    EXPECT_LT(Font_Get(0)->lineHeight, 31);
}

// A font without anti-aliasing is rasterised one bit per pixel: its glyph
// coverage is only 0 or 255, where the anti-aliased raster has grey edges.
TEST_F(FontLoadTest, FontsWithoutAntialiasingAreRasterisedOneBitPerPixel) {
    for (const bool antialias : {true, false}) {
        SCOPED_TRACE(antialias);
        databuild::FontRaster raster;
        std::string error;
        ASSERT_TRUE(databuild::RasteriseFont(Sans().file, 16, {{65, 90}}, false, &raster, &error, antialias)) << error;
        int32_t grey = 0, solid = 0;
        for (const auto& g : raster.glyphs) {
            // Coverage is read from the alpha byte, the fourth of each RGBA pixel, hence the start
            // at 3 and the step of 4.
            for (size_t p = 3; p < g.image.rgba.size(); p += 4) {
                grey += g.image.rgba[p] != 0 && g.image.rgba[p] != 255;
                solid += g.image.rgba[p] == 255;
            }
        }
        // Without this, a blank raster would have no grey pixels and pass the case without
        // anti-aliasing.
        EXPECT_GT(solid, 0);
        EXPECT_EQ(grey > 0, antialias) << grey;
    }
}

// Patches bytes in place with no bounds check, so the file keeps its size and its other offsets
// stay valid. memcpy allows an unaligned position.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& f, size_t at, int16_t v) { std::memcpy(f.data() + at, &v, 2); }

// A FONT chunk written by hand: count entries all at one entry whose glyph
// list names one glyph record glyphs times (format 17).
std::vector<uint8_t> SharedEntries(uint32_t count, uint32_t glyphs) {
    databuild::ContainerWriter writer;
    databuild::Header header;
    header.version = 17;
    databuild::WriteHeader(writer.AddChunk("GEN8"), header);
    databuild::ChunkBuilder& c = writer.AddChunk("FONT");
    c.U32(count);
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < count; ++i) slots.push_back(c.Placeholder());
    // The entry's position is known only after the offset list has been reserved, so the slots are
    // filled in afterwards, all with the same target.
    const uint32_t entry = c.Size();
    for (uint32_t s : slots) c.PointAt(s, entry);
    c.String(std::string("fnt"));
    c.String(std::string("face"));
    // Name, face and these twelve words make 14 words, or 56 bytes, which puts the glyph count at
    // byte 56 and the first glyph offset at byte 60, where the malformed cases patch them.
    for (int i = 0; i < 12; ++i) c.U32(0);
    c.U32(glyphs);
    std::vector<uint32_t> glyphSlots;
    for (uint32_t i = 0; i < glyphs; ++i) glyphSlots.push_back(c.Placeholder());
    // Filling a slot does not grow the chunk, so every slot gets the same offset, that of the
    // record written next.
    for (uint32_t s : glyphSlots) c.PointAt(s, c.Size());
    // Nine 16-bit values, 18 bytes. The last, at byte 16, is the kerning count; 0 means no pairs
    // follow.
    const int16_t record[9] = {65, 0, 0, 4, 4, 5, 0, 0, 0};
    c.Bytes(record, sizeof record);
    return writer.Finish();
}

TEST_F(FontLoadTest, MalformedChunksAreRefusedWithAReason) {
    databuild::FontDescription small = Mono();
    small.ranges = {{65, 66}};
    const std::vector<uint8_t> good = Build(17, {small});
    const size_t chunk = TextChunkAt(good, "FONT");
    ASSERT_NE(chunk, 0u);
    // The chunk data starts with the font count, so the first entry offset is 4 bytes in.
    const uint32_t entry = TextRead32(good, chunk + 4);
    const uint32_t firstGlyph = TextRead32(good, entry + 60);
    struct Case {
        const char* what;
        void (*change)(std::vector<uint8_t>&, size_t chunk, uint32_t entry, uint32_t glyph);
        const char* reason;
    };
    // Each change breaks one field. Some values aim at the edges: size - 2 starts inside the file
    // but leaves no room for an entry, and 0x40000000 offsets of 4 bytes come to exactly 2^32,
    // which would wrap to 0 in 32-bit arithmetic.
    const Case cases[] = {
        {"entry count beyond the chunk", [](auto& f, size_t c, uint32_t, uint32_t) { Put32(f, c, 1000000); },
         "font offsets do not fit the chunk"},
        {"entry past the file", [](auto& f, size_t c, uint32_t, uint32_t) { Put32(f, c + 4, uint32_t(f.size()) - 2); },
         "past the end of the file"},
        {"name outside the file", [](auto& f, size_t, uint32_t e, uint32_t) { Put32(f, e, 0xFFFFFF0u); },
         "font name text"},
        {"glyph count beyond the file", [](auto& f, size_t, uint32_t e, uint32_t) { Put32(f, e + 56, 0x40000000u); },
         "glyph offsets"},
        {"glyph on an odd offset", [](auto& f, size_t, uint32_t e, uint32_t g) { Put32(f, e + 60, g + 1); },
         "2-byte boundary"},
        {"glyph past the file", [](auto& f, size_t, uint32_t e, uint32_t) { Put32(f, e + 60, uint32_t(f.size()) - 4); },
         "glyph ("},
        {"negative kerning count", [](auto& f, size_t, uint32_t, uint32_t g) { Put16(f, g + 16, -3); },
         "kerning pairs"},
        {"kerning beyond the file", [](auto& f, size_t, uint32_t, uint32_t g) { Put16(f, g + 16, 30000); },
         "kerning pairs ("},
        {"page entry outside the file", [](auto& f, size_t, uint32_t e, uint32_t) { Put32(f, e + 28, 0x7FFFFFF0u); },
         "texture page entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one patch from causing the next case's failure.
        std::vector<uint8_t> file = good;
        c.change(file, chunk, entry, firstGlyph);
        std::string error;
        EXPECT_FALSE(LoadFontData(file, &error));
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("FONT chunk: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(Font_GetCount(), 0);
    }
    // Entries that share one glyph list pay for it each time: a list that a
    // chunk of this size cannot hold over and over fails rather than costs.
    std::string error;
    EXPECT_TRUE(LoadFontData(SharedEntries(4, 4), &error)) << error;
    EXPECT_EQ(Font_CountUsed(), 4);
    // 300 entries of 300 glyphs ask for 90000 records of 18 bytes, about 1.6 MB, from a chunk of
    // roughly 2.5 KB. The 16 records of the 4 by 4 case above are accepted, so sharing itself is
    // allowed.
    EXPECT_FALSE(LoadFontData(SharedEntries(300, 300), &error));
    EXPECT_NE(error.find("exceed what the chunk can hold"), std::string::npos) << error;
}

}  // namespace

}  // namespace font_load_tests
