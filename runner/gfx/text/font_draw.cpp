// The per-font drawing of one line: glyph quads straight into the vertex
// batch (six vertices each, so a line of one texture is one draw), glyphs
// with gradient corners through the texture drawers, and sprite fonts
// through their sprite's frames.
#include <cmath>

#include "runner/gfx/batch.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"

namespace {

using V24 = VertexTexColourPos;

constexpr float kRadiansPerDegree = 0.017453292f;
// Stands for "no previous character". It lies outside the Unicode range, so it cannot equal a real
// code point.
constexpr uint32_t kNone = uint32_t(-1);

// The glyph image's texture with the page offsets (null without one), and
// the depth of the line's quads.
struct GlyphImage {
    // Callers must test this before EmitGlyph, which dereferences it. When it is null the line's
    // pen still advances, but no quads are emitted.
    TextureEntry* texture = nullptr;
    float sourceX = 0.0f, sourceY = 0.0f;
    float z = 0.0f;
};

// Called once per line, so that the texture lookup is not repeated for every glyph. A page entry
// takes precedence over the font's own texture id, and its source position is added because glyph
// coordinates are relative to the glyph image, not to the page.
GlyphImage ImageOf(const CFontVN& font) {
    GlyphImage image;
    image.z = GR_GetDepth();
    const TexturePageEntry* entry = font.GetPageEntry();
    const int32_t id = entry ? entry->textureId : font.GetTexture();
    if (id < 0) return image;
    TextureEntry* t = GR_Texture_Get(id, false, false, false, true);
    if (!t || !t->texture) return image;
    image.texture = t;
    if (entry) {
        image.sourceX = float(entry->sourceX);
        image.sourceY = float(entry->sourceY);
    }
    return image;
}

// Six vertices of one glyph quad from its four corners (top-left, top-right,
// bottom-right, bottom-left).
void EmitGlyph(const GlyphImage& image, const FontGlyph& g, const float corners[4][2], const uint32_t colours[4]) {
    // When no vertices can be had, this glyph is dropped and the walk goes on with the next one.
    auto* v = static_cast<V24*>(
        GR_AllocVerts(PRIM_TRIANGLELIST, image.texture->texture, VERTEX_FORMAT_TEX_COLOUR_POS, 6));
    if (!v) return;
    // The sampled area is one texel larger than the image on every side, so edges can fade out
    // under filtering. With sourceX 100, g.x 10 and g.w 8 it spans texels 109 to 119. The caller's
    // corners must include the same border, or the image would be stretched.
    const float u0 = (image.sourceX + float(g.x) - 1.0f) * image.texture->texelWidth;
    const float v0 = (image.sourceY + float(g.y) - 1.0f) * image.texture->texelHeight;
    const float u1 = u0 + float(g.w + 2) * image.texture->texelWidth;
    const float v1 = v0 + float(g.h + 2) * image.texture->texelHeight;
    const float z = image.z;
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // Two triangles sharing the diagonal from the top-left to the bottom-right corner.
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int k = 0; k < 6; ++k) {
        const int i = kOrder[k];
        v[k] = V24{uv[i][0], uv[i][1], colours[i], corners[i][0], corners[i][1], z};
    }
}

// Added as a margin around distance field glyphs: the drawing methods move the quad up and left by
// this much. It is 0 when distance fields are off, whatever sdfSpread holds.
int32_t Spread(const CFontVN& font) { return font.sdfEnabled ? font.sdfSpread : 0; }

