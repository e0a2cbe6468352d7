// The text library's test fixture: its data file, descriptor and run.
#include "tests/textlib/textlib_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runner/asset/asset_lookup.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild_glsl.h"
#include "tools/databuild/databuild_manifest.h"


// The name list and g_fixtureTable below are expanded from the same manifest, so position i means
// the same function in both. Event and script indices written into the data file depend on this; a
// function added to the manifest reaches both.
VNL_MANIFEST_NAMES(kTextlibFixtureManifest, TEXTLIB_FIXTURE_MANIFEST);

namespace textlib_fixture {

// Not constant, because ScriptSwap exchanges function pointers in it while a test runs.
ScriptTableRecord g_fixtureTable[] = {TEXTLIB_FIXTURE_MANIFEST(VNL_MANIFEST_RECORD_ONE_)};
// One entry for each Create event of the probe: the library's frame counter at that moment, or -1
// when no state existed. The events are free functions called by the runner, so the values go
// through globals, which SetUp empties.
std::vector<double> g_createFrames;
std::vector<double> g_drawFrames;

namespace {

// The size of the shader list in the data. It must exceed the text shader's index and cover the
// bake shaders, which take the slots 0 to 7.
constexpr int32_t kShaderCount = 16;
// The text shader's two stages, without their extensions, under assets/shaders.
constexpr const char* kTextShaderSource = "ruzovazo/__shd_ruzovazo_text";
// The library's eight bake shaders, in the order of their indices.
constexpr const char* kBakeShaders[] = {
    "__shd_ruzovazo_outline_4dir_1px", "__shd_ruzovazo_outline_8dir_1px", "__shd_ruzovazo_outline_8dir_2px",
    "__shd_ruzovazo_shadow",           "__shd_ruzovazo_shadow_only",      "__shd_ruzovazo_shadow_4dir_1px",
    "__shd_ruzovazo_shadow_8dir_1px",  "__shd_ruzovazo_shadow_8dir_2px"};

// Returns the position of a function in the manifest, which is the index the data file uses for
// it. An unknown name fails the test but does not stop it, and the caller goes on with -1.
int32_t ManifestIndex(const char* name) {
    for (size_t i = 0; i < std::size(kTextlibFixtureManifest); ++i) {
        if (std::strcmp(kTextlibFixtureManifest[i].name, name) == 0) return int32_t(i);
    }
    ADD_FAILURE() << "not in the fixture's manifest: " << name;
    return -1;
}

// A shader of the game's own sources (the stages' path under assets/shaders
// without extension), compiled as the build compiles it; a program without
// a vertex stage of its own takes the standard one.
databuild::ShaderDescription GameShader(const std::string& source, const char* name) {
    const std::string folder = std::string(GAME_ASSETS_DIR) + "/shaders/";
    // Returns false and leaves the text as it was when the file cannot be opened; the fallback to
    // the standard vertex stage relies on that.
    const auto readFile = [](const std::string& path, std::string* text) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    };
    const databuild::GlslFileReader include = [&](const std::string& file, std::string* text) {
        return readFile(folder + file, text);
    };
    std::string vertexText, pixelText;
    std::string vertexFile = source + ".vsh";
    // Only the name is changed here. The text is still empty, so the condition below reads the
    // standard stage; when the program has its own, the text is already there and the second read
    // is skipped.
    if (!readFile(folder + vertexFile, &vertexText)) vertexFile = "common/standard.vsh";
    EXPECT_TRUE((!vertexText.empty() || readFile(folder + vertexFile, &vertexText)) &&
                readFile(folder + source + ".fsh", &pixelText))
        << "the sources of " << source << " in " << folder;
    databuild::GlslSource vertex, pixel;
    databuild::GlslProgram program;
    std::vector<std::string> errors;
    // The steps are chained, so the first one that fails ends the work and its message is the one
    // shown. These are EXPECTs because ASSERT cannot be used in a function that returns a value;
    // after a failure the description is still returned.
    EXPECT_TRUE(databuild::ExpandGlsl(vertexFile, vertexText, include, "shaders/", &vertex, &errors) &&
                databuild::ExpandGlsl(source + ".fsh", pixelText, include, "shaders/", &pixel, &errors) &&
                databuild::MakeGlslProgram(name, vertex, pixel, &program, &errors))
        << (errors.empty() ? "" : errors[0]);
    return program.description;
}

// The library's text shader.
databuild::ShaderDescription TextShader() { return GameShader(kTextShaderSource, "__shd_ruzovazo_text"); }

// The common base of the fixture's fonts. The ranges are wider than the raster, which has no
// digits for example, so a code inside a range may still have no glyph. Fonts with another
// repertoire replace both ranges and raster afterwards.
databuild::FontDescription Font(const char* name) {
    databuild::FontDescription font;
    font.name = name;
    font.size = 20;
    font.ranges = {{32, 127}, {0x410, 0x44F}};
    font.raster = MadeUpRaster();
    return font;
}

void AddInlineAssets(databuild::Description& game) {
    databuild::Sprite coin;
    coin.name = "spr_coin";
    for (int32_t frame = 0; frame < kCoinFrames; ++frame) {
        // The frames differ in one colour value, 0, 80, 160 and 240 for frames 0 to 3, so they can
        // be told apart. A fifth frame would need 320, which the cast wraps to 64.
        coin.frames.push_back(SolidImage(int32_t(kCoinWidth), int32_t(kCoinHeight), 255, uint8_t(80 * frame), 0));
    }
    coin.playbackSpeed = float(kCoinImagesPerSecond);
    coin.trim = false;
    databuild::Sprite dot;
    dot.name = "spr_dot";
    dot.frames = {SolidImage(int32_t(kDotSize), int32_t(kDotSize), 0, 0, 255)};
    dot.trim = false;
    // This replaces the whole sprite list, while AddSpriteFontAssets appends to it, so this
    // function has to run first.
    game.sprites = std::vector<databuild::Sprite>{coin, dot};
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_step", 0.1f, 48000, false)};
    std::vector<databuild::AudioGroupDescription> groups(1);
    groups[0].name = "audiogroup_default";
    game.audioGroups = groups;
}

// The sprite-font sprites (see kGlyphFrames), the Krutidev one tagged.
void AddSpriteFontAssets(databuild::Description& game, databuild::Tags& tags) {
    databuild::Sprite glyphs;
    glyphs.name = "spr_glyphs";
    glyphs.originX = int32_t(kGlyphOriginX);
    glyphs.originY = int32_t(kGlyphOriginY);
    for (const GlyphFrame& frame : kGlyphFrames) {
        // The image starts fully transparent, and the loops below make only the frame's rectangle
        // opaque. They do not clip, so each rectangle in kGlyphFrames must lie inside kGlyphWidth
        // by kGlyphHeight.
        databuild::Image image{int32_t(kGlyphWidth), int32_t(kGlyphHeight),
                               std::vector<uint8_t>(size_t(kGlyphWidth * kGlyphHeight * 4), 0)};
        for (int32_t y = frame.top; y < frame.top + frame.height; ++y) {
            for (int32_t x = frame.left; x < frame.left + frame.width; ++x) {
                // Four bytes a pixel, row after row: in an image 10 wide, the pixel at x 3, y 2
                // starts at byte (2 * 10 + 3) * 4 = 92.
                uint8_t* p = image.rgba.data() + (size_t(y) * size_t(kGlyphWidth) + size_t(x)) * 4;
                p[0] = frame.r, p[1] = frame.g, p[2] = frame.b, p[3] = 255;
            }
        }
        glyphs.frames.push_back(image);
    }
    // Copied after the frames are filled, so both sprites have the same glyphs and differ only in
    // name and tag.
    databuild::Sprite krutidev = glyphs;
    krutidev.name = "spr_glyphs_krutidev";
    // The sprite list is optional and does not exist yet when the inline assets were not asked
    // for.
    if (!game.sprites) game.sprites = std::vector<databuild::Sprite>{};
    game.sprites->push_back(glyphs);
    game.sprites->push_back(krutidev);
    tags.tags.push_back("ruzovazo krutidev");
    // An asset reference has the asset's type in the top eight bits and its index below. The index
    // is the last one in the list, so this must follow the push_back of the tagged sprite.
    tags.assets.push_back({(uint32_t(ASSET_SPRITE) << 24) | uint32_t(game.sprites->size() - 1), {"ruzovazo krutidev"}});
}

void CallEvent(CInstance* self, CInstance* other, const char* name, std::vector<double>* frames) {
    vnl::Frame f(name, self, other);
    // The state as the library's own static holds it: no call builds it.
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system);
    // The value recorded when the library has no static struct yet or no state in it, which keeps
    // that case apart from frame 0.
    double frame = -1;
    if (statics.Object() != nullptr) {
        const vnl::Value state = vnl::Call(f, vnl_fn_variable_struct_get, statics, "_system");
        if (state.Object() != nullptr) frame = vnl::Member(vnl::Member(state, vnl_var___state), vnl_var___frames).Real();
    }
    frames->push_back(frame);
}

}  // namespace

