// __ruzovazo_gen_2_parser, generator step 2: the markup parser's entry, its
// statics (the library tables it reads and the two scratch buffers, taken
// on the first run; the command-tag table, built on the first run), the
// set-up of a run and the end of the parse. The main loop and the tags are
// in ruzovazo_parser_tags.cpp, the glyph and control writers in
// ruzovazo_parser_write.cpp.
#include <cstdint>
#include <string>

#include "runner/core/value_ops.h"
#include "textlib/parser/ruzovazo_parser.h"

// Turns the element's text into columns of the glyph grid and entries of the control grid, which
// later generator steps take over through the shared generator state. A run goes through set-up,
// main loop and end, in that order, and a failed set-up stops it. Set-up preprocesses the text,
// writes it to the string buffer, scans it for its direction, rewinds the buffer and opens the
// control list. Handles that outlive a run sit in the script's static struct, while counters and
// tag state belong to one ParserRun. The end step applies offsets still open, writes the
// terminating glyph entry and publishes both counts.
VNL_VAR(_command_tag_lookup_accelerator_map);
VNL_VAR(_system);
VNL_VAR(_useHandleParse);
VNL_VAR(_effects_map);
VNL_VAR(_effects_slash_map);
VNL_VAR(_typewriter_events_map);
VNL_VAR(_external_sprite_map);
VNL_VAR(_external_sound_map);
VNL_VAR(_macros_map);
VNL_VAR(_string_buffer);
VNL_VAR(_other_string_buffer);
VNL_VAR(_colors_struct);
VNL_VAR(_font_data_map);
VNL_VAR(_generator_state);
VNL_VAR(_sprite_whitelist_map);
VNL_VAR(_glyph_data_struct);
VNL_VAR(_global_glyph_bidi_map);
VNL_VAR(__useHandleParse);
VNL_VAR(__effects_map);
VNL_VAR(__effects_slash_map);
VNL_VAR(__typewriter_events_map);
VNL_VAR(__external_sprite_map);
VNL_VAR(__external_sound_map);
VNL_VAR(__macros_map);
VNL_VAR(__buffer_a);
VNL_VAR(__buffer_b);
VNL_VAR(__font_data_map);
VNL_VAR(__generator_state);
VNL_VAR(__state);
VNL_VAR(__sprite_whitelist_map);
VNL_VAR(__glyph_data);
VNL_VAR(__glyph_grid);
VNL_VAR(__word_grid);
VNL_VAR(__control_grid);
VNL_VAR(__vbuff_pos_grid);
VNL_VAR(__element);
VNL_VAR(__overall_bidi);
VNL_VAR(__glyph_count);
VNL_VAR(__control_count);
VNL_VAR(__text);
VNL_VAR(__starting_colour);
VNL_VAR(__starting_halign);
VNL_VAR(__starting_valign);
VNL_VAR(__ignore_command_tags);
VNL_VAR(__pre_scale);
VNL_VAR(__starting_font);
VNL_VAR(__preprocessorFunc);
VNL_VAR(__defaultPreprocessorFunc);
VNL_VAR(__valign);
VNL_VAR(__has_r2l);
VNL_VAR(__has_arabic);
VNL_VAR(__has_hebrew);
VNL_FUNC(array_pop);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_write);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_resize);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(string_byte_length);
VNL_FUNC(string_length);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);

