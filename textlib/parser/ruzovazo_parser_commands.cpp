// The markup parser's tag handlers: the command tags by their id (resets,
// colour, alpha, scale, alignment requests, special entries, colour
// cycling, font styles, in-line surfaces and textures, regions, typist
// sounds, indents and offsets), then, for any other tag word, the lookup
// order: effect on, effect off, named colour, typist event, macro, font,
// in-line sprite, sound, colour literal and last the warning.
//
// Game code runs inside several handlers (macros, `real` on a tag's
// parameter, the material look-ups): nothing here keeps a pointer or walk
// across such a call; every grid and buffer is reached again by handle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "runner/core/reference.h"
#include "runner/core/value_ops.h"
#include "textlib/parser/ruzovazo_parser.h"

// Turns one parsed tag into changes of the run's state and into entries the later stages read.
// RunCommand takes the numbered tags and RunOtherTag the rest; both work from tagParameters, where
// index 0 is the tag word itself. A handler first changes a state field such as stateColour,
// stateEffectFlags or fontName, then appends a control holding the new state, or calls
// SpecialEntry to put a glyph-like entry in the grid. Macros are different: they replace the text
// still to be read, and so share the run's buffer, its end position and two running budgets with
// the rest of the parse.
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
VNL_VAR(__starting_colour);
VNL_VAR(__starting_font);
VNL_VAR(__pre_scale);
VNL_VAR(__has_animation);
VNL_VAR(__effects_map);
VNL_VAR(__effects_slash_map);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_index);
VNL_FUNC(asset_get_type);
VNL_FUNC(buffer_copy);
VNL_FUNC(buffer_get_size);
VNL_FUNC(buffer_resize);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_write);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(handle_parse);
VNL_FUNC(real);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_width);
VNL_FUNC(string);
VNL_FUNC(string_byte_length);
VNL_FUNC(string_copy);
VNL_FUNC(string_delete);
VNL_FUNC(string_length);
VNL_FUNC(surface_get_height);
VNL_FUNC(surface_get_width);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);

namespace ruzovazo_parser_commands {

constexpr int32_t kBufferStart = 0;
constexpr int32_t kBufferText = 13;
// A packed colour holds its alpha in bits 24 to 31 and the colour in the low 24 bits. Both masks
// are 64-bit, so the alpha mask stays a positive number and combines with stateColour without sign
// extension.
constexpr int64_t kAlphaMask = 0xFF000000;
constexpr int64_t kColourMask = 0xFFFFFF;
constexpr double kSoundAsset = 2;
// The most arguments a macro is called with.
constexpr int32_t kMacroMaxParts = 9;
// Each expansion copies the unread rest of the text after its result, so a
// text's expansions are charged the bytes they copy (and a fixed amount
// each) against a budget linear in the text: many macros in a long text,
// or a macro whose result holds its own tag, end in an error instead of
// work without bound.
constexpr double kMacroBudgetPerTextByte = 256;
// The fixed part lets a short text make many expansions too. A text of 1000 bytes gets 256 * 1000
// + 16777216 = 17033216 bytes.
constexpr double kMacroBudgetBase = 16.0 * 1024 * 1024;
constexpr double kMacroChargeEach = 256;
// The most no-break spaces one [nbsp] tag writes: a count is a script
// number, and one tag must not multiply the parse's work without bound.
constexpr double kMaxNoBreakSpaces = 4096;
// What the tags of one parse may add to its text (each byte of a macro's
// result and each no-break space becomes a glyph of the grids): a budget
// proportional to the text, so that many [nbsp,4096] tags or a macro that
// returns a long text with its own tag end in the library's error long
// before the grids reach their limit.
constexpr double kProducedPerTextByte = 16;
// With this base a text of 1000 bytes may add 16 * 1000 + 65536 = 81536 glyphs. One [nbsp,4096] is
// charged 4096, so nineteen of them fit (77824) and the twentieth (81920) is refused.
constexpr double kProducedBase = 65536;
// The reference type of sprites.
constexpr uint32_t kSpriteRefType = REF_ASSET_BASE + 1;
// Integers a script number holds exactly.
constexpr double kExactIntegerLimit = 9007199254740992.0;

// Command ids whose handler asks for an alignment: horizontal ones (left,
// centre, right, the three pins, justified) and vertical ones (top,
// middle, bottom, and the three vertical pins).
struct AlignmentCommand {
    int32_t id;
    double halign;  // -1: not horizontal
    double valign;  // -1: not vertical
};
// Each row sets exactly one of the two columns and leaves the other at -1, because 0 is a real
// alignment value on both axes. RunCommand stops at the first row whose id matches, so an id must
// not appear twice.
constexpr AlignmentCommand kAlignmentCommands[] = {
    {11, 0, -1}, {12, 1, -1}, {13, 2, -1}, {17, 3, -1}, {18, 4, -1}, {19, 5, -1}, {20, 6, -1},
    {14, -1, 0}, {15, -1, 1}, {16, -1, 2}, {41, -1, 3}, {42, -1, 4}, {43, -1, 5},
};

// Makes a value of the 64-bit integer kind. Effect flags can use all 64 bits, and a double holds
// whole numbers exactly only up to 2^53, so passing flags as a plain script number could lose
// bits.
vnl::Value Int64(int64_t number) {
    vnl::Value value;
    RValue_InitInt64(value.Raw(), number);
    return value;
}

// A script number as a 64-bit integer, truncated; a number that is not
// finite or too large to hold exactly is the library's error.
int64_t CheckedInt64(vnl::Frame& f, double number, const char* what) {
    // The test has to come before the cast: converting a NaN, an infinity or an out-of-range
    // double to int64_t is undefined in C++. The limit itself, 2^53, is already refused.
    if (!std::isfinite(number) || std::fabs(number) >= kExactIntegerLimit) {
        textlib::Error(f, {"Value ", number, " is not usable as ", what});
        return 0;
    }
    return int64_t(std::trunc(number));
}

}  // namespace ruzovazo_parser_commands

