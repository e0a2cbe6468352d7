// The untextured shapes, the clears and the primitive builder, each written
// straight into the vertex batch. All arithmetic is in float.
#include "runner/gfx/draw_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"

namespace {

// Turns shapes into points, lines and triangles written into memory from the vertex batch, at the
// current depth and with the draw offset worked in. The current-colour forms take the stored
// colour word whole; the others put the current alpha byte over the colours passed in, and both
// meet in shared helpers. When the batch gives no memory, that piece of drawing is skipped. The
// clears flush the batch first. The primitive builder works differently: it gathers vertices in a
// global between begin and end, without the draw offset, and copies them to the batch in one go.
struct ColouredVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColouredVertex) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");
using TexturedVertex = VertexTexColourPos;

ColouredVertex* AllocColoured(int primitive, int count) {
    return static_cast<ColouredVertex*>(GR_AllocVerts(primitive, nullptr, VERTEX_FORMAT_POS_COLOUR, count));
}
TexturedVertex* AllocTextured(int primitive, int count) {
    return static_cast<TexturedVertex*>(GR_AllocVerts(primitive, nullptr, VERTEX_FORMAT_TEX_COLOUR_POS, count));
}
void Put(ColouredVertex& v, float x, float y, float z, uint32_t colour) { v = ColouredVertex{x, y, z, colour}; }
// Position and colour; u and v stay as the batch had them.
void Put(TexturedVertex& v, float x, float y, float z, uint32_t colour) {
    v.x = x;
    v.y = y;
    v.z = z;
    v.colour = colour;
}
// Replaces whatever top byte the colour came with. The alpha byte may differ from the one in the
// current colour word when that word was stored whole, so the two families of shapes can then
// differ in alpha.
uint32_t WithCurrentAlpha(uint32_t colour) { return Colour_WithAlpha(colour, Draw_GetAlphaByte()); }

// A rectangle of corner colour words; the coordinates are already offset,
// ordered and nudged.
void RectWords(float x1, float y1, float x2, float y2, const uint32_t w[4], bool outline) {
    const float z = GR_GetDepth();
    if (!outline) {
        // The words run top-left, top-right, bottom-right, bottom-left. Both triangles share the
        // diagonal from top-left to bottom-right, so those two corners are written twice with the
        // same word and the colours meet along it.
        TexturedVertex* v = AllocTextured(PRIM_TRIANGLELIST, 6);
        if (v == nullptr) return;
        Put(v[0], x1, y1, z, w[0]);
        Put(v[1], x2, y1, z, w[1]);
        Put(v[2], x2, y2, z, w[2]);
        Put(v[3], x2, y2, z, w[2]);
        Put(v[4], x1, y2, z, w[3]);
        Put(v[5], x1, y1, z, w[0]);
        return;
    }
    // Five vertices for four sides: a strip does not close itself, so the first corner is
    // repeated.
    if (TexturedVertex* v = AllocTextured(PRIM_LINESTRIP, 5)) {
        Put(v[0], x1, y1, z, w[0]);
        Put(v[1], x2, y1, z, w[1]);
        Put(v[2], x2, y2, z, w[2]);
        Put(v[3], x1, y2, z, w[3]);
        Put(v[4], x1, y1, z, w[0]);
    }
    // The corner pixels are lit by points of their own.
    if (TexturedVertex* v = AllocTextured(PRIM_POINTLIST, 4)) {
        Put(v[0], x1, y1, z, w[0]);
        Put(v[1], x2, y1, z, w[1]);
        Put(v[2], x2, y2, z, w[2]);
        Put(v[3], x1, y2, z, w[3]);
    }
}

// Offsets x2 and y2, orders the box and nudges a whole far edge.
void PrepareRect(float& x1, float& y1, float& x2, float& y2) {
    const float ox = Draw_GetOffsetX(), oy = Draw_GetOffsetY();
    // Only the far corner is shifted, so the box grows by the offset. With the starting offset of
    // 1, x from 10 to 20 becomes 10 to 21, and the nudge below makes it 21.01.
    x2 += ox;
    y2 += oy;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Tested after the offset and the swap, so it acts on the final far edge. The nudge scales
    // with the offset: an offset of 0 leaves a whole edge exactly where it is.
    if (x2 == std::floor(x2)) x2 += 0.01f * ox;
    if (y2 == std::floor(y2)) y2 += 0.01f * oy;
}

