// The drawing members of the texture table: quads of whole textures and of
// texture page entries, parts of them, and tiles.
#include "runner/gfx/texture_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"

namespace {

using V24 = VertexTexColourPos;

// A texture for drawing: the entry of the id, made resident or lent the
// placeholder; null when none.
TextureEntry* DrawableEntry(int32_t id) {
    // An entry can exist while its texture pointer is still null; both cases become one null
    // result, so callers need a single check before using e->texture.
    TextureEntry* e = GR_Texture_Get(id, false, false, false, true);
    return e && e->texture ? e : nullptr;
}

// The whole-texture members' ready check; an entry of logical size 0 is
// drawn, and kept, as 8 x 8.
TextureEntry* WholeTexture(int32_t id) {
    // The load has to come before the lookup: a refused load ends here, and only after it is the
    // entry's size worth reading.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
    TextureEntry* e = DrawableEntry(id);
    // One zero dimension resets both, so 0 x 64 also becomes 8 x 8. With a texel size of 0.125, 8
    // * 0.125 = 1, so the quad still spans the full texture coordinate range.
    if (e && (e->width == 0 || e->height == 0)) {
        e->width = e->height = e->actualWidth = e->actualHeight = 8;
        e->texelWidth = e->texelHeight = 0.125f;
    }
    return e;
}

// Places the local rectangle (left, top)-(right, bottom) at (x, y), turned
// by angle when |angle| is at least threshold. Corners top-left, top-right,
// bottom-right, bottom-left.
void PlaceRect(float corners[4][2], float left, float top, float right, float bottom, float x, float y, float angle,
               float threshold) {
    const float local[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    // Below the threshold the corners are plain sums, with no sine or cosine rounding to push an
    // upright quad off its pixel positions. A caller that passes angle 0 with any positive
    // threshold always takes this branch.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            corners[i][0] = x + local[i][0];
            corners[i][1] = y + local[i][1];
        }
        return;
    }
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        // The signs give an anticlockwise turn with y pointing down: at a quarter turn s is 1 and
        // c is 0, so local (10, 0) lands at (x, y - 10), above the pivot. ClipPart shifts its
        // position by the same formula, so the two must change together.
        corners[i][0] = x + c * local[i][0] + s * local[i][1];
        corners[i][1] = y - s * local[i][0] + c * local[i][1];
    }
}

// Four corner colours with an alpha byte, the corner ids stamped.
void FourColours(uint32_t out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t alphaByte) {
    const uint32_t in[4] = {c1, c2, c3, c4};
    // The top byte of each incoming colour is dropped and replaced: alpha byte 0x80 with colour
    // 0x12FF8040 gives 0x80FF8040. The stamping has to follow this loop, which overwrites all of
    // out.
    for (int i = 0; i < 4; ++i) out[i] = (alphaByte << 24) | (in[i] & 0xFFFFFF);
    Draw_StampCornerIds(out);
}

// Clamps before rounding, so lround only sees values between 0 and 255. Alpha 0.5 gives 127.5,
// which rounds away from zero to 128; a NaN fails the first comparison and becomes 0.
uint32_t RoundedAlphaByte(float alpha) {
    const float scaled = alpha * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return uint32_t(std::lround(scaled));
}

// Writes into the entry itself, so the change outlasts the draw. PartUVs divides by both target
// sizes and relies on this having run first.
void FixZeroTarget(TexturePageEntry* entry) {
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
}

// The drawable texture of a page entry, whose zero target size is made 1;
// null without an entry or anything to draw.
TextureEntry* PageTexture(TexturePageEntry* entry) {
    if (!entry) return nullptr;
    TextureEntry* t = DrawableEntry(entry->textureId);
    // The entry is only altered once a texture is found, so a draw that fails leaves it as it was.
    if (t) FixZeroTarget(entry);
    return t;
}

