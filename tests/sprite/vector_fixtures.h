// Vector sprite descriptions shared by the vector data tests, the harness
// test and the fuzz corpus writer: a SWF dictionary with a bitmap and a
// shape of solid, gradient and bitmap fills over a mesh with every array,
// a timeline of two frames, and a vector sprite of two shapes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/databuild/databuild_vector.h"

namespace vector_fixtures {

// A square of side 40 (in the shape's units) as two fill triangles, its
// border as four anti-aliasing edges, an outline of one triangle.
inline databuild::VectorMeshDescription SquareMesh(int32_t fill, int32_t line, bool baked) {
    databuild::VectorMeshDescription m;
    m.reserved = 7;
    m.fill = fill;
    m.line = line;
    m.vertices = {0, 0, 40, 0, 40, 40, 0, 40};
    if (baked) m.vertexColours = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    m.pairs = {0, 1};
    m.triangles = {0, 1, 2, 0, 2, 3};
    m.outlineVertices = {0, 0, 2, 0, 2, 2};
    m.outlineTriangles = {0, 1, 2};
    m.edges = {0, 1, 1, 2, 2, 3, 3, 0};
    m.edgeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    m.outlineEdges = {0, 1};
    m.outlineEdgeOffsets = {0, -1, 1, 0, 0, 1};
    return m;
}

inline databuild::VectorFillDescription Solid(uint32_t colour) {
    databuild::VectorFillDescription f;
    f.kind = 1;
    f.colour = colour;
    return f;
}

inline databuild::VectorFillDescription Gradient(uint32_t kind, int32_t pageEntry) {
    databuild::VectorFillDescription f;
    f.kind = 2;
    f.gradientKind = kind;
    f.pageEntry = pageEntry;
    f.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    f.matrix[0] = 2;
    f.matrix[2] = 5;
    return f;
}

inline databuild::VectorFillDescription BitmapFill(uint32_t id) {
    databuild::VectorFillDescription f;
    f.kind = 3;
    f.fillMode = 1;
    f.bitmapId = id;
    f.matrix[4] = 3;
    return f;
}

// A shape of one subshape: fills solid, gradient, bitmap of id 7 and bitmap
// of an id no item has; meshes on the solid fill and the bitmap fill.
inline databuild::VectorShapeDescription SampleShape(float x0, float x1, float y0, float y1) {
    databuild::VectorShapeDescription s;
    s.bounds[0] = x0;
    s.bounds[1] = x1;
    s.bounds[2] = y0;
    s.bounds[3] = y1;
    databuild::VectorSubShapeDescription sub;
    sub.fills = {Solid(0xFF336699u), Gradient(0, -1), BitmapFill(7), BitmapFill(99)};
    sub.lineColours = {0xFF000000u};
    sub.meshes = {SquareMesh(0, 0, false), SquareMesh(2, -1, false)};
    s.subshapes = {sub};
    return s;
}

// SWF data of a version: item 0 a bitmap of id 7 (by page entry 0 from
// version 8, else 2 x 1 direct pixels), item 1 a shape of id 3; two frames,
// the first placing the shape with a colour transform.
inline databuild::SwfDescription SampleSwf(uint32_t version) {
    databuild::SwfDescription d;
    d.version = version;
    databuild::SwfItemDescription bitmap;
    bitmap.kind = 2;
    bitmap.id = 7;
    bitmap.bitmap.width = 2;
    bitmap.bitmap.height = 1;
    if (version >= 8) {
        bitmap.bitmap.kind = 3;
        bitmap.bitmap.pageEntry = 0;
    } else {
        bitmap.bitmap.kind = 6;
        bitmap.bitmap.data[0] = {10, 20, 30, 40, 50, 60, 70, 80};
    }
    databuild::SwfItemDescription shape;
    shape.kind = 1;
    shape.id = 3;
    shape.shape = SampleShape(0, 800, 0, 800);
    d.items = {bitmap, shape};
    d.header = 0x1234;
    d.bounds[0] = 20;
    d.bounds[1] = 810;
    d.bounds[2] = 40;
    d.bounds[3] = 1010;
    databuild::SwfFrameDescription f0, f1;
    f0.bounds[0] = 100;
    f0.bounds[1] = 200;
    f0.bounds[2] = 300;
    f0.bounds[3] = 400;
    databuild::SwfDisplayItemDescription item;
    item.dictionaryIndex = 1;
    item.depth = 2;
    item.clipDepth = 0;
    item.colourMultiply[0] = 128;
    item.colourMultiply[1] = 200;
    item.colourMultiply[2] = 256;
    item.colourMultiply[3] = 64;
    item.colourAdd[0] = 300;
    item.colourAdd[2] = -5;
    item.bounds[0] = 20;
    item.bounds[1] = 40;
    item.bounds[2] = 60;
    item.bounds[3] = 80;
    item.matrix[0] = 1.5f;
    item.matrix[2] = 200;
    item.matrix[5] = 400;
    f0.items = {item};
    f1.items = {};
    d.frames = {f0, f1};
    return d;
}

// Vector data of a version: two shapes in pixels, frames 0 and 2 showing
// shape 0 and frame 1 shape 1 (from version 4; below, the first shape only).
inline databuild::VectorDataDescription SampleVector(uint32_t version) {
    databuild::VectorDataDescription d;
    d.version = version;
    d.shapes = {SampleShape(-5, 20, 2, 30)};
    if (version >= 4) {
        d.shapes.push_back(SampleShape(1, 40, -8, 12));
        d.frameMap = {0, 1, 0};
    }
    for (auto& shape : d.shapes) {
        // A vector sprite's bitmap fills name no dictionary; a gradient
        // carries its page entry word.
        shape.subshapes[0].fills[1].pageEntry = 0;
    }
    return d;
}

}  // namespace vector_fixtures
