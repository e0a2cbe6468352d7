// Laying out text that lives in a frame (the text of room layers, UI layers
// and sequences): paragraphs, wrapping at words or between characters,
// character, line and paragraph spacing, horizontal alignment with
// justification and vertical alignment in the frame; measuring and drawing
// the laid-out lines. Main thread.
#pragma once

#include <cstdint>

#include "runner/gfx/text/text_lines.h"

struct FontEffects;

// A frame size that means "unbounded".
constexpr int32_t TEXT_FRAME_UNBOUNDED = 2147483647;

// Alignment word: the low byte horizontal, bits 8 and up vertical.
enum : int32_t {
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_CENTRE = 1,
    TEXT_ALIGN_RIGHT = 2,
    TEXT_ALIGN_JUSTIFY = 3,
    TEXT_ALIGN_TOP = 0 << 8,
    TEXT_ALIGN_MIDDLE = 1 << 8,
    TEXT_ALIGN_BOTTOM = 2 << 8,
};

// Lays text (UTF-8) out in the current font object into list (emptied
// first): wrapping at the frame width when wrap is set (wrap mode 1 also
// cuts words wider than the frame between characters), vertical alignment
// only when wrapping. Answers the widest line and the height (0 for a text
// with no paragraph). A null text does nothing.
void GR_Text_Layout(const char* text, TextLineList* list, int32_t frameWidth, int32_t frameHeight, int32_t align,
                    bool wrap, int32_t wrapMode, float charSpacing, float lineSpacing, float paragraphSpacing,
                    float* widest, float* height);

// The size of text in a font (unbounded, left, unwrapped); the previous
// font stays current. Both outputs are 0 for a null text.
void GR_Text_MeasureWithFont(const char* text, int32_t font, float charSpacing, float lineSpacing,
                             float paragraphSpacing, float* width, float* height);
// The same wrapped at a frame width when wrap is set.
void GR_Text_MeasureWrappedWithFont(const char* text, int32_t font, int32_t frameWidth, bool wrap, int32_t wrapMode,
                                    float charSpacing, float lineSpacing, float paragraphSpacing, float* width,
                                    float* height);

// Draws every line of a laid-out list at (x, y) in the current font object,
// draw colour and alpha, in one or two passes as draw_text does (effects:
// null for the font's own).
void GR_Text_DrawLayout(float x, float y, const TextLineList& list, float charSpacing, const FontEffects* effects,
                        bool baseline);