void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t w1, uint32_t w2) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Guards the divisions by length below; a line without length has no direction to widen, so
    // nothing is drawn. Measuring before the offset is fine because moving both ends alike keeps
    // the length.
    if (length == 0.0f) return;
    x1 += Draw_GetOffsetX();
    x2 += Draw_GetOffsetX();
    y1 += Draw_GetOffsetY();
    y2 += Draw_GetOffsetY();
    const float h = width * 0.5f;
    // (dx, dy) is the line's direction scaled to half the width, and (-dy, dx) is that turned by a
    // right angle. A line from (0, 0) to (10, 0) of width 4 gives dx = 2 and dy = 0, so before the
    // offset the quad spans y from -2 to 2. The ends are cut square, with no extra length.
    const float dx = (x2 - x1) * h / length, dy = (y2 - y1) * h / length;
    const float z = GR_GetDepth();
    ColouredVertex* v = AllocColoured(PRIM_TRIANGLELIST, 6);
    if (v == nullptr) return;
    Put(v[0], x1 - dy, y1 + dx, z, w1);
    Put(v[1], x2 - dy, y2 + dx, z, w2);
    Put(v[2], x2 + dy, y2 - dx, z, w2);
    Put(v[3], x2 + dy, y2 - dx, z, w2);
    Put(v[4], x1 + dy, y1 - dx, z, w1);
    Put(v[5], x1 - dy, y1 + dx, z, w1);
}

void Line(float x1, float y1, float x2, float y2, uint32_t w1, uint32_t w2) {
    ColouredVertex* v = AllocColoured(PRIM_LINELIST, 2);
    if (v == nullptr) return;
    const float z = GR_GetDepth(), ox = Draw_GetOffsetX(), oy = Draw_GetOffsetY();
    Put(v[0], x1 + ox, y1 + oy, z, w1);
    Put(v[1], x2 + ox, y2 + oy, z, w2);
}

}  // namespace

void Draw_PointCurrentColour(float x, float y) {
    if (ColouredVertex* v = AllocColoured(PRIM_POINTLIST, 1))
        Put(v[0], x + Draw_GetOffsetX(), y + Draw_GetOffsetY(), GR_GetDepth(), Draw_GetColourWord());
}
void Draw_PointColour(float x, float y, uint32_t colour) {
    if (ColouredVertex* v = AllocColoured(PRIM_POINTLIST, 1))
        Put(v[0], x + Draw_GetOffsetX(), y + Draw_GetOffsetY(), GR_GetDepth(), WithCurrentAlpha(colour));
}
void Draw_LinePrim(float x1, float y1, float x2, float y2) {
    Line(x1, y1, x2, y2, Draw_GetColourWord(), Draw_GetColourWord());
}
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    Line(x1, y1, x2, y2, WithCurrentAlpha(colour1), WithCurrentAlpha(colour2));
}
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, Draw_GetColourWord(), Draw_GetColourWord());
}
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2) {
    WideLine(x1, y1, x2, y2, width, WithCurrentAlpha(colour1), WithCurrentAlpha(colour2));
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    bool outline) {
    PrepareRect(x1, y1, x2, y2);
    const uint32_t w[4] = {WithCurrentAlpha(c1), WithCurrentAlpha(c2), WithCurrentAlpha(c3), WithCurrentAlpha(c4)};
    RectWords(x1, y1, x2, y2, w, outline);
}
void Draw_RectCurrentColour(float x1, float y1, float x2, float y2, bool outline) {
    PrepareRect(x1, y1, x2, y2);
    const uint32_t c = Draw_GetColourWord();
    const uint32_t w[4] = {c, c, c, c};
    RectWords(x1, y1, x2, y2, w, outline);
}

