// Vector sprite data for the game-data writer: shapes given as their meshes
// directly (fill vertices and triangles, outline triangles, anti-aliasing
// edges and offsets), fills, line colours, SWF dictionaries of shapes and
// bitmaps, timelines of display items and run-length masks, written in any
// version of the stored format: the SWF part (type 1) and vector part
// (type 3) of a sprite entry, and ".zqs" files.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace databuild {

// One mesh: the ten arrays flat, as stored (A: x, y pairs; B: one colour a
// vertex or none; C, G, I: index pairs; D, F: index triples; E, H, J: x, y
// pairs). A format version that stores fewer counts drops G to J.
struct VectorMeshDescription {
    uint32_t reserved = 0;
    int32_t fill = -1;
    int32_t line = -1;
    std::vector<float> vertices;             // A
    std::vector<uint32_t> vertexColours;     // B
    std::vector<uint16_t> pairs;             // C
    std::vector<uint16_t> triangles;         // D
    std::vector<float> outlineVertices;      // E
    std::vector<uint16_t> outlineTriangles;  // F
    std::vector<uint16_t> edges;             // G
    std::vector<float> edgeOffsets;          // H
    std::vector<uint16_t> outlineEdges;      // I
    std::vector<float> outlineEdgeOffsets;   // J
};

// A fill: kind 1 solid, 2 gradient, 3 bitmap (any other kind is written as
// its kind word alone).
struct VectorFillDescription {
    uint32_t kind = 1;
    uint32_t colour = 0;  // byte 0 red .. byte 3 alpha
    uint32_t gradientKind = 0;
    int32_t pageEntry = -1;  // written when the format carries it
    std::vector<std::pair<uint32_t, uint32_t>> stops;  // ratio, colour
    uint32_t fillMode = 0;
    uint32_t bitmapId = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorSubShapeDescription {
    std::vector<VectorFillDescription> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMeshDescription> meshes;
};

// Bounds xmin, xmax, ymin, ymax (SWF: twips; vector sprites: pixels).
struct VectorShapeDescription {
    float bounds[4] = {};
    std::vector<VectorSubShapeDescription> subshapes;
};

// A SWF bitmap item: by page entry index from version 8, else its kind and
// three blobs (colour data, second and third data).
struct SwfBitmapDescription {
    uint32_t kind = 0;
    uint32_t width = 0, height = 0;
    int32_t pageEntry = -1;
    std::vector<uint8_t> data[3];
};

// A dictionary item: kind 1 shape, 2 bitmap, anything else empty.
struct SwfItemDescription {
    uint32_t kind = 1;
    uint32_t id = 0;
    VectorShapeDescription shape;
    SwfBitmapDescription bitmap;
};

// A display item; colours per colour byte 0 .. 3 (the writer stores them
// in the order 2, 1, 0, 3); bounds and matrix in twips.
struct SwfDisplayItemDescription {
    uint32_t kind = 1;
    int32_t dictionaryIndex = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    int32_t colourMultiply[4] = {256, 256, 256, 256};
    int32_t colourAdd[4] = {0, 0, 0, 0};
    float bounds[4] = {};
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct SwfFrameDescription {
    float bounds[4] = {};  // twips
    std::vector<SwfDisplayItemDescription> items;
};

// Collision masks: one run-length stream a frame (each byte a run of its
// low 7 bits + 1 pixels, solid when its top bit is set) over a mask size.
struct VectorMasksDescription {
    uint32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> streams;
};

// SWF vector data. Version 4 is written without its version word.
struct SwfDescription {
    uint32_t version = 8;
    std::vector<uint8_t> jpegTables;
    std::vector<SwfItemDescription> items;
    uint32_t header = 0;
    float bounds[4] = {};  // twips
    std::vector<SwfFrameDescription> frames;
    VectorMasksDescription masks;
};

// Vector sprite data; from version 4 with its frame map (below, one frame
// and shape 0).
struct VectorDataDescription {
    uint32_t version = 4;
    std::vector<int32_t> frameMap;
    std::vector<VectorShapeDescription> shapes;
    VectorMasksDescription masks;
};

// The vector part of a sprite entry: SWF (type 1) or vector (type 3). The
// sprite's frames are the bitmaps its fills use, listed as page entries
// (SWF from version 8, vector from version 1).
struct VectorSpriteDescription {
    bool swf = true;
    SwfDescription swfData;
    VectorDataDescription vectorData;
};

// The stored bytes of SWF data (also the whole of a ".zqs" file) and of
// vector data.
std::vector<uint8_t> EncodeSwfData(const SwfDescription& swf);
std::vector<uint8_t> EncodeVectorData(const VectorDataDescription& vector);

// The entry fields the readers derive from the data: the box (left, top,
// right, bottom, truncated) and the size.
struct VectorEntryFields {
    int32_t width = 1, height = 1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
VectorEntryFields VectorEntryFieldsOf(const VectorSpriteDescription& v);

}  // namespace databuild