// The part rectangle of an untrimmed frame clipped to the trimmed image; false
// when nothing of it is left. Moves (x, y) by what was cut off the top-left.
bool ClipPart(const TexturePageEntry* e, float* left, float* top, float* width, float* height, float* x, float* y,
              float xscale, float yscale, float angle) {
    // Sine and cosine turn the cut-off distances into screen movement, so that what is left of the
    // part stays where it would have been in the uncut, turned part.
    const float s = std::sin(angle), c = std::cos(angle);
    // From here left counts from the trimmed image instead of the untrimmed frame. With targetX
    // 10, left 4, width 20, xscale 2 and angle 0, d is 6: width becomes 14, x moves right by 12
    // and left becomes 0. With left 15 nothing is cut and left becomes 5.
    if (float(e->targetX) > *left) {
        const float d = float(e->targetX) - *left;
        *width -= d;
        *x += d * c * xscale;
        *y -= d * s * yscale;
        *left = 0;
    } else {
        *left -= float(e->targetX);
    }
    // The same for the top edge, but the shift follows the turned y axis: local (0, d) maps to (d
    // * s, d * c), each scaled by yscale.
    if (float(e->targetY) > *top) {
        const float d = float(e->targetY) - *top;
        *height -= d;
        *x += d * s * xscale;
        *y += d * c * yscale;
        *top = 0;
    } else {
        *top -= float(e->targetY);
    }
    // Uses the already rebased left. Cutting the right or bottom edge leaves the top-left corner
    // in place, so x and y need no change: targetWidth 32, left 20 and width 20 leave a width of
    // 12.
    if (*left + *width > float(e->targetWidth)) *width = float(e->targetWidth) - *left;
    if (*top + *height > float(e->targetHeight)) *height = float(e->targetHeight) - *top;
    // A part that misses the image ends with a zero or negative size. With targetX 10, left 0 and
    // width 5 the first cut leaves -5. The position may already have moved by then, so it means
    // nothing after a false.
    return *width > 0 && *height > 0;
}

// Texture coordinates of a clipped part of an entry.
void PartUVs(const TexturePageEntry* e, const TextureEntry* t, float left, float top, float width, float height,
             float* u0, float* v0, float* u1, float* v1) {
    // The image may be stored on the page at another size than it is drawn. With sourceWidth 32
    // and targetWidth 64 the ratio is 0.5, so a left of 16 starts 8 texels into the source
    // rectangle.
    const float rx = float(e->sourceWidth) / float(e->targetWidth);
    const float ry = float(e->sourceHeight) / float(e->targetHeight);
    *u0 = (float(e->sourceX) + left * rx) * t->texelWidth;
    *v0 = (float(e->sourceY) + top * ry) * t->texelHeight;
    *u1 = (float(e->sourceX) + left * rx + width * rx) * t->texelWidth;
    *v1 = (float(e->sourceY) + top * ry + height * ry) * t->texelHeight;
}

// For the full source rectangle, with no target size involved. With sourceX 64, sourceWidth 32 and
// a texelWidth of 1/256, u runs from 0.25 to 0.375.
void EntryUVs(const TexturePageEntry* e, const TextureEntry* t, float* u0, float* v0, float* u1, float* v1) {
    *u0 = float(e->sourceX) * t->texelWidth;
    *v0 = float(e->sourceY) * t->texelHeight;
    *u1 = float(e->sourceX + e->sourceWidth) * t->texelWidth;
    *v1 = float(e->sourceY + e->sourceHeight) * t->texelHeight;
}

// A part of a whole texture or of an entry: the shared body of the part and
// general members.
void DrawPartQuad(TextureEntry* t, float width, float height, float x, float y, float xscale, float yscale,
                  float angle, float threshold, float u0, float v0, float u1, float v1, const uint32_t colours[4]) {
    float corners[4][2];
    // The local rectangle starts at (0, 0), so the part turns about its own top-left corner. A
    // negative scale extends it to the other side of (x, y) and mirrors the image, because the
    // texture coordinates stay with their corners.
    PlaceRect(corners, 0, 0, width * xscale, height * yscale, x, y, angle, threshold);
    GR_Texture_EmitQuad(t->texture, corners, u0, v0, u1, v1, colours);
}

// Draws the part (left, top, width, height) of a whole texture, in pixels.
bool DrawTexturePart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, float threshold, const uint32_t colours[4]) {
    TextureEntry* t = WholeTexture(id);
    if (!t) return false;
    // The part is not clipped to the texture: on an 8 texel wide texture, left 8 and width 16 give
    // u from 1 to 3, and the sampler decides what appears there.
    DrawPartQuad(t, width, height, x, y, xscale, yscale, angle, threshold, left * t->texelWidth, top * t->texelHeight,
                 (left + width) * t->texelWidth, (top + height) * t->texelHeight, colours);
    return true;
}

