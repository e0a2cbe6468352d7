// The markup parser's writers: the font switch, the glyph write (with the
// "?" fallback, kerning and the alignment offsets), line-break and
// whitespace entries, closing a scale run, control entries, and the
// handling of ordinary characters. A glyph entry carries no formatting:
// only the number of control entries written before it.
#include <cstdint>

#include "runner/core/value_ops.h"
#include "textlib/parser/ruzovazo_parser.h"

VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__kerning_map);
VNL_VAR(__halign_offset_array);
VNL_VAR(__valign_offset_array);
VNL_VAR(__is_krutidev);
VNL_VAR(__ensure_texel_data);
VNL_VAR(__has_devanagari);
VNL_VAR(__valign);
VNL_FUNC(chr);
VNL_FUNC(ds_grid_multiply_region);
VNL_FUNC(ds_grid_set_grid_region);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_find_value);

namespace ruzovazo_parser_write {

// Arabic letters keep the joining state of the letter before them.
constexpr int64_t kArabicFirst = 0x0600;
constexpr int64_t kArabicLast = 0x06FF;
// Devanagari is written raw; generator step 3 converts it for a Krutidev font.
constexpr int64_t kDevanagariFirst = 0x0900;
constexpr int64_t kDevanagariLast = 0x097F;
// Thai marks move to the font's positional variants; Hebrew is written as it is.
constexpr int64_t kThaiFirst = 0x0E00;
constexpr int64_t kThaiLast = 0x0E7F;
constexpr int64_t kHebrewFirst = 0x0590;
constexpr int64_t kHebrewLast = 0x05FF;

bool Unset(const vnl::Value& value) {
    return value.IsUndefined() || (value.Kind() == VALUE_PTR && value.Raw()->v64 == 0);
}

// Element `index` of an offset array, the index a script number read as
// script code reads it (a number out of the array's range raises).
double Offset(const vnl::Value& array, const vnl::Value& index) { return vnl::Index(array, index.Int()).Real(); }

}  // namespace ruzovazo_parser_write

namespace textlib {

using ruzovazo_parser_write::Offset;

void ParserRun::EnsureGlyphColumn(int32_t x) {
    if (x < glyphGridWidth_) return;
    EnsureGridColumn(f, glyphGridValue, x);
    glyphGridWidth_ = vnl::Call(f, vnl_fn_ds_grid_width, glyphGridValue).Int();
}

void ParserRun::EnsureControlColumn(int32_t x) {
    if (x < controlGridWidth_) return;
    EnsureGridColumn(f, controlGridValue, x);
    controlGridWidth_ = vnl::Call(f, vnl_fn_ds_grid_width, controlGridValue).Int();
}

void ParserRun::ClearUnwrittenFields(int32_t x) {
    SetGridCell(glyphGrid, x, GLYPH_ROW_SCALE, 1);
    SetGridCell(glyphGrid, x, GLYPH_ROW_MATERIAL, vnl::Value());
    for (int32_t row : {GLYPH_ROW_U0, GLYPH_ROW_U1, GLYPH_ROW_V0, GLYPH_ROW_V1, GLYPH_ROW_ANIMATION_INDEX,
                        GLYPH_ROW_SPRITE, GLYPH_ROW_IMAGE_INDEX, GLYPH_ROW_IMAGE_SPEED}) {
        SetGridCell(glyphGrid, x, row, 0);
    }
}

void ParserRun::AppendControl(ControlType type, const vnl::Value& data) {
    EnsureControlColumn(controlCount);
    vnl::Value code;
    RValue_InitInt64(code.Raw(), type);
    SetGridCell(controlGrid, controlCount, CONTROL_TYPE, code);
    SetGridCell(controlGrid, controlCount, CONTROL_DATA, data);
    ++controlCount;
}

bool ParserRun::SwitchFont() {
    fontData = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, fontName);
    CallOn(f, fontData, vnl_var___ensure_texel_data);
    if (vnl::Member(fontData, vnl_var___is_krutidev).Bool()) vnl::SetMember(model, vnl_var___has_devanagari, true);
    fontGlyphDataGrid = vnl::Member(fontData, vnl_var___glyph_data_grid);
    fontGlyphsMap = vnl::Member(fontData, vnl_var___glyphs_map);
    fontKerningMap = vnl::Member(fontData, vnl_var___kerning_map);
    fontHalignOffsetArray = vnl::Member(fontData, vnl_var___halign_offset_array);
    fontValignOffsetArray = vnl::Member(fontData, vnl_var___valign_offset_array);

    halignOffset = Offset(fontHalignOffsetArray, stateHalign);
    const vnl::Value modelValign = vnl::Member(model, vnl_var___valign);
    valignOffset = Offset(fontValignOffsetArray, ruzovazo_parser_write::Unset(modelValign) ? startingValign : modelValign);

    const vnl::Value space = vnl::Call(f, vnl_fn_ds_map_find_value, fontGlyphsMap, double(kCodeSpace));
    if (space.IsUndefined()) {
        Error(f, {"The space character is missing from font definition for ", "\"", fontName, "\""});
        return false;
    }
    const int32_t fontGrid = fontGlyphDataGrid.Int();
    fontSpaceWidth = GridCell(fontGrid, space.Int(), GLYPH_SEPARATION).Real();
    fontLineHeight = GridCell(fontGrid, space.Int(), GLYPH_FONT_HEIGHT).Real();

    AppendControl(CONTROL_FONT, fontName);
    return true;
}