namespace textlib {

using ruzovazo_parser_commands::CheckedInt64;
using ruzovazo_parser_commands::Int64;

// The starting font as the set-up remapped it.
vnl::Value ParserRun::StartingFont() {
    return vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_get_remap, vnl::Member(element, vnl_var___starting_font));
}

// Index 0 is the tag word, so a tag's first parameter is index 1. Callers compare
// tagParameterCount with that in mind: a count of 2 means one parameter.
double ParserRun::ParameterReal(int32_t index) {
    return vnl::Call(f, vnl_fn_real, vnl::Index(tagParameters, index)).Real();
}

// Writes the whole packed state, alpha included, so a caller must update stateColour before
// calling this.
void ParserRun::AppendColour() { AppendControl(CONTROL_COLOUR, Int64(stateColour)); }

// As with the colour, the control carries the complete set of flags and not the one bit that
// changed, so stateEffectFlags has to be updated first.
void ParserRun::AppendEffectFlags() { AppendControl(CONTROL_EFFECT_FLAGS, Int64(stateEffectFlags)); }

void ParserRun::AppendEvent(const vnl::Value& name, const vnl::Value& data) {
    AppendControl(CONTROL_EVENT, vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, name, data));
}

void ParserRun::RunCommand(double id) {
    // The alignment ids are settled by the table before the switch and before the starting font is
    // looked up. The request is only recorded in newHalign or newValign here; no control or grid
    // entry is written for it.
    for (const ruzovazo_parser_commands::AlignmentCommand& command : ruzovazo_parser_commands::kAlignmentCommands) {
        if (double(command.id) != id) continue;
        if (command.halign >= 0) newHalign = command.halign;
        if (command.valign >= 0) newValign = command.valign;
        return;
    }
    const vnl::Value startingFont = StartingFont();
    const int64_t startingColour = RValue_ToInt64(vnl::Member(element, vnl_var___starting_colour).Raw());
    // An id found neither in the table nor in the switch, such as 5 or 9, falls to the default and
    // changes nothing.
    switch (int32_t(id)) {
        case 0:
            FullReset();
            return;
        case 1:
            // Without this test a reset to the font already in use would still go through
            // SwitchFont.
            if (!RValue_Equal(fontName.Raw(), startingFont.Raw())) {
                fontName = startingFont;
                SwitchFont();
            }
            return;
        case 2:
            // Keeps the current alpha bits and takes the colour from the element, so a colour
            // reset inside a half-transparent stretch stays half transparent.
            stateColour = (stateColour & ruzovazo_parser_commands::kAlphaMask) | startingColour;
            AppendColour();
            return;
        case 3:
            stateColour |= ruzovazo_parser_commands::kAlphaMask;
            AppendColour();
            return;
        case 4:
            // The run is closed while stateScale still holds the old scale; the new one is stored
            // only afterwards. The other scale tags and FullReset keep the same order.
            CloseScaleRun();
            stateScale = vnl::Member(element, vnl_var___pre_scale);
            return;
        case 6:
            // A newline is an entry with code 0 and no width or separation, but with the current
            // line height, so even an empty line has an entry that carries a height.
            SpecialEntry(0, BIDI_NEWLINE, 0, 0, 0, fontLineHeight, 0);
            return;
        case 7:
        case 8: {
            if (tagParameterCount < 2) {
                Trace(f, {id == 7 ? "Not enough parameters for [scale] tag!" : "Not enough parameters for [scaleStack] tag!"});
                return;
            }
            // The parameter is read before the run is closed, since `real` may run game code or
            // fail; until it has returned, the scale state is untouched.
            const double factor = ParameterReal(1);
            CloseScaleRun();
            // [scale] multiplies the element's own scale and [scaleStack] the scale in force. With
            // a __pre_scale of 1, [scale,2] and then [scaleStack,3] give 6, while [scale,2] and
            // then [scale,3] give 3.
            const double base = id == 7 ? vnl::Member(element, vnl_var___pre_scale).Real() : stateScale.Real();
            stateScale = base * factor;
            return;
        }
        case 10: {
            const double alpha = ParameterReal(1);
            // std::clamp lets a NaN through, and the cast to an integer below would then be
            // undefined. Infinities need no test, as the clamp turns them into 0 or 1.
            if (std::isnan(alpha)) {
                Error(f, {"[alpha] tag value is not a number"});
                return;
            }
            // Out-of-range values are clamped and the result is rounded down: 0.5 gives 127.5, so
            // 127, which is stored as 0x7F000000 above the unchanged colour bits.
            const int64_t a = int64_t(std::floor(std::clamp(alpha, 0.0, 1.0) * 255));
            stateColour = (a << 24) | (stateColour & ruzovazo_parser_commands::kColourMask);
            AppendColour();
            return;
        }
        case 21: {
            // One space is written unless the tag has exactly one parameter. That parameter is
            // truncated, so 2.9 writes two, and a NaN or an infinity writes none.
            double count = 1;
            if (tagParameterCount == 2) {
                const double number = ParameterReal(1);
                count = std::isfinite(number) ? std::trunc(number) : 0;
                if (count > ruzovazo_parser_commands::kMaxNoBreakSpaces) {
                    Trace(f, {"[nbsp] count ", number, " reduced to ", ruzovazo_parser_commands::kMaxNoBreakSpaces});
                    count = ruzovazo_parser_commands::kMaxNoBreakSpaces;
                }
            }
            // Charged for the whole count before the first entry is written, so a refused tag adds
            // nothing to the grid.
            if (!ChargeProduced(count, "No-break spaces of")) return;
            for (double i = 0; i < count; ++i) {
                SpecialEntry(kCodeNoBreakSpace, BIDI_NEUTRAL, 0, 0, fontSpaceWidth, fontLineHeight, fontSpaceWidth);
            }
            return;
        }
        case 31:
            SpecialEntry(kCodeZeroWidthSpace, BIDI_SPACE, 0, 0, 0, fontLineHeight, 0);
            return;
        case 34:
            SpecialEntry(8207, BIDI_RTL, 0, 0, 0, fontLineHeight, 0);
            return;
        case 35:
            SpecialEntry(8206, BIDI_LTR, 0, 0, 0, fontLineHeight, 0);
            return;
        case 22:
            StartCycle();
            return;
        case 23:
            StopCycle();
            return;
        case 24:
            StyleSwitch("__style_regular", "Regular style not set for font ", " not found (regular style for ");
            return;
        case 25:
            StyleSwitch("__style_bold", "Bold style not set for font ", " not found (bold style for ");
            return;
        case 26:
            StyleSwitch("__style_italic", "Italic style not set for font ", " not found (italic style for ");
            return;
        case 27:
            StyleSwitch("__style_bold_italic", "Bold-Italic style not set for font ",
                        " not found (bold-italic style for ");
            return;
        case 28:
            InlineSurface();
            return;
        case 29:
            if (tagParameterCount != 2) {
                Error(f, {"[region] tags must contain a name e.g. [region,This is a region]"});
                return;
            }
            // The region's name goes in as the control's value; the closing tag appends the same
            // control with an empty value instead.
            AppendControl(CONTROL_REGION, vnl::Index(tagParameters, 1));
            return;
        case 30:
            AppendControl(CONTROL_REGION, vnl::Value());
            return;
        case 32:
            // The count includes the tag word, so five means four arguments. The per-character
            // variant below accepts three or four.
            if (tagParameterCount != 5) {
                Error(f, {"[typistSound] tags must use the same number of arguments as .sound()"});
                return;
            }
            // The array is passed whole, so the event's data still has the tag word at index 0 and
            // the arguments start at index 1.
            AppendEvent("__ruzovazo_typist_sound__", tagParameters);
            return;
        case 33:
            if (tagParameterCount != 4 && tagParameterCount != 5) {
                Error(f, {"[typistSoundPerChar] tags must use the same number of arguments as .sound_per_char()"});
                return;
            }
            AppendEvent("__ruzovazo_typist_sound_per_char__", tagParameters);
            return;
        case 36:
            AppendControl(CONTROL_INDENT_START, vnl::Value());
            return;
        case 37:
            AppendControl(CONTROL_INDENT_STOP, vnl::Value());
            return;
        case 38:
            PushOffset();
            return;
        case 39:
            PopOffset();
            return;
        case 40:
            InlineTexture();
            return;
        default:
            return;
    }
}

