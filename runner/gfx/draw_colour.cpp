// The current draw colour and alpha and the corner colours of quads.
#include "runner/gfx/draw_colour.h"

namespace {

uint32_t g_drawColour = 0xFFFFFF;
uint32_t g_drawAlphaByte = 255;
bool g_cornerIds = false;

}  // namespace

uint32_t Draw_GetColour() { return g_drawColour; }
void Draw_SetColour(uint32_t colour) { g_drawColour = colour & 0xFFFFFF; }
float Draw_GetAlpha() { return float(g_drawAlphaByte) / 255.0f; }
void Draw_SetAlpha(float alpha) { g_drawAlphaByte = Draw_AlphaByte(alpha); }
bool Draw_GetCornerIds() { return g_cornerIds; }
void Draw_SetCornerIds(bool enabled) { g_cornerIds = enabled; }

uint32_t Draw_AlphaByte(float alpha) {
    // Compare before converting: a huge or NaN alpha must not reach the int cast.
    const float scaled = alpha * 255.0f;
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    const int value = int(scaled);
    return value > 255 ? 255u : uint32_t(value);
}

void Draw_StampCornerIds(uint32_t corners[4]) {
    if (!g_cornerIds) return;
    // Red's lowest bit is bit 0, blue's is bit 16.
    constexpr uint32_t kRed = 0x1, kBlue = 0x10000;
    corners[0] &= ~(kRed | kBlue);
    corners[1] = (corners[1] & ~kBlue) | kRed;
    corners[2] = (corners[2] & ~kRed) | kBlue;
    corners[3] |= kRed | kBlue;
}

void Draw_QuadCorners(uint32_t colour, float alpha, uint32_t corners[4]) {
    const uint32_t c = (Draw_AlphaByte(alpha) << 24) | (colour & 0xFFFFFF);
    for (int i = 0; i < 4; ++i) corners[i] = c;
    Draw_StampCornerIds(corners);
}