// Walks a line's glyphs: visit(glyph, kerning, code) for each code point
// that has one (a run-time font's glyph that is not cached without its
// image), missing(code) for each that has none; kerning restarts after a
// code point without a glyph (sprite fonts have no kerning pairs, so theirs
// is always 0).
template <typename Visit, typename Missing>
void WalkRun(const CFontVN& font, const uint32_t* line, Visit visit, Missing missing) {
    // The glyph lookup uses the cache flag, so it may rasterise, evict a cell or rebuild the grid
    // in the middle of a line. For that reason the record's x and y are read by the visitor right
    // after its own lookup and must not be collected for the whole line in advance.
    uint32_t previous = kNone;
    for (const uint32_t* p = line; *p; ++p) {
        const FontGlyph* g = font.GetGlyph(*p, true);
        if (!g) {
            previous = kNone;
            missing(*p);
            continue;
        }
        // The pair is looked up with the code points of the text. If a glyph is the substitute for
        // a missing character, the next glyph still kerns against the original code, not against
        // the substitute's.
        const int32_t kerning = previous != kNone ? CFontVN::Kerning(g, previous) : 0;
        previous = *p;
        // The check is limited to run-time fonts, since -1 marks an uncached glyph for them alone.
        if (font.IsRuntimeFont() && g->x == -1 && g->y == -1) {
            // Not in the cache (it did not fit): advances, draws nothing.
            FontGlyph blank = *g;
            // The change is made on a copy because the record is shared. Zero width and height
            // make the visitors' area test fail while shift still moves the pen. The kerning pairs
            // lie in memory after the original record and are not copied with it, so Kerning()
            // must not be called on this copy; the amount was taken beforehand.
            blank.w = blank.h = 0;
            visit(blank, kerning, *p);
            continue;
        }
        visit(*g, kerning, *p);
    }
}

// WalkRun for the draw_text family: code points without a glyph are passed.
template <typename Visit>
void WalkGlyphs(const CFontVN& font, const uint32_t* line, Visit visit) {
    // A code point with neither its own glyph nor the substitute takes no room at all here, unlike
    // in DrawRun, which still adds the spacing for it.
    WalkRun(
        font, line, [&](const FontGlyph& g, int32_t kerning, uint32_t) { visit(g, kerning); }, [](uint32_t) {});
}

// Gradient corners of a glyph spanning [t0, t1] of the line.
void GradientCorners(uint32_t out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float t0, float t1) {
    out[0] = Colour_Merge(c1, c2, t0);
    out[1] = Colour_Merge(c1, c2, t1);
    out[2] = Colour_Merge(c4, c3, t1);
    out[3] = Colour_Merge(c4, c3, t0);
}

}  // namespace

// The sprite and the texture path share the pen logic: add kerning, draw at the pen plus the
// glyph's offset, then advance by shift. Sizes are scaled by the font's own scaleX and scaleY.
void CFontVN::DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha) const {
    y -= float(ascenderOffset) * scaleY;
    float pen = x;
    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Get(spriteIndex);
        if (!sprite) return;
        WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t) {
            // The test looks at the record found, not at the text. Blanks skip the sprite call but
            // still advance the pen below.
            if (g.ch != ' ') {
                sprite->Draw(float(g.w), pen + float(g.offset) * scaleX, y + float(g.yoffset) * scaleY, scaleX, scaleY,
                             0.0f, colour, alpha);
            }
            pen += float(g.shift) * scaleX;
        });
        return;
    }
    const float d = float(Spread(*this));
    const GlyphImage image = ImageOf(*this);
    uint32_t corners[4];
    // The colour is the same for the whole line, so the four corner values are computed once and
    // reused for each quad.
    Draw_QuadCorners(colour, alpha, corners);
    WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t kerning) {
        pen += float(kerning) * scaleX;
        // Empty images, including the blanked copies from WalkRun, emit no vertices.
        if (image.texture && int32_t(g.w) * int32_t(g.h) > 0) {
            // At scale 1, with the pen at 50, offset 2, width 8 and no spread, the quad runs from
            // 51 to 61. The extra pixel on either side matches the border sampled by EmitGlyph, so
            // the image itself covers 52 to 60.
            const float x0 = (float(g.offset) - d) * scaleX + pen - 1.0f;
            const float y0 = y + (float(g.yoffset) - d) * scaleY - 1.0f;
            const float x1 = x0 + float(g.w + 2) * scaleX, y1 = y0 + float(g.h + 2) * scaleY;
            const float quad[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            EmitGlyph(image, g, quad, corners);
        }
        pen += float(g.shift) * scaleX;
    });
}