// A box of 8 by 14 opaque pixels in an advance of 10, with one empty column on either side: 1 + 8
// + 1. The space keeps the advance but has no image, so text widths are simply ten times the
// number of characters.
databuild::RasterGlyph BoxGlyph(uint32_t code) {
    databuild::RasterGlyph glyph;
    glyph.ch = code;
    glyph.shift = 10;
    if (code != ' ') {
        glyph.offset = 1;
        glyph.yoffset = 3;
        glyph.image.width = 8;
        glyph.image.height = 14;
        glyph.image.rgba.assign(size_t(8 * 14 * 4), 0xFF);
    }
    return glyph;
}

databuild::FontRaster MadeUpRaster() {
    databuild::FontRaster raster;
    raster.family = "Fixture Sans";
    raster.ascender = 16;
    raster.lineHeight = 20;
    std::vector<uint32_t> codes = {' ', '?'};
    for (uint32_t c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
    for (uint32_t c = 'a'; c <= 'z'; ++c) codes.push_back(c);
    for (uint32_t c = 0x410; c <= 0x44F; ++c) codes.push_back(c);
    // After sorting, the space is glyph 0 and the question mark glyph 1. KrutidevRaster picks its
    // glyphs by these positions, so a new code below '?' would change what it copies.
    std::sort(codes.begin(), codes.end());
    for (uint32_t code : codes) {
        raster.glyphs.push_back(BoxGlyph(code));
    }
    // The only kerning pair: a V after an A moves 2 closer, so the V starts 8 after the A instead
    // of 10.
    raster.kerning = {{'A', 'V', -2}};
    return raster;
}

databuild::FontRaster ScriptsRaster() {
    databuild::FontRaster raster;
    raster.family = "Fixture Scripts";
    raster.ascender = 16;
    raster.lineHeight = 20;
    std::vector<uint32_t> codes = {' ', '!', '"', '(', ')', ',', '.', '?'};
    for (uint32_t c = 'a'; c <= 'z'; ++c) codes.push_back(c);
    for (uint32_t c = 0x5D0; c <= 0x5EA; ++c) codes.push_back(c);  // Hebrew
    for (uint32_t c = 0x627; c <= 0x64A; ++c) codes.push_back(c);  // Arabic
    for (uint32_t c = 0x915; c <= 0x939; ++c) codes.push_back(c);  // Devanagari
    // Right-to-left and Thai shaping: the digits and the hyphen-minus, the
    // rest of the Arabic letters with tatweel and the harakat, the Arabic
    // presentation forms, Thai and the private-use Thai variants.
    for (uint32_t c = '0'; c <= '9'; ++c) codes.push_back(c);
    codes.push_back('-');
    for (uint32_t c = 0x621; c <= 0x626; ++c) codes.push_back(c);
    for (uint32_t c = 0x64B; c <= 0x652; ++c) codes.push_back(c);
    for (uint32_t c = 0xFE70; c <= 0xFEFC; ++c) codes.push_back(c);
    for (uint32_t c = 0xE01; c <= 0xE5B; ++c) codes.push_back(c);
    for (uint32_t c = 0xF700; c <= 0xF71A; ++c) codes.push_back(c);
    // The groups were collected out of order, with the digits after Devanagari, and are put into
    // ascending order here. The ranges above do not overlap, so no code occurs twice; a new range
    // should keep to that, since duplicates are not removed.
    std::sort(codes.begin(), codes.end());
    for (uint32_t code : codes) {
        databuild::RasterGlyph glyph;
        glyph.ch = code;
        // The first three Hebrew letters are 5, 6 and 7 wide and the rest 10, so positions in a
        // line show in which order these letters were laid out: 0x5D1 gives 5 + 1 = 6.
        glyph.shift = code >= 0x5D0 && code <= 0x5D2 ? int32_t(5 + code - 0x5D0) : 10;
        // Every glyph a full line high, so that a glyph's height is the
        // line's; the space's image is clear.
        glyph.image.width = 2;
        glyph.image.height = 20;
        glyph.image.rgba.assign(size_t(2 * 20 * 4), code == ' ' ? 0 : 0xFF);
        raster.glyphs.push_back(glyph);
    }
    return raster;
}

databuild::FontRaster KrutidevRaster() {
    databuild::FontRaster raster = MadeUpRaster();
    raster.family = "Fixture Krutidev";
    raster.kerning.clear();
    // A copy, not a reference: the resize below destroys the glyph it comes from. It is the
    // question mark's box and becomes the image of the codes added in the loop.
    const databuild::RasterGlyph lit = raster.glyphs[1];
    raster.glyphs.resize(1);  // the space
    for (uint32_t c = 0x21; c <= 0xFF; ++c) {
        // Leaves out 0x7F to 0xA0, matching the ranges that Data() gives this font. What remains
        // is 94 codes up to 0x7E and 95 from 0xA1, with the space 190 glyphs, already in ascending
        // order.
        if (c > 0x7E && c < 0xA1) continue;
        databuild::RasterGlyph glyph = lit;
        glyph.ch = c;
        raster.glyphs.push_back(glyph);
    }
    return raster;
}

databuild::FontRaster OffsetsRaster() {
    databuild::FontRaster raster;
    raster.family = "Fixture Offsets";
    raster.ascender = 16;
    raster.lineHeight = 20;
    const auto add = [&](const OffsetGlyph& made) {
        databuild::RasterGlyph glyph;
        glyph.ch = made.code;
        glyph.offset = made.offset;
        glyph.yoffset = made.yoffset;
        glyph.shift = made.shift;
        glyph.image.width = made.width;
        glyph.image.height = made.height;
        glyph.image.rgba.assign(size_t(made.width) * size_t(made.height) * 4, 0xFF);
        raster.glyphs.push_back(glyph);
    };
    for (const OffsetGlyph& glyph : kOffsetGlyphs) add(glyph);
    // The Hebrew letters share one set of metrics and follow the table's glyphs. Nothing is sorted
    // here, so the glyphs keep the order in which they are added.
    for (uint32_t code = kOffsetHebrewFirst; code <= kOffsetHebrewLast; ++code) add({code, 1, 6, 8, 10, 10});
    return raster;
}

// Puts the whole game together from the options. Fonts, shaders, tags and texture groups refer to
// each other by index, so the order in which the lists are filled matters more than it seems.
databuild::Description Data(const FixtureOptions& options) {
    databuild::ObjectDescription probe;
    probe.name = "obj_textlib_probe";
    probe.events = {{0, 0, ManifestIndex("vnl_Object_obj_textlib_probe_Create_0")},
                    {8, 0, ManifestIndex("vnl_Object_obj_textlib_probe_Draw_0")}};
    databuild::Description game = OneRoomGame({probe});
    // The layout that keeps a font's ascender and line height.
    game.header->version = 17;
    databuild::ApplyManifest(kTextlibFixtureManifest, std::size(kTextlibFixtureManifest), &game);
    // Takes the library's script out of the global scripts only. The function stays in the
    // manifest, so a test can still call it and watch the build happen.
    if (!options.startUp) {
        const uint32_t system = uint32_t(ManifestIndex("vnl_GlobalScript___ruzovazo_system"));
        std::erase(*game.globalScripts, system);
    }
    // The numbers 0 and 1 are used for these two fonts in the texture groups and tags below.
    // Without the fallback font the first one is renamed, not left out, so the numbers still hold.
    game.fonts = std::vector<databuild::FontDescription>{
        Font(options.fallbackFont ? "ruzovazo_fallback_font" : "fnt_not_the_fallback"), Font("fnt_fixed")};
    if (options.scriptsFont) {
        databuild::FontDescription scripts = Font("fnt_scripts");
        scripts.ranges = {{32, 127}, {0x5D0, 0x5EA}, {0x627, 0x64A}, {0x915, 0x939},
                          {0x621, 0x626}, {0x64B, 0x652}, {0xFE70, 0xFEFC}, {0xE01, 0xE5B}, {0xF700, 0xF71A}};
        scripts.raster = ScriptsRaster();
        game.fonts->push_back(scripts);
    }
    int32_t krutidevIndex = -1;
    if (options.krutidevFont) {
        databuild::FontDescription krutidev = Font("fnt_krutidev");
        krutidev.ranges = {{32, 126}, {0xA1, 0xFF}};
        krutidev.raster = KrutidevRaster();
        // Read before the font is added, so it is the index the font is about to get: 2, or 3 when
        // the scripts font is there. The -1 otherwise keeps it out of the groups and tags.
        krutidevIndex = int32_t(game.fonts->size());
        game.fonts->push_back(krutidev);
    }
    int32_t offsetsIndex = -1;
    if (options.offsetsFont) {
        databuild::FontDescription offsets = Font("fnt_offsets");
        offsets.ranges = {{32, 127}, {kOffsetHebrewFirst, kOffsetHebrewLast}};
        offsets.raster = OffsetsRaster();
        offsetsIndex = int32_t(game.fonts->size());
        game.fonts->push_back(offsets);
    }
    std::vector<databuild::ShaderDescription> shaders(kShaderCount);
    // Slots that no option fills stay in the list marked as absent, so the shaders that are
    // present keep the index the library knows them by.
    for (databuild::ShaderDescription& absent : shaders) absent.present = false;
    if (options.shader) shaders[size_t(game::shd_ruzovazo_text)] = TextShader();
    if (options.bakeShaders) {
        for (size_t i = 0; i < std::size(kBakeShaders); ++i) {
            shaders[i] = GameShader(std::string("ruzovazo/") + kBakeShaders[i], kBakeShaders[i]);
        }
    }
    game.shaders = std::move(shaders);
    databuild::TextureGroupDescription main, interface;
    main.fonts = {0, 1};
    // The scripts font is the first optional one added, so its index is 2 whenever it exists. The
    // later optional fonts need variables for theirs.
    if (options.scriptsFont) main.fonts.push_back(2);
    if (krutidevIndex >= 0) main.fonts.push_back(krutidevIndex);
    if (offsetsIndex >= 0) main.fonts.push_back(offsetsIndex);
    interface.name = "grp_interface";
    interface.fonts = {0};
    game.textureGroups = std::vector<databuild::TextureGroupDescription>{main, interface};
    if (options.inlineAssets) AddInlineAssets(game);
    databuild::Tags tags;
    tags.tags = {"ruzovazo skip"};
    tags.assets = {{(uint32_t(ASSET_FONT) << 24) | 1, {"ruzovazo skip"}}};
    if (krutidevIndex >= 0) {
        // Spelled with capitals, unlike the tag of the sprite font, so the data has the tag in two
        // spellings when both options are on.
        tags.tags.push_back("Ruzovazo Krutidev");
        tags.assets.push_back({(uint32_t(ASSET_FONT) << 24) | uint32_t(krutidevIndex), {"Ruzovazo Krutidev"}});
    }
    // Runs after AddInlineAssets, which would overwrite the sprites added here, and before the
    // tags are stored, because it adds its own to the local copy.
    if (options.spriteFonts) AddSpriteFontAssets(game, tags);
    game.tags = tags;
    return game;
}

std::vector<uint8_t> Bytes(const FixtureOptions& options) {
    std::string error;
    std::vector<uint8_t> bytes = databuild::Build(Data(options), &error);
    // A failed build is reported with the builder's message, and the empty result is still
    // returned to the caller.
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_fixtureTable, int32_t(std::size(g_fixtureTable)));
}

