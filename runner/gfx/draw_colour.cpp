// The current draw colour and alpha and the corner colours of quads.
#include "runner/gfx/draw_colour.h"

#include <cmath>

#include "runner/gfx/text_state.h"

namespace {

// Keeps the draw state in file-wide variables: a packed colour word, a separate alpha byte, the
// draw offset and the circle's cosine and sine tables. The colour and alpha setters rebuild the
// word from both parts, while a word stored whole leaves the alpha byte as it was, so the next
// colour set puts that byte back on top. Quad corners come from the colour and alpha passed in,
// not from the current state, and are then stamped with their numbers if that setting is on.
constexpr int kMaxCirclePrecision = 64;

uint32_t g_colourWord = 0xFFFFFFFF;
uint32_t g_defaultColourWord = 0xFFFFFFFF;
uint32_t g_drawAlphaByte = 255;
bool g_cornerIds = false;
float g_offsetX = 1.0f, g_offsetY = 1.0f;
int g_circlePrecision = 0;
float g_cos[kMaxCirclePrecision + 1];
float g_sin[kMaxCirclePrecision + 1];

// Fills n + 1 entries, so the last one is the full turn and a loop over n segments can read entry
// i + 1 without wrapping.
void BuildCircleTables(int n) {
    g_circlePrecision = n;
    for (int i = 0; i <= n; ++i) {
        const float angle = (float(2 * i) * 3.1415927f) / float(n);
        g_cos[i] = std::cos(angle);
        g_sin[i] = std::sin(angle);
    }
}

}  // namespace

uint32_t Draw_GetColour() { return g_colourWord & 0xFFFFFF; }
void Draw_SetColour(uint32_t colour) { g_colourWord = (g_drawAlphaByte << 24) | (colour & 0xFFFFFF); }
float Draw_GetAlpha() { return float(g_drawAlphaByte) / 255.0f; }
void Draw_SetAlpha(float alpha) {
    g_drawAlphaByte = Draw_AlphaByte(alpha);
    g_colourWord = (g_drawAlphaByte << 24) | (g_colourWord & 0xFFFFFF);
}
uint32_t Draw_GetAlphaByte() { return g_drawAlphaByte; }
uint32_t Draw_GetColourWord() { return g_colourWord; }
void Draw_SetColourWord(uint32_t word) { g_colourWord = word; }
void Draw_SetDefaultColourWord(uint32_t word) { g_defaultColourWord = word; }
uint32_t Draw_GetDefaultColourWord() { return g_defaultColourWord; }
void Draw_ResetGameState() {
    g_colourWord = g_defaultColourWord;
    g_drawAlphaByte = 255;
    GR_Text_ResetState();
}

void Draw_SetOffset(float x, float y) {
    g_offsetX = x;
    g_offsetY = y;
}
float Draw_GetOffsetX() { return g_offsetX; }
float Draw_GetOffsetY() { return g_offsetY; }

void Draw_SetCirclePrecision(int precision) {
    // 3 becomes 4, 30 becomes 28 and 100 becomes 64. The rounded rectangle relies on the multiple
    // of 4 to give each corner a whole quarter of the table.
    int n = precision < 4 ? 4 : precision;
    if (n > kMaxCirclePrecision) n = kMaxCirclePrecision;
    else n &= ~3;
    if (n != g_circlePrecision) BuildCircleTables(n);
}
int Draw_GetCirclePrecision() { return g_circlePrecision; }
void Draw_InitCircleTables() { BuildCircleTables(24); }
const float* Draw_CircleCos() { return g_cos; }
const float* Draw_CircleSin() { return g_sin; }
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
    // White at full alpha, 0xFFFFFFFF, becomes 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF
    // for corners 0 to 3.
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