void CFontVN::DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) const {
    y -= float(ascenderOffset) * scaleY;
    const float width = float(LineWidth(line, 0.0f));
    // Maps an advance to its fraction of the line. A line of width 0 gives 0 rather than a
    // division by zero.
    auto at = [width](float advance) { return width != 0.0f ? advance / width : 0.0f; };
    // pen is the screen position, while advance starts at 0 and counts glyph shifts for the
    // gradient.
    float pen = x, advance = 0.0f;
    uint32_t colours[4];
    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Get(spriteIndex);
        if (!sprite) return;
        pen -= float(sprite->originX) * scaleX;
        y -= float(sprite->originY) * scaleY;
        WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t) {
            const float step = float(g.shift) * scaleX;
            if (g.ch != ' ') {
                GradientCorners(colours, c1, c2, c3, c4, at(advance), at(advance + step));
                sprite->DrawGeneral(float(g.w), 0.0f, 0.0f, float(sprite->width), float(sprite->height),
                                    pen + float(g.offset) * scaleX, y + float(g.yoffset) * scaleY, scaleX, scaleY,
                                    0.0f, colours[0], colours[1], colours[2], colours[3], alpha);
            }
            pen += step;
            advance += step;
        });
        return;
    }
    const float d = float(Spread(*this));
    TexturePageEntry* entry = pageEntry;
    WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t kerning) {
        // Kerning moves the pen but not advance, so it shifts the glyph without changing its
        // colours.
        pen += float(kerning) * scaleX;
        const float step = float(g.shift) * scaleX;
        if (int32_t(g.w) * int32_t(g.h) > 0) {
            GradientCorners(colours, c1, c2, c3, c4, at(advance), at(advance + step));
            // The source rectangle takes in one extra pixel on each side, and px and py below step
            // back by that pixel so the image stays in place.
            const float left = float(g.x) - 1.0f, top = float(g.y) - 1.0f;
            const float w = float(g.w + 2), h = float(g.h + 2);
            const float px = pen + float(g.offset) - d - 1.0f, py = y - 1.0f - d + float(g.yoffset);
            if (entry) {
                GR_Texture_DrawGeneralTPE(entry, left, top, w, h, px, py, scaleX, scaleY, 0.0f, colours[0],
                                          colours[1], colours[2], colours[3], alpha);
            } else if (texture >= 0) {
                GR_Texture_DrawGeneral(texture, left, top, w, h, px, py, 1.0f, 1.0f, 0.0f, colours[0], colours[1],
                                       colours[2], colours[3], alpha);
            }
        }
        pen += step;
        advance += step;
    });
}