// Puts font, effects, scale, colour and alpha back to the element's starting state. The open scale
// run is closed first, while the old stateScale is in place. Flags and colour are appended even if
// neither changed, and a pending alignment request is not touched.
void ParserRun::FullReset() {
    CloseScaleRun();
    const vnl::Value startingFont = StartingFont();
    if (!RValue_Equal(fontName.Raw(), startingFont.Raw())) {
        fontName = startingFont;
        SwitchFont();
    }
    stateEffectFlags = 0;
    stateScale = vnl::Member(element, vnl_var___pre_scale);
    stateColour = RValue_ToInt64(vnl::Member(element, vnl_var___starting_colour).Raw()) |
                  ruzovazo_parser_commands::kAlphaMask;
    AppendEffectFlags();
    AppendColour();
}

// Looks up a style of the font in use, so the same tag can lead to different fonts at different
// places in the text. If the style is unset, or names a font that the font table does not hold, a
// message is traced and the current font stays.
void ParserRun::StyleSwitch(const char* member, const char* unsetText, const char* missingText) {
    const vnl::Value style = vnl::Call(f, vnl_fn_variable_struct_get, fontData, member);
    if (style.IsUndefined()) {
        Trace(f, {unsetText, "\"", fontName, "\""});
        return;
    }
    const vnl::Value fonts = vnl::Member(statics, vnl_var__font_data_map);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, fonts, style).Bool()) {
        Trace(f, {"Font ", "\"", style, "\"", missingText, "\"", fontName, "\"", ")"});
        return;
    }
    fontName = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_get_remap, style);
    SwitchFont();
}

