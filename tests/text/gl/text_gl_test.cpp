// Text drawn by a room's draw event through the whole runner on the OpenGL
// device and read back: "Vandrel 123" in the built-in font, a Cyrillic line
// in a font the data builder made from DejaVu Sans, and draw_text_transformed
// at 90 degrees. The expected picture is built on the CPU from the glyph
// images and their metrics (white glyphs blended over the background);
// string_width of each line equals the advance measured from the metrics.
// Also: a malformed FONT chunk ends the start-up with exit code 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/text/builtin_font.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace text_gl_tests {

namespace {

// Compares text the whole runner draws with a picture computed on the CPU, then checks font
// loading and the font functions without looking at pixels. Game describes a one-room game, the
// data builder turns it into bytes, and the harness starts it and steps frames in which DrawEvent
// draws three strings through the registered functions. Picture repeats those strings from glyph
// images and metrics, and the frame is compared with it pixel by pixel. The TextHarness tests
// capture console output instead, one with a damaged font chunk and one calling the font functions
// directly. The current font is global, so the order of the draw_set_font calls matters to later
// measurements.
constexpr int kWidth = 160, kHeight = 100;
// Game packs just the blue entry into the layer colour, so a nonzero red or green here would also
// have to be added there.
constexpr uint8_t kBack[3] = {0, 0, 96};  // dark blue, as R, G, B
const char* const kLatin = "Vandrel 123";
const char* const kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80";  // Привет, мир
const char* const kTurned = "Up 90";
// Whole numbers, so glyph texels fall exactly on pixels and the casts to int for the expected
// picture lose nothing.
constexpr float kLatinX = 4, kLatinY = 4, kCyrillicX = 4, kCyrillicY = 30, kTurnedX = 130, kTurnedY = 90;

// Used both for the game's data and for the raster behind the expected line, so a change of file
// or ranges reaches both. The size 16 is repeated as a literal where the raster is made and must
// be changed there as well. The first range supplies the comma and the space of the Cyrillic line.
databuild::FontDescription CyrillicFont() {
    databuild::FontDescription f;
    f.name = "fnt_cyrillic";
    f.file = TestFontFile("DejaVuSans.ttf");
    f.size = 16;
    f.ranges = {{32, 127}, {0x400, 0x44F}};
    return f;
}

// Takes the arguments by value and frees them along with the result, so callers can pass
// temporaries and release nothing themselves.
void Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
}
// Like Call, but reads the number before freeing the result. A result that is neither real nor
// bool becomes -12345, which no expectation here uses, so a wrong kind fails the comparison.
double CallReal(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    const double real = result.kind == VALUE_REAL || result.kind == VALUE_BOOL ? result.real : -12345;
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return real;
}

