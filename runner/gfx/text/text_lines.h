// Splitting a UTF-8 text into lines of code points, with hard breaks (CR, LF,
// CR LF and LF CR) and optional wrapping at a width in a font. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class CFontVN;

// One line: its 0-terminated code points inside the list's array, and the
// fields that text item layout fills (zero when split for draw_text): the x
// offset of its alignment, its top relative to the frame, the extra space
// after each blank of a justified line, its width, whether it ends a
// paragraph, and its word count.
struct TextLine {
    const uint32_t* text = nullptr;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    float extraPerBlank = 0.0f;
    float width = 0.0f;
    bool lastLine = false;
    int32_t wordCount = 0;
};

// The lines of one split text and the code points they point into.
struct TextLineList {
    std::vector<TextLine> lines;
    std::vector<uint32_t> codePoints;
};

// The breakable white space: U+0000, U+0009 to U+000D, U+0020, U+0085,
// U+1680, U+180E, U+2000 to U+2006, U+2008 to U+200D, U+2028, U+2029, U+205F
// and U+3000 (the no-break spaces are not).
bool GR_Text_IsBreakSpace(uint32_t c);
// Decodes text into code points (0-terminated array).
void GR_Text_Decode(const char* text, std::vector<uint32_t>* out);
// Fills list with the lines of text wrapped at wrapWidth in font (a negative
// width: no wrapping). A null text leaves the list untouched; an empty one
// gives no lines. A line that cannot hold one character logs "unable to fit"
// and ends the split.
void GR_Text_SplitLines(const CFontVN& font, const char* text, int32_t wrapWidth, TextLineList* list);
