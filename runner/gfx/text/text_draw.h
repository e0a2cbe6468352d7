// Measuring and drawing texts in the current font with the current
// alignment: the back end of the draw_text family and of string_width and
// string_height. Texts are UTF-8; a null text draws nothing and measures 0.
// Main thread.
#pragma once

#include <cstdint>

class CFontVN;

// The font the next operation uses: the current font when valid, else the
// built-in font (made when missing; null only when it cannot be made).
CFontVN* GR_Text_SelectFont();
// The built-in font, made on first need.
CFontVN* GR_Text_BuiltinFont();
// Destroys the built-in font and resets the text state (shutdown).
void GR_Text_Shutdown();

// The widest line of the split text; separation -1 and wrap width -1 are the
// defaults (the line height, no wrapping).
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth, float spacing);
// The height of the split text: line height + separation x (lines - 1).
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth);

// Text in the current draw colour and alpha.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
// Text with corner colours per line (top-left, top-right, bottom-right,
// bottom-left) and alpha.
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
// Scaled and turned (degrees) text in the current draw colour and alpha.
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                             float xscale, float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
