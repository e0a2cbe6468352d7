// What the library's font units share: the 17 properties of a font record's
// glyph grid (one row each; the generator's glyph rows 0 to 14 hold
// properties 1 to 15 under these numbers minus one), the render types, the
// kerning key, and the calls of a record's class operations with the record
// as self. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runner/vm/authoring_ds.h"
#include "textlib/textlib.h"

namespace textlib {

// Rows of a font record's glyph grid; a column is one glyph.
enum GlyphProperty : int32_t {
    GLYPH_CHARACTER = 0,  // the character as a one-character string
    GLYPH_UNICODE = 1,    // the code point the glyph index map finds it under
    GLYPH_BIDI = 2,       // direction class 0-7
    GLYPH_X_OFFSET = 3,   // the geometric ones: 3 to 10, scaled together
    GLYPH_Y_OFFSET = 4,
    GLYPH_WIDTH = 5,
    GLYPH_HEIGHT = 6,
    GLYPH_FONT_HEIGHT = 7,
    GLYPH_SEPARATION = 8,
    GLYPH_LEFT_OFFSET = 9,
    GLYPH_SCALE = 10,
    GLYPH_MATERIAL = 11,
    GLYPH_U0 = 12,
    GLYPH_U1 = 13,
    GLYPH_V0 = 14,
    GLYPH_V1 = 15,
    GLYPH_UVS_VALID = 16,  // 12-15 normalised (else texel positions)
    GLYPH_PROPERTY_COUNT = 17,
};

// A font's render types.
inline constexpr int32_t kRenderRaster = 0;
inline constexpr int32_t kRenderBaked = 1;
inline constexpr int32_t kRenderSdf = 2;

// The kerning key of `first` followed by `second`: the low 16 bits of each,
// the second's above.
inline int64_t KerningKey(int64_t first, int64_t second) { return ((second & 0xFFFF) << 16) | (first & 0xFFFF); }

// Calls the method `method` of a struct with the struct as self, as
// `object.method(args)` does.
vnl::Value CallOn(vnl::Frame& frame, const vnl::Value& object, const LinkRecord& method,
                  std::initializer_list<vnl::Value> args = {});

// A glyph grid's cell, read and written directly as compiled code does (a
// cell outside the grid reads as undefined and is not written).
inline vnl::Value GridCell(int32_t grid, int32_t x, int32_t y) {
    vnl::Value cell;
    DsGrid_Get(cell.Raw(), grid, x, y);
    return cell;
}
inline void SetGridCell(int32_t grid, int32_t x, int32_t y, const vnl::Value& value) {
    DsGrid_Set(grid, x, y, value.Raw());
}

// The direction class an importer gives a glyph of `code`: the CJK
// punctuation, full-width and kana ranges first, then the library's bidi
// table (`bidiMap`), left to right for a code point it lacks.
vnl::Value FontGlyphBidi(vnl::Frame& frame, const vnl::Value& bidiMap, const vnl::Value& code);

// How many names of the font registry hold the record.
int32_t RegisteredNames(vnl::Frame& frame, const vnl::Value& record);

// The value of self (a struct or instance) as a script value.
vnl::Value SelfValue(const vnl::Frame& frame);
// The value of other (the caller's scope in a method), undefined when none.
vnl::Value OtherValue(const vnl::Frame& frame);

}  // namespace textlib
