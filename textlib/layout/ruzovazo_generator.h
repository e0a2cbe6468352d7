// The generator's shared state as its steps see it: the row of every field
// of its grids (one name each, used by every step that reads or writes
// them), the control entries' type codes, and the one routine that makes
// room in a grid before a write past its width. Main thread only.
#pragma once

#include <cstdint>

#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

namespace textlib {

// Width every generator grid is created with.
inline constexpr int32_t kGeneratorGridWidth = 1000;
// The most columns a generator grid keeps from one build to the next: a
// build of a text long enough to widen one past this gives the room back.
inline constexpr int32_t kGeneratorGridKeptWidth = 16 * kGeneratorGridWidth;

// Glyph grid rows: 0 to 14 are the font's glyph properties 1 to 15, copied
// when the parser places the glyph; the rest are the generator's own.
enum GlyphRow : int32_t {
    GLYPH_ROW_UNICODE = GLYPH_UNICODE - 1,  // 0 ends the text or a page; 10 a line break; -1/-2/-3 sprite, surface, texture
    GLYPH_ROW_BIDI = GLYPH_BIDI - 1,
    GLYPH_ROW_X = GLYPH_X_OFFSET - 1,
    GLYPH_ROW_Y = GLYPH_Y_OFFSET - 1,
    GLYPH_ROW_WIDTH = GLYPH_WIDTH - 1,
    GLYPH_ROW_HEIGHT = GLYPH_HEIGHT - 1,
    GLYPH_ROW_FONT_HEIGHT = GLYPH_FONT_HEIGHT - 1,
    GLYPH_ROW_SEPARATION = GLYPH_SEPARATION - 1,
    GLYPH_ROW_LEFT_OFFSET = GLYPH_LEFT_OFFSET - 1,
    GLYPH_ROW_SCALE = GLYPH_SCALE - 1,
    GLYPH_ROW_MATERIAL = GLYPH_MATERIAL - 1,
    GLYPH_ROW_U0 = GLYPH_U0 - 1,
    GLYPH_ROW_U1 = GLYPH_U1 - 1,
    GLYPH_ROW_V0 = GLYPH_V0 - 1,
    GLYPH_ROW_V1 = GLYPH_V1 - 1,
    GLYPH_ROW_CONTROL_COUNT = 15,    // control entries written before the glyph
    GLYPH_ROW_ANIMATION_INDEX = 16,  // per-character order; later packed with the line
    GLYPH_ROW_SPRITE = 17,
    GLYPH_ROW_IMAGE_INDEX = 18,
    GLYPH_ROW_IMAGE_SPEED = 19,
    GLYPH_ROW_COUNT = 20,
};
static_assert(GLYPH_ROW_V1 == 14, "the copied font properties end at row 14");

// Control grid rows, and the type codes of its entries.
enum ControlRow : int32_t {
    CONTROL_TYPE = 0,
    CONTROL_DATA = 1,
    CONTROL_ROW_COUNT = 2,
};
enum ControlType : int32_t {
    CONTROL_EVENT = 0,         // an event record
    CONTROL_HALIGN = 1,        // horizontal alignment 0-6
    CONTROL_COLOUR = 2,        // alpha in bits 24-31, BGR colour in 0-23
    CONTROL_EFFECT_FLAGS = 3,  // bit n: effect n active
    CONTROL_CYCLE = 4,         // packed cycle colours, undefined when cycling stops
    CONTROL_REGION = 5,        // region name, undefined when the region ends
    CONTROL_FONT = 6,          // font name now in force
    CONTROL_INDENT_START = 7,
    CONTROL_INDENT_STOP = 8,
};

enum WordRow : int32_t {
    WORD_BIDI_RAW = 0,
    WORD_BIDI = 1,
    WORD_GLYPH_START = 2,
    WORD_GLYPH_END = 3,  // inclusive
    WORD_WIDTH = 4,
    WORD_HEIGHT = 5,
    WORD_ROW_COUNT = 6,
};

enum LineRow : int32_t {
    LINE_X = 0,
    LINE_Y = 1,
    LINE_WORD_START = 2,
    LINE_WORD_END = 3,  // inclusive
    LINE_WIDTH = 4,
    LINE_HEIGHT = 5,
    LINE_HALIGN = 6,
    LINE_PARAGRAPH_END = 7,
    LINE_PAGE_BREAK = 8,
    LINE_FORCED_BREAK = 9,
    LINE_ROW_COUNT = 10,
};

enum StretchRow : int32_t {
    STRETCH_WORD_START = 0,
    STRETCH_WORD_END = 1,  // inclusive
    STRETCH_BIDI = 2,
    STRETCH_ROW_COUNT = 3,
};

inline constexpr int32_t kTempGridRows = 6;
inline constexpr int32_t kTemp2GridRows = 20;

enum VertexPositionRow : int32_t {
    VBUFF_POS_LEFT = 0,
    VBUFF_POS_TOP = 1,
    VBUFF_POS_RIGHT = 2,
    VBUFF_POS_BOTTOM = 3,
    VBUFF_POS_ROW_COUNT = 4,
};

// Makes room for column `column` in a generator grid before it is written:
// a grid not wider than that is widened (doubling its width until the
// column fits, never narrowed), its height and every existing cell kept.
// Every writer of a generator grid calls it before a write at a column it
// has not checked, so no text is cut off by a grid's width.
void EnsureGridColumn(vnl::Frame& frame, const vnl::Value& grid, int32_t column);
// Narrows every grid of the generator state that a build widened past
// kGeneratorGridKeptWidth back to kGeneratorGridWidth; the start of the
// next build.
void ShrinkGeneratorGrids(vnl::Frame& frame, const vnl::Value& state);

// Writes the quad edges of glyphs 0 to count - 1 into the vertex-position
// grid from their place and size in the glyph grid (widening it first).
void WriteQuadEdges(vnl::Frame& frame, const vnl::Value& glyphs, const vnl::Value& positions, int32_t count);

}  // namespace textlib