void CFontVN::DrawLineTransformed(float x, float y, const uint32_t* line, float xscale, float yscale, float angle,
                                  uint32_t colour, float alpha) const {
    // Angles closer to zero than 0.001 degrees count as unturned, which gives exact values for s
    // and c and lets the texture path use axis-aligned quads.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float s = turned ? std::sin(angle * kRadiansPerDegree) : 0.0f;
    const float c = turned ? std::cos(angle * kRadiansPerDegree) : 1.0f;
    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Get(spriteIndex);
        if (!sprite) return;
        // In the turned frame a step along the line is (c, -s) and a step down is (s, c), with y
        // growing downward. The ascender offset therefore moves the line against the down
        // direction. At 90 degrees the text runs up the screen and its lower side faces right.
        x -= float(ascenderOffset) * s * yscale;
        y -= float(ascenderOffset) * c * yscale;
        if (turned) {
            const float ox = float(sprite->originX) * xscale, oy = float(sprite->originY) * xscale;
            x += ox * c + oy * s;
            y += -ox * s + oy * c;
        }
        // Here pen is a distance along the line, not a screen coordinate; each glyph's position is
        // turned into screen coordinates when it is drawn.
        float pen = 0.0f;
        WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t) {
            if (g.ch != ' ') {
                const float along = pen + float(g.offset) * xscale, down = float(g.yoffset) * yscale;
                // This call receives the angle in degrees, as passed in; the calls in
                // DrawLineTransformedColour are given radians instead.
                sprite->Draw(float(g.w), x + along * c + down * s, y - along * s + down * c, xscale, yscale, angle,
                             colour, alpha);
            }
            pen += float(g.shift) * xscale;
        });
        return;
    }
    const float d = float(Spread(*this));
    const GlyphImage image = ImageOf(*this);
    uint32_t corners[4];
    Draw_QuadCorners(colour, alpha, corners);
    if (!turned) {
        y -= float(ascenderOffset) * yscale;
        float pen = x;
        WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t kerning) {
            pen += float(kerning) * xscale;
            if (image.texture && int32_t(g.w) * int32_t(g.h) > 0) {
                // The border and the spread are scaled together with the image. With xscale 2, pen
                // 50, offset 3 and no spread, x0 is 54 and the image proper starts at 56, which is
                // the pen plus the scaled offset.
                const float x0 = pen + (float(g.offset) - 1.0f - d) * xscale;
                const float y0 = y - (d + 1.0f) * yscale + float(g.yoffset) * yscale;
                const float x1 = x0 + float(g.w + 2) * xscale, y1 = y0 + float(g.h + 2) * yscale;
                const float quad[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                EmitGlyph(image, g, quad, corners);
            }
            pen += float(g.shift) * xscale;
        });
        return;
    }
    x -= float(ascenderOffset) * s * yscale;
    y -= float(ascenderOffset) * c * yscale;
    const float pad = d + 1.0f;
    // This path keeps the pen as a screen point, so kerning and shift must both be applied along
    // (c, -s); changing penX without penY would push glyphs off the slanted line.
    float penX = x, penY = y;
    WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t kerning) {
        penX += float(kerning) * xscale * c;
        penY -= float(kerning) * xscale * s;
        if (image.texture && int32_t(g.w) * int32_t(g.h) > 0) {
            // Offsets are first combined in the line's own frame, border and spread included, and
            // only then turned.
            const float across = (float(g.offset) - pad) * xscale, down = (float(g.yoffset) - pad) * yscale;
            const float x0 = penX + across * c + down * s, y0 = penY - across * s + down * c;
            const float wx = float(g.w + 2) * xscale, hy = float(g.h + 2) * yscale;
            // The corners are the start point plus the width vector, plus both vectors, plus the
            // height vector. At 90 degrees with wx 20 and hy 30 they lie at (0, 0), (0, -20), (30,
            // -20) and (30, 0) relative to the start.
            const float quad[4][2] = {{x0, y0},
                                      {x0 + wx * c, y0 - wx * s},
                                      {x0 + wx * c + hy * s, y0 - wx * s + hy * c},
                                      {x0 + hy * s, y0 + hy * c}};
            EmitGlyph(image, g, quad, corners);
        }
        penX += float(g.shift) * xscale * c;
        penY -= float(g.shift) * xscale * s;
    });
}

void CFontVN::DrawLineTransformedColour(float x, float y, const uint32_t* line, float xscale, float yscale,
                                        float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                        float alpha) const {
    // Sine and cosine are computed for every angle; at 0 they are 0 and 1, so a straight line
    // needs no separate branch.
    const float radians = angle * kRadiansPerDegree;
    const float s = std::sin(radians), c = std::cos(radians);
    const float width = float(LineWidth(line, 0.0f));
    auto at = [width](float advance) { return width != 0.0f ? advance / width : 0.0f; };
    x -= float(ascenderOffset) * s * yscale;
    y -= float(ascenderOffset) * c * yscale;
    uint32_t colours[4];
    float advance = 0.0f;
    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Get(spriteIndex);
        if (!sprite) return;
        const float ox = float(sprite->originX) * xscale, oy = float(sprite->originY) * xscale;
        x -= ox * c + oy * s;
        y -= -ox * s + oy * c;
        // Sprite fonts have no kerning, so advance can serve both as the distance along the line
        // and as the gradient position.
        WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t) {
            const float step = float(g.shift) * xscale;
            if (g.ch != ' ') {
                GradientCorners(colours, c1, c2, c3, c4, at(advance), at(advance + step));
                const float along = advance + float(g.offset) * xscale, down = float(g.yoffset) * yscale;
                sprite->DrawGeneral(float(g.w), 0.0f, 0.0f, float(sprite->width), float(sprite->height),
                                    x + along * c + down * s, y - along * s + down * c, xscale, yscale, radians,
                                    colours[0], colours[1], colours[2], colours[3], alpha);
            }
            advance += step;
        });
        return;
    }
    // The spread and the one-pixel border join in a single margin, taken off both offsets before
    // scaling.
    const float pad = float(Spread(*this)) + 1.0f;
    TexturePageEntry* entry = pageEntry;
    // The pen and advance are kept apart because kerning moves the pen alone. Colours therefore
    // depend on the summed shifts, whatever the kerning between the glyphs.
    float penX = x, penY = y;
    WalkGlyphs(*this, line, [&](const FontGlyph& g, int32_t kerning) {
        penX += float(kerning) * xscale * c;
        penY -= float(kerning) * xscale * s;
        const float step = float(g.shift) * xscale;
        if (int32_t(g.w) * int32_t(g.h) > 0) {
            GradientCorners(colours, c1, c2, c3, c4, at(advance), at(advance + step));
            const float across = (float(g.offset) - pad) * xscale, down = (float(g.yoffset) - pad) * yscale;
            const float x0 = penX + across * c + down * s, y0 = penY - across * s + down * c;
            const float left = float(g.x) - 1.0f, top = float(g.y) - 1.0f;
            const float w = float(g.w + 2), h = float(g.h + 2);
            // The page entry is preferred; without one the plain texture id is used, and a
            // negative id draws nothing while the pen still advances.
            if (entry) {
                GR_Texture_DrawGeneralTPE(entry, left, top, w, h, x0, y0, xscale, yscale, radians, colours[0],
                                          colours[1], colours[2], colours[3], alpha);
            } else if (texture >= 0) {
                GR_Texture_DrawGeneral(texture, left, top, w, h, x0, y0, xscale, yscale, radians, colours[0],
                                       colours[1], colours[2], colours[3], alpha);
            }
        }
        penX += step * c;
        penY -= step * s;
        advance += step;
    });
}

