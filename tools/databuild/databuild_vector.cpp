// Vector sprite data for the game-data writer (see databuild_vector.h).
#include "tools/databuild/databuild_vector.h"

#include <algorithm>
#include <cstring>

namespace databuild {

namespace {

// Flattens vector sprite descriptions into byte streams made of little-endian 32-bit words. The
// two encoders share the helpers for fills, meshes, subshapes, bounds and masks, and pass down a
// small format value that says which optional parts to store. Counts go ahead of the data they
// measure, so a count and the loop that writes its data must change together. A separate function
// derives a sprite's box and size from the same descriptions, without encoding them.
class Words {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void S32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v) {
        uint32_t u = 0;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Floats(const std::vector<float>& v) {
        for (float f : v) F32(f);
    }
    void Indices(const std::vector<uint16_t>& v) {
        // Each 16-bit index is widened to a full word, which keeps the stream aligned.
        for (uint16_t i : v) U32(i);
    }
    // Bytes padded with zeros to a multiple of 4.
    void Padded(const std::vector<uint8_t>& v) {
        // The padding goes by the total length, not the blob's. The two agree because each other
        // write adds exactly 4 bytes, so a blob always starts on a multiple of 4.
        bytes.insert(bytes.end(), v.begin(), v.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<uint8_t> bytes;
};

// The layout choices that depend on the data version, settled once per encode so that the writers
// below need not know version numbers.
struct Format {
    bool pageEntryWord;
    uint32_t meshCounts;  // 6, 8 or 10
};

void WriteFill(Words& w, const VectorFillDescription& f, const Format& format) {
    w.U32(f.kind);
    if (f.kind == 1) {
        w.U32(f.colour);
    } else if (f.kind == 2) {
        w.U32(f.gradientKind);
        if (format.pageEntryWord) w.S32(f.pageEntry);
        for (float m : f.matrix) w.F32(m);
        // Three zero words follow the six matrix floats, making nine words in all; bitmap fills
        // and display items do the same.
        for (int i = 0; i < 3; ++i) w.U32(0);
        w.U32(uint32_t(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) {
            w.U32(ratio);
            w.U32(colour);
        }
    } else if (f.kind == 3) {
        w.U32(f.fillMode);
        w.U32(f.bitmapId);
        for (float m : f.matrix) w.F32(m);
        for (int i = 0; i < 3; ++i) w.U32(0);
    }
}

void WriteMesh(Words& w, const VectorMeshDescription& m, const Format& format) {
    w.U32(m.reserved);
    w.S32(m.fill);
    w.S32(m.line);
    // Counts are in elements, not array entries: 8 vertex floats give 4 vertices, and 12 triangle
    // indices give 4 triangles. The arrays are written whole, so their lengths must be multiples
    // of 2 or 3, or the leftover entries would shift everything after them.
    const size_t counts[10] = {m.vertices.size() / 2,        m.vertexColours.size(),    m.pairs.size() / 2,
                               m.triangles.size() / 3,       m.outlineVertices.size() / 2,
                               m.outlineTriangles.size() / 3, m.edges.size() / 2,       m.edgeOffsets.size() / 2,
                               m.outlineEdges.size() / 2,    m.outlineEdgeOffsets.size() / 2};
    for (uint32_t i = 0; i < format.meshCounts; ++i) w.U32(uint32_t(counts[i]));
    w.Floats(m.vertices);
    for (uint32_t c : m.vertexColours) w.U32(c);
    w.Indices(m.pairs);
    w.Indices(m.triangles);
    w.Floats(m.outlineVertices);
    w.Indices(m.outlineTriangles);
    // These limits must match the number of counts written above: a format with 6 counts ends
    // after the outline triangles.
    if (format.meshCounts >= 8) {
        w.Indices(m.edges);
        w.Floats(m.edgeOffsets);
    }
    if (format.meshCounts >= 10) {
        w.Indices(m.outlineEdges);
        w.Floats(m.outlineEdgeOffsets);
    }
}

void WriteSubShapes(Words& w, const VectorShapeDescription& s, const Format& format) {
    w.U32(uint32_t(s.subshapes.size()));
    for (const VectorSubShapeDescription& sub : s.subshapes) {
        // All three counts come before the first fill, so the lists themselves follow without
        // separators.
        w.U32(uint32_t(sub.fills.size()));
        w.U32(uint32_t(sub.lineColours.size()));
        w.U32(uint32_t(sub.meshes.size()));
        for (const VectorFillDescription& f : sub.fills) WriteFill(w, f, format);
        for (uint32_t c : sub.lineColours) w.U32(c);
        for (const VectorMeshDescription& m : sub.meshes) WriteMesh(w, m, format);
    }
}

void WriteMasks(Words& w, const VectorMasksDescription& m) {
    for (const std::vector<uint8_t>& s : m.streams) {
        // The stored length leaves out the padding: a 5-byte stream is written as length 5 and
        // then takes up 8 bytes.
        w.U32(uint32_t(s.size()));
        w.Padded(s);
    }
}

void WriteBounds(Words& w, const float b[4]) {
    for (int i = 0; i < 4; ++i) w.F32(b[i]);
}

}  // namespace

std::vector<uint8_t> EncodeSwfData(const SwfDescription& swf) {
    Words w;
    const uint32_t tables = uint32_t(swf.jpegTables.size());
    if (swf.version == 4) {
        w.U32(tables);
    } else {
        // The top bit marks that a version word follows. With 100 bytes of tables and version 8,
        // the words are 0x80000064 and 8. The table length must therefore stay below 2^31.
        w.U32(tables | 0x80000000u);
        w.U32(swf.version);
    }
    w.Padded(swf.jpegTables);
    w.U32(uint32_t(swf.items.size()));
    // Version 5 gives 8 counts, version 7 gives 10 counts without the page entry word, and version
    // 8 gives both.
    const Format format{swf.version >= 8, swf.version >= 6 ? 10u : swf.version >= 5 ? 8u : 6u};
    for (const SwfItemDescription& item : swf.items) {
        w.U32(item.kind);
        w.U32(item.id);
        if (item.kind == 1) {
            WriteBounds(w, item.shape.bounds);
            WriteSubShapes(w, item.shape, format);
        } else if (item.kind == 2) {
            const SwfBitmapDescription& b = item.bitmap;
            w.U32(b.kind);
            w.U32(b.width);
            w.U32(b.height);
            if (swf.version >= 8) {
                w.S32(b.pageEntry);
            } else {
                // The three sizes are written first while the blobs are gathered, and the joined
                // bytes are padded once: sizes 3, 4 and 2 make 9 bytes, stored as 12.
                std::vector<uint8_t> blobs;
                for (const std::vector<uint8_t>& d : b.data) {
                    w.U32(uint32_t(d.size()));
                    blobs.insert(blobs.end(), d.begin(), d.end());
                }
                w.Padded(blobs);
            }
        }
    }
    w.U32(swf.header);
    w.U32(uint32_t(swf.frames.size()));
    WriteBounds(w, swf.bounds);
    // Only the mask count and size go here; the streams themselves come after the last frame.
    w.U32(uint32_t(swf.masks.streams.size()));
    w.U32(swf.masks.width);
    w.U32(swf.masks.height);
    for (const SwfFrameDescription& frame : swf.frames) {
        w.U32(uint32_t(frame.items.size()));
        WriteBounds(w, frame.bounds);
        for (const SwfDisplayItemDescription& d : frame.items) {
            w.U32(d.kind);
            w.S32(d.dictionaryIndex);
            w.S32(d.depth);
            w.S32(d.clipDepth);
            for (int byte : {2, 1, 0, 3}) w.S32(d.colourMultiply[byte]);
            for (int byte : {2, 1, 0, 3}) w.S32(d.colourAdd[byte]);
            WriteBounds(w, d.bounds);
            for (float m : d.matrix) w.F32(m);
            for (int i = 0; i < 3; ++i) w.U32(0);
        }
    }
    WriteMasks(w, swf.masks);
    return w.bytes;
}

std::vector<uint8_t> EncodeVectorData(const VectorDataDescription& v) {
    Words w;
    // Below version 4 neither the frame map nor the shape count is stored, and the shapes start at
    // the first byte.
    if (v.version >= 4) {
        w.U32(uint32_t(v.frameMap.size()));
        for (int32_t m : v.frameMap) w.S32(m);
        w.U32(uint32_t(v.shapes.size()));
    }
    // Shapes in vector data use the fullest layout whatever the version.
    const Format format{true, 10};
    for (const VectorShapeDescription& s : v.shapes) {
        w.U32(0);
        WriteBounds(w, s.bounds);
        WriteSubShapes(w, s, format);
    }
    w.U32(uint32_t(v.masks.streams.size()));
    w.U32(v.masks.width);
    w.U32(v.masks.height);
    WriteMasks(w, v.masks);
    return w.bytes;
}

VectorEntryFields VectorEntryFieldsOf(const VectorSpriteDescription& v) {
    VectorEntryFields e;
    float l = 0, t = 0, r = 0, b = 0, w = 0, h = 0;
    const VectorMasksDescription& masks = v.swf ? v.swfData.masks : v.vectorData.masks;
    if (v.swf) {
        // A twip is a twentieth of a pixel, so xmin 200 and xmax 2000 give left 10 and right 100.
        l = v.swfData.bounds[0] * 0.05f;
        r = v.swfData.bounds[1] * 0.05f;
        t = v.swfData.bounds[2] * 0.05f;
        b = v.swfData.bounds[3] * 0.05f;
        // The size is measured from the origin, not from the left edge: in that example the width
        // is 100, not 90.
        w = r;
        h = b;
    } else {
        for (size_t i = 0; i < v.vectorData.shapes.size(); ++i) {
            const float* s = v.vectorData.shapes[i].bounds;
            // The first shape sets the box outright; otherwise the starting zeros would stretch a
            // shape spanning 10 to 50 back to 0.
            l = i == 0 ? s[0] : std::min(l, s[0]);
            r = i == 0 ? s[1] : std::max(r, s[1]);
            t = i == 0 ? s[2] : std::min(t, s[2]);
            b = i == 0 ? s[3] : std::max(b, s[3]);
            // The size is that of the largest single shape, not of the joined box: shapes spanning
            // 0 to 10 and 20 to 50 give a box of 0 to 50 but a width of 30.
            w = std::max(w, s[1] - s[0]);
            h = std::max(h, s[3] - s[2]);
        }
    }
    // The casts drop the fraction towards zero, so -2.7 becomes -2.
    e.left = int32_t(l);
    e.top = int32_t(t);
    e.right = int32_t(r);
    e.bottom = int32_t(b);
    // Once there is a mask stream, the mask size replaces the computed size, while the box keeps
    // the shape bounds.
    e.width = masks.streams.empty() ? int32_t(w) : int32_t(masks.width);
    e.height = masks.streams.empty() ? int32_t(h) : int32_t(masks.height);
    return e;
}

}  // namespace databuild