// Inscribes the ellipse in the box: the centre is the middle of the corners and the radii are half
// the sides. The absolute values let the corners come in either order. An outline takes only the
// edge word and ignores the centre word.
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline) {
    x1 += Draw_GetOffsetX();
    x2 += Draw_GetOffsetX();
    y1 += Draw_GetOffsetY();
    y2 += Draw_GetOffsetY();
    const float rx = std::fabs(x1 - x2) * 0.5f, ry = std::fabs(y1 - y2) * 0.5f;
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const int n = Draw_GetCirclePrecision();
    const float* cosTable = Draw_CircleCos();
    const float* sinTable = Draw_CircleSin();
    const float z = GR_GetDepth();
    if (outline) {
        // Entry n of the tables is the full turn, so n + 1 points bring the strip back to its
        // start.
        ColouredVertex* v = AllocColoured(PRIM_LINESTRIP, n + 1);
        if (v == nullptr) return;
        for (int i = 0; i <= n; ++i) Put(v[i], rx * cosTable[i] + cx, ry * sinTable[i] + cy, z, edgeWord);
        return;
    }
    // One separate triangle per segment, each with its own copy of the centre. At precision 24
    // that is 72 vertices, and the gradient runs from the centre word out to the edge word.
    ColouredVertex* v = AllocColoured(PRIM_TRIANGLELIST, 3 * n);
    if (v == nullptr) return;
    for (int i = 0; i < n; ++i) {
        Put(v[3 * i], cx, cy, z, centreWord);
        Put(v[3 * i + 1], rx * cosTable[i] + cx, ry * sinTable[i] + cy, z, edgeWord);
        Put(v[3 * i + 2], rx * cosTable[i + 1] + cx, ry * sinTable[i + 1] + cy, z, edgeWord);
    }
}
void Draw_EllipseCurrentColour(float x1, float y1, float x2, float y2, bool outline) {
    Draw_EllipseCore(x1, y1, x2, y2, Draw_GetColourWord(), Draw_GetColourWord(), outline);
}
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseCore(x1, y1, x2, y2, WithCurrentAlpha(centre), WithCurrentAlpha(edge), outline);
}
void Draw_CircleCurrentColour(float x, float y, float r, bool outline) {
    Draw_EllipseCurrentColour(x - r, y - r, x + r, y + r, outline);
}
void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    Draw_EllipseColour(x - r, y - r, x + r, y + r, centre, edge, outline);
}