// Draws the part (left, top, width, height) of a texture page entry's image,
// clipped to the entry's trimmed area; a part wholly trimmed away draws
// nothing and still answers true.
bool DrawEntryPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                   float xscale, float yscale, float angle, float threshold, const uint32_t colours[4]) {
    // This has to come first, since it makes a zero target size 1 before ClipPart compares against
    // it and PartUVs divides by it.
    TextureEntry* t = PageTexture(entry);
    if (!t) return false;
    // The clip works on this function's own parameter copies, and the two calls below must use the
    // clipped values together, or image and quad would no longer match.
    if (!ClipPart(entry, &left, &top, &width, &height, &x, &y, xscale, yscale, angle)) return true;
    float u0, v0, u1, v1;
    PartUVs(entry, t, left, top, width, height, &u0, &v0, &u1, &v1);
    DrawPartQuad(t, width, height, x, y, xscale, yscale, angle, threshold, u0, v0, u1, v1, colours);
    return true;
}

// The quad of an unturned rectangle (x0, y0)-(x1, y1), corners in
// PlaceRect's order, straight into the batch.
inline void EmitRect(GPUTexture* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                     float v1, const uint32_t colours[4]) {
    // Does the same as GR_Texture_EmitQuad without an array of corners in between; the pairing of
    // corners, coordinates and colours has to stay the same in both.
    auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_QUADLIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, 4));
    if (!v) return;
    const float z = GR_GetDepth();
    v[0] = V24{u0, v0, colours[0], x0, y0, z};
    v[1] = V24{u1, v0, colours[1], x1, y0, z};
    v[2] = V24{u1, v1, colours[2], x1, y1, z};
    v[3] = V24{u0, v1, colours[3], x0, y1, z};
}

}  // namespace

// When the batch gives no vertices the quad is dropped silently. Callers still answer true, since
// their result only tells whether a texture was had.
void GR_Texture_EmitQuad(GPUTexture* texture, const float corners[4][2], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]) {
    auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_QUADLIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, 4));
    if (!v) return;
    const float z = GR_GetDepth();
    // Corner order fixes the pairing: top-left takes (u0, v0), top-right (u1, v0), bottom-right
    // (u1, v1), bottom-left (u0, v1). Corners passed in another order twist or mirror the image.
    v[0] = V24{u0, v0, colours[0], corners[0][0], corners[0][1], z};
    v[1] = V24{u1, v0, colours[1], corners[1][0], corners[1][1], z};
    v[2] = V24{u1, v1, colours[2], corners[2][0], corners[2][1], z};
    v[3] = V24{u0, v1, colours[3], corners[3][0], corners[3][1], z};
}

bool GR_Texture_DrawTPE(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha) {
    TextureEntry* t = PageTexture(entry);
    if (!t) return false;
    // Offsets are taken from the origin before scaling and turning, so the origin itself lands on
    // (x, y). With targetX 4, xorig 16 and xscale 2, left is -24; a targetWidth of 10 puts the
    // right edge at -4, so at x = 100 the quad spans 76 to 96.
    const float left = (float(entry->targetX) - xorig) * xscale;
    const float top = (float(entry->targetY) - yorig) * yscale;
    float corners[4][2];
    PlaceRect(corners, left, top, left + float(entry->targetWidth) * xscale, top + float(entry->targetHeight) * yscale,
              x, y, angle, 0.001f);
    float u0, v0, u1, v1;
    EntryUVs(entry, t, &u0, &v0, &u1, &v1);
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    GR_Texture_EmitQuad(t->texture, corners, u0, v0, u1, v1, colours);
    return true;
}

bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha) {
    TextureEntry* t = WholeTexture(id);
    if (!t) return false;
    // The origin is scaled with the image, so the origin point stays on (x, y) at any scale and
    // angle.
    const float left = -xorig * xscale, top = -yorig * yscale;
    float corners[4][2];
    PlaceRect(corners, left, top, left + float(t->width) * xscale, top + float(t->height) * yscale, x, y, angle,
              0.001f);
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    // The coordinates end at the logical size, not at 1. A logical width of 200 with a texelWidth
    // of 1/256 stops at 0.78125, so the rest of a larger texture is not sampled.
    GR_Texture_EmitQuad(t->texture, corners, 0, 0, float(t->width) * t->texelWidth, float(t->height) * t->texelHeight,
                        colours);
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    return DrawTexturePart(id, left, top, width, height, x, y, xscale, yscale, angle, 0.001f, colours);
}

bool GR_Texture_DrawPartTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    return DrawEntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle, 0.001f, colours);
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    uint32_t colours[4];
    FourColours(colours, c1, c2, c3, c4, Draw_AlphaByte(alpha));
    // The threshold is a tenth of the one DrawPart uses: an angle of 0.0005 is turned here but
    // drawn upright there.
    return DrawTexturePart(id, left, top, width, height, x, y, xscale, yscale, angle, 0.0001f, colours);
}

bool GR_Texture_DrawGeneralTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha) {
    uint32_t colours[4];
    // Alpha is rounded by this file's own helper here, while DrawGeneral takes its byte from
    // Draw_AlphaByte.
    FourColours(colours, c1, c2, c3, c4, RoundedAlphaByte(alpha));
    return DrawEntryPart(entry, left, top, width, height, x, y, xscale, yscale, angle, 0.0001f, colours);
}

bool GR_Texture_DrawPosTPE(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha) {
    TextureEntry* t = PageTexture(entry);
    if (!t) return false;
    // The corners are used as given: the entry's trim offset and target size play no part, and its
    // full source rectangle is stretched over them.
    const float corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    float u0, v0, u1, v1;
    EntryUVs(entry, t, &u0, &v0, &u1, &v1);
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    GR_Texture_EmitQuad(t->texture, corners, u0, v0, u1, v1, colours);
    return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
    TextureEntry* t = WholeTexture(id);
    if (!t) return false;
    float corners[4][2];
    // Angle 0 with threshold 1 always selects the unturned branch of PlaceRect.
    PlaceRect(corners, 0, 0, float(t->width), float(t->height), x, y, 0, 1);
    uint32_t colours[4];
    Draw_QuadCorners(0xFFFFFF, Draw_GetAlpha(), colours);
    GR_Texture_EmitQuad(t->texture, corners, 0, 0, float(t->width) * t->texelWidth, float(t->height) * t->texelHeight,
                        colours);
    return true;
}

