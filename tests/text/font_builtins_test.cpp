// The graphics family's font built-ins through the whole runner's start-up
// on the null device, with no service faked: font_get_info of a data-file
// font (Latin and Cyrillic glyphs with kerning) agrees with the records the
// data writer made, and of a font_add font; font_cache_glyph puts a glyph in
// the run-time cache so that drawing it uploads nothing more; the texture
// queries agree with texture_get_uvs; the effect, distance-field and spread
// switches with their edge cases; and every failure text of the font
// built-ins for a font that is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/utf8.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild_fonts.h"

namespace font_builtins_tests {

namespace {

// Index of the one font SetUp puts into game.fonts; kSprite is likewise the one entry of
// game.sprites. Fonts made during a test get their index from the call that adds them.
constexpr int32_t kDataFont = 0;
constexpr int32_t kSprite = 0;
// DataFont and the rasterisation in the first test both use these ranges, so the font in the game
// and the expected glyphs cover the same characters. The second range holds 0x44F - 0x410 + 1 = 64
// letters, which is the count that test demands.
const std::vector<databuild::FontRange> kRanges = {{32, 126}, {0x410, 0x44F}};

std::string g_output;
// The sink receives nothing but the text, so the collected output has to live in a global. SetUp
// clears it, and a test that looks for one particular line clears it again first.
void Capture(const char* text) { g_output += text; }

// The draw event draws this text in this font when the text is not empty.
std::string g_drawText;
// A test sets this before g_drawText; while the text is empty DrawEvent returns early and -1 never
// reaches draw_set_font.
int32_t g_drawFont = -1;

// Body of obj_writer's draw event, run by the frames a test steps. It selects the font on each run
// before drawing, so the result does not hang on whatever font was current.
void DrawEvent(CInstance*, CInstance*) {
    if (g_drawText.empty()) return;
    RealResult(CallReleasing("draw_set_font", {RealArgument(g_drawFont)}));
    RealResult(CallReleasing("draw_text", {RealArgument(10), RealArgument(10), TextArgument(g_drawText.c_str())}));
}

// The entry's name contains obj_writer, the name SetUp gives its object, so the two have to be
// renamed together.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_obj_writer_draw", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

// Start-up hook that hands the runner the script table above. It sets the table and its length
// only and leaves the descriptor's other fields as they came.
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// File, size and ranges have to equal the arguments of RasteriseFont in the first test, which
// compares the two glyph by glyph. The name fnt_text is not what font_get_info reports as "name";
// that is the face's own name.
databuild::FontDescription DataFont() {
    databuild::FontDescription font;
    font.name = "fnt_text";
    font.file = TestFontFile("DejaVuSans.ttf");
    font.size = 16;
    font.ranges = kRanges;
    return font;
}

databuild::Image WhiteSquare(int32_t side) {
    databuild::Image image;
    image.width = image.height = side;
    image.rgba.assign(size_t(side) * size_t(side) * 4, 255);
    return image;
}

// A member of a struct value, null when the value is no struct or lacks it.
const RValue* Member(const RValue& value, const char* name) {
    // Either check failing gives null, which Number and Reals accept, so lookups can be chained
    // without a test at each step. The pointer found is not the caller's to release and is read
    // before the struct is freed.
    if (RValue_Kind(&value) != VALUE_OBJECT || value.obj == nullptr) return nullptr;
    return value.obj->FindMemberByName(name);
}
// Answers -99999 for null or a value that is no number. The tests expect no such number, so a
// missing member shows up as a failed comparison. A bool is read from the same field as a real.
double Number(const RValue* value) {
    if (value == nullptr) return -99999;
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return value->real;
        case VALUE_INT32:
            return value->v32;
        case VALUE_INT64:
            return double(value->v64);
        default:
            return -99999;
    }
}
double MemberNumber(const RValue& value, const char* name) { return Number(Member(value, name)); }
// Anything but an array gives an empty list, and an element that is no number becomes -99999 in
// its place, so the later elements keep their positions in a comparison.
std::vector<double> Reals(const RValue* array) {
    std::vector<double> out;
    if (array == nullptr || RValue_Kind(array) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < Array_Length(array); ++i) out.push_back(Number(Array_GetElement(array, i)));
    return out;
}

// A struct of real members.
RValue RealStruct(const std::vector<std::pair<const char*, double>>& members) {
    // The members are added to the bare object first, and the value is then set to refer to it.
    // With no members the caller would get an empty struct, so the effects test passes a plain
    // number where a row has no settings.
    ZQObjectBase* o = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    for (const auto& [name, value] : members) o->AddRealByName(name, value, 0);
    RValue v{};
    RValue_InitObject(&v, o);
    return v;
}

// Starts the whole runner for each test on a one-room game with one data font and one two-frame
// sprite, and stops it afterwards. Googletest calls TearDown even when an ASSERT in SetUp fails,
// while the test body is then skipped.
class FontBuiltins : public testing::Test {
protected:
    void SetUp() override {
        // The sink goes in before anything else so that start-up output is collected too; the
        // ASSERT on Start prints it when the runner does not come up.
        previous_ = Console_SetStdoutSink(Capture);
        g_output.clear();
        g_drawText.clear();
        Run_ResetServices();
        // Has to be set before harness_.Start, since the draw event reaches the runner through
        // this hook.
        GameFile_SetDescriptorInit(Descriptor);
        databuild::ObjectDescription writer;
        writer.name = "obj_writer";
        writer.events = {{8, 0, 0}};
        databuild::Description game = OneRoomGame({writer});
        game.header->version = 17;
        game.fonts = std::vector<databuild::FontDescription>{DataFont()};
        databuild::Sprite glyphs;
        glyphs.name = "spr_glyphs";
        // Two frames, one for each character of the "AB" map in AddSpriteFont.
        glyphs.frames = {WhiteSquare(8), WhiteSquare(8)};
        game.sprites = std::vector<databuild::Sprite>{glyphs};
        HarnessOptions options;
        std::string error;
        options.gameData = databuild::Build(game, &error);
        ASSERT_FALSE(options.gameData.empty()) << error;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << g_output;
        // The device is looked up only after Start. Were it not the null device the cast would
        // give null, and the tests could not read back its uploads and draws.
        device_ = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // The flag is global and would silence errors in later tests, so it is cleared even if a
        // test ended while it was set.
        g_VMErrorState.suppressed = false;
        // Stop runs while the descriptor hook and the console sink are still in place; the
        // previous sink comes back last, so shutdown output is captured as well.
        EXPECT_EQ(harness_.Stop(), 0);
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    // font_add of DejaVu Sans at 20 pixels, Latin and Cyrillic.
    int32_t AddRuntimeFont() {
        // One unbroken range from 32 to 0x44F, so it takes in the Cyrillic letter 0x416 that the
        // cache test uses. A result that is no reference becomes -1, which callers check for with
        // font >= 0.
        RValue font = CallReleasing("font_add", {TextArgument("DejaVuSans"), RealArgument(20), RealArgument(0),
                                                 RealArgument(0), RealArgument(32), RealArgument(0x44F)});
        return RValue_Kind(&font) == VALUE_REF ? RValue_RefIndex(&font) : -1;
    }
    // The position of a character in the map picks its frame: A is frame 0 and B is frame 1 of the
    // sprite.
    int32_t AddSpriteFont() {
        RValue font = CallReleasing("font_add_sprite_ext",
                                    {RealArgument(kSprite), TextArgument("AB"), RealArgument(1), RealArgument(1)});
        return RValue_Kind(&font) == VALUE_REF ? RValue_RefIndex(&font) : -1;
    }
    // font_get_info's struct; the caller releases it.
    RValue Info(int32_t font) { return CallReleasing("font_get_info", {RealArgument(font)}); }

    RunnerHarness harness_;
    NullGfxDevice* device_ = nullptr;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(FontBuiltins, InfoOfADataFileFontAgreesWithTheWrittenRecords) {
    databuild::FontRaster raster;
    std::string error;
    // The expected values come from running the data writer's rasteriser again, apart from the
    // runner, so the test compares what was written with what the runner loaded.
    ASSERT_TRUE(databuild::RasteriseFont(TestFontFile("DejaVuSans.ttf"), 16, kRanges, true, &raster, &error)) << error;
    // The atlas positions run parallel to raster.glyphs: atlas.x[i] and atlas.y[i] belong to glyph
    // i.
    const databuild::GlyphAtlas atlas = databuild::PackGlyphs(raster);
    const TexturePageEntry* entry = Font_Get(kDataFont)->GetPageEntry();
    ASSERT_NE(entry, nullptr);

    RValue info = Info(kDataFont);
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    EXPECT_EQ(MemberNumber(info, "size"), 16);
    EXPECT_EQ(MemberNumber(info, "ascender"), raster.ascender);
    EXPECT_EQ(MemberNumber(info, "ascenderOffset"), 0);
    EXPECT_EQ(MemberNumber(info, "texture"), entry->textureId);
    EXPECT_EQ(MemberNumber(info, "freetype"), 0);
    EXPECT_EQ(MemberNumber(info, "sdfEnabled"), 0);
    EXPECT_EQ(MemberNumber(info, "effectsEnabled"), 0);
    const RValue* sprite = Member(info, "spriteIndex");
    ASSERT_TRUE(sprite != nullptr && RValue_Kind(sprite) == VALUE_REF);
    // A font not made from a sprite still reports a reference here, with index -1, rather than a
    // plain number.
    EXPECT_EQ(RValue_RefIndex(sprite), -1);
    const RValue* name = Member(info, "name");
    ASSERT_TRUE(name != nullptr && RValue_Kind(name) == VALUE_STRING);
    EXPECT_STREQ(name->str->text, "DejaVu Sans");
    const RValue* effects = Member(info, "effectParams");
    ASSERT_NE(effects, nullptr);
    // The colour is expected unsigned, 4278190080; read as a signed 32-bit number it would be
    // -16777216.
    EXPECT_EQ(MemberNumber(*effects, "dropShadowColour"), double(0xFF000000u));
    EXPECT_EQ(Member(*effects, "dropShadowColor"), nullptr) << "the Colour spelling only";

    const RValue* glyphs = Member(info, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    std::vector<RValue> countArgs{*glyphs};
    RValue count = CallRegistered("variable_struct_names_count", countArgs);
    // An equal count together with the lookup of each expected glyph below shows that the struct
    // holds exactly the written glyphs and no extra ones.
    EXPECT_EQ(Number(&count), double(raster.glyphs.size()));
    size_t cyrillic = 0, kerned = 0;
    for (size_t i = 0; i < raster.glyphs.size(); ++i) {
        const databuild::RasterGlyph& want = raster.glyphs[i];
        char key[8] = {};
        // Glyphs are keyed by the character itself in UTF-8, not by its code. The zeroed buffer
        // keeps the key terminated whatever its length.
        UTF8_EncodeChar(key, want.ch);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << want.ch);
        const RValue* glyph = Member(*glyphs, key);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(MemberNumber(*glyph, "char"), want.ch);
        // Atlas positions count from the font's own image, while the reported ones count from the
        // texture page. With the font placed at sourceX 100, a glyph at atlas x 10 is reported at
        // 110.
        EXPECT_EQ(MemberNumber(*glyph, "x"), atlas.x[i] + entry->sourceX);
        EXPECT_EQ(MemberNumber(*glyph, "y"), atlas.y[i] + entry->sourceY);
        EXPECT_EQ(MemberNumber(*glyph, "w"), want.image.width);
        EXPECT_EQ(MemberNumber(*glyph, "h"), want.image.height);
        EXPECT_EQ(MemberNumber(*glyph, "shift"), want.shift);
        EXPECT_EQ(MemberNumber(*glyph, "offset"), want.offset);
        EXPECT_EQ(MemberNumber(*glyph, "yoffset"), want.yoffset);
        std::vector<std::pair<int16_t, int32_t>> pairs;
        for (const databuild::RasterKerning& k : raster.kerning) {
            // The earlier character's code is compared as a signed 16-bit number: 0x416 stays
            // 1046, but a code from 0x8000 up would turn negative and sort first.
            if (k.ch == want.ch) pairs.emplace_back(int16_t(uint16_t(k.previous)), k.amount);
        }
        std::sort(pairs.begin(), pairs.end());
        std::vector<double> expected;
        // The member is one flat array of code and amount in turn, so the pairs (65, -1) and (84,
        // -2) are expected as 65, -1, 84, -2.
        for (const auto& [previous, amount] : pairs) expected.insert(expected.end(), {double(previous), double(amount)});
        const RValue* kerning = Member(*glyph, "kerning");
        if (pairs.empty()) {
            EXPECT_EQ(kerning, nullptr) << "no kerning member without pairs";
        } else {
            EXPECT_EQ(Reals(kerning), expected);
            ++kerned;
        }
        if (want.ch >= 0x410) ++cyrillic;
    }
    // These two counts keep the loop from passing without having met Cyrillic glyphs or compared
    // kerning lists.
    EXPECT_GE(cyrillic, 64u);
    EXPECT_GT(kerned, 10u) << "the face kerns Latin pairs";
    RValue_Free(&count);
    RValue_Free(&info);
}

TEST_F(FontBuiltins, ARuntimeFontsCachedGlyphIsDrawnWithoutAnotherUpload) {
    const int32_t font = AddRuntimeFont();
    ASSERT_GE(font, 0);
    RValue info = Info(font);
    EXPECT_EQ(MemberNumber(info, "freetype"), 1);
    ASSERT_NE(Member(info, "sdfEnabled"), nullptr);
    EXPECT_EQ(MemberNumber(info, "sdfEnabled"), 0);
    EXPECT_EQ(MemberNumber(info, "texture"), Font_Get(font)->GetTexture());
    RValue_Free(&info);

    // A first frame draws another glyph: the cache texture is on the device.
    const CFontVN* f = Font_Get(font);
    // A reference, not a copy, so the checks after later calls and frames see the cache as it is
    // then.
    const FontGlyphCache& cache = f->cache;
    g_drawFont = font;
    g_drawText = "A";
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ASSERT_TRUE(cache.gpuTexture != nullptr && cache.gpuTexture->d3d != nullptr);
    const uint64_t cacheId = NullGfxDevice::IdOf(cache.gpuTexture->d3d->texture.get());
    // Counts the uploads to the cache texture since the last ClearRecord. Matching the resource id
    // leaves out uploads the frame makes to other resources.
    auto cacheUploads = [&] {
        size_t n = 0;
        for (const NullGfxUpload& u : device_->Uploads()) n += u.resource == cacheId ? 1 : 0;
        return n;
    };
    // Drops the uploads of the first frame, so that the count below belongs to font_cache_glyph
    // alone.
    device_->ClearRecord();
    const uint32_t zhe = 0x416;  // Ж
    // An x of -1 marks a glyph that has no place in the cache yet. Without this check the single
    // upload below could not be put down to the call.
    ASSERT_EQ(f->GetGlyph(zhe)->x, -1) << "not drawn yet";
    RValue position = CallReleasing("font_cache_glyph", {RealArgument(font), RealArgument(zhe)});
    ASSERT_EQ(RValue_Kind(&position), VALUE_OBJECT);
    const double x = MemberNumber(position, "x"), y = MemberNumber(position, "y");
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LT(x, cache.textureWidth);
    EXPECT_LT(y, cache.textureHeight);
    EXPECT_EQ(x, f->GetGlyph(zhe)->x);
    RValue_Free(&position);
    const size_t uploaded = cacheUploads();
    EXPECT_EQ(uploaded, 1u) << "the glyph's cell went up";

    device_->ClearRecord();
    // The same letter in UTF-8: 0x416 is 16 * 64 + 22, giving the bytes 0xC0 + 16 = 0xD0 and 0x80
    // + 22 = 0x96.
    g_drawText = "\xD0\x96";
    EXPECT_EQ(harness_.StepFrames(1), 1);
    size_t cacheDraws = 0;
    // Looks at the first texture slot of each draw. The count is needed because a frame that drew
    // nothing would also upload nothing and pass the last check.
    for (const NullGfxDraw& d : device_->Draws()) cacheDraws += d.textures[0] == cacheId ? 1 : 0;
    EXPECT_GE(cacheDraws, 1u) << "the glyph was drawn from the cache";
    EXPECT_EQ(cacheUploads(), 0u) << "drawing the cached glyph uploads nothing more";
}

TEST_F(FontBuiltins, FontUVsAgreeWithTheTextureValuesUVs) {
    RValue texture = CallReleasing("font_get_texture", {RealArgument(kDataFont)});
    ASSERT_EQ(RValue_Kind(&texture), VALUE_PTR);
    EXPECT_GT(texture.v64, 0x4000) << "a page entry handle, not a texture id";
    std::vector<RValue> textureArgs{texture};
    RValue textureUVs = CallRegistered("texture_get_uvs", textureArgs);
    RValue fontUVs = CallReleasing("font_get_uvs", {RealArgument(kDataFont)});
    std::vector<double> all = Reals(&textureUVs), font = Reals(&fontUVs);
    // texture_get_uvs answers eight numbers and font_get_uvs four; only the leading four, the
    // corner coordinates, are common to both.
    ASSERT_EQ(all.size(), 8u);
    ASSERT_EQ(font.size(), 4u);
    EXPECT_EQ(font, std::vector<double>(all.begin(), all.begin() + 4));
    // Rules out that both calls merely agreed on the whole texture, the answer expected of fonts
    // without a page entry.
    EXPECT_NE(font, (std::vector<double>{0, 0, 1, 1})) << "the font shares its page";
    RValue_Free(&textureUVs);
    RValue_Free(&fontUVs);

    // A run-time font has a texture id and no page entry.
    const int32_t runtime = AddRuntimeFont();
    RValue id = CallReleasing("font_get_texture", {RealArgument(runtime)});
    EXPECT_EQ(RValue_Kind(&id), VALUE_PTR);
    EXPECT_EQ(id.v64, Font_Get(runtime)->GetTexture());
}

// Each row changes a font with a font built-in and reads font_get_info.
TEST_F(FontBuiltins, EffectAndDistanceFieldSwitchesKeepTheirRanges) {
    const int32_t runtime = AddRuntimeFont(), sprite = AddSpriteFont();
    ASSERT_GE(runtime, 0);
    ASSERT_GE(sprite, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, double>> settings;  // empty: no struct
        bool third;                                            // a third argument (a number when no settings)
        std::vector<std::pair<const char*, double>> expect;    // effectParams members
    };
    // The rows run in order on the same font, and a setting a row leaves out keeps its value from
    // earlier rows. Thickness 50 is held to 32 and glowEnd -3 to 0; the NaN row still expects that
    // glowEnd of 0, and the last row still expects coreColour 0x112233 from the row before it.
    // Moving or removing a row changes what later ones should expect.
    const Row rows[] = {
        {"no third argument", {}, false, {{"thickness", 0}, {"glowEnd", 32}}},
        {"a third argument that is no struct", {}, true, {{"thickness", 0}, {"glowEnd", 32}}},
        {"clamped", {{"thickness", 50}, {"glowEnd", -3}}, true, {{"thickness", 32}, {"glowEnd", 0}}},
        {"NaN takes the upper bound", {{"thickness", nan}, {"glowStart", nan}}, true,
         {{"thickness", 32}, {"glowStart", 64}, {"glowEnd", 0}}},
        {"Colour wins", {{"coreColor", 0x445566}, {"coreColour", 0x112233}}, true,
         {{"coreColour", 0x112233}, {"thickness", 32}}},
        {"American spelling alone", {{"glowColor", 0xFF00FF00u}, {"coreAlpha", 2}}, true,
         {{"glowColour", 0xFF00FF00u}, {"coreAlpha", 1}, {"coreColour", 0x112233}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Switches effects off so that effectsEnabled being 1 below is this row's doing. The
        // parameters are expected to outlast the switch.
        RealResult(CallReleasing("font_enable_effects", {RealArgument(kDataFont), RealArgument(0)}));
        std::vector<RValue> args{RealArgument(kDataFont), RealArgument(1)};
        // The 7 is a third argument of the wrong type; the call is expected to ignore it without
        // raising an error.
        if (row.third) args.push_back(row.settings.empty() ? RealArgument(7) : RealStruct(row.settings));
        EXPECT_EQ(RaisedMessage([&] { RealResult(CallReleasing("font_enable_effects", args)); }), "");
        RValue info = Info(kDataFont);
        EXPECT_EQ(MemberNumber(info, "effectsEnabled"), 1);
        const RValue* effects = Member(info, "effectParams");
        ASSERT_NE(effects, nullptr);
        for (const auto& [key, value] : row.expect) EXPECT_EQ(MemberNumber(*effects, key), value) << key;
        RValue_Free(&info);
    }

    // Spreads from 2 to 32 are taken; others log the range line only.
    struct SpreadRow {
        double spread;
        bool taken;
    };
    // Order matters here too: after the rows the spread stands at 2, 2, 2, 2, 32 and 32. The last
    // accepted value is the 32 that sdfSpread is compared with further down.
    const SpreadRow spreads[] = {{2, true}, {1, false}, {33, false}, {-4, false}, {32, true}, {0, false}};
    for (const SpreadRow& s : spreads) {
        SCOPED_TRACE(s.spread);
        const double before = CallRegisteredReal("font_get_sdf_spread", {double(runtime)});
        // Cleared for each row, or the line logged for an earlier refused spread could still be in
        // the text.
        g_output.clear();
        EXPECT_EQ(RaisedMessage([&] { CallReleasing("font_sdf_spread", {RealArgument(runtime), RealArgument(s.spread)}); }), "");
        EXPECT_EQ(CallRegisteredReal("font_get_sdf_spread", {double(runtime)}), s.taken ? s.spread : before);
        const std::string line = "font_sdf_spread() - specified spread value " + std::to_string(int(s.spread)) +
                                 " out of range (must be between 2 and 32)\n";
        // Checks both directions: a refused spread must log the line and an accepted one must not.
        EXPECT_EQ(g_output.find(line) != std::string::npos, !s.taken) << g_output;
    }
    // Still 0 after the spreads were set, so changing the spread does not switch distance-field
    // rendering on by itself.
    EXPECT_EQ(CallRegisteredReal("font_get_sdf_enabled", {double(runtime)}), 0);
    CallRegisteredReal("font_enable_sdf", {double(runtime), 1});
    EXPECT_EQ(CallRegisteredReal("font_get_sdf_enabled", {double(runtime)}), 1);
    RValue info = Info(runtime);
    EXPECT_EQ(MemberNumber(info, "sdfEnabled"), 1);
    EXPECT_EQ(MemberNumber(info, "sdfSpread"), 32);
    RValue_Free(&info);

    // No page entry: the whole texture. The space glyph is named " ".
    for (int32_t font : {runtime, sprite}) {
        RValue uvs = CallReleasing("font_get_uvs", {RealArgument(font)});
        EXPECT_EQ(Reals(&uvs), (std::vector<double>{0, 0, 1, 1})) << font;
        RValue_Free(&uvs);
    }
    info = Info(kDataFont);
    const RValue* space = Member(*Member(info, "glyphs"), " ");
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(MemberNumber(*space, "char"), 32);
    RValue_Free(&info);

    // A sprite font's glyphs hold their frame as char, and nothing else.
    info = Info(sprite);
    const RValue* sprites = Member(info, "spriteIndex");
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(RValue_RefIndex(sprites), kSprite);
    // Here "char" is the frame number, not the character code: A gives 0, not 65.
    for (const auto& [name, frame] : std::vector<std::pair<const char*, double>>{{"A", 0}, {"B", 1}}) {
        const RValue* glyph = Member(*Member(info, "glyphs"), name);
        ASSERT_NE(glyph, nullptr) << name;
        EXPECT_EQ(MemberNumber(*glyph, "char"), frame);
        std::vector<RValue> countArgs{*glyph};
        // One member in all, so there is nothing beside the "char" checked above.
        EXPECT_EQ(RealResult(CallRegistered("variable_struct_names_count", countArgs)), 1) << name;
    }
    RValue_Free(&info);
}

// A slot that passes the reference check but holds no font (a deleted sprite
// font), and fonts of the wrong kind.
TEST_F(FontBuiltins, EveryFailureTextForAMissingFont) {
    // Deleting the font leaves its index within the table's bounds, so calls get past the
    // reference check and reach their own message for a missing font.
    const int32_t gone = AddSpriteFont();
    ASSERT_GE(gone, 0);
    RValue deleted = CallReleasing("font_delete", {RealArgument(gone)});
    ASSERT_EQ(Number(&deleted), 1);
    // Copied into doubles because a braced list of doubles does not accept a non-constant int
    // without a cast.
    const double g = gone, data = kDataFont;
    struct Row {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Three kinds of bad argument: g is the emptied slot, data is a font of a kind the call does
    // not take, and 40 lies past the end of the table. The font_get_info row expects no error at
    // all; its undefined result is checked after the loop.
    const Row rows[] = {
        {"font_cache_glyph", {g, 65}, "trying to get texture from non-existing font"},
        {"font_get_uvs", {g}, "trying to get texture from non-existing font"},
        {"font_get_texture", {g}, "trying to get texture from non-existing font"},
        {"font_enable_effects", {g, 1}, "font_enable_effects() - font not found"},
        {"font_enable_sdf", {g, 1}, "font_enable_sdf() - font not found"},
        {"font_enable_sdf", {data, 1},
         "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added "
         "using font_add()"},
        {"font_get_sdf_enabled", {g}, "font_get_sdf_enabled() - font not found"},
        {"font_get_sdf_spread", {g}, "font_get_sdf_spread() - font not found"},
        {"font_sdf_spread", {g, 8}, "font_sdf_spread() - font not found"},
        {"font_sdf_spread", {data, 8},
         "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()"},
        {"font_delete", {g}, "Trying to delete non-existing font."},
        {"font_replace_sprite", {g, kSprite, 65, 1, 0}, "Trying to replace non-existing font."},
        {"font_replace_sprite", {data, 40, 65, 1, 0}, "Trying to replace font from non-existing sprite."},
        {"font_add_sprite", {40, 65, 1, 0}, "Trying to create font from non-existing sprite."},
        {"font_get_uvs", {40}, // Called from no compiled code: the runtime knows no function name.
         "Unknown Function argument 1 invalid reference to (font) - requested 40 max is 2"},
        {"font_get_info", {g}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RaisedMessage([&] {
                      RValue result = CallReleasing(row.name, RealArguments(row.args));
                      RValue_Free(&result);
                  }),
                  row.message);
    }
    RValue info = Info(gone);
    EXPECT_EQ(RValue_Kind(&info), VALUE_UNDEFINED);

    // Suppressed: font_replace_sprite of a font out of range goes on to the
    // table, which answers false.
    g_VMErrorState.suppressed = true;
    RValue replaced = CallReleasing("font_replace_sprite", RealArguments({40, kSprite, 65, 1, 0}));
    // Cleared straight after the call, before the checks, so the flag covers that one call only.
    g_VMErrorState.suppressed = false;
    EXPECT_EQ(RValue_Kind(&replaced), VALUE_BOOL);
    EXPECT_EQ(replaced.real, 0);
}

}  // namespace

}  // namespace font_builtins_tests