// Sets the colour and font itself in every frame, because both persist between frames. It ends
// with font -1, the built-in one, and the first string_width check in the test relies on that.
void DrawEvent(CInstance*, CInstance*) {
    Call("draw_set_colour", {RealArgument(0xFFFFFF)});
    Call("draw_set_font", {RealArgument(-1)});
    Call("draw_text", {RealArgument(kLatinX), RealArgument(kLatinY), TextArgument(kLatin)});
    Call("draw_set_font", {RealArgument(0)});
    Call("draw_text", {RealArgument(kCyrillicX), RealArgument(kCyrillicY), TextArgument(kCyrillic)});
    Call("draw_set_font", {RealArgument(-1)});
    Call("draw_text_transformed", {RealArgument(kTurnedX), RealArgument(kTurnedY), TextArgument(kTurned), RealArgument(1), RealArgument(1), RealArgument(90)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_text", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

// The descriptor keeps a pointer to the table, which has static storage and so outlives the
// harness.
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::Description game;
    game.header->version = 17;
    game.header->roomOrder = {0};
    game.header->windowWidth = kWidth;
    game.header->windowHeight = kHeight;
    game.fonts = std::vector<databuild::FontDescription>{CyrillicFont()};
    databuild::ObjectDescription drawer;
    drawer.name = "obj_writer";
    // The last number is the row of g_scripts to run, here row 0, DrawEvent.
    drawer.events = {{8, 0, 0}};
    game.objects = std::vector<databuild::ObjectDescription>{drawer};
    databuild::RoomDescription room;
    room.name = "rm_text";
    room.width = kWidth;
    room.height = kHeight;
    databuild::RoomInstance a;
    // The same id has to appear in the room's instance list and in the layer's, since the layer
    // refers to its instances by id.
    a.id = 100001;
    a.objectIndex = 0;
    room.instances = {a};
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 2;
    instances.instances = {a.id};
    room.layers = {instances, RoomGl_BackgroundLayer(0xFF000000u | uint32_t(kBack[2]) << 16)};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// A glyph to stamp: its coverage (alpha) image and metrics.
struct Glyph {
    // Not owned: the vector or raster the image comes from must outlive the glyph. Null means
    // nothing to stamp, as for a space, while the shift still moves the pen.
    const databuild::Image* image = nullptr;
    int32_t offset = 0, yoffset = 0, shift = 0;
};

// The expected frame: the background with white glyphs blended over it.
class Picture {
public:
    // Starts with every pixel at the background colour, stepping three bytes at a time.
    Picture() : rgb_(size_t(kWidth) * kHeight * 3) {
        for (size_t i = 0; i < rgb_.size(); i += 3) std::copy(kBack, kBack + 3, rgb_.begin() + std::ptrdiff_t(i));
    }
    // Blends glyph texel (gx, gy) onto pixel (x, y).
    void Stamp(const databuild::Image& image, int gx, int gy, int x, int y) {
        // Texels outside the frame are dropped, as the real target would clip them.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        const float a = float(image.rgba[(size_t(gy) * size_t(image.width) + size_t(gx)) * 4 + 3]) / 255.0f;
        for (int k = 0; k < 3; ++k) {
            uint8_t& c = rgb_[(size_t(y) * kWidth + size_t(x)) * 3 + size_t(k)];
            // Rounded to eight bits at each stamp, and overlapping glyphs blend in turn. Coverage
            // 128 over blue 96 gives 128 + 96 * 127/255 = 175.8, stored as 176, while red and
            // green go from 0 to 128.
            c = uint8_t(std::lround(255.0f * a + float(c) * (1.0f - a)));
        }
    }
    // A line left to right from (x, y), the line top.
    void Line(const std::vector<Glyph>& glyphs, const std::vector<int32_t>& kerning, int x, int y) {
        int pen = x;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            // Kerning belongs to the pair of the previous glyph and this one, so it moves the pen
            // before the glyph is stamped. The kerning vector therefore needs an entry per glyph,
            // with 0 for the first.
            pen += kerning[i];
            const Glyph& g = glyphs[i];
            for (int gy = 0; g.image && gy < g.image->height; ++gy) {
                for (int gx = 0; gx < g.image->width; ++gx) Stamp(*g.image, gx, gy, pen + g.offset + gx, y + g.yoffset + gy);
            }
            pen += g.shift;
        }
    }
    // A line turned 90 degrees: the pen runs up from (x, y), the glyphs' tops
    // face left.
    void TurnedLine(const std::vector<Glyph>& glyphs, int x, int y) {
        int pen = y;
        for (const Glyph& g : glyphs) {
            for (int gy = 0; g.image && gy < g.image->height; ++gy) {
                // A texel gx along the line covers the span from gx to gx + 1, which once turned
                // lies above the starting point; hence the extra -1. With y = 90 and offset 0,
                // column 0 lands on row 89 and column 1 on row 88. The glyph's downward axis
                // becomes the screen's x.
                for (int gx = 0; gx < g.image->width; ++gx) Stamp(*g.image, gx, gy, x + g.yoffset + gy, pen - g.offset - gx - 1);
            }
            pen -= g.shift;
        }
    }
    // Packs red into the low byte and sets alpha to 255, the layout the frame pixels are compared
    // in. An untouched pixel gives 0xFF600000.
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb_[(size_t(y) * kWidth + size_t(x)) * 3];
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

private:
    // Row by row from the top, three bytes per pixel in the order red, green, blue.
    std::vector<uint8_t> rgb_;
};

// The built-in font's glyphs cut out of its carried image.
std::vector<databuild::Image> BuiltinGlyphImages(const BuiltinFontDesc& desc) {
    databuild::Image sheet;
    std::string error;
    EXPECT_TRUE(databuild::DecodePng(std::vector<uint8_t>(desc.image, desc.image + desc.imageSize), &sheet, &error));
    std::vector<databuild::Image> images;
    for (int32_t i = 0; i < desc.glyphCount; ++i) {
        const BuiltinGlyph& g = desc.glyphs[i];
        databuild::Image image{g.w, g.h, std::vector<uint8_t>(size_t(g.w) * size_t(g.h) * 4)};
        for (int y = 0; y < g.h; ++y) {
            // Copied one row at a time, because a row of the sheet is wider than a row of the
            // glyph.
            std::memcpy(&image.rgba[size_t(y) * size_t(g.w) * 4],
                        &sheet.rgba[(size_t(g.y + y) * size_t(sheet.width) + size_t(g.x)) * 4], size_t(g.w) * 4);
        }
        images.push_back(std::move(image));
    }
    return images;
}

class TextGl : public RoomGlFixture {
protected:
    TextGl() : RoomGlFixture(FillDescriptor) {}
    // The runner may have come up with a different device, so the name is compared as well as the
    // pointer.
    bool OnGl() const { return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0; }
};

TEST_F(TextGl, BuiltInCyrillicAndTurnedTextMatchTheExpectedPicture) {
    HarnessOptions options;
    std::string error;
    options.gameData = databuild::Build(Game(), &error);
    ASSERT_FALSE(options.gameData.empty()) << error;
    ASSERT_TRUE(harness_.Start(options));
    // The device is known only after Start, so the harness has to be stopped here before the test
    // is skipped.
    if (!OnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);

    // The built-in font: one image per character from 32, advance 9.
    const BuiltinFontDesc& desc = g_BuiltinFontDesc;
    // Kept in a named vector for the rest of the test, because the glyphs built below point into
    // it.
    const std::vector<databuild::Image> builtin = BuiltinGlyphImages(desc);
    auto builtinGlyphs = [&](const char* text) {
        std::vector<Glyph> glyphs;
        for (const char* p = text; *p; ++p) {
            // Valid just for characters the built-in font holds, counted from 32: 'V' is 86 and so
            // takes entry 54. The strings passed in are plain ASCII.
            const BuiltinGlyph& g = desc.glyphs[*p - 32];
            glyphs.push_back(Glyph{&builtin[size_t(*p - 32)], g.offset, 0, g.shift});
        }
        return glyphs;
    };
    // The data font: the builder's own rasterisation, with its kerning.
    databuild::FontRaster raster;
    ASSERT_TRUE(databuild::RasteriseFont(CyrillicFont().file, 16, CyrillicFont().ranges, true, &raster, &error));
    std::vector<uint32_t> codes;
    GR_Text_Decode(kCyrillic, &codes);
    // The closing entry is no character of the line; left in, it would be looked up as a glyph
    // below.
    codes.pop_back();
    std::vector<Glyph> cyrillic;
    std::vector<int32_t> kerning;
    int32_t advance = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        // A linear search by character code. The pointer goes into raster, which therefore must
        // stay unchanged while the glyphs are in use.
        const databuild::RasterGlyph* g = nullptr;
        for (const databuild::RasterGlyph& r : raster.glyphs) {
            if (r.ch == codes[i]) g = &r;
        }
        ASSERT_NE(g, nullptr) << codes[i];
        int32_t k = 0;
        for (const databuild::RasterKerning& pair : raster.kerning) {
            // The i > 0 test comes first so that codes[i - 1] is never read for the first
            // character, whose kerning stays 0.
            if (i > 0 && pair.previous == codes[i - 1] && pair.ch == codes[i]) k = pair.amount;
        }
        kerning.push_back(k);
        cyrillic.push_back(Glyph{g->image.width > 0 ? &g->image : nullptr, g->offset, g->yoffset, g->shift});
        // Adds up the same steps the pen takes in Picture::Line; string_width is later compared
        // with this sum.
        advance += k + g->shift;
    }

    Picture expected;
    const std::vector<Glyph> latin = builtinGlyphs(kLatin);
    expected.Line(latin, std::vector<int32_t>(latin.size(), 0), int(kLatinX), int(kLatinY));
    expected.Line(cyrillic, kerning, int(kCyrillicX), int(kCyrillicY));
    expected.TurnedLine(builtinGlyphs(kTurned), int(kTurnedX), int(kTurnedY));

    // Colours only: the target's alpha takes the blend too.
    int differing = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t want = expected.At(x, y), got = GlTest_EnginePixel(x, y) | 0xFF000000u;
            // The bottom right corner is out of reach of all three strings, so it stands for the
            // background. Counting the pixels that differ from it proves that the expected picture
            // really holds text.
            inked += want != expected.At(kWidth - 1, kHeight - 1);
            if (!GlTest_Near(got, want, 8)) {
                // Every mismatch is counted, but just the first five are printed, so a shifted
                // line does not flood the log.
                if (++differing <= 5) {
                    ADD_FAILURE() << std::hex << got << " for " << want << std::dec << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 400);  // the picture is not empty

    // string_width measures what was drawn.
    EXPECT_EQ(CallReal("string_width", {TextArgument(kLatin)}), 11 * 9);
    Call("draw_set_font", {RealArgument(0)});
    EXPECT_EQ(CallReal("string_width", {TextArgument(kCyrillic)}), advance);
    EXPECT_EQ(CallReal("string_height", {TextArgument(kCyrillic)}), raster.lineHeight);
    // Three lines lie two separations of 30 apart, and the last line adds its own height, hence
    // the line height plus 60.
    EXPECT_EQ(CallReal("string_height_ext", {TextArgument("a\nb\nc"), RealArgument(30), RealArgument(-1)}), raster.lineHeight + 60);
    // A wrap width of 1e12 exceeds any 32-bit integer and must still act as a width that nothing
    // reaches, leaving the text on one line.
    EXPECT_EQ(CallReal("string_width_ext", {TextArgument("ab ab"), RealArgument(-1), RealArgument(1e12)}),
              CallReal("string_width", {TextArgument("ab ab")}));
    Call("draw_set_font", {RealArgument(-1)});
    EXPECT_EQ(harness_.Stop(), 0);
}

// Without a window: a FONT chunk whose glyph count overruns the file stops
// the start-up with the reader's reason and exit code 1.
class TextHarness : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink is a lambda without captures, so it can reach the text only through a static
        // member.
        previous_ = Console_SetStdoutSink([](const char* text) { output += text; });
        // The string is static and would otherwise still hold the output of the previous test.
        output.clear();
        Run_ResetServices();
    }
    void TearDown() override {
        Run_ResetServices();
        Function_FreeAll();
        // Put back last, so anything printed during the clean-up above still goes to the capturing
        // sink.
        Console_SetStdoutSink(previous_);
    }
    static inline std::string output;
    ConsoleTextHook previous_ = nullptr;
    RunnerHarness harness_;
};