namespace ruzovazo_gen_2_parser {

using namespace textlib;

// Numeric codes the runtime's buffer functions expect: the seek base, then the two data types
// FillStringBuffer writes.
constexpr int32_t kBufferStart = 0;
constexpr int32_t kBufferString = 11;
constexpr int32_t kBufferU64 = 12;

// The command-tag table: every word of the markup's vocabulary and its
// command id, in the order they are added.
struct CommandWord {
    const char* word;
    int32_t id;
};
// Different words may share an id, so a tag's handler sees the command and not the spelling: "r",
// "/b", "/i" and "/bi" all give 24. A word must appear once, since a second row with it would
// replace the first one's id in the map.
constexpr CommandWord kCommandWords[] = {
    {"", 0},           {"/", 0},           {"/font", 1},         {"/f", 1},           {"/colour", 2},
    {"/color", 2},     {"/c", 2},          {"/alpha", 3},        {"/a", 3},           {"/scale", 4},
    {"/s", 4},         {"/page", 6},       {"scale", 7},         {"scaleStack", 8},   {"alpha", 10},
    {"fa_left", 11},   {"fa_center", 12},  {"fa_centre", 12},    {"fa_right", 13},    {"fa_top", 14},
    {"fa_middle", 15}, {"fa_bottom", 16},  {"pin_left", 17},     {"pin_center", 18},  {"pin_centre", 18},
    {"pin_right", 19}, {"fa_justify", 20}, {"nbsp", 21},         {"&nbsp", 21},       {"nbsp;", 21},
    {"&nbsp;", 21},    {"cycle", 22},      {"/cycle", 23},       {"r", 24},           {"/b", 24},
    {"/i", 24},        {"/bi", 24},        {"b", 25},            {"i", 26},           {"bi", 27},
    {"surface", 28},   {"region", 29},     {"/region", 30},      {"zwsp", 31},        {"typistSound", 32},
    {"typistSoundPerChar", 33},            {"r2l", 34},          {"l2r", 35},         {"indent", 36},
    {"/indent", 37},   {"offset", 38},     {"offsetPop", 39},    {"texture", 40},     {"pin_top", 41},
    {"pin_middle", 42}, {"pin_bottom", 43},
};
// Adding or removing a word means changing kCommandTagWords too, or the build stops here.
static_assert(sizeof(kCommandWords) / sizeof(kCommandWords[0]) == size_t(kCommandTagWords));

// A null pointer counts as "not set" wherever undefined does.
bool Unset(const vnl::Value& value) {
    // The pointer test looks at the kind first, so a plain number 0 still counts as set.
    return value.IsUndefined() || (value.Kind() == VALUE_PTR && value.Raw()->v64 == 0);
}

// Compares through the runtime's own equality, so the value need not be turned into a number
// first; callers pass members that may be undefined.
bool EqualsReal(const vnl::Value& value, double number) {
    const RValue other = RValue_MakeReal(number);
    return RValue_Equal(value.Raw(), &other);
}

// The references the parser keeps for the program, taken on its first run.
void TakeStatics(vnl::Frame& f, const vnl::Value& statics) {
    // The _system member doubles as the mark that the statics are taken, so later runs leave at
    // once.
    if (vnl::HasMember(statics, vnl_var__system)) return;
    // An explicit undefined tells BuildCommandTable that the table is still to be built.
    vnl::SetMember(statics, vnl_var__command_tag_lookup_accelerator_map, vnl::Value());
    const vnl::Value system = textlib::System(f);
    vnl::SetMember(statics, vnl_var__system, system);
    // Each pair gives the static's name and the system member it is read from. The names differ
    // for the buffers: __buffer_a becomes _string_buffer and __buffer_b becomes
    // _other_string_buffer.
    const struct {
        const LinkRecord* name;
        const LinkRecord* member;
    } members[] = {
        {&vnl_var__useHandleParse, &vnl_var___useHandleParse},
        {&vnl_var__effects_map, &vnl_var___effects_map},
        {&vnl_var__effects_slash_map, &vnl_var___effects_slash_map},
        {&vnl_var__typewriter_events_map, &vnl_var___typewriter_events_map},
        {&vnl_var__external_sprite_map, &vnl_var___external_sprite_map},
        {&vnl_var__external_sound_map, &vnl_var___external_sound_map},
        {&vnl_var__macros_map, &vnl_var___macros_map},
        {&vnl_var__string_buffer, &vnl_var___buffer_a},
        {&vnl_var__other_string_buffer, &vnl_var___buffer_b},
    };
    // This loop runs on the first run alone, so assigning a different map to a system member
    // afterwards does not reach the parser.
    for (const auto& member : members) vnl::SetMember(statics, *member.name, vnl::Member(system, *member.member));
    vnl::SetMember(statics, vnl_var__colors_struct, vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours));
    vnl::SetMember(statics, vnl_var__font_data_map, vnl::Member(system, vnl_var___font_data_map));
    vnl::SetMember(statics, vnl_var__generator_state, vnl::Member(system, vnl_var___generator_state));
    vnl::SetMember(statics, vnl_var__sprite_whitelist_map,
                   vnl::Member(vnl::Member(system, vnl_var___state), vnl_var___sprite_whitelist_map));
    const vnl::Value glyphData = vnl::Member(textlib::System(f), vnl_var___glyph_data);
    vnl::SetMember(statics, vnl_var__glyph_data_struct, glyphData);
    vnl::SetMember(statics, vnl_var__global_glyph_bidi_map,
                   vnl::Call(f, vnl_fn_variable_struct_get, glyphData, "__bidi_map"));
    // The script tables of right-to-left shaping, by the same names.
    for (const char* table : {"_arabic_join_next_map", "_arabic_join_prev_map", "_arabic_isolated_map",
                              "_arabic_initial_map", "_arabic_medial_map", "_arabic_final_map", "_thai_base_map",
                              "_thai_base_descender_map", "_thai_base_ascender_map", "_thai_top_map",
                              "_thai_lower_map", "_thai_upper_map"}) {
        // The glyph data's member has one more leading underscore than the static: "_thai_top_map"
        // is read from "__thai_top_map".
        const std::string member = std::string("_") + table;
        vnl::Call(f, vnl_fn_variable_struct_set, statics, table,
                  vnl::Call(f, vnl_fn_variable_struct_get, glyphData, member));
    }
}

