// The untextured 2D shapes: points, lines, wide lines, rectangles, round
// rectangles, circles and ellipses, triangles, arrows, buttons, health bars,
// the clears, and the primitives scripts build vertex by vertex. Every shape
// goes into the vertex batch with the white texture at the current depth,
// offset by the draw offset, in the current colour word unless it takes
// colours of its own. Colour arguments named "word" carry their alpha; the
// others are 0xBBGGRR and take the current alpha. Main thread.
#pragma once

#include <cstdint>

struct TexturePageEntry;

void Draw_PointCurrentColour(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_LinePrim(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// Six vertices of a line width wide with square ends; nothing when the ends
// coincide.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                          uint32_t colour2);
// The box is ordered first; c1 .. c4 go on top-left, top-right, bottom-right
// and bottom-left of the ordered box. A whole x2 or y2 (after the offset)
// grows by 0.01 x the offset. An outline is a line strip and a point on each
// corner.
void Draw_Rectangle(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    bool outline);
void Draw_RectCurrentColour(float x1, float y1, float x2, float y2, bool outline);
// The ellipse inside a box, centre and edge colour words.
void Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t edgeWord, bool outline);
void Draw_EllipseCurrentColour(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_CircleCurrentColour(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
// Round rectangles with corners of a width and height.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centreWord,
                        uint32_t edgeWord, bool outline);
void Draw_RoundRectCurrentColour(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre,
                          uint32_t edge, bool outline);
// Triangles with corner colour words.
void Draw_TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t w1, uint32_t w2,
                        uint32_t w3, bool outline);
void Draw_TriangleCurrentColour(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline);
// A line and a head of at most its length at the end point.
void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
// A bevelled button: light top-left and dark bottom-right when up.
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// A bar filled to amount (0 .. 100) in direction 0 left, 1 right, 2 top,
// 3 bottom, coloured between min, mid and max.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                    uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);

// Clears, each after drawing the pending batch: the colour with an alpha
// (the colour is not masked), the depth, the stencil, and any of the three
// (nothing cleared when none is asked).
void Draw_ClearAlpha(uint32_t colour, float alpha);
void Draw_ClearDepth(float depth);
void Draw_ClearStencil(int stencil);
void Draw_ClearExt(bool clearColour, uint32_t colourWord, bool clearDepth, float depth, bool clearStencil, int stencil);

// Primitive builder. Begin raises "Illegal texture supplied." for a texture
// value that is no ready texture, no -1 and no live handle (the builder keeps
// the kind and count 0); false then.
bool Draw_PrimitiveBegin(int kind, int64_t textureValue);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Draws the vertices added since begin (again, without a new begin).
void Draw_PrimitiveEnd();
// The most vertices a primitive keeps.
constexpr int DRAW_PRIMITIVE_MAX_VERTICES = 1001;
