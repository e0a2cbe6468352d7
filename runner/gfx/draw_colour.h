// The current draw colour and alpha that drawing without its own tint takes,
// the shader corner-id setting, and the corner colours of a quad built from
// one colour and alpha. Main thread.
#pragma once

#include <cstdint>

// The current draw colour (0xBBGGRR; white at start).
uint32_t Draw_GetColour();
void Draw_SetColour(uint32_t colour);
// The current draw alpha as a float (the stored byte / 255; 1 at start).
float Draw_GetAlpha();
// Stores alpha as a byte (alpha x 255 truncated, clamped to 0 .. 255).
void Draw_SetAlpha(float alpha);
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