// Replaces one function of the fixture's table for the lifetime of this object. An unknown name
// fails the test and leaves record_ null, which the destructor checks. Two swaps of the same
// function must end in reverse order, since each restores what it found.
ScriptSwap::ScriptSwap(const char* name, CompiledFunction function) {
    for (ScriptTableRecord& record : g_fixtureTable) {
        if (std::strcmp(record.name, name) == 0) record_ = &record;
    }
    EXPECT_NE(record_, nullptr) << name;
    if (record_ == nullptr) return;
    saved_ = record_->function;
    record_->function = function;
}

ScriptSwap::~ScriptSwap() {
    if (record_ != nullptr) record_->function = saved_;
}

// The descriptor callback has to be installed before Start() loads the data, and the frame lists
// are emptied because they outlive a single test.
void TextlibRun::SetUp() {
    AppTest::SetUp();
    Run_ResetServices();
    GameFile_SetDescriptorInit(DescriptorInit);
    g_createFrames.clear();
    g_drawFrames.clear();
}

void TextlibRun::TearDown() {
    // The run is stopped while the fixture's descriptor is still installed, and only then is the
    // rest undone, in the reverse order of SetUp. A test that never started a run passes through
    // here too.
    if (harness_.Running()) harness_.Stop();
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    AppTest::TearDown();
}

