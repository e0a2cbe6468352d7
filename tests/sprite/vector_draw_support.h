// Shared by the vector drawing tests on the null device: squares as meshes,
// sprites of both vector kinds built in memory, and the draws the device
// recorded read back by their vertex format.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/vertex_format.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/vector_data.h"

namespace vector_draw_support {

// The byte k (0 red .. 3 alpha) of a vertex colour.
inline uint32_t ColourByte(uint32_t colour, int k) { return (colour >> (8 * k)) & 0xFF; }

// A square of a side from (0, 0) in shape units: fill triangles (0, 1, 2)
// and (0, 2, 3), its four sides as fringe edges with outward offsets, and
// an outline of one triangle with one fringe edge.
inline VectorMesh Square(int32_t fill, int32_t line, float side) {
    VectorMesh m;
    m.fill = fill;
    m.line = line;
    m.A = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    m.D = {{0, 1, 2}, {0, 2, 3}};
    m.G = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    m.H = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    m.E = {{0, 0}, {2, 0}, {0, 2}};
    m.F = {{0, 1, 2}};
    m.I = {{0, 1}};
    m.J = {{0, -1}, {1, 0}, {0, 1}};
    return m;
}

inline std::unique_ptr<VectorFill> SolidFill(uint32_t colour) {
    auto f = std::make_unique<VectorFill>();
    f->kind = VECTOR_FILL_SOLID;
    f->colour = colour;
    return f;
}

// A shape of one subshape holding the meshes and line colours (fills are
// added by the caller, who then summarises it for the cache).
inline std::unique_ptr<VectorShape> ShapeOf(std::vector<VectorMesh> meshes, std::vector<uint32_t> lines) {
    auto shape = std::make_unique<VectorShape>();
    shape->subshapes.resize(1);
    shape->subshapes[0].meshes = std::move(meshes);
    shape->subshapes[0].lineColours = std::move(lines);
    return shape;
}

// One solid square of a side with an outline.
inline std::unique_ptr<VectorShape> SolidSquare(uint32_t fill, uint32_t line, float side) {
    auto shape = ShapeOf({Square(0, 0, side)}, {line});
    shape->subshapes[0].fills.push_back(SolidFill(fill));
    VectorShape_Summarise(shape.get());
    return shape;
}

// A SWF vector sprite's dictionary entry for a shape; its index.
inline int32_t AddShapeItem(CSprite& s, std::unique_ptr<VectorShape> shape) {
    SWFItem item;
    item.kind = SWF_ITEM_SHAPE;
    item.id = uint32_t(s.swfShapes.size());
    item.shape = std::move(shape);
    s.swfShapes.push_back(std::move(item));
    s.swfShapeCount = int32_t(s.swfShapes.size());
    return s.swfShapeCount - 1;
}

// A display item of a dictionary entry whose matrix takes twips back to
// the shape's own units, so shape units are pixels at scale 1.
inline SWFDisplayItem Place(int32_t dictionaryIndex, int32_t depth, int32_t clipDepth = 0) {
    SWFDisplayItem d;
    d.kind = 1;
    d.dictionaryIndex = dictionaryIndex;
    d.depth = depth;
    d.clipDepth = clipDepth;
    d.matrix.m[0] = d.matrix.m[5] = 20;
    return d;
}

// Makes s a SWF vector sprite (if it is not) and appends a frame.
inline void AddSwfFrame(CSprite& s, std::vector<SWFDisplayItem> items) {
    s.type = SPRITE_TYPE_SWF;
    if (!s.swfData) s.swfData = std::make_unique<SWFTimeline>();
    SWFFrame frame;
    frame.items = std::move(items);
    s.swfData->frames.push_back(std::move(frame));
    s.swfData->frameCount = int32_t(s.swfData->frames.size());
    s.frameCount = s.swfData->frameCount;
}

// Makes s a vector sprite of one frame showing the shape.
inline void MakeVectorSprite(CSprite& s, std::unique_ptr<VectorShape> shape, int32_t width, int32_t height) {
    s.type = SPRITE_TYPE_VECTOR;
    s.vectorFrames.push_back(std::move(shape));
    s.vectorFrameCount = 1;
    s.vectorFrameMap = {0};
    s.frameCount = 1;
    s.width = width;
    s.height = height;
}

// One drawn vertex, whatever its format: position, colour and (format 24)
// texture coordinates.
struct VectorVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The vertices of one recorded draw.
inline std::vector<VectorVertex> VerticesOf(const NullGfxDraw& d) {
    std::vector<VectorVertex> out;
    const size_t n = d.stride != 0 ? d.vertices.size() / d.stride : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* at = d.vertices.data() + i * d.stride;
        VectorVertex v{};
        if (d.stride == VERTEX_FORMAT_TEX_COLOUR_POS) {
            VertexTexColourPos t;
            std::memcpy(&t, at, sizeof t);
            v = VectorVertex{t.x, t.y, t.z, t.colour, t.u, t.v};
        } else {
            float p[3];
            std::memcpy(p, at, sizeof p);
            std::memcpy(&v.colour, at + 12, 4);
            v.x = p[0];
            v.y = p[1];
            v.z = p[2];
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace vector_draw_support