// Packs up to four colour indices into one number, the first in the lowest byte: [cycle,10,20]
// gives 10 + 20 * 256 = 5130. Parameters that are not given leave their byte at 0.
void ParserRun::StartCycle() {
    int64_t packed = 0;
    for (int32_t k = 1; k <= 4; ++k) {
        if (tagParameterCount <= k) continue;
        // A given colour is raised to at least 1, which keeps it apart from the 0 of a missing
        // one. A NaN also becomes 1, because std::max returns its first argument when the
        // comparison is false.
        const int64_t c = CheckedInt64(f, std::max(1.0, ParameterReal(k)), "a [cycle] colour");
        packed |= c << (8 * (k - 1));
    }
    const vnl::Value effects = vnl::Member(vnl::Member(statics, vnl_var__system), vnl_var___effects_map);
    const int64_t bit = RValue_ToInt64(vnl::Call(f, vnl_fn_ds_map_find_value, effects, "cycle").Raw());
    // The double remainder brings any bit number into 0 to 63, since shifting by a negative amount
    // or by 64 and more is undefined: 66 becomes 2 and -1 becomes 63. The tag that clears a flag
    // must use the same reduction, or it would clear another bit.
    stateEffectFlags |= int64_t(1) << (((bit % 64) + 64) % 64);
    AppendEffectFlags();
    AppendControl(CONTROL_CYCLE, Int64(packed));
    vnl::SetMember(model, vnl_var___has_animation, true);
}

// Undoes StartCycle by clearing the effect bit and appending a cycle control with an empty value.
// The model's animation mark stays set, since text before this tag may still be cycling.
void ParserRun::StopCycle() {
    const vnl::Value effects = vnl::Member(vnl::Member(statics, vnl_var__system), vnl_var___effects_slash_map);
    const int64_t bit = RValue_ToInt64(vnl::Call(f, vnl_fn_ds_map_find_value, effects, "/cycle").Raw());
    stateEffectFlags &= ~(int64_t(1) << (((bit % 64) + 64) % 64));
    AppendEffectFlags();
    AppendControl(CONTROL_CYCLE, vnl::Value());
}

// Appends one entry that is not an ordinary character and makes it the previous glyph for whatever
// follows. Callers that need more cells (material, sprite, texture coordinates) save glyphCount
// before the call, because it has moved on by the time they write them.
void ParserRun::SpecialEntry(int64_t code, double bidi, double x, double y, double width, double height,
                             double separation) {
    const int32_t column = glyphCount;
    // The grid must be wide enough for the column before any cell of it is set.
    EnsureGlyphColumn(column);
    SetGridCell(glyphGrid, column, GLYPH_ROW_UNICODE, double(code));
    SetGridCell(glyphGrid, column, GLYPH_ROW_BIDI, bidi);
    SetGridCell(glyphGrid, column, GLYPH_ROW_X, x);
    SetGridCell(glyphGrid, column, GLYPH_ROW_Y, y);
    SetGridCell(glyphGrid, column, GLYPH_ROW_WIDTH, width);
    SetGridCell(glyphGrid, column, GLYPH_ROW_HEIGHT, height);
    SetGridCell(glyphGrid, column, GLYPH_ROW_FONT_HEIGHT, height);
    SetGridCell(glyphGrid, column, GLYPH_ROW_SEPARATION, separation);
    SetGridCell(glyphGrid, column, GLYPH_ROW_LEFT_OFFSET, 0);
    // Stores how many controls exist at this point, which places the entry among the colour, font
    // and other controls around it.
    SetGridCell(glyphGrid, column, GLYPH_ROW_CONTROL_COUNT, controlCount);
    // Runs after the cells above are set and before the callers add their own, so a cell a caller
    // writes afterwards is not lost to this clearing.
    ClearUnwrittenFields(column);
    ++glyphCount;
    // WriteArabic chooses a letter's form from this flag, so clearing it makes an Arabic letter
    // after the entry start without a join to the letter before it.
    glyphPrevArabicJoinNext = false;
    // The older value must move first, or both fields would hold the new code. The Thai and shadda
    // handling look at both.
    glyphPrevPrev = glyphPrev;
    glyphPrev = code;
}

