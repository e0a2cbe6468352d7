// The game's fonts: the seven fonts of the file the build writes, read back
// through the runner's FONT reader, each with its space glyph, an ascender
// and every character of its ranges; the font checks of the pipeline's
// report (a face that lacks characters of its row, a font without a space or
// with glyphs off its page); the coverage of drawn texts by their fonts, from
// the text table and from the code; and the text table's reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture_table.h"
#include "tests/game/game_images_fixture.h"
#include "tests/support/temp_path.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild_check.h"
#include "tools/databuild/databuild_fonts.h"

namespace game_fonts_tests {
namespace {

using databuild::Finding;
using databuild::FindingLevel;

std::vector<Finding> Faults(const std::vector<Finding>& findings) {
    std::vector<Finding> faults;
    for (const Finding& f : findings) {
        if (f.level == FindingLevel::Fault) faults.push_back(f);
    }
    return faults;
}

std::string Lines(const std::vector<Finding>& findings) { return databuild::FormatFindings(findings); }

class GameFontsTest : public ::testing::Test {
protected:
    void TearDown() override {
        Font_Init();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
    }
};

// Every font of assets/index/fonts.txt as the runner reads it from the
// file the build writes.
TEST_F(GameFontsTest, TheSevenBuiltFontsReadBackWithTheirRanges) {
    std::ifstream in(GAME_DATA_FILE, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    ASSERT_TRUE(LoadFontData(file, &error)) << error;
    ASSERT_EQ(Font_GetCount(), 7);

    const struct {
        const char* name;
        bool full;  // ASCII, Cyrillic and U+25AF; else ASCII alone
        bool mono;
    } kFonts[] = {
        {"ruzovazo_fallback_font", true, false},
        {"fnt_menu", true, false},
        {"fnt_title", false, true},
        {"fnt_main_small", true, false},
        {"fnt_main", true, false},
        {"fnt_counts", false, true},
        {"fnt_main_big", true, false},
    };
    std::vector<uint32_t> ascii, cyrillic = {0x401, 0x451, 0x25AF};
    for (uint32_t c = 32; c <= 126; ++c) ascii.push_back(c);
    for (uint32_t c = 0x410; c <= 0x44F; ++c) cyrillic.push_back(c);
    for (size_t i = 0; i < std::size(kFonts); ++i) {
        SCOPED_TRACE(kFonts[i].name);
        EXPECT_EQ(Font_Find(kFonts[i].name), int32_t(i));
        const CFontVN* font = Font_Get(int32_t(i));
        ASSERT_NE(font, nullptr);
        EXPECT_GT(font->ascender, 0);
        EXPECT_GT(font->lineHeight, font->ascender);
        EXPECT_EQ(font->sdfEnabled, 0);  // raster, not a distance field
        EXPECT_EQ(font->antialias == 0, kFonts[i].mono);
        const TexturePageEntry* page = font->GetPageEntry();
        ASSERT_NE(page, nullptr);
        std::vector<uint32_t> wanted = ascii;
        if (kFonts[i].full) wanted.insert(wanted.end(), cyrillic.begin(), cyrillic.end());
        for (uint32_t c : wanted) {
            const FontGlyph* g = font->GetGlyph(c);
            ASSERT_TRUE(g && g->ch == c) << "U+" << std::hex << c;
            EXPECT_GT(g->shift, 0) << "U+" << std::hex << c;
            EXPECT_TRUE(c == ' ' || (g->w > 0 && g->h > 0)) << "U+" << std::hex << c;
            EXPECT_TRUE(g->x >= 0 && g->y >= 0 && g->x + g->w <= page->sourceWidth &&
                        g->y + g->h <= page->sourceHeight)
                << "U+" << std::hex << c;
        }
        // An ASCII font has no Cyrillic: a drawn "Ж" would be its box or nothing.
        if (!kFonts[i].full) {
            const FontGlyph* zhe = font->GetGlyph(0x416);
            EXPECT_TRUE(!zhe || zhe->ch != 0x416);
        }
    }
}

// A copy of assets/ with its font and text tables replaced, made into data
// and checked against the code.
std::vector<Finding> CheckedWithFonts(const std::string& name, const std::string& fonts,
                                      const std::string& texts = std::string()) {
    namespace fs = std::filesystem;
    const std::string folder = Test_TempPath(name.c_str());
    fs::remove_all(folder);
    fs::copy(GAME_ASSETS_DIR, folder, fs::copy_options::recursive);
    std::ofstream(folder + "/index/fonts.txt", std::ios::trunc) << fonts;
    std::ofstream(folder + "/" + game::kTextTableFile, std::ios::binary | std::ios::trunc) << texts;
    const game::GameData data = MakeFixtureData(folder);
    return databuild::CheckAgainstCode(game::GameCodeUses(), data.checked);
}

const char* const kGameFonts =
    "0 ruzovazo_fallback_font DejaVuSans.ttf size=20,ranges=full\n"
    "1 fnt_menu DejaVuSans-Bold.ttf size=36,ranges=full,bold\n"
    "2 fnt_title DejaVuSans-Bold.ttf size=32,ranges=ascii,bold,mono\n"
    "3 fnt_main_small DejaVuMathTeXGyre.ttf size=18,ranges=full\n"
    "4 fnt_main DejaVuSans.ttf size=24,ranges=full\n"
    "5 fnt_counts DejaVuSansMono-Bold.ttf size=11,ranges=ascii,bold,mono\n"
    "6 fnt_main_big DejaVuSans-Bold.ttf size=40,ranges=full,bold\n";

// A face without Cyrillic or U+25AF on a "full" row: both are faults at the
// row's line, and the texts drawn in it are named with each missing letter
// (the code's own, the slime's phrases, by their place in its list).
TEST(GameFontChecks, AFaceThatLacksCharactersOfItsRowIsReported) {
    std::vector<Finding> faults;
    bool codeTextNamed = false;
    for (const Finding& f : Faults(CheckedWithFonts("game_fonts_lacking_face", kGameFonts,
                                                    "fnt_main_small,fnt_main \"До\"\nfnt_main_small \"Go\"\n"))) {
        if (f.where.rfind("code text ", 0) == 0) {
            codeTextNamed = codeTextNamed || f.text.find("\"fnt_main_small\" has no glyph for") != std::string::npos;
        } else {
            faults.push_back(f);
        }
    }
    EXPECT_TRUE(codeTextNamed);
    EXPECT_EQ(Lines(faults),
              "index/fonts.txt:4: font 3 \"fnt_main_small\": its face DejaVuMathTeXGyre.ttf lacks U+0401, "
              "U+0410-U+044F, U+0451 of the row's ranges\n"
              "index/fonts.txt:4: font 3 \"fnt_main_small\" has no U+25AF glyph, which stands in for a "
              "character it lacks (its face DejaVuMathTeXGyre.ttf has none)\n"
              "fonts/texts.txt:1: the text \"До\" has U+0414 (Д), which font 3 \"fnt_main_small\" has no "
              "glyph for\n"
              "fonts/texts.txt:1: the text \"До\" has U+043E (о), which font 3 \"fnt_main_small\" has no "
              "glyph for\n");
}

// A text table over the game's own fonts: the texts they are meant for pass,
// and a Cyrillic text in the ASCII title font, a font the data lacks and a
// text that is not UTF-8 are named.
TEST(GameFontChecks, TextsAreCheckedAgainstTheGlyphsOfEachFontThatDrawsThem) {
    std::ifstream in(std::string(GAME_ASSETS_DIR) + "/index/fonts.txt");
    const std::string realFonts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string passing =
        "fnt_menu \"ПРОДОЛЖИТЬ\"\n"
        "fnt_main,fnt_menu \"Вернуться\"\n"
        "fnt_main \"[pulse]Нажмите любую кнопку для продолжения\"\n"
        "fnt_main \"Стеклянная душа какого-то жука \\n (Открыт полёт)\"\n"
        "fnt_main \"Пыль: \"\n"
        "fnt_main_big,fnt_main \"Опять работа?\"\n"
        "fnt_main_small \"БУ! Испугался? \\\"Ёж\\\" \\\\ х8 #%&'()+,-./:;=>?@[]_{}\"\n"
        "ruzovazo_fallback_font \"Привет! Это текст с тенью и движением.\"\n"
        "fnt_title \"Ashvale\"\n"
        "fnt_counts \"12\"\n";
    EXPECT_EQ(Lines(Faults(CheckedWithFonts("game_fonts_passing_texts", realFonts, passing))), "");

    const std::string failing =
        "fnt_title,fnt_menu \"Ашvale\"\n"
        "fnt_missing \"a\"\n"
        "fnt_main \"\xD0\"\n";
    EXPECT_EQ(Lines(Faults(CheckedWithFonts("game_fonts_failing_texts", realFonts, failing))),
              "fonts/texts.txt:1: the text \"Ашvale\" has U+0410 (А), which font 2 \"fnt_title\" has no glyph for\n"
              "fonts/texts.txt:1: the text \"Ашvale\" has U+0448 (ш), which font 2 \"fnt_title\" has no glyph for\n"
              "fonts/texts.txt:2: the text \"a\" is drawn in the font \"fnt_missing\", which the data does not have\n"
              "fonts/texts.txt:3: the text \"\xD0\" is not UTF-8 (at byte 0)\n");
}

// The code's own texts take the same check, named by their place in its
// list; the glyphs checked are those the builder writes, so a face's missing
// glyph box counts as absent even where the row's ranges reach it.
TEST(GameFontChecks, TheCodesTextsAreCheckedAsTheTableIs) {
    databuild::FontDescription ascii;
    ascii.name = "fnt_plain";
    ascii.file = TestFontFile("DejaVuSans.ttf");
    ascii.size = 12;
    ascii.ranges = {{32, 126}};
    databuild::CheckedAssets data;
    databuild::CheckedAsset font;
    font.name = "fnt_plain";
    font.where = "fonts.txt:1";
    font.font.emplace();
    std::string error;
    ASSERT_TRUE(databuild::CheckedFontOf(ascii, &*font.font, &error)) << error;
    data[vnl::AssetKind::Font].push_back(font);
    const vnl::TextUse texts[] = {{"Score: 12", "fnt_plain"}, {"Счёт", "fnt_plain"}, {"x", ""}};
    databuild::CodeUses uses;
    uses.texts = texts;
    EXPECT_EQ(Lines(databuild::CheckAgainstCode(uses, data)),
              "code text 1: the text \"Счёт\" has U+0421 (С), which font 0 \"fnt_plain\" has no glyph for\n"
              "code text 1: the text \"Счёт\" has U+0442 (т), which font 0 \"fnt_plain\" has no glyph for\n"
              "code text 1: the text \"Счёт\" has U+0447 (ч), which font 0 \"fnt_plain\" has no glyph for\n"
              "code text 1: the text \"Счёт\" has U+0451 (ё), which font 0 \"fnt_plain\" has no glyph for\n"
              "code text 2: the text \"x\" names no font that draws it\n");
}

// The glyph of a code in a checked font (the first one when there is none).
databuild::CheckedGlyph& At(databuild::CheckedFont* f, uint32_t c) {
    for (databuild::CheckedGlyph& g : f->glyphs) {
        if (g.ch == c) return g;
    }
    ADD_FAILURE() << c;
    return f->glyphs[0];
}

// The font checks on a font as compiled, each fault alone.
TEST(GameFontChecks, EachFontCheckNamesTheFontAndItsLine) {
    databuild::FontDescription sans;
    sans.file = TestFontFile("DejaVuSans.ttf");
    sans.size = 12;
    sans.ranges = {{32, 126}};
    databuild::CheckedFont good;
    std::string error;
    ASSERT_TRUE(databuild::CheckedFontOf(sans, &good, &error)) << error;
    ASSERT_GT(good.glyphs.size(), 60u);
    const struct {
        const char* what;
        void (*change)(databuild::CheckedFont*);
        const char* fault;
    } kCases[] = {
        {"as compiled", [](databuild::CheckedFont*) {}, ""},
        {"no space",
         [](databuild::CheckedFont* f) { f->glyphs.erase(f->glyphs.begin()); },
         "f.txt:3: font 0 \"fnt_x\" has no space glyph (its face DejaVuSans.ttf gives none)\n"},
        {"space without advance", [](databuild::CheckedFont* f) { At(f, ' ').shift = 0; },
         "f.txt:3: font 0 \"fnt_x\"'s space glyph advances by 0\n"},
        {"no ascender", [](databuild::CheckedFont* f) { f->ascender = 0; },
         "f.txt:3: font 0 \"fnt_x\" has the ascender 0; it must be above 0\n"},
        {"no glyph box", [](databuild::CheckedFont* f) { f->needsMissingGlyph = true; }, ""},
        {"glyph box lost",
         [](databuild::CheckedFont* f) {
             f->needsMissingGlyph = true;
             f->glyphs.pop_back();
         },
         "f.txt:3: font 0 \"fnt_x\" has no U+25AF glyph, which stands in for a character it lacks (its face "
         "DejaVuSans.ttf has none)\n"},
        {"visible glyph without advance", [](databuild::CheckedFont* f) { At(f, 'A').shift = -1; },
         "f.txt:3: font 0 \"fnt_x\": the visible glyph U+0041 advances by -1\n"},
        {"glyph off its page",
         [](databuild::CheckedFont* f) { At(f, 'B').x = f->pageWidth - At(f, 'B').width + 1; },
         "off"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        databuild::CheckedAssets data;
        databuild::CheckedAsset font;
        font.name = "fnt_x";
        font.where = "f.txt:3";
        font.font = good;
        c.change(&*font.font);
        data[vnl::AssetKind::Font].push_back(font);
        const std::string report = Lines(databuild::CheckAgainstCode(databuild::CodeUses{}, data));
        if (std::string(c.fault) == "off") {
            const databuild::CheckedGlyph& b = At(&*font.font, 'B');
            EXPECT_EQ(report, "f.txt:3: font 0 \"fnt_x\": the glyph U+0042 at (" + std::to_string(b.x) + ", " +
                                  std::to_string(b.y) + ") of " + std::to_string(b.width) + " x " +
                                  std::to_string(b.height) + " lies outside its page of " +
                                  std::to_string(font.font->pageWidth) + " x " +
                                  std::to_string(font.font->pageHeight) + "\n");
        } else {
            EXPECT_EQ(report, c.fault);
        }
    }
}

// The text table: the fonts' names and a quoted text with its escapes; a
// line of any other shape is refused with its line.
TEST(GameTextTable, ReadsQuotedTextsAndRefusesOtherLines) {
    std::vector<databuild::CheckedText> texts;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadTextTable("# comment\n\n  fnt_a \"Пыль: \"\r\nfnt_a,fnt_b \" a \\\"b\\\" \\\\ \\n c\"  \n",
                                    "t.txt", &texts, &errors));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Пыль: ");
    EXPECT_EQ(texts[0].fonts, (std::vector<std::string>{"fnt_a"}));
    EXPECT_EQ(texts[0].where, "t.txt:3");
    EXPECT_EQ(texts[1].text, " a \"b\" \\ \n c");
    EXPECT_EQ(texts[1].fonts, (std::vector<std::string>{"fnt_a", "fnt_b"}));

    const std::string shape = "a text line is the fonts' names apart by commas, then the text in double quotes";
    const std::string end = "the text must end in a double quote";
    const std::string after = "after the text come only \"room\" and limits such as width<=460, height<90 or "
                              "word<=460 (whole pixels from 1 to 99999); not ";
    const struct {
        const char* line;
        std::string error;
    } kBad[] = {
        {"fnt_a Привет", shape},       {"\"Привет\"", shape},           {"fnt_a, fnt_b \"x\"", shape},
        {"fnt_a, \"x\"", shape},        {"1fnt \"x\"", shape},           {"fnt_a \"open", end},
        {"fnt_a \"x\" tail", after + "tail"},      {"fnt_a \"a\\tb\"", "a backslash in a text is followed by n, \" or \\ only"},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.line);
        std::vector<databuild::CheckedText> out;
        std::vector<std::string> problems;
        EXPECT_FALSE(game::ReadTextTable(std::string("fnt_ok \"ok\"\n") + c.line + "\n", "t.txt", &out, &problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], "t.txt:2: " + c.error);
    }
}

}  // namespace
}  // namespace game_fonts_tests