// Builds the whole perimeter as one closed run of points, then uses it either as a strip or as the
// rim of triangles around the centre. cornerW and cornerH are full widths of the corner ellipse,
// not radii, hence the halving wherever they are used.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centreWord,
                        uint32_t edgeWord, bool outline) {
    x1 += Draw_GetOffsetX();
    x2 += Draw_GetOffsetX();
    y1 += Draw_GetOffsetY();
    y2 += Draw_GetOffsetY();
    const float width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    // Limiting the corners to the box keeps hx and hy from going negative. A 100 x 40 box with
    // corners of 60 x 60 gets a = 60, b = 40, hx = 20 and hy = 0, so the left and right sides
    // become half ellipses.
    const float a = std::min(width, cornerW), b = std::min(height, cornerH);
    const float hx = width * 0.5f - a * 0.5f, hy = height * 0.5f - b * 0.5f;
    const int n = Draw_GetCirclePrecision();
    const int q = n / 4;
    // Each of the four arcs has n / 4 + 1 points, n + 4 together, and one more closes the loop.
    // With the centre in front that is n + 6 pairs of 8 bytes, which is the n x 8 + 48 allocated
    // next: 240 bytes at precision 24. Changing the point count means changing that size too.
    const int pointCount = n + 5;
    // The centre, then the perimeter, as float pairs.
    auto* points = static_cast<float*>(Nursery_Alloc(size_t(n) * 8 + 48));
    if (points == nullptr) return;
    const float* cosTable = Draw_CircleCos();
    const float* sinTable = Draw_CircleSin();
    points[0] = cx;
    points[1] = cy;
    float* p = points + 2;
    // The arcs follow the table's quarters: larger x and y first, then smaller x, then smaller
    // both, then larger x with smaller y. Any other order would make the perimeter cross itself.
    const float arcX[4] = {cx + hx, cx - hx, cx - hx, cx + hx};
    const float arcY[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    for (int arc = 0; arc < 4; ++arc) {
        const int last = arc == 3 ? n : (arc + 1) * q;
        // Both ends are included, so neighbouring arcs use the same angle around different
        // centres. The step between those two points is the straight side of the box.
        for (int i = arc * q; i <= last; ++i) {
            *p++ = arcX[arc] + a * cosTable[i] * 0.5f;
            *p++ = arcY[arc] + b * sinTable[i] * 0.5f;
        }
    }
    // The loop leaves p at the last free pair, which takes the first perimeter point; points[0]
    // and points[1] hold the centre and are not part of the rim.
    p[0] = points[2];
    p[1] = points[3];
    const float z = GR_GetDepth();
    const float* perimeter = points + 2;
    if (outline) {
        if (TexturedVertex* v = AllocTextured(PRIM_LINESTRIP, pointCount)) {
            for (int k = 0; k < pointCount; ++k) {
                v[k] = TexturedVertex{0.0f, 0.0f, edgeWord, perimeter[2 * k], perimeter[2 * k + 1], z};
            }
        }
    } else if (TexturedVertex* v = AllocTextured(PRIM_TRIANGLELIST, 3 * (pointCount - 1))) {
        // Triangle k joins the centre to points k and k + 1, so there is one fewer than there are
        // points: 28 at precision 24.
        for (int k = 0; k + 1 < pointCount; ++k) {
            v[3 * k] = TexturedVertex{0.0f, 0.0f, centreWord, cx, cy, z};
            v[3 * k + 1] = TexturedVertex{0.0f, 0.0f, edgeWord, perimeter[2 * k], perimeter[2 * k + 1], z};
            v[3 * k + 2] = TexturedVertex{0.0f, 0.0f, edgeWord, perimeter[2 * k + 2], perimeter[2 * k + 3], z};
        }
    }
    // Reached whether or not the batch gave memory, so the scratch points are released on each
    // path that allocated them.
    Nursery_Release(points);
}

namespace {
// Orders the box and nudges a whole far edge (before the core's offset).
void PrepareRoundRect(float& x1, float& y1, float& x2, float& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Unlike the plain rectangle, the whole-number test sees the coordinates before the offset,
    // and the core later shifts both corners. With an offset of 1, x from 10 to 20 becomes 11 to
    // 21.01.
    if (x2 == std::floor(x2)) x2 += 0.01f * Draw_GetOffsetX();
    if (y2 == std::floor(y2)) y2 += 0.01f * Draw_GetOffsetY();
}
}  // namespace

void Draw_RoundRectCurrentColour(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline) {
    PrepareRoundRect(x1, y1, x2, y2);
    Draw_RoundRectCore(x1, y1, x2, y2, cornerW, cornerH, Draw_GetColourWord(), Draw_GetColourWord(), outline);
}
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre,
                          uint32_t edge, bool outline) {
    PrepareRoundRect(x1, y1, x2, y2);
    Draw_RoundRectCore(x1, y1, x2, y2, cornerW, cornerH, WithCurrentAlpha(centre), WithCurrentAlpha(edge), outline);
}

void Draw_TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2,
                        uint32_t w3, bool outline) {
    const float ox = Draw_GetOffsetX(), oy = Draw_GetOffsetY(), z = GR_GetDepth();
    // Both choices must agree: the fourth vertex exists only for the outline, where it repeats the
    // first to close the strip.
    TexturedVertex* v = AllocTextured(outline ? PRIM_LINESTRIP : PRIM_TRIANGLELIST, outline ? 4 : 3);
    if (v == nullptr) return;
    Put(v[0], x1 + ox, y1 + oy, z, w1);
    Put(v[1], x2 + ox, y2 + oy, z, w2);
    Put(v[2], x3 + ox, y3 + oy, z, w3);
    if (outline) Put(v[3], x1 + ox, y1 + oy, z, w1);
}
void Draw_TriangleCurrentColour(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t w = Draw_GetColourWord();
    Draw_TriangleWords(x1, y1, x2, y2, x3, y3, w, w, w, outline);
}
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline) {
    Draw_TriangleWords(x1, y1, x2, y2, x3, y3, WithCurrentAlpha(c1), WithCurrentAlpha(c2), WithCurrentAlpha(c3),
                       outline);
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (length == 0.0f) return;
    // The head is never longer than the line. (a, b) points along the line with length s, and the
    // base corners lie s / 3 to either side. From (0, 0) to (30, 0) with size 12, the base is at
    // (18, 4) and (18, -4) and the tip at (30, 0), before the offset.
    const float s = std::min(length, headSize);
    const float a = (x2 - x1) * s / length, b = (y2 - y1) * s / length;
    // Takes the raw coordinates because it adds the offset itself; the head's vertices below add
    // it by hand.
    Draw_LinePrim(x1, y1, x2, y2);
    TexturedVertex* v = AllocTextured(PRIM_TRIANGLELIST, 3);
    if (v == nullptr) return;
    const float ox = Draw_GetOffsetX(), oy = Draw_GetOffsetY(), z = GR_GetDepth();
    const uint32_t w = Draw_GetColourWord();
    Put(v[0], x2 - a - b / 3.0f + ox, y2 - b + a / 3.0f + oy, z, w);
    Put(v[1], x2 + ox, y2 + oy, z, w);
    Put(v[2], x2 - a + b / 3.0f + ox, y2 - b - a / 3.0f + oy, z, w);
}