void ParserRun::InlineSurface() {
    const vnl::Value name = vnl::Index(tagParameters, 1);
    const bool handles = vnl::Member(statics, vnl_var__useHandleParse).Bool();
    // The parameter is text, turned into a surface either by handle_parse or by `real`, as the
    // library's setting says.
    const vnl::Value surface = vnl::Call(f, handles ? vnl_fn_handle_parse : vnl_fn_real, name);
    const double width = vnl::Call(f, vnl_fn_surface_get_width, surface).Real();
    const double height = vnl::Call(f, vnl_fn_surface_get_height, surface).Real();
    const vnl::Value material = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_surface_get_material, surface);
    const int32_t column = glyphCount;
    // Entries that are not characters use negative codes, which no Unicode character has: -1 for a
    // sprite, -2 for a surface and -3 for a texture.
    SpecialEntry(-2, BIDI_NEUTRAL, halignOffset, valignOffset, width, height, width);
    SetGridCell(glyphGrid, column, GLYPH_ROW_MATERIAL, material);
    // The far corner at 1, 1 makes the entry show the surface up to its full width and height.
    SetGridCell(glyphGrid, column, GLYPH_ROW_U1, 1);
    SetGridCell(glyphGrid, column, GLYPH_ROW_V1, 1);
}

void ParserRun::InlineTexture() {
    // The parameters are the texture, then the left, top, width and height of the part to show, in
    // texels.
    const double texture = ParameterReal(1);
    const double x = ParameterReal(2);
    const double y = ParameterReal(3);
    const double w = ParameterReal(4);
    const double h = ParameterReal(5);
    const double tw = vnl::Call(f, vnl_fn_texture_get_texel_width, texture).Real();
    const double th = vnl::Call(f, vnl_fn_texture_get_texel_height, texture).Real();
    const vnl::Value material = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_texture_get_material, texture);
    const int32_t column = glyphCount;
    SpecialEntry(-3, BIDI_NEUTRAL, halignOffset, valignOffset, w, h, w);
    SetGridCell(glyphGrid, column, GLYPH_ROW_MATERIAL, material);
    // Texel positions become texture coordinates by multiplying with the size of one texel. In a
    // texture 256 texels wide, x = 64 and w = 32 give 64/256 = 0.25 on the left and 96/256 = 0.375
    // on the right.
    SetGridCell(glyphGrid, column, GLYPH_ROW_U0, x * tw);
    SetGridCell(glyphGrid, column, GLYPH_ROW_U1, (x + w) * tw);
    SetGridCell(glyphGrid, column, GLYPH_ROW_V0, y * th);
    SetGridCell(glyphGrid, column, GLYPH_ROW_V1, (y + h) * th);
}

// Pushes three items per open offset: the first glyph it covers, then dx, then dy. PopOffset takes
// them off in reverse, so the order and the number of items must match there. A missing parameter
// counts as 0.
void ParserRun::PushOffset() {
    const double dx = tagParameterCount > 1 ? ParameterReal(1) : 0;
    const double dy = tagParameterCount > 2 ? ParameterReal(2) : 0;
    offsetStack.push_back(glyphCount);
    offsetStack.push_back(dx);
    offsetStack.push_back(dy);
}

void ParserRun::PopOffset() {
    // A closing tag with no open offset, or one that comes before any glyph, does nothing.
    if (glyphCount <= 0 || offsetStack.size() < 3) return;
    const vnl::Value dy = offsetStack.back();
    offsetStack.pop_back();
    const vnl::Value dx = offsetStack.back();
    offsetStack.pop_back();
    const vnl::Value start = offsetStack.back();
    offsetStack.pop_back();
    // Applied only when the offset closes, to the glyphs from the recorded start on. Nested
    // offsets close from the innermost outwards, so a glyph inside two of them is handed over once
    // for each.
    ApplyOffset(start, dx, dy);
}

// ---- other tag words, in the order they are tried ----