void BuildCommandTable(vnl::Frame& f, const vnl::Value& statics) {
    // One map serves all runs; building it again would create another map and lose the handle of
    // the first.
    if (!vnl::Member(statics, vnl_var__command_tag_lookup_accelerator_map).IsUndefined()) return;
    const vnl::Value map = vnl::Call(f, vnl_fn_ds_map_create);
    for (const CommandWord& entry : kCommandWords) vnl::Call(f, vnl_fn_ds_map_set, map, entry.word, entry.id);
    // The handle is stored after the map is filled, so the test above never takes a half-filled
    // table for a finished one.
    vnl::SetMember(statics, vnl_var__command_tag_lookup_accelerator_map, map);
}

}  // namespace ruzovazo_gen_2_parser

namespace textlib {

using ruzovazo_gen_2_parser::EqualsReal;
using ruzovazo_gen_2_parser::Unset;

// Binds the frame, the model (the caller's self) and the statics. The grids, the element and the
// counters get their values in SetUp, so the other steps must not run before it.
ParserRun::ParserRun(vnl::Frame& frame, const vnl::Value& statics)
    : f(frame), model(SelfValue(frame)), statics(statics) {}

// When SetUp fails, EndParse does not run either, so its terminator and counts are not written.
bool ParserRun::Parse() {
    if (!SetUp()) return false;
    MainLoop();
    EndParse();
    return true;
}

vnl::Value ParserRun::Preprocess(const vnl::Value& text) {
    // The element's own preprocessor wins; the library's default is used when the element has
    // none.
    vnl::Value preprocessor = vnl::Member(element, vnl_var___preprocessorFunc);
    if (Unset(preprocessor)) {
        preprocessor = vnl::Member(vnl::Member(statics, vnl_var__system), vnl_var___defaultPreprocessorFunc);
    }
    const vnl::Value processed = vnl::CallMethod(f, preprocessor, text);
    // A preprocessor that returns nothing leaves the text as it was. An empty string is a real
    // result and replaces the text.
    return Unset(processed) ? text : processed;
}

void ParserRun::FillStringBuffer(const vnl::Value& text) {
    vnl::Call(f, vnl_fn_buffer_seek, stringBuffer, ruzovazo_gen_2_parser::kBufferStart, 0);
    vnl::Call(f, vnl_fn_buffer_write, stringBuffer, ruzovazo_gen_2_parser::kBufferString, text);
    // Eight zero bytes after the string's own terminator let a read that goes slightly past the
    // end still meet zeros.
    vnl::Call(f, vnl_fn_buffer_write, stringBuffer, ruzovazo_gen_2_parser::kBufferU64, 0);
    // The end position includes the terminator and the padding: in a byte-aligned buffer "abc"
    // gives 3 + 1 + 8 = 12.
    stringEnd = vnl::Call(f, vnl_fn_buffer_tell, stringBuffer).Int();
    textBytes = stringEnd;
    // Both charges start from zero with each text, so one run's use does not count against the
    // next.
    macroBytesCharged = 0;
    producedCharged = 0;
    // Writing left the position at the end; ScanOverallDirection reads from the current position
    // and needs the start.
    vnl::Call(f, vnl_fn_buffer_seek, stringBuffer, ruzovazo_gen_2_parser::kBufferStart, 0);
}

// The first strong character outside command tags decides the direction;
// a text with none reads left to right. A direction the element asks for
// is kept as it is.
void ParserRun::ScanOverallDirection(const vnl::Value& text) {
    vnl::Value bidi = vnl::Member(generatorState, vnl_var___overall_bidi);
    if (EqualsReal(bidi, kOverallLtr) || EqualsReal(bidi, kOverallRtl)) return;
    const vnl::Value bidiMap = vnl::Member(statics, vnl_var__global_glyph_bidi_map);
    // A character takes at least one byte, so the byte count is enough turns for the whole text;
    // the zero after the string normally ends the loop sooner.
    const int64_t limit = RValue_ToInt64(vnl::Call(f, vnl_fn_string_byte_length, text).Raw());
    bool insideTag = false;
    bool skipBracket = false;
    for (int64_t i = 0; i < limit; ++i) {
        const int64_t code = ReadCodePoint();
        if (code == 0) break;
        if (insideTag) {
            if (code == kCodeCloseBracket) insideTag = false;
            continue;
        }
        // A doubled bracket is literal text. In "[[a]" the first bracket sees the second and sets
        // skipBracket, the second clears it, and "a" is then looked up. In "[b]x" the bracket
        // opens a tag, "b" is passed over and "x" is the first character looked up.
        if (code == kCodeOpenBracket && !ignoreCommandTags) {
            if (PeekCodePoint() == kCodeOpenBracket) {
                skipBracket = true;
            } else if (skipBracket) {
                skipBracket = false;
            } else {
                insideTag = true;
                continue;
            }
        }
        // A character missing from the map counts as left to right, so it ends the scan.
        const vnl::Value found = vnl::Call(f, vnl_fn_ds_map_find_value, bidiMap, double(code));
        const double value = found.IsUndefined() ? double(BIDI_LTR) : found.Real();
        if (value == double(BIDI_LTR)) {
            bidi = kOverallLtr;
            break;
        }
        // Classes numbered above BIDI_RTL count as right to left too. A value that passes neither
        // test is not strong, and the scan goes on.
        if (value >= double(BIDI_RTL)) {
            bidi = kOverallRtl;
            break;
        }
    }
    // The scan moved the read position, so it is put back for the parse that follows.
    vnl::Call(f, vnl_fn_buffer_seek, stringBuffer, ruzovazo_gen_2_parser::kBufferStart, 0);
    // Reached with no decision when the text is empty or holds no strong character; the state must
    // leave here with one of the two directions.
    if (!EqualsReal(bidi, kOverallLtr) && !EqualsReal(bidi, kOverallRtl)) bidi = kOverallLtr;
    vnl::SetMember(generatorState, vnl_var___overall_bidi, bidi);
}

void ParserRun::SizeGrids(const vnl::Value& text) {
    // Counts characters of the preprocessed text and adds two spare columns: 5 characters ask for
    // 7.
    const double needed = vnl::Call(f, vnl_fn_string_length, text).Real() + 2;
    for (const LinkRecord* member : {&vnl_var___glyph_grid, &vnl_var___word_grid, &vnl_var___vbuff_pos_grid}) {
        const vnl::Value grid = vnl::Member(generatorState, *member);
        // Grids are widened here and never narrowed, so a short text after a long one reuses the
        // larger grid.
        if (vnl::Call(f, vnl_fn_ds_grid_width, grid).Real() < needed) {
            vnl::Call(f, vnl_fn_ds_grid_resize, grid, needed, int32_t(GLYPH_ROW_COUNT));
        }
    }
}

bool ParserRun::SetUp() {
    f.Line(1);
    // Must come before BuildCommandTable: on the first run it resets the table's static to
    // undefined, which would discard a table already built.
    ruzovazo_gen_2_parser::TakeStatics(f, statics);
    ruzovazo_gen_2_parser::BuildCommandTable(f, statics);
    TakeScriptShapingMaps();

    f.Line(3);
    generatorState = vnl::Member(statics, vnl_var__generator_state);
    glyphGridValue = vnl::Member(generatorState, vnl_var___glyph_grid);
    controlGridValue = vnl::Member(generatorState, vnl_var___control_grid);
    // The plain handles serve direct cell writes, while the Value forms are passed to the
    // runtime's grid functions.
    glyphGrid = glyphGridValue.Int();
    controlGrid = controlGridValue.Int();
    element = vnl::Member(generatorState, vnl_var___element);
    vnl::Value text = vnl::Member(element, vnl_var___text);
    const vnl::Value startingColour = vnl::Member(element, vnl_var___starting_colour);
    const vnl::Value startingHalign = vnl::Member(element, vnl_var___starting_halign);
    // Held until EndParse, which uses it if the model has no vertical alignment by then.
    startingValign = vnl::Member(element, vnl_var___starting_valign);
    ignoreCommandTags = vnl::Member(element, vnl_var___ignore_command_tags).Bool();
    const vnl::Value preScale = vnl::Member(element, vnl_var___pre_scale);
    const vnl::Value startingFont = vnl::Member(element, vnl_var___starting_font);

    f.Line(4);
    // Stops before the preprocessor runs and before the buffer or grids are touched.
    if (startingFont.IsUndefined()) {
        Error(f, {"The default font has not been set\nCheck that you've added fonts to Ruzovazo "
                  "(ruzovazo_font_add() / ruzovazo_font_add_from_sprite() etc.)"});
        return false;
    }
    f.Line(5);
    fontName = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_get_remap, startingFont);

