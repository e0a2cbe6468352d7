// Shared by the tests of the text library: a game-data file made in memory
// (the library's text shader compiled from the game's own sources in
// assets/shaders, the fallback font and a second font from one made-up
// raster with fixed metrics, two texture groups listing the fallback font,
// asset tags, and a room with one probe instance), a descriptor holding the library's manifest and the probe's
// events, and the real start-up on them: null graphics device, the harness's
// fake clock, the null window for focus events. Variants leave out the
// shader or the fallback font, or keep the library's global script from
// building the state so that a test can change the runtime first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "tests/app/app_test_util.h"
#include "textlib/textlib.h"
#include "tools/databuild/databuild.h"

// The probe object's events: Create and Draw record the library frame
// counter (undefined while the library state does not exist).
#define TEXTLIB_FIXTURE_EVENTS(X)                     \
    X(Event, vnl_Object_obj_textlib_probe_Create_0) \
    X(Event, vnl_Object_obj_textlib_probe_Draw_0)
#define TEXTLIB_FIXTURE_MANIFEST(X) GAME_TEXT_LIBRARY_MANIFEST(X) TEXTLIB_FIXTURE_EVENTS(X)
VNL_MANIFEST_DECLARE(TEXTLIB_FIXTURE_EVENTS)

// Link records the tests share (declared once for the unity build).
VNL_FUNC(array_length);
VNL_FUNC(asset_get_index);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_first);
VNL_FUNC(ds_map_find_next);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_size);
VNL_FUNC(font_exists);
VNL_FUNC(is_undefined);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);
VNL_VAR(__anim_properties);
VNL_VAR(__blink_off_duration);
VNL_VAR(__blink_on_duration);
VNL_VAR(__blink_time_offset);
VNL_VAR(__effects_map);
VNL_VAR(__font_to_texture_group_map);
VNL_VAR(__frames);
VNL_VAR(__shader_anim_default);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_VAR(__shader_anim_disabled);
VNL_VAR(__state);