void ParserRun::RunOtherTag() {
    // Each attempt returns true once it has claimed the tag, even if it then reported an error,
    // and the rest are skipped. The order therefore decides between equal names: a word that is
    // both a macro and a font runs the macro.
    if (TryEffect() || TryColourName() || TryTypistEvent() || TryMacro() || TryFontName() || TrySprite() ||
        TrySound() || TryColourLiteral()) {
        return;
    }
    std::string message = "Warning! Unrecognised command tag [";
    message += vnl::Call(f, vnl_fn_string, tagCommandName).Text();
    // Rebuilds the tag as it was written, so the message shows for example [foo,1,2].
    for (int32_t i = 1; i < tagParameterCount; ++i) {
        message += ",";
        message += vnl::Call(f, vnl_fn_string, vnl::Index(tagParameters, i)).Text();
    }
    message += "]";
    Trace(f, {message});
}

bool ParserRun::TryEffect() {
    const vnl::Value opening = vnl::Call(f, vnl_fn_ds_map_find_value, vnl::Member(statics, vnl_var__effects_map),
                                         tagCommandName);
    // An undefined result is the test for "no such effect", which saves a separate existence
    // check. Only switching an effect on marks the model as animated; switching it off leaves that
    // mark alone.
    if (!opening.IsUndefined()) {
        const int64_t bit = RValue_ToInt64(opening.Raw());
        stateEffectFlags |= int64_t(1) << (((bit % 64) + 64) % 64);
        AppendEffectFlags();
        vnl::SetMember(model, vnl_var___has_animation, true);
        return true;
    }
    const vnl::Value closing = vnl::Call(f, vnl_fn_ds_map_find_value,
                                         vnl::Member(statics, vnl_var__effects_slash_map), tagCommandName);
    if (closing.IsUndefined()) return false;
    const int64_t bit = RValue_ToInt64(closing.Raw());
    stateEffectFlags &= ~(int64_t(1) << (((bit % 64) + 64) % 64));
    AppendEffectFlags();
    return true;
}

bool ParserRun::TryColourName() {
    const vnl::Value colours = vnl::Member(statics, vnl_var__colors_struct);
    if (!vnl::Call(f, vnl_fn_variable_struct_exists, colours, tagCommandName).Bool()) return false;
    const int64_t c = RValue_ToInt64(vnl::Call(f, vnl_fn_variable_struct_get, colours, tagCommandName).Raw());
    // The stored colour is masked to 24 bits, so a named colour cannot change the alpha in force.
    stateColour = (stateColour & ruzovazo_parser_commands::kAlphaMask) | (c & ruzovazo_parser_commands::kColourMask);
    AppendColour();
    return true;
}

bool ParserRun::TryTypistEvent() {
    const vnl::Value events = vnl::Member(statics, vnl_var__typewriter_events_map);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, events, tagCommandName).Bool()) return false;
    // Removes the tag word from the array itself, so the event's data starts with the first
    // argument. This is done only once the word is known to be an event, since later attempts
    // still need the word at index 0.
    vnl::Call(f, vnl_fn_array_delete, tagParameters, 0, 1);
    AppendEvent(tagCommandName, tagParameters);
    return true;
}