// A game of one empty room and the data font over a range of characters.
databuild::Description FontGame(uint32_t first, uint32_t last) {
    // The room has no instances, so no game code runs and the tests call the functions themselves.
    databuild::Description game;
    game.header->version = 17;
    game.header->roomOrder = {0};
    databuild::FontDescription f = CyrillicFont();
    f.ranges = {{first, last}};
    game.fonts = std::vector<databuild::FontDescription>{f};
    databuild::RoomDescription room;
    room.name = "rm";
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

TEST_F(TextHarness, AMalformedFontChunkFailsTheLoad) {
    HarnessOptions options;
    options.gameData = databuild::Build(FontGame(65, 66));
    const size_t chunk = TextChunkAt(options.gameData, "FONT");
    ASSERT_NE(chunk, 0u);
    // The chunk begins with the font count, followed by the offset of the first font record. That
    // offset counts from the start of the file, so it is added to the data pointer directly.
    const uint32_t entry = TextRead32(options.gameData, chunk + 4);
    // Far more glyphs than the file could hold. Multiplied by 4 it is exactly 2^32, which wraps to
    // 0 in 32 bits, so a size check done in 32-bit arithmetic would not notice it.
    const uint32_t huge = 0x40000000u;
    std::memcpy(options.gameData.data() + entry + 56, &huge, 4);
    EXPECT_FALSE(harness_.Start(options));
    EXPECT_NE(output.find("FONT chunk: "), std::string::npos) << output;
    // The failed load is remembered as the exit code; a normal run gives 0 here.
    EXPECT_EQ(harness_.Stop(), 1);
}

}  // namespace

