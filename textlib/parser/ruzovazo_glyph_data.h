// The direction classes of glyphs, as the library's bidirectional table,
// the fonts' glyph grids and the generator's glyph grid hold them.
#pragma once

#include <cstdint>

namespace textlib {

enum BidiClass : int32_t {
    BIDI_SPACE = 0,       // whitespace and the invisible direction controls
    BIDI_NEUTRAL = 1,     // punctuation, symbols, other control characters
    BIDI_NEWLINE = 2,     // the line feed
    BIDI_CJK = 3,         // kana and CJK ideographs (given by the font import)
    BIDI_LTR = 4,         // left to right; every code point without an entry
    BIDI_DEVANAGARI = 5,  // the Devanagari block
    BIDI_RTL = 6,         // right to left
    BIDI_ARABIC = 7,      // Arabic, right to left and shaped
};

}  // namespace textlib
