// Drawing whole textures and texture page entries as quads of the vertex
// batch (triangle lists of vertex format 24 at the current depth). Every
// member answers false when no texture could be had for the draw (not even
// the placeholder), true otherwise. Angles are radians, anticlockwise on a
// screen whose y axis points down. Main thread.
#pragma once

#include <cstdint>

struct GPUTexture;
struct TexturePageEntry;

// Most tiles one tiled draw writes; a draw that would need more (a scale
// near zero over a large area) draws nothing and logs.
constexpr int64_t GR_MaxTilesPerDraw = 1 << 20;

// The trimmed image of an entry placed by the origin, scaled and turned about
// (x, y).
bool GR_Texture_DrawTPE(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
// A whole texture at its logical size (0 becomes 8 x 8), as above.
bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
// A rectangle of a texture with its top-left corner at (x, y).
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
// A rectangle of an entry's untrimmed frame, clipped to the trimmed image.
bool GR_Texture_DrawPartTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
// DrawPart with one colour per corner (top-left, top-right, bottom-right,
// bottom-left).
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
// DrawPartTPE with one colour per corner.
bool GR_Texture_DrawGeneralTPE(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha);
// The trimmed image of an entry stretched over four corners (top-left,
// top-right, bottom-right, bottom-left).
bool GR_Texture_DrawPosTPE(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha);
// Untransformed, white with the current draw alpha.
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_Texture_DrawSimpleTPE(TexturePageEntry* entry, float x, float y);
// A whole texture repeated over a region, one triangle fan per tile.
bool GR_Texture_DrawTiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                          bool htile, bool vtile, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha);
// An entry repeated over the cull rectangle along the tiled axes.
bool GR_Texture_DrawTiledTPE(TexturePageEntry* entry, float xorig, float yorig, float x, float y, float xscale,
                             float yscale, bool htile, bool vtile, uint32_t colour, float alpha);
// One quad of the quad batch with its corners (top-left, top-right, bottom-right,
// bottom-left), texture coordinates and corner colours.
void GR_Texture_EmitQuad(GPUTexture* texture, const float corners[4][2], float u0, float v0, float u1, float v1,
                         const uint32_t colours[4]);