void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = 0xFFFFFF, dark = 0x808080;
    const uint32_t c1 = up ? light : dark, c2 = up ? dark : light;
    // Two triangles split the box from top-right to bottom-left into a lit and a shaded half. The
    // face is drawn last, 2 units in, so only a rim of them stays visible; swapping the two tones
    // makes the button look pressed.
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, c1, c1, c1, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, c2, c2, c2, false);
    Draw_RectCurrentColour(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder) {
    if (showBack) {
        Draw_Rectangle(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_Rectangle(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    amount = std::min(std::max(amount, 0.0f), 100.0f);
    // Comes after the background, so an empty bar still shows its back and border. The negated
    // test also stops a NaN amount, which passes through the clamp unchanged.
    if (!(amount > 0.0f)) return;
    const float t = amount / 100.0f;
    // Moves one edge and keeps the opposite one fixed. For x from 0 to 200 and amount 25, the
    // default ends at x2 = 50, while direction 1 starts at x1 = 150; 2 and 3 do the same from y1
    // and y2.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * t; break;
        case 2: y2 = y1 + (y2 - y1) * t; break;
        case 3: y1 = y2 - (y2 - y1) * t; break;
        default: x2 = x1 + (x2 - x1) * t; break;
    }
    // Two blends meeting at 50: amount 25 is halfway from minColour to midColour, 75 halfway from
    // midColour to maxColour, and 50 is midColour itself.
    const uint32_t bar = amount > 50.0f ? Colour_Lerp(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                        : Colour_Lerp(minColour, midColour, amount / 50.0f);
    Draw_Rectangle(x1, y1, x2, y2, bar, bar, bar, bar, false);
    if (showBorder) Draw_Rectangle(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void Draw_ClearAlpha(uint32_t colour, float alpha) {
    // Vertices still waiting in the batch belong before the clear; without the flush they would be
    // drawn after it and survive. The clear flags are 1 for colour, 2 for depth and 4 for stencil,
    // so 7 is all three.
    GR_FlushVerts();
    GR_Clear((Colour_UnitToByte(alpha) << 24) | colour, 1.0f, 0, 7);
}
void Draw_ClearDepth(float depth) {
    GR_FlushVerts();
    GR_Clear(0, depth, 0, 2);
}
void Draw_ClearStencil(int stencil) {
    GR_FlushVerts();
    GR_Clear(0, 0.0f, stencil, 4);
}
void Draw_ClearExt(bool clearColour, uint32_t colourWord, bool clearDepth, float depth, bool clearStencil,
                   int stencil) {
    GR_FlushVerts();
    const uint32_t flags = (clearColour ? 1u : 0u) | (clearDepth ? 2u : 0u) | (clearStencil ? 4u : 0u);
    if (flags != 0) GR_Clear(colourWord, depth, stencil, flags);
}

namespace {

// The one primitive under construction. textureId -1 means no texture; pageEntry is set only when
// the texture is a region of a page. The page sizes stay at 1 or more because texture coordinates
// are divided by them.
struct PrimitiveBuilder {
    int kind = 0;
    int32_t textureId = -1;
    const TexturePageEntry* pageEntry = nullptr;
    float pageWidth = 1.0f, pageHeight = 1.0f;
    int count = 0;
    TexturedVertex vertices[DRAW_PRIMITIVE_MAX_VERTICES];
};
PrimitiveBuilder g_builder;

void AddVertex(float x, float y, float u, float v, uint32_t colour) {
    // Vertices past the limit are dropped without an error. The depth is read as each vertex is
    // added, so a depth change between two calls shows up within the primitive.
    if (g_builder.count > DRAW_PRIMITIVE_MAX_VERTICES - 1) return;
    g_builder.vertices[g_builder.count++] = TexturedVertex{u, v, colour, x, y, GR_GetDepth()};
}
uint32_t VertexColour(uint32_t colour, float alpha) { return Colour_WithAlpha(colour, Colour_UnitToByte(alpha)); }
void AddUV(float x, float y, float u, float v, uint32_t colour) {
    if (const TexturePageEntry* e = g_builder.pageEntry) {
        // Maps 0..1 over the region to the page. A region 64 wide at sourceX 128 on a page 1024
        // wide turns u = 0.5 into (32 + 128) / 1024 = 0.15625. Without a page entry, u and v are
        // passed on unchanged.
        u = (float(e->targetWidth) * u + float(e->sourceX)) / g_builder.pageWidth;
        v = (float(e->targetHeight) * v + float(e->sourceY)) / g_builder.pageHeight;
    }
    AddVertex(x, y, u, v, colour);
}

}  // namespace

// Empties the builder and settles the texture: first as a plain texture id that loads, then as -1
// for none, then as a page entry. A value in the id range that fails to load still gets the page
// entry lookup. If that fails too, an error is raised and the builder is left empty and
// untextured.
bool Draw_PrimitiveBegin(int kind, int64_t textureValue) {
    g_builder.kind = kind;
    g_builder.textureId = int32_t(textureValue);
    g_builder.count = 0;
    g_builder.pageEntry = nullptr;
    if (textureValue >= 0 && textureValue <= TEXTURE_VALUE_BOUND &&
        GR_Texture_EnsureLoaded(g_builder.textureId, false, false, false, true)) {
        return true;
    }
    if (textureValue == -1) return true;
    const TexturePageEntry* entry = TextureValue_PageEntry(textureValue);
    if (entry == nullptr) {
        g_builder.textureId = -1;
        Core_RaiseError("Illegal texture supplied.");
        return false;
    }
    g_builder.pageEntry = entry;
    g_builder.textureId = entry->textureId;
    const TextureEntry* page = GR_Texture_GetEntry(entry->textureId);
    g_builder.pageWidth = page != nullptr && page->width > 0 ? float(page->width) : 1.0f;
    g_builder.pageHeight = page != nullptr && page->height > 0 ? float(page->height) : 1.0f;
    return true;
}
void Draw_Vertex(float x, float y) { AddVertex(x, y, 0.0f, 0.0f, Draw_GetColourWord()); }
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
    AddVertex(x, y, 0.0f, 0.0f, VertexColour(colour, alpha));
}
void Draw_VertexTexture(float x, float y, float u, float v) { AddUV(x, y, u, v, Draw_GetColourWord()); }
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    AddUV(x, y, u, v, VertexColour(colour, alpha));
}

void Draw_PrimitiveEnd() {
    const int kind = g_builder.kind, count = g_builder.count;
    // Used only to tell whether the vertices make at least one primitive; the batch gets the full
    // vertex count. Strips and fans can go negative here, such as -2 for an empty fan, which the
    // test below also stops.
    int primitives = 0;
    switch (kind) {
        case PRIM_POINTLIST: primitives = count; break;
        case PRIM_LINELIST: primitives = count / 2; break;
        case PRIM_LINESTRIP: primitives = count - 1; break;
        case PRIM_TRIANGLELIST: primitives = count / 3; break;
        case PRIM_TRIANGLESTRIP:
        case PRIM_TRIANGLEFAN: primitives = count - 2; break;
        default: return;
    }
    if (primitives <= 0) return;
    GPUTexture* texture = nullptr;
    if (g_builder.textureId != -1) {
        // Looked up again at the end rather than kept from the begin call. If no entry comes back,
        // the vertices are still submitted, with a null texture.
        if (TextureEntry* entry = GR_Texture_Get(g_builder.textureId, false, false, false, true))
            texture = entry->texture;
    }
    void* out = GR_AllocVerts(kind, texture, VERTEX_FORMAT_TEX_COLOUR_POS, count);
    // The builder is not emptied here; the next begin call does that, so ending twice would submit
    // the same vertices again.
    if (out != nullptr) std::memcpy(out, g_builder.vertices, sizeof(TexturedVertex) * size_t(count));
}