// Builds the data file in memory and runs it without a graphics device. The result has to be
// checked, since nothing else in the fixture stops a test after a failed start.
bool TextlibRun::Start(const FixtureOptions& options) {
    HarnessOptions harness;
    harness.gameData = Bytes(options);
    harness.nullGraphics = true;
    return harness_.Start(harness);
}

// Calls a script or built-in in a frame of its own, without a self or other instance, so functions
// that need an instance cannot be tested through it.
vnl::Value TextlibRun::Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("textlib_test", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

// Returns the message of the error raised by the call, or an empty string when none was raised.
// The function's own result is dropped.
std::string TextlibRun::CallCaught(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("textlib_test", nullptr, nullptr);
    std::string message;
    vnl::Try([&] { vnl::CallArgs(f, function, args); },
             [&](const vnl::Value& error) {
                 message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
             });
    return message;
}

// Goes through the library's function, so it builds the state when there is none. With startUp
// off, the first call in a test is the build itself, unlike the probe's events, which only look.
vnl::Value TextlibRun::System() { return Call(vnl_self_vnl_Script___ruzovazo_system); }

vnl::Value TextlibRun::Field(const vnl::Value& object, const char* name) {
    return Call(vnl_fn_variable_struct_get, {object, name});
}

bool TextlibRun::HasField(const vnl::Value& object, const char* name) {
    return Call(vnl_fn_variable_struct_exists, {object, name}).Bool();
}

std::vector<std::string> TextlibRun::LogLines(const std::string& prefix) const {
    std::vector<std::string> lines;
    const std::string log = Log();
    size_t start = 0;
    // Handles a last line without a line break by ending it at the log's size; start then passes
    // the size and the loop ends. A line counts only when the prefix is at its very beginning.
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace textlib_fixture

// Defined outside the namespace under the name that Data() looks up in the manifest for the
// probe's Create event. A renamed function must be renamed in the manifest and there as well.
void vnl_Object_obj_textlib_probe_Create_0(CInstance* self, CInstance* other) {
    textlib_fixture::CallEvent(self, other, "vnl_Object_obj_textlib_probe_Create_0", &textlib_fixture::g_createFrames);
}

void vnl_Object_obj_textlib_probe_Draw_0(CInstance* self, CInstance* other) {
    textlib_fixture::CallEvent(self, other, "vnl_Object_obj_textlib_probe_Draw_0", &textlib_fixture::g_drawFrames);
}