    f.Line(6);
    // Comes before the buffer is filled and the grids are sized, because both must fit the
    // preprocessed text.
    text = Preprocess(text);

    f.Line(7);
    // Macro expansion may have exchanged the two buffers for good.
    stringBuffer = vnl::Member(statics, vnl_var__string_buffer);
    FillStringBuffer(text);

    f.Line(8);
    ScanOverallDirection(text);

    f.Line(9);
    SizeGrids(text);

    f.Line(10);
    inTag = false;
    tagParameterCount = 0;
    tagParameters = vnl::Array(f, {});
    tagCommandName = "";
    tagNesting = 0;
    glyphCount = 0;
    glyphOrd = 0;
    glyphPrev = 0;
    glyphPrevPrev = 0;
    glyphPrevArabicJoinNext = false;
    controlCount = 0;
    stateEffectFlags = 0;
    // Forces the alpha byte to full: 0x0000FF becomes 0xFF0000FF, whatever alpha the starting
    // colour carried.
    stateColour = RValue_ToInt64(startingColour.Raw()) | int64_t(0xFF000000);
    stateHalign = startingHalign;
    skipNextBracket = false;
    stateScale = preScale;
    stateScaleStart = 0;
    halignOffset = 0;
    valignOffset = 0;
    offsetStack.clear();