namespace {

// Gives a marker distinct from "<undefined>", which the font functions themselves answer, so a
// result of the wrong kind cannot pass for a missing font.
std::string TextOf(const RValue& v) {
    return v.kind == VALUE_STRING && v.str && v.str->text ? std::string(v.str->text) : std::string("<not text>");
}
std::string CallText(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    // Copied into a std::string before the result is freed, since the characters belong to the
    // result.
    const std::string text = TextOf(result);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return text;
}

TEST_F(TextHarness, FontBuiltinsAnswerFromTheFontTable) {
    databuild::Description game = FontGame(32, 90);
    game.fonts->front().bold = true;
    databuild::Sprite glyphs;
    glyphs.name = "spr_glyphs";
    // Two solid frames of 8 by 8, one for each letter of the map "AB" used below. With every
    // column opaque, proportional spacing trims nothing.
    glyphs.frames = {RoomGl_SolidImage(8, 255, 255, 255), RoomGl_SolidImage(8, 255, 255, 255)};
    game.sprites = std::vector<databuild::Sprite>{glyphs};
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness_.Start(options)) << output;

    EXPECT_EQ(CallReal("font_exists", {RealArgument(0)}), 1);
    EXPECT_EQ(CallReal("font_exists", {RealArgument(7)}), 0);
    EXPECT_EQ(CallText("font_get_name", {RealArgument(0)}), "fnt_cyrillic");
    EXPECT_EQ(CallText("font_get_name", {RealArgument(7)}), "<undefined>");
    // The family name read from the font file, as opposed to the asset name checked above.
    EXPECT_EQ(CallText("font_get_fontname", {RealArgument(0)}), "DejaVu Sans");
    EXPECT_EQ(CallReal("font_get_size", {RealArgument(0)}), 16);
    EXPECT_EQ(CallReal("font_get_bold", {RealArgument(0)}), 1);
    EXPECT_EQ(CallReal("font_get_italic", {RealArgument(0)}), 0);
    EXPECT_EQ(CallReal("font_get_first", {RealArgument(0)}), 32);
    EXPECT_EQ(CallReal("font_get_last", {RealArgument(0)}), 90);
    EXPECT_EQ(CallReal("font_set_cache_size", {RealArgument(0), RealArgument(10)}), 0);
    EXPECT_EQ(CallReal("font_add_get_enable_aa", {}), 1);

