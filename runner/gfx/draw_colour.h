// The draw state every 2D drawer shares: the current draw colour and alpha
// that drawing without its own tint takes, the draw offset, the circle
// precision with its sine and cosine tables, the shader corner-id setting,
// and the corner colours of a quad built from one colour and alpha. Main
// thread.
#pragma once

#include <cstdint>

// The current draw colour (0xBBGGRR; white at start). Setting it keeps the
// colour word's alpha byte equal to the alpha byte.
uint32_t Draw_GetColour();
void Draw_SetColour(uint32_t colour);
// The current draw alpha as a float (the stored byte / 255; 1 at start).
float Draw_GetAlpha();
// Stores alpha as a byte (alpha x 255 truncated, clamped to 0 .. 255).
void Draw_SetAlpha(float alpha);
// The alpha byte (0 .. 255).
uint32_t Draw_GetAlphaByte();
// The colour word the shapes are drawn in: the colour with the alpha byte
// on top, or a whole word stored as given (options, game start and end).
uint32_t Draw_GetColourWord();
void Draw_SetColourWord(uint32_t word);
// The default draw colour word (0xFFFFFFFF unless the options give one) and
// the end-of-game reset: the colour word to the default, the alpha to 255,
// and the text state (built-in font, left and top).
void Draw_SetDefaultColourWord(uint32_t word);
uint32_t Draw_GetDefaultColourWord();
void Draw_ResetGameState();

// The draw offset added to shape coordinates (1.0 each at start).
void Draw_SetOffset(float x, float y);
float Draw_GetOffsetX();
float Draw_GetOffsetY();

// Segments per full circle: a multiple of 4 in 4 .. 64 (24 at start).
// Setting it rebuilds the tables: cos and sin of 2i x pi / n for i = 0 .. n.
void Draw_SetCirclePrecision(int precision);
int Draw_GetCirclePrecision();
// Builds the tables of precision 24 (early start-up).
void Draw_InitCircleTables();
const float* Draw_CircleCos();
const float* Draw_CircleSin();
// The shader corner-id setting (off at start): while on, quad corners carry
// their number in the lowest bits of red (1) and blue (2).
bool Draw_GetCornerIds();
void Draw_SetCornerIds(bool enabled);

// The alpha byte of a float alpha: alpha x 255 truncated, 255 at 256 or more,
// 0 when negative.
uint32_t Draw_AlphaByte(float alpha);
// The four corner colours (top-left, top-right, bottom-right, bottom-left) of
// a quad in colour with alpha: the alpha byte over the colour's low 24 bits,
// with the corner ids stamped while they are on.
void Draw_QuadCorners(uint32_t colour, float alpha, uint32_t corners[4]);
// Stamps the corner ids into four corner colours while they are on.
void Draw_StampCornerIds(uint32_t corners[4]);