    f.Line(11);
    // The opening alignment and colour go in ahead of any glyph, so the first glyph already has
    // them in force.
    AppendControl(CONTROL_HALIGN, stateHalign);
    vnl::Value colour;
    // Stored as a 64-bit integer because a value such as 0xFF0000FF is above the int32_t maximum.
    RValue_InitInt64(colour.Raw(), stateColour);
    AppendControl(CONTROL_COLOUR, colour);

    f.Line(12);
    // The font's result becomes SetUp's, so a false here ends the parse before MainLoop.
    return SwitchFont();
}

void ParserRun::ApplyOffset(const vnl::Value& start, const vnl::Value& dx, const vnl::Value& dy) {
    // With no glyph written since the offset began, the region would run backwards: start 4 and 4
    // glyphs would give columns 4 to 3. The negated test also turns away a start that is not a
    // number.
    if (!(start.Real() < double(glyphCount))) return;
    // The same row is given as top and bottom, so a single row changes. The last column is
    // included: start 2 with 5 glyphs shifts columns 2, 3 and 4.
    vnl::Call(f, vnl_fn_ds_grid_add_region, glyphGridValue, start, int32_t(GLYPH_ROW_X), glyphCount - 1,
              int32_t(GLYPH_ROW_X), dx);
    vnl::Call(f, vnl_fn_ds_grid_add_region, glyphGridValue, start, int32_t(GLYPH_ROW_Y), glyphCount - 1,
              int32_t(GLYPH_ROW_Y), dy);
}