// The macro's result takes the tag's place: it is written to the spare
// buffer (grown first to hold it and the unread rest), the unread rest
// follows it, and the two buffers change roles for good.
bool ParserRun::TryMacro() {
    const vnl::Value macros = vnl::Member(statics, vnl_var__macros_map);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, macros, tagCommandName).Bool()) return false;
    const vnl::Value function = vnl::Call(f, vnl_fn_ds_map_find_value, macros, tagCommandName);
    // The count includes the tag word, so the limit of 9 means at most eight arguments for the
    // macro's function.
    if (tagParameterCount < 1 || tagParameterCount > ruzovazo_parser_commands::kMacroMaxParts) {
        Error(f, {"Macro argument count ", tagParameterCount, " unsupported"});
        return true;
    }
    auto p = [&](int32_t i) { return vnl::Index(tagParameters, i); };
    vnl::Value result;
    switch (tagParameterCount) {
        case 1: result = vnl::CallMethodArgs(f, function, {}); break;
        case 2: result = vnl::CallMethodArgs(f, function, {p(1)}); break;
        case 3: result = vnl::CallMethodArgs(f, function, {p(1), p(2)}); break;
        case 4: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3)}); break;
        case 5: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3), p(4)}); break;
        case 6: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3), p(4), p(5)}); break;
        case 7: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3), p(4), p(5), p(6)}); break;
        case 8: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3), p(4), p(5), p(6), p(7)}); break;
        default: result = vnl::CallMethodArgs(f, function, {p(1), p(2), p(3), p(4), p(5), p(6), p(7), p(8)}); break;
    }
    const vnl::Value text = vnl::Call(f, vnl_fn_string, result);
    // The run goes on reading the buffer it read the tag from; the spare one
    // is whichever of the two that is not, even if the macro started a parse
    // of its own that changed their roles.
    vnl::Value other = vnl::Member(statics, vnl_var__other_string_buffer);
    if (RValue_Equal(other.Raw(), stringBuffer.Raw())) other = vnl::Member(statics, vnl_var__string_buffer);
    // Read only after the macro has returned. With the position at 40 and the end at 100, 60 bytes
    // are unread; a result of 25 bytes then makes the new end 85.
    const int32_t position = BufferTell();
    const int32_t remaining = stringEnd - position;
    const double produced = vnl::Call(f, vnl_fn_string_byte_length, text).Real();
    if (!ChargeProduced(produced, "Macro expansion of")) return true;
    // Summed as a double so that a huge result cannot overflow before the limit is tested; the
    // cast to int32_t below relies on that test.
    const double needed = produced + remaining;
    if (needed > double(INT32_MAX)) {
        Error(f, {"Macro result too long"});
        return true;
    }
    // The fixed charge makes even an expansion that copies nothing cost something, so a macro that
    // keeps returning its own tag reaches the budget in the end.
    macroBytesCharged += needed + ruzovazo_parser_commands::kMacroChargeEach;
    const double budget = ruzovazo_parser_commands::kMacroBudgetPerTextByte * textBytes +
                          ruzovazo_parser_commands::kMacroBudgetBase;
    if (macroBytesCharged > budget) {
        Error(f, {"Macro expansion exceeded its budget of ", budget, " bytes (does macro \"", tagCommandName,
                  "\" return its own tag?)"});
        return true;
    }
    // From here on the run's state changes; every check that can refuse the expansion comes before
    // this line.
    stringEnd = int32_t(needed);
    if (stringEnd > vnl::Call(f, vnl_fn_buffer_get_size, other).Real()) {
        vnl::Call(f, vnl_fn_buffer_resize, other, stringEnd);
    }
    vnl::Call(f, vnl_fn_buffer_seek, other, ruzovazo_parser_commands::kBufferStart, 0);
    vnl::Call(f, vnl_fn_buffer_write, other, ruzovazo_parser_commands::kBufferText, text);
    // After the write, the spare buffer's position is the byte just behind the macro's result, so
    // the unread rest follows without a gap.
    vnl::Call(f, vnl_fn_buffer_copy, stringBuffer, position, remaining, other,
              vnl::Call(f, vnl_fn_buffer_tell, other));
    // Reading starts again at the front, so tags inside the macro's result are parsed as well.
    vnl::Call(f, vnl_fn_buffer_seek, other, ruzovazo_parser_commands::kBufferStart, 0);
    // The two shared fields and the run's own handle must change together, or the run would read
    // one buffer while the library named the other as current.
    vnl::SetMember(statics, vnl_var__other_string_buffer, stringBuffer);
    vnl::SetMember(statics, vnl_var__string_buffer, other);
    stringBuffer = other;
    return true;
}

// One running total for the whole parse, fed by both macros and no-break spaces. The amount is
// added before the test, so callers must charge first and write only when this returns true.
bool ParserRun::ChargeProduced(double amount, const char* what) {
    producedCharged += amount;
    const double budget = ruzovazo_parser_commands::kProducedPerTextByte * textBytes +
                          ruzovazo_parser_commands::kProducedBase;
    if (producedCharged <= budget) return true;
    Error(f, {what, " [", tagCommandName, "] exceeded the budget of ", budget,
              " glyphs the tags of one text may add"});
    return false;
}

bool ParserRun::TryFontName() {
    const vnl::Value fonts = vnl::Member(statics, vnl_var__font_data_map);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, fonts, tagCommandName).Bool()) return false;
    fontName = vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_get_remap, tagCommandName);
    SwitchFont();
    return true;
}