    // A sprite font takes the next slot and answers a font reference.
    std::vector<RValue> add{RealArgument(0), TextArgument("AB"), RealArgument(1), RealArgument(1)};
    // Called directly instead of through CallReal, because the test needs the kind and the
    // reference fields of the result.
    RValue added = CallRegistered("font_add_sprite_ext", add);
    for (RValue& a : add) RValue_Free(&a);
    ASSERT_EQ(added.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&added), 0x1000006u);
    EXPECT_EQ(RValue_RefIndex(&added), 1);
    EXPECT_EQ(CallText("font_get_name", {RealArgument(1)}), "__newfont1");
    EXPECT_EQ(CallText("font_get_fontname", {RealArgument(1)}), "spr_glyphs");
    // Makes the sprite font current, so that deleting it further down removes the font in use.
    Call("draw_set_font", {RealArgument(1)});
    EXPECT_EQ(CallReal("string_width", {TextArgument("ABAB")}), 4 * 9);  // 8 wide and a separation of 1
    // Slot 0 now holds a sprite font, yet the next check still finds the slot's original name.
    EXPECT_EQ(CallReal("font_replace_sprite_ext", {RealArgument(0), RealArgument(0), TextArgument("AB"), RealArgument(0), RealArgument(0)}), 1);
    EXPECT_EQ(CallText("font_get_name", {RealArgument(0)}), "fnt_cyrillic");
    EXPECT_EQ(CallReal("font_delete", {RealArgument(1)}), 1);
    EXPECT_EQ(CallText("font_get_name", {RealArgument(1)}), "<undefined>");
    EXPECT_EQ(CallReal("font_get_first", {RealArgument(1)}), -1);
    // The deleted current font: text falls back to the built-in font.
    EXPECT_EQ(CallReal("string_width", {TextArgument("ABAB")}), 4 * 9);
    // The width of 36 is the same in both fonts, as the built-in advance is also 9, so the height
    // of 20 is what shows the fallback; the sprite's frames are just 8 high.
    EXPECT_EQ(CallReal("string_height", {TextArgument("ABAB")}), 20);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace text_gl_tests