void CFontVN::DrawRun(float x, float y, const uint32_t* run, uint32_t colour, float alpha, float spacing,
                      float extraPerBlank, const FontEffects*, bool baseline) const {
    // With lineHeight 20, ascender 15, ascenderOffset 1 and scaleY 2 the line moves down by 8.
    // Without the flag y is used as given, and ascenderOffset is not applied. Subtracting in 64
    // bits avoids an int32 overflow.
    if (baseline) y += float(int64_t(lineHeight) - ascender - ascenderOffset) * scaleY;
    float pen = x;
    if (spriteIndex >= 0) {
        CSprite* sprite = Sprite_Get(spriteIndex);
        if (!sprite) return;
        pen += float(sprite->originX) * scaleX;
        y += float(sprite->originY) * scaleY;
        WalkRun(
            *this, run,
            [&](const FontGlyph& g, int32_t, uint32_t) {
                if (g.ch != ' ') {
                    sprite->Draw(float(g.w), pen + float(g.offset) * scaleX, y + float(g.yoffset) * scaleY, scaleX,
                                 scaleY, 0.0f, colour, alpha);
                }
                // The spacing is added after the scaled shift and is not itself scaled.
                pen += float(g.shift) * scaleX + spacing;
            },
            [&](uint32_t) { pen += spacing; });
        return;
    }
    const float d = float(Spread(*this));
    const GlyphImage image = ImageOf(*this);
    uint32_t corners[4];
    Draw_QuadCorners(colour, alpha, corners);
    // Decided by the code point in the text rather than by the glyph, so a blank shown with a
    // substitute glyph, or with none, still gets its extra width.
    auto extra = [&](uint32_t code) { return code == ' ' ? extraPerBlank : 0.0f; };
    // Code points without a glyph still move the pen by the spacing, so the missing-glyph callback
    // is needed here and WalkGlyphs would not do.
    WalkRun(
        *this, run,
        [&](const FontGlyph& g, int32_t kerning, uint32_t code) {
            pen += float(kerning) * scaleX;
            if (image.texture && int32_t(g.w) * int32_t(g.h) > 0) {
                // The vertical offset is in pixels of the frame, not scaled.
                const float x0 = (float(g.offset) - d) * scaleX + pen - 1.0f;
                const float y0 = y - 1.0f - d + float(g.yoffset);
                const float x1 = x0 + float(g.w + 2) * scaleX, y1 = y0 + float(g.h + 2) * scaleY;
                const float quad[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                EmitGlyph(image, g, quad, corners);
            }
            // For a blank with shift 6, scaleX 2, spacing 1 and extra 3 the pen moves by 12 + 1 +
            // 3 = 16.
            pen += float(g.shift) * scaleX + spacing + extra(code);
        },
        [&](uint32_t code) { pen += spacing + extra(code); });
}