bool ParserRun::TrySprite() {
    // The game's own table of external sprites comes first, so an entry there wins over an asset
    // of the same name.
    vnl::Value sprite = vnl::Call(f, vnl_fn_ds_map_find_value, vnl::Member(statics, vnl_var__external_sprite_map),
                                  tagCommandName);
    if (sprite.IsUndefined()) sprite = vnl::Call(f, vnl_fn_asset_get_index, tagCommandName);
    // A word that names nothing gives undefined, and one that names another
    // kind of asset (a sound, an object) gives a reference of that kind:
    // neither is a sprite, and sprite_exists would raise an error for both.
    auto isSprite = [&](const vnl::Value& value) {
        if (value.IsUndefined()) return false;
        if (value.Kind() == VALUE_REF && RValue_RefType(value.Raw()) != ruzovazo_parser_commands::kSpriteRefType) {
            return false;
        }
        return vnl::Call(f, vnl_fn_sprite_exists, value).Bool();
    };
    if (!isSprite(sprite) && vnl::Member(statics, vnl_var__useHandleParse).Bool()) {
        sprite = vnl::Call(f, vnl_fn_handle_parse, tagCommandName);
    }
    if (!isSprite(sprite)) return false;

    double frame = 0;
    double speed = 1;
    if (tagParameterCount == 2) {
        // A frame given alone means a still image, so [name,3] stays on frame 3. With no
        // parameters the sprite starts at frame 0 with speed 1, and with two the second one is the
        // speed.
        frame = ParameterReal(1);
        speed = 0;
    } else if (tagParameterCount > 2) {
        frame = ParameterReal(1);
        speed = ParameterReal(2);
    }
    // The tag's speed is a factor on the sprite's own: 0.5 on a sprite with speed 0.2 gives 0.1.
    // Only a nonzero result on a sprite with more than one frame marks the model as animated.
    speed *= vnl::Call(f, vnl_self_vnl_Script___ruzovazo_image_speed_get, sprite).Real();
    if (speed != 0 && vnl::Call(f, vnl_fn_sprite_get_number, sprite).Real() > 1) {
        vnl::SetMember(model, vnl_var___has_animation, true);
    }
    const double width = vnl::Call(f, vnl_fn_sprite_get_width, sprite).Real();
    const double height = vnl::Call(f, vnl_fn_sprite_get_height, sprite).Real();
    const int32_t column = glyphCount;
    SpecialEntry(-1, BIDI_NEUTRAL, halignOffset, valignOffset, width, height, width);
    SetGridCell(glyphGrid, column, GLYPH_ROW_SPRITE, sprite);
    SetGridCell(glyphGrid, column, GLYPH_ROW_IMAGE_INDEX, frame);
    SetGridCell(glyphGrid, column, GLYPH_ROW_IMAGE_SPEED, speed);
    return true;
}

bool ParserRun::TrySound() {
    if (vnl::Call(f, vnl_fn_asset_get_type, tagCommandName).Real() == ruzovazo_parser_commands::kSoundAsset) {
        // The event gets the whole tag, with the sound's name at index 0. For an external sound,
        // below, a one-item array puts the mapped sound in that same place.
        AppendEvent("__ruzovazo_audio_playback__", tagParameters);
        return true;
    }
    const vnl::Value sounds = vnl::Member(statics, vnl_var__external_sound_map);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, sounds, tagCommandName).Bool()) return false;
    AppendEvent("__ruzovazo_audio_playback__",
                vnl::Array(f, {vnl::Call(f, vnl_fn_ds_map_find_value, sounds, tagCommandName)}));
    return true;
}

bool ParserRun::TryColourLiteral() {
    const std::string word = vnl::Call(f, vnl_fn_string, tagCommandName).Text();
    const double length = vnl::Call(f, vnl_fn_string_length, tagCommandName).Real();
    const std::string first = vnl::Call(f, vnl_fn_string_copy, word, 1, 1).Text();
    const std::string second = vnl::Call(f, vnl_fn_string_copy, word, 2, 1).Text();
    bool hex = false;
    std::string digits;
    // Seven characters are the sign and up to six hex digits. A longer word such as #FF8000FF is
    // not taken as a colour and ends in the warning.
    if (length <= 7 && (first == "$" || first == "#")) {
        hex = true;
        digits = vnl::Call(f, vnl_fn_string_delete, word, 1, 1).Text();
    } else if ((first == "d" || first == "D") && (second == "$" || second == "#")) {
        digits = vnl::Call(f, vnl_fn_string_delete, word, 1, 2).Text();
    } else {
        return false;
    }
    int64_t colour = 0;
    bool converted = false;
    vnl::Try(
        [&] {
            // Hex digits are read with a 0x prefix and then go through the channel-order
            // conversion. A decimal is used as it stands, so d$255 is simply 255 in the engine's
            // own order.
            const vnl::Value number = vnl::Call(f, vnl_fn_real, hex ? "0x" + digits : digits);
            const vnl::Value value =
                hex ? vnl::Call(f, vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, number) : number;
            const double real = value.Real();
            // A number that cannot be cast to an integer without undefined behaviour becomes 0.
            // This still counts as converted, so the starting colour is not used for it.
            colour = std::isfinite(real) && std::fabs(real) < ruzovazo_parser_commands::kExactIntegerLimit
                         ? int64_t(real)
                         : 0;
            converted = true;
        },
        [&](const vnl::Value& error) {
            Trace(f, {error});
            Trace(f, {"Error! ", "\"", digits, "\"",
                      hex ? " could not be converted into a hexcode" : " could not be converted into a decimal"});
        });
    // Text that does not convert falls back to the starting colour. The tag still counts as
    // handled, so the warning for unknown tags is not traced on top of the conversion error.
    if (!converted) colour = RValue_ToInt64(vnl::Member(element, vnl_var___starting_colour).Raw());
    stateColour = (stateColour & ruzovazo_parser_commands::kAlphaMask) | (colour & ruzovazo_parser_commands::kColourMask);
    AppendColour();
    return true;
}

}  // namespace textlib
