// The text operations: font selection, measuring, and drawing a split text
// line by line with its alignment.
#include "runner/gfx/text/text_draw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/builtin_font.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/text/text_passes.h"
#include "runner/gfx/text_state.h"

namespace {

std::unique_ptr<CFontVN> g_builtinFont;

constexpr float kPi = 3.14159265358979f;

// The line offset of the alignment; a left-aligned line is not measured.
float AlignOffset(const CFontVN& font, const uint32_t* line) {
    switch (GR_Text_GetHAlign()) {
        case 1: return float(-(font.LineWidth(line, 0.0f) / 2));
        case 2: return float(-font.LineWidth(line, 0.0f));
        default: return 0.0f;
    }
}

// Line lists kept between calls, so that a text drawn or measured each frame
// (a menu stamps each label nine times) allocates nothing; a call that finds
// the spare list taken (it cannot nest today) uses a list of its own. A list
// grown past kKeptCodePoints is let go after the call. One spare a thread: a
// text measured off the drawing thread never shares it.
constexpr size_t kKeptCodePoints = 1 << 16;
thread_local TextLineList g_spareList;
thread_local bool g_spareTaken = false;

struct SplitText {
    SplitText() : list(g_spareTaken ? own : g_spareList), spare(!g_spareTaken) { g_spareTaken |= spare; }
    ~SplitText() {
        if (!spare) return;
        if (list.codePoints.capacity() > kKeptCodePoints) list = TextLineList();
        g_spareTaken = false;
    }
    SplitText(const SplitText&) = delete;
    SplitText& operator=(const SplitText&) = delete;

    CFontVN* font = nullptr;
    TextLineList own;
    TextLineList& list;
    const bool spare;
    int32_t lineHeight = 0;
    int32_t separation = 0;
};

// Selects the font and splits; false when there is nothing to draw.
bool Split(const char* text, int32_t separation, int32_t wrapWidth, SplitText* out) {
    if (!text) return false;
    out->font = GR_Text_SelectFont();
    if (!out->font) return false;
    GR_Text_SplitLines(*out->font, text, wrapWidth, &out->list);
    out->lineHeight = out->font->LineHeight();
    out->separation = separation < 0 ? out->lineHeight : separation;
    return !out->list.lines.empty();
}

// The transformed texts' shared walk: origin moved by the vertical
// alignment, each line started along the turned y axis and aligned along
// the turned x axis.
template <typename DrawLine>
void DrawTurned(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                float yscale, float angle, DrawLine drawLine) {
    SplitText split;
    if (!Split(text, separation, wrapWidth, &split)) return;
    const CFontVN& font = *split.font;
    const float theta = angle * kPi / 180.0f;
    const float s = std::sin(theta), c = std::cos(theta);
    const float n = float(split.list.lines.size()), sep = float(split.separation);
    if (GR_Text_GetVAlign() == 1) {
        x -= n * sep * yscale * s / 2.0f;
        y -= n * sep * yscale * c / 2.0f;
    } else if (GR_Text_GetVAlign() == 2) {
        x -= n * sep * yscale * s;
        y -= n * sep * yscale * c;
    }
    const float X = xscale * font.scaleX, Y = yscale * font.scaleY;
    TextPass_Run(font, nullptr, [&](bool shadowPass) {
        float ox = x, oy = y;
        if (shadowPass) {
            // The shadow's offset turns with the text.
            const float dx = X * font.effects.dropShadowOffsetX, dy = Y * font.effects.dropShadowOffsetY;
            ox += dx * c + dy * s;
            oy += dy * c - dx * s;
        }
        for (size_t k = 0; k < split.list.lines.size(); ++k) {
            const uint32_t* line = split.list.lines[k].text;
            if (!*line) continue;
            const float down = float(k) * sep * yscale;
            float along = 0.0f;
            if (GR_Text_GetHAlign() == 1) along = -(float(font.LineWidth(line, 0.0f)) * xscale / 2.0f);
            if (GR_Text_GetHAlign() == 2) along = -(float(font.LineWidth(line, 0.0f)) * xscale);
            drawLine(font, ox + down * s + along * c, oy + down * c - along * s, line, X, Y);
        }
    });
}

}  // namespace

CFontVN* GR_Text_BuiltinFont() {
    if (!g_builtinFont) g_builtinFont = Font_MakeBuiltin(g_BuiltinFontDesc);
    return g_builtinFont.get();
}

CFontVN* GR_Text_SelectFont() {
    CFontVN* font = Font_Get(GR_Text_GetFont());
    return font ? font : GR_Text_BuiltinFont();
}

void GR_Text_Shutdown() {
    g_builtinFont.reset();
    GR_Text_ResetState();
}

int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth, float spacing) {
    SplitText split;
    if (!Split(text, separation, wrapWidth, &split)) return 0;
    int32_t widest = 0;
    for (const TextLine& line : split.list.lines) widest = std::max(widest, split.font->LineWidth(line.text, spacing));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
    SplitText split;
    if (!Split(text, separation, wrapWidth, &split)) return 0;
    // In 64 bits: a script's separation times the line count may leave int32.
    return int32_t(int64_t(split.lineHeight) + int64_t(split.separation) * (int64_t(split.list.lines.size()) - 1));
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
    SplitText split;
    if (!Split(text, separation, wrapWidth, &split)) return;
    const int64_t n = int64_t(split.list.lines.size()), h = split.lineHeight, sep = split.separation;
    if (GR_Text_GetVAlign() == 1) y -= float(h / 2 + (sep * (n - 1)) / 2);
    if (GR_Text_GetVAlign() == 2) y -= float(h + sep * (n - 1));
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    TextPass_Run(*split.font, nullptr, [&](bool shadowPass) {
        const TextPassOffset o = TextPass_Offset(*split.font, shadowPass);
        for (int64_t k = 0; k < n; ++k) {
            const uint32_t* line = split.list.lines[size_t(k)].text;
            if (!*line) continue;
            split.font->DrawLine(o.x + x + AlignOffset(*split.font, line), o.y + y + float(k * sep),
                                 line, colour, alpha);
        }
    });
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    SplitText split;
    if (!Split(text, separation, wrapWidth, &split)) return;
    const int64_t n = int64_t(split.list.lines.size()), sep = split.separation;
    if (GR_Text_GetVAlign() == 1) y -= float((sep * n) / 2);
    if (GR_Text_GetVAlign() == 2) y -= float(sep * n);
    TextPass_Run(*split.font, nullptr, [&](bool shadowPass) {
        const TextPassOffset o = TextPass_Offset(*split.font, shadowPass);
        for (int64_t k = 0; k < n; ++k) {
            const uint32_t* line = split.list.lines[size_t(k)].text;
            if (!*line) continue;
            split.font->DrawLineColour(o.x + x + AlignOffset(*split.font, line),
                                       o.y + y + float(k * sep), line, c1, c2, c3, c4, alpha);
        }
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                             float xscale, float yscale, float angle) {
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    DrawTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
               [&](const CFontVN& font, float lx, float ly, const uint32_t* line, float X, float Y) {
                   font.DrawLineTransformed(lx, ly, line, X, Y, angle, colour, alpha);
               });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
    DrawTurned(x, y, text, separation, wrapWidth, xscale, yscale, angle,
               [&](const CFontVN& font, float lx, float ly, const uint32_t* line, float X, float Y) {
                   font.DrawLineTransformedColour(lx, ly, line, X, Y, angle, c1, c2, c3, c4, alpha);
               });
}