void ParserRun::EndParse() {
    f.Line(20);
    CloseScaleRun();

    f.Line(21);
    // Offsets still open at the end are lying as triples of start, dx, dy, so they come off in
    // reverse. Nested ones add up: with 6 glyphs, dx 5 from 0 and dx 2 from 3 move columns 0 to 2
    // by 5 and columns 3 to 5 by 7. Asking for three values keeps the pops from meeting an empty
    // stack.
    while (offsetStack.size() >= 3) {
        const vnl::Value dy = offsetStack.back();
        offsetStack.pop_back();
        const vnl::Value dx = offsetStack.back();
        offsetStack.pop_back();
        const vnl::Value start = offsetStack.back();
        offsetStack.pop_back();
        ApplyOffset(start, dx, dy);
    }

    f.Line(22);
    // Either script implies right-to-left text; a flag set earlier is left alone when neither is
    // present.
    if (vnl::Member(model, vnl_var___has_arabic).Bool() || vnl::Member(model, vnl_var___has_hebrew).Bool()) {
        vnl::SetMember(model, vnl_var___has_r2l, true);
    }

    f.Line(23);
    // An alignment already on the model takes precedence over the element's starting one.
    if (vnl::Member(model, vnl_var___valign).IsUndefined()) vnl::SetMember(model, vnl_var___valign, startingValign);

    f.Line(24);
    const int32_t x = glyphCount;
    // SizeGrids measured the text before the main loop ran, so room for the terminator is checked
    // again against the glyphs really written.
    EnsureGlyphColumn(x);
    // Code 0 marks the end of the text for readers of the grid.
    SetGridCell(glyphGrid, x, GLYPH_ROW_UNICODE, 0);
    SetGridCell(glyphGrid, x, GLYPH_ROW_BIDI, vnl::Member(generatorState, vnl_var___overall_bidi));
    for (int32_t row : {GLYPH_ROW_X, GLYPH_ROW_Y, GLYPH_ROW_WIDTH, GLYPH_ROW_HEIGHT, GLYPH_ROW_FONT_HEIGHT,
                        GLYPH_ROW_SEPARATION, GLYPH_ROW_LEFT_OFFSET}) {
        SetGridCell(glyphGrid, x, row, 0);
    }
    // Takes the full control count, so controls that came after the last glyph still lie before
    // the terminator.
    SetGridCell(glyphGrid, x, GLYPH_ROW_CONTROL_COUNT, controlCount);
    ClearUnwrittenFields(x);

    f.Line(25);
    // The published count includes the terminator: 3 glyphs give 4. The Devanagari step relies on
    // this and reads one entry fewer than the count as text.
    vnl::SetMember(generatorState, vnl_var___glyph_count, glyphCount + 1);
    vnl::SetMember(generatorState, vnl_var___control_count, controlCount);
}

}  // namespace textlib

// function __ruzovazo_gen_2_parser(): parses the element's string into the
// generator's glyph and control grids; false when the starting font cannot
// be used, else undefined.
RValue* vnl_Script___ruzovazo_gen_2_parser(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_2_parser", self, other, result, argc, argv);
    // The static struct belongs to the script and lasts across calls; the run object lives for
    // this call alone.
    textlib::ParserRun run(f, vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_gen_2_parser));
    if (!run.Parse()) return f.Return(false);
    return f.Return();
}