namespace textlib_fixture {

struct FixtureOptions {
    bool shader = true;        // "__shd_ruzovazo_text" compiled at its index
    bool fallbackFont = true;  // font 0 named "ruzovazo_fallback_font"
    bool startUp = true;       // the library's global script builds the state
    bool scriptsFont = false;  // font 2 "fnt_scripts" (ScriptsRaster) as well
    bool inlineAssets = false;  // the sprites and the sound below as well
    // The next font "fnt_krutidev" (KrutidevRaster), tagged "Ruzovazo
    // Krutidev" in the data's TAGS chunk.
    bool krutidevFont = false;
    bool bakeShaders = false;  // the eight bake shaders compiled at indices 0 to 7
    // The sprites of the sprite-font tests below, after any others.
    bool spriteFonts = false;
    // The next font "fnt_offsets" (OffsetsRaster).
    bool offsetsFont = false;
};

// The sprite-font sprites: "spr_glyphs", three frames of 10 by 12 with the
// origin at (2, 3), packed trimmed to their opaque rectangles (red, green,
// blue; see kGlyphFrames), and "spr_glyphs_krutidev", the same frames
// tagged "ruzovazo krutidev".
struct GlyphFrame {
    int32_t left, top, width, height;
    uint8_t r, g, b;
};
constexpr GlyphFrame kGlyphFrames[] = {{1, 2, 6, 10, 255, 0, 0}, {2, 0, 7, 12, 0, 255, 0}, {3, 4, 4, 4, 0, 0, 255}};
constexpr double kGlyphWidth = 10, kGlyphHeight = 12, kGlyphOriginX = 2, kGlyphOriginY = 3;
// The sprite's bounding box over every frame's opaque pixels: columns 1 to 8.
constexpr double kGlyphBBoxLeft = 1, kGlyphBBoxRight = 8;

// The in-line assets: "spr_coin" (sprite 0, three frames of 12 by 10 at 15
// images a second), "spr_dot" (sprite 1, one opaque blue frame of 8 by 8),
// and the sound "snd_step" (sound 0, a 0.1 s tone at 48,000 Hz).
constexpr int32_t kCoinFrames = 3;
constexpr double kCoinWidth = 12, kCoinHeight = 10, kCoinImagesPerSecond = 15;
constexpr double kDotSize = 8;

// The made-up font: advance 10, line 20 high (ascender 16); space, "?",
// A-Z, a-z and U+0410-U+044F, each glyph 8 by 14 from (1, 3) but the empty
// space; one kerning pair, "A" then "V" closer by 2.
databuild::FontRaster MadeUpRaster();

// A glyph of the made-up fonts: advance 10; but for the space, a solid white
// 8 by 14 image from (1, 3).
databuild::RasterGlyph BoxGlyph(uint32_t code);

// A made-up font for the direction classes: space, "!", quotation mark,
// brackets, comma, full stop, "?", a-z, the Hebrew letters, the Arabic
// letters and the Devanagari consonants, each advancing 10 with no offset
// to either side, except Hebrew alef, bet and gimel, which advance 5, 6
// and 7; every glyph one line (20) high. For shaping it also carries the
// digits, "-", the Arabic harakat, the presentation forms U+FE70 to U+FEFC, the Thai block
// and the private-use Thai variants U+F700 to U+F71A.
databuild::FontRaster ScriptsRaster();

// A made-up Krutidev font: the characters of a Krutidev font sit on
// U+0021 to U+007E and U+00A1 to U+00FF, each advancing 10, 8 by 14 drawn
// from (1, 3), with a space; no other glyph (no U+0152).
databuild::FontRaster KrutidevRaster();

// A made-up font shaped like the game's: line 20 high, baseline at 16, and
// every glyph a tight image with an offset of its own from the line's top
// (see kOffsetGlyphs); the space has no image.
struct OffsetGlyph {
    uint32_t code;
    int32_t offset, yoffset, width, height, shift;
};
constexpr OffsetGlyph kOffsetGlyphs[] = {
    {' ', 0, 0, 0, 0, 6},     {'%', 1, 2, 9, 14, 11},  {'(', 2, 1, 4, 18, 7},  {')', 1, 1, 4, 18, 7},
    {',', 1, 14, 2, 4, 5},    {'.', 2, 14, 2, 2, 5},   {'0', 1, 2, 8, 14, 10}, {'1', 2, 2, 6, 14, 10},
    {'?', 1, 2, 8, 14, 10},   {'A', 1, 2, 8, 14, 10},  {'[', 2, 1, 3, 17, 7},  {']', 1, 1, 3, 17, 7},
    {'a', 1, 6, 8, 10, 10},   {'b', 1, 2, 8, 14, 10},  {'c', 1, 6, 8, 10, 10}, {'p', 1, 6, 8, 13, 10},
};
// Hebrew alef to tav in the same font: each 8 by 10 from (1, 6), advance 10.
constexpr uint32_t kOffsetHebrewFirst = 0x5D0, kOffsetHebrewLast = 0x5EA;
databuild::FontRaster OffsetsRaster();

// The fixture's game-data description and file.
databuild::Description Data(const FixtureOptions& options = {});
std::vector<uint8_t> Bytes(const FixtureOptions& options = {});

// The library frame counter as the probe saw it in each Create and Draw
// event so far (undefined as -1).
extern std::vector<double> g_createFrames;
extern std::vector<double> g_drawFrames;

// The script table of the fixture's descriptor: tests may swap an entry's
// function (a later unit's body) while no run is started.
extern ScriptTableRecord g_fixtureTable[];
void DescriptorInit(GameDescriptor* descriptor);

// Swaps a script's function in the fixture's table for the test's life.
class ScriptSwap {
public:
    ScriptSwap(const char* name, CompiledFunction function);
    ~ScriptSwap();
    ScriptSwap(const ScriptSwap&) = delete;
    ScriptSwap& operator=(const ScriptSwap&) = delete;

private:
    ScriptTableRecord* record_ = nullptr;
    CompiledFunction saved_ = nullptr;
};

class TextlibRun : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the runner on the fixture's data with the null graphics device.
    bool Start(const FixtureOptions& options = {});

    // Calls a function by its link record from test code.
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args = {});
    // Calls inside a script try block; answers the caught exception's
    // message ("" when nothing was raised).
    std::string CallCaught(const LinkRecord& function, std::initializer_list<vnl::Value> args = {});
    // The library state as a call of __ruzovazo_system answers it.
    vnl::Value System();
    vnl::Value State() { return vnl::Member(System(), vnl_var___state); }
    // A member of a struct value by name (undefined when absent).
    vnl::Value Field(const vnl::Value& object, const char* name);
    bool HasField(const vnl::Value& object, const char* name);
    // The debug log so far: every show_debug_message line.
    std::string Log() const { return debug.text; }
    // The lines of the log that start with prefix, in order.
    std::vector<std::string> LogLines(const std::string& prefix) const;

    RunnerHarness harness_;
};

}  // namespace textlib_fixture