void ParserRun::WriteGlyph() {
    vnl::Value index = vnl::Call(f, vnl_fn_ds_map_find_value, fontGlyphsMap, double(glyphWrite));
    if (index.IsUndefined()) {
        Trace(f, {"Couldn't find glyph data for character code ", double(glyphWrite), " (",
                  vnl::Call(f, vnl_fn_chr, double(glyphWrite)), ") in font \"", fontName, "\""});
        index = vnl::Call(f, vnl_fn_ds_map_find_value, fontGlyphsMap, double(kCodeQuestionMark));
        if (index.IsUndefined()) {
            Trace(f, {"Couldn't find \"missing character\" glyph data, character code 63 (?) in font \"", fontName,
                      "\""});
            return;
        }
    }

    const int32_t x = glyphCount;
    EnsureGlyphColumn(x);
    vnl::Call(f, vnl_fn_ds_grid_set_grid_region, glyphGridValue, fontGlyphDataGrid, index, int32_t(GLYPH_UNICODE),
              index, int32_t(GLYPH_V1), x, 0);
    SetGridCell(glyphGrid, x, GLYPH_ROW_CONTROL_COUNT, controlCount);

    vnl::Value key;
    RValue_InitInt64(key.Raw(), KerningKey(glyphPrev, glyphWrite));
    const vnl::Value amount = vnl::Call(f, vnl_fn_ds_map_find_value, fontKerningMap, key);
    if (!amount.IsUndefined() && x > 0) {
        const double scale = GridCell(glyphGrid, x - 1, GLYPH_ROW_SCALE).Real();
        const double separation = GridCell(glyphGrid, x - 1, GLYPH_ROW_SEPARATION).Real();
        SetGridCell(glyphGrid, x - 1, GLYPH_ROW_SEPARATION, separation + amount.Real() * scale);
    }

    SetGridCell(glyphGrid, x, GLYPH_ROW_X, GridCell(glyphGrid, x, GLYPH_ROW_X).Real() + halignOffset);
    SetGridCell(glyphGrid, x, GLYPH_ROW_Y, GridCell(glyphGrid, x, GLYPH_ROW_Y).Real() + valignOffset);

    ++glyphCount;
    glyphPrevPrev = glyphPrev;
    glyphPrev = glyphWrite;
}

// A line break and the blanks are entries of their own code with no glyph:
// the font's line height, and the blank's width as advance.
void ParserRun::WriteLineBreak() { SpecialEntry(kCodeLineFeed, BIDI_NEWLINE, 0, 0, 0, fontLineHeight, 0); }

void ParserRun::WriteWhitespace(int64_t code, double bidi, double width) {
    SpecialEntry(code, bidi, 0, 0, width, fontLineHeight, width);
}

// A raw entry: the code point and the control count, without the font;
// the other fields are cleared so that nothing of an earlier text stays.
void ParserRun::WriteDevanagari() {
    vnl::SetMember(model, vnl_var___has_devanagari, true);
    const int32_t x = glyphCount;
    EnsureGlyphColumn(x);
    SetGridCell(glyphGrid, x, GLYPH_ROW_UNICODE, double(glyphWrite));
    for (int32_t row = GLYPH_ROW_BIDI; row <= GLYPH_ROW_LEFT_OFFSET; ++row) SetGridCell(glyphGrid, x, row, 0);
    SetGridCell(glyphGrid, x, GLYPH_ROW_CONTROL_COUNT, controlCount);
    ClearUnwrittenFields(x);
    ++glyphCount;
    glyphPrevPrev = glyphPrev;
    glyphPrev = glyphWrite;
}

void ParserRun::CloseScaleRun() {
    const RValue one = RValue_MakeReal(1);
    if (!RValue_Equal(stateScale.Raw(), &one)) {
        vnl::Call(f, vnl_fn_ds_grid_multiply_region, glyphGridValue, stateScaleStart, int32_t(GLYPH_ROW_X),
                  glyphCount, int32_t(GLYPH_ROW_SCALE), stateScale);
    }
    stateScaleStart = glyphCount;
}

// Whitespace is laid out from the current font's space, whether or not the
// font has a glyph of its own for it; other controls leave no trace.
void ParserRun::OrdinaryCharacter() {
    switch (glyphOrd) {
        case kCodeLineFeed:
            WriteLineBreak();
            return;
        case kCodeTab:
            WriteWhitespace(kCodeTab, BIDI_SPACE, 4 * fontSpaceWidth);
            return;
        case kCodeSpace:
            WriteWhitespace(kCodeSpace, BIDI_SPACE, fontSpaceWidth);
            return;
        case kCodeNoBreakSpace:
            WriteWhitespace(kCodeNoBreakSpace, BIDI_NEUTRAL, fontSpaceWidth);
            return;
        case kCodeZeroWidthSpace:
            WriteWhitespace(kCodeZeroWidthSpace, BIDI_SPACE, 0);
            return;
        default:
            break;
    }
    if (glyphOrd <= kCodeSpace) return;
    glyphWrite = glyphOrd;
    using namespace ruzovazo_parser_write;
    if (glyphWrite >= kArabicFirst && glyphWrite <= kArabicLast) {
        WriteArabic();
    } else {
        glyphPrevArabicJoinNext = false;
        if (glyphWrite >= kDevanagariFirst && glyphWrite <= kDevanagariLast) {
            WriteDevanagari();
        } else if (glyphWrite >= kThaiFirst && glyphWrite <= kThaiLast) {
            WriteThai();
        } else if (glyphWrite >= kHebrewFirst && glyphWrite <= kHebrewLast) {
            WriteHebrew();
        } else {
            WriteGlyph();
        }
    }
    if (glyphOrd == kCodeOpenBracket) skipNextBracket = true;
}

}  // namespace textlib