bool GR_Texture_DrawSimpleTPE(TexturePageEntry* entry, float x, float y) {
    TextureEntry* t = PageTexture(entry);
    if (!t) return false;
    // The unturned rectangle as PlaceRect places it, the same sums in the
    // same order.
    const float left = float(entry->targetX), top = float(entry->targetY);
    // The trim offset still applies: an entry with targetX 4 and targetWidth 10 drawn at x = 10
    // spans 14 to 24.
    const float right = left + float(entry->targetWidth), bottom = top + float(entry->targetHeight);
    float u0, v0, u1, v1;
    EntryUVs(entry, t, &u0, &v0, &u1, &v1);
    uint32_t colours[4];
    Draw_QuadCorners(0xFFFFFF, Draw_GetAlpha(), colours);
    EmitRect(t->texture, x + left, y + top, x + right, y + bottom, u0, v0, u1, v1, colours);
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htile, bool vtile, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha) {
    TextureEntry* t = WholeTexture(id);
    if (!t) return false;
    // The products are kept as floats for the quad's size, while the step between tiles is their
    // whole part. Negative scales give sizes below 1 and are refused by the test that follows, as
    // is a NaN, and a step of at least 1 keeps the later remainder and divisions away from zero.
    const float fw = float(t->width) * xscale, fh = float(t->height) * yscale;
    // Out-of-range products are refused before the int conversion.
    if (!(fw >= 1.0f && fw < 2147483648.0f && fh >= 1.0f && fh < 2147483648.0f)) return false;
    const int64_t tw = int64_t(fw), th = int64_t(fh);
    // Finds where the first tile of an axis starts. An untiled axis just uses the rounded
    // position; a tiled one is first reduced to a start above -size and at most 0, then moved
    // towards the region.
    auto firstStart = [](float pos, int64_t size, bool tile, float regionStart) {
        int64_t start = std::llround(pos);
        if (!tile) return start;
        // The remainder keeps the sign of start, so positive results still need one tile taken
        // off. With size 32, 70 leaves 6 and becomes -26, while -70 leaves -6 and stays.
        start %= size;
        if (start >= 1) start -= size;
        // Advance whole tiles until the tile reaches the region's start,
        // in one step so that a far region costs no loop.
        if (double(regionStart) > double(start + size)) {
            // Rounding up and taking one off stops at the first tile whose end reaches the
            // region's start. From -26 with size 32 and a region at 100, 126 / 32 rounds up to 4,
            // so 3 steps lead to 70, and that tile ends at 102.
            const double steps = std::ceil((double(regionStart) - double(start)) / double(size)) - 1;
            // The limit keeps steps * size within 64 bits; an infinite region start fails it and
            // leaves start unchanged.
            if (steps > 0 && steps < 4e18 / double(size)) start += int64_t(steps) * size;
        }
        return start;
    };
    const int64_t cx0 = firstStart(x, tw, htile, regionLeft);
    const int64_t cy0 = firstStart(y, th, vtile, regionTop);
    const double xEnd = double(regionLeft) + regionWidth, yEnd = double(regionTop) + regionHeight;
    // Counts stay doubles until they are known to be small, so a hostile
    // region never reaches an integer conversion out of range.
    auto count = [](bool tile, double start, double end, double size) {
        if (!tile) return start < end ? 1.0 : 0.0;
        const double c = std::ceil((end - start) / size);
        return c > 0 ? c : 0.0;
    };
    const double columnsD = count(htile, double(cx0), xEnd, double(tw));
    const double rowsD = count(vtile, double(cy0), yEnd, double(th));
    // Written as a negated comparison so that a NaN product, such as infinity times zero, is
    // refused too. A product of exactly 1048576 still passes.
    if (!(columnsD * rowsD <= double(GR_MaxTilesPerDraw))) {
        Core_DebugPrintf("Tiled draw of texture %d needs too many tiles; nothing drawn\n", id);
        return true;
    }
    const int64_t columns = int64_t(columnsD), rows = int64_t(rowsD);
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    const float u1 = float(t->width) * t->texelWidth, v1 = float(t->height) * t->texelHeight;
    const float z = GR_GetDepth();
    for (int64_t r = 0; r < rows; ++r) {
        // Each position is worked out from its index in whole numbers, so no rounding error builds
        // up across the rows and columns; only the origin is subtracted in floats.
        const float cy = float(cy0 + r * th) - yorig * yscale;
        for (int64_t k = 0; k < columns; ++k) {
            const float cx = float(cx0 + k * tw) - xorig * xscale;
            auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLEFAN, t->texture, VERTEX_FORMAT_TEX_COLOUR_POS, 4));
            // Running out of vertices ends the draw with the tiles already written left in place.
            if (!v) return true;
            v[0] = V24{0, 0, colours[0], cx, cy, z};
            v[1] = V24{u1, 0, colours[1], cx + fw, cy, z};
            v[2] = V24{u1, v1, colours[2], cx + fw, cy + fh, z};
            v[3] = V24{0, v1, colours[3], cx, cy + fh, z};
        }
    }
    return true;
}

bool GR_Texture_DrawTiledTPE(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                             float yscale, bool htile, bool vtile, uint32_t colour, float alpha) {
    if (!entry) return false;
    // PageTexture is not used here, so the zero target fix comes later as its own step. The
    // untiled path below gets it through GR_Texture_DrawTPE.
    TextureEntry* t = DrawableEntry(entry->textureId);
    if (!t) return false;
    if (std::fabs(xscale) < 0.0001f || std::fabs(yscale) < 0.0001f) return true;
    if (!htile && !vtile) return GR_Texture_DrawTPE(entry, xorig, yorig, x, y, xscale, yscale, 0, colour, alpha);
    FixZeroTarget(entry);
    const GR_CullRect& cull = GR_GetCullRect();
    // Cell sizes come from the untrimmed frame, so trimmed margins stay as gaps between the
    // images. Absolute scales keep the steps positive for mirrored tiles.
    const double sw = double(entry->untrimmedWidth) * std::fabs(xscale);
    const double sh = double(entry->untrimmedHeight) * std::fabs(yscale);
    // An empty frame or a NaN scale stops here, before sw and sh are used as divisors. The
    // defaults on the next line give an untiled axis exactly one cell at its own position.
    if (!(sw > 0) || !(sh > 0)) return true;
    double spanX = sw, spanY = sh, startX = x, startY = y;
    if (htile) {
        // Two cells are added because the start can lie almost two cells before the cull
        // rectangle. For a rectangle from 0 to 640 and sw 64 this gives 12.98 cells, cut to 12
        // later.
        spanX = ((double(cull.right) - cull.left + sw - 1) / sw + 2) * sw;
        // fmod keeps the sign of its first argument, so the remainder lies between -sw and sw.
        // With x = 100, cull.left 0 and sw 64 it is 36, and the start becomes -28. A mirrored tile
        // extends left from its position and so needs no extra cell taken off.
        startX = std::fmod(double(x) - cull.left, sw) + cull.left - (xscale >= 0 ? sw : 0);
    }
    if (vtile) {
        spanY = ((double(cull.bottom) - cull.top + sh - 1) / sh + 2) * sh;
        startY = std::fmod(double(y) - cull.top, sh) + cull.top - (yscale >= 0 ? sh : 0);
    }
    const double columnsF = spanX / sw, rowsF = spanY / sh;
    // The counts are checked as doubles before the conversion to integers, and the negated test
    // also refuses NaN.
    if (!(columnsF >= 0 && rowsF >= 0) || columnsF * rowsF > double(GR_MaxTilesPerDraw)) {
        Core_DebugPrintf("Tiled draw of a texture page entry needs too many tiles; nothing drawn\n");
        return true;
    }
    const int64_t columns = int64_t(columnsF), rows = int64_t(rowsF);
    float u0, v0, u1, v1;
    EntryUVs(entry, t, &u0, &v0, &u1, &v1);
    uint32_t colours[4];
    Draw_QuadCorners(colour, alpha, colours);
    const float z = GR_GetDepth();
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    // The signed scale sits only in the quad's size, so a negative scale flips each image while
    // the grid still advances right and down.
    const float w = float(entry->targetWidth) * xscale, h = float(entry->targetHeight) * yscale;
    int64_t remaining = columns * rows * 6;
    int64_t tile = 0;
    while (remaining > 0) {
        // A draw can need more vertices than one batch allocation may hold, so it goes out in
        // chunks. Rounding down to a multiple of 6 keeps both triangles of a tile in one
        // allocation: a limit of 100 would give 96.
        int64_t chunk = std::min<int64_t>(remaining, GR_MaxBatchVerts);
        if (chunk > 6) chunk -= chunk % 6;
        auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLELIST, t->texture, VERTEX_FORMAT_TEX_COLOUR_POS,
                                                  int(chunk)));
        if (!v) return true;
        for (int64_t i = 0; i < chunk; i += 6, ++tile) {
            // tile keeps counting across chunks, so a new chunk carries on where the last one
            // stopped. With 12 columns, tile 30 is row 2, column 6.
            const int64_t r = tile / columns, k = tile % columns;
            const float tx = float(startX + double(entry->targetX) * ax + double(k) * entry->untrimmedWidth * ax);
            const float ty = float(startY + double(entry->targetY) * ay + double(r) * entry->untrimmedHeight * ay);
            // Two triangles per tile, top-left, top-right, bottom-right and top-left,
            // bottom-right, bottom-left. The two corners on the shared diagonal are repeated with
            // the same colour and coordinates.
            v[i + 0] = V24{u0, v0, colours[0], tx, ty, z};
            v[i + 1] = V24{u1, v0, colours[1], tx + w, ty, z};
            v[i + 2] = V24{u1, v1, colours[2], tx + w, ty + h, z};
            v[i + 3] = V24{u0, v0, colours[0], tx, ty, z};
            v[i + 4] = V24{u1, v1, colours[2], tx + w, ty + h, z};
            v[i + 5] = V24{u0, v1, colours[3], tx, ty + h, z};
        }
        remaining -= chunk;
    }
    return true;
}
