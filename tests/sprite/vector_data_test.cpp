// Vector and SWF sprite data through the game-data writer and back: every
// stored format version reads into the records it was written from, bounds
// become pixels where they should, the sprite fields of data-file and
// run-time sprites, and hostile data refused cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/image_test_util.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/sprite/vector_fixtures.h"
#include "tools/databuild/databuild.h"

namespace vector_data_tests {

namespace {

using namespace vector_fixtures;

databuild::Image Pixel2x1() {
    return databuild::Image{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}};
}

// A data file holding the one vector sprite, loaded; the sprite.
CSprite* LoadVectorSprite(const databuild::VectorSpriteDescription& v, std::vector<uint8_t>* file,
                          int32_t originX = 0, int32_t originY = 0) {
    databuild::Sprite s;
    s.name = "spr_vector";
    s.vector = v;
    s.originX = originX;
    s.originY = originY;
    const bool listed = v.swf ? v.swfData.version >= 8 : v.vectorData.version >= 1;
    if (listed) s.frames = {Pixel2x1()};
    return LoadOneSprite(s, 0, file);
}

databuild::VectorSpriteDescription Swf(uint32_t version) {
    databuild::VectorSpriteDescription v;
    v.swf = true;
    v.swfData = SampleSwf(version);
    return v;
}

databuild::VectorSpriteDescription Vector(uint32_t version) {
    databuild::VectorSpriteDescription v;
    v.swf = false;
    v.vectorData = SampleVector(version);
    return v;
}

// The mesh read back equals the one written, the arrays a version does not
// store being empty.
void ExpectMesh(const VectorMesh& m, const databuild::VectorMeshDescription& d, uint32_t counts) {
    EXPECT_EQ(m.reserved, d.reserved);
    EXPECT_EQ(m.fill, d.fill);
    EXPECT_EQ(m.line, d.line);
    auto points = [](const std::vector<VectorPoint>& p) {
        std::vector<float> out;
        for (const VectorPoint& v : p) out.insert(out.end(), {v.x, v.y});
        return out;
    };
    auto edges = [](const std::vector<VectorEdge>& e) {
        std::vector<uint16_t> out;
        for (const VectorEdge& v : e) out.insert(out.end(), {v.i0, v.i1});
        return out;
    };
    auto triangles = [](const std::vector<VectorTriangle>& t) {
        std::vector<uint16_t> out;
        for (const VectorTriangle& v : t) out.insert(out.end(), {v.i0, v.i1, v.i2});
        return out;
    };
    EXPECT_EQ(points(m.A), d.vertices);
    EXPECT_EQ(m.B, d.vertexColours);
    EXPECT_EQ(edges(m.C), d.pairs);
    EXPECT_EQ(triangles(m.D), d.triangles);
    EXPECT_EQ(points(m.E), d.outlineVertices);
    EXPECT_EQ(triangles(m.F), d.outlineTriangles);
    EXPECT_EQ(edges(m.G), counts >= 8 ? d.edges : std::vector<uint16_t>{});
    EXPECT_EQ(points(m.H), counts >= 8 ? d.edgeOffsets : std::vector<float>{});
    EXPECT_EQ(edges(m.I), counts >= 10 ? d.outlineEdges : std::vector<uint16_t>{});
    EXPECT_EQ(points(m.J), counts >= 10 ? d.outlineEdgeOffsets : std::vector<float>{});
}

void ExpectShape(const VectorShape& s, const databuild::VectorShapeDescription& d, uint32_t counts, bool pageWord,
                 bool swf) {
    EXPECT_EQ(s.bounds.xmin, d.bounds[0]);
    EXPECT_EQ(s.bounds.xmax, d.bounds[1]);
    EXPECT_EQ(s.bounds.ymin, d.bounds[2]);
    EXPECT_EQ(s.bounds.ymax, d.bounds[3]);
    ASSERT_EQ(s.subshapes.size(), d.subshapes.size());
    for (size_t i = 0; i < d.subshapes.size(); ++i) {
        const VectorSubShape& sub = s.subshapes[i];
        const databuild::VectorSubShapeDescription& ds = d.subshapes[i];
        EXPECT_EQ(sub.lineColours, ds.lineColours);
        ASSERT_EQ(sub.fills.size(), ds.fills.size());
        for (size_t f = 0; f < ds.fills.size(); ++f) {
            ASSERT_NE(sub.fills[f], nullptr);
            const VectorFill& fill = *sub.fills[f];
            EXPECT_EQ(fill.kind, ds.fills[f].kind);
            if (fill.kind == VECTOR_FILL_SOLID) {
                EXPECT_EQ(fill.colour, ds.fills[f].colour);
            }
            if (fill.kind == VECTOR_FILL_GRADIENT) {
                EXPECT_EQ(fill.pageEntry, pageWord ? ds.fills[f].pageEntry : -1);
                ASSERT_EQ(fill.stopCount, 2);
                EXPECT_EQ(fill.stops[1].colour, ds.fills[f].stops[1].second);
                EXPECT_EQ(fill.matrix.m[0], ds.fills[f].matrix[0]);
                EXPECT_EQ(fill.matrix.m[12], ds.fills[f].matrix[2]);
                // Ramps are made at load for SWF linear and radial gradients only.
                EXPECT_EQ(fill.rampTextureId >= 0, swf);
            }
            if (fill.kind == VECTOR_FILL_BITMAP) {
                EXPECT_EQ(fill.fillMode, ds.fills[f].fillMode);
                EXPECT_EQ(fill.bitmapId, ds.fills[f].bitmapId);
                EXPECT_EQ(fill.matrix.m[5], ds.fills[f].matrix[4]);
                // The item of id 7 is item 0, read before the shape; id 99 is none.
                EXPECT_EQ(fill.dictionaryIndex, swf && fill.bitmapId == 7 ? 0 : -1);
            }
        }
        ASSERT_EQ(sub.meshes.size(), ds.meshes.size());
        for (size_t m = 0; m < ds.meshes.size(); ++m) ExpectMesh(sub.meshes[m], ds.meshes[m], counts);
    }
}

class VectorDataTest : public ::testing::Test {
protected:
    void TearDown() override { UnloadSpriteData(); }
};

// SWF versions 4 (six mesh counts), 5 (G and H), 6 and 8 (all ten; bitmaps
// by page entry from 8) read back as written.
TEST_F(VectorDataTest, SwfDataOfEachVersionReadsBackAsWritten) {
    for (uint32_t version : {4u, 5u, 6u, 8u}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> file;
        const databuild::VectorSpriteDescription v = Swf(version);
        CSprite* s = LoadVectorSprite(v, &file);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, SPRITE_TYPE_SWF);
        EXPECT_EQ(s->frames.size(), version >= 8 ? 1u : 0u);
        ASSERT_EQ(s->swfShapeCount, 2);
        ASSERT_EQ(s->swfShapes.size(), 2u);
        const SWFItem& bitmap = s->swfShapes[0];
        EXPECT_EQ(bitmap.kind, SWF_ITEM_BITMAP);
        EXPECT_EQ(bitmap.id, 7u);
        if (version >= 8) {
            EXPECT_EQ(bitmap.bitmap.pageEntry, 0);
            EXPECT_EQ(bitmap.bitmap.textureId, -1);
        } else {
            EXPECT_EQ(bitmap.bitmap.pageEntry, -1);
            EXPECT_GE(bitmap.bitmap.textureId, 0) << "older bitmaps are decoded at load";
        }
        EXPECT_EQ(bitmap.bitmap.width, 2);
        EXPECT_EQ(bitmap.bitmap.height, 1);
        const SWFItem& shape = s->swfShapes[1];
        EXPECT_EQ(shape.kind, SWF_ITEM_SHAPE);
        ASSERT_NE(shape.shape, nullptr);
        const uint32_t counts = version >= 6 ? 10 : version >= 5 ? 8 : 6;
        ExpectShape(*shape.shape, v.swfData.items[1].shape, counts, version >= 8, true);
        ASSERT_NE(s->swfData, nullptr);
        EXPECT_EQ(s->swfData->header, 0x1234u);
        EXPECT_EQ(s->swfData->frameCount, 2);
        EXPECT_EQ(s->frameCount, 2);
    }
}

// Timeline, frame and display-item bounds become pixels; shape bounds and
// item matrices stay in twips; the colour words land in byte order.
TEST_F(VectorDataTest, SwfTimelineBoundsBecomePixelsAndColoursTakeByteOrder) {
    std::vector<uint8_t> file;
    CSprite* s = LoadVectorSprite(Swf(8), &file);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->swfData, nullptr);
    const SWFTimeline& t = *s->swfData;
    EXPECT_FLOAT_EQ(t.bounds.xmin, 1);
    EXPECT_FLOAT_EQ(t.bounds.xmax, 40.5f);
    EXPECT_FLOAT_EQ(t.bounds.ymin, 2);
    EXPECT_FLOAT_EQ(t.bounds.ymax, 50.5f);
    ASSERT_EQ(t.frames.size(), 2u);
    EXPECT_FLOAT_EQ(t.frames[0].bounds.xmin, 5);
    EXPECT_FLOAT_EQ(t.frames[0].bounds.ymax, 20);
    ASSERT_EQ(t.frames[0].items.size(), 1u);
    EXPECT_TRUE(t.frames[1].items.empty());
    const SWFDisplayItem& d = t.frames[0].items[0];
    EXPECT_EQ(d.kind, 1u);
    EXPECT_EQ(d.dictionaryIndex, 1);
    EXPECT_EQ(d.depth, 2);
    EXPECT_FLOAT_EQ(d.bounds.xmin, 1);
    EXPECT_FLOAT_EQ(d.bounds.ymax, 4);
    EXPECT_EQ(d.matrix.m[0], 1.5f);
    EXPECT_EQ(d.matrix.m[12], 200);
    EXPECT_EQ(d.matrix.m[13], 400);
    EXPECT_EQ(d.matrix.m[10], 1);
    EXPECT_EQ(d.matrix.m[15], 1);
    const int32_t mul[4] = {128, 200, 256, 64}, add[4] = {300, 0, -5, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.colourMultiply[i], mul[i]) << i;
        EXPECT_EQ(d.colourAdd[i], add[i]) << i;
    }
    EXPECT_EQ(s->swfShapes[1].shape->bounds.xmax, 800) << "shape bounds stay in twips";
    // Frame bounds through the frame lookup.
    const BitmapBounds b = s->GetFrameBounds(0);
    EXPECT_FLOAT_EQ(b.left, 5);
    EXPECT_FLOAT_EQ(b.top, 15);
    EXPECT_FLOAT_EQ(b.right, 10);
    EXPECT_FLOAT_EQ(b.bottom, 20);
}

// Vector versions 3 (one frame and shape, nothing stored for them) and 4
// (frame map and shape count) read back as written.
TEST_F(VectorDataTest, VectorDataOfVersions3And4ReadsBackAsWritten) {
    for (uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> file;
        const databuild::VectorSpriteDescription v = Vector(version);
        CSprite* s = LoadVectorSprite(v, &file);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, SPRITE_TYPE_VECTOR);
        EXPECT_EQ(s->frames.size(), 1u);
        const int32_t frames = version >= 4 ? 3 : 1, shapes = version >= 4 ? 2 : 1;
        EXPECT_EQ(s->frameCount, frames);
        EXPECT_EQ(s->vectorFrameCount, shapes);
        ASSERT_EQ(s->vectorFrames.size(), size_t(shapes));
        const std::vector<int32_t> map = version >= 4 ? std::vector<int32_t>{0, 1, 0} : std::vector<int32_t>{0};
        EXPECT_EQ(s->vectorFrameMap, map);
        for (int32_t i = 0; i < shapes; ++i) ExpectShape(*s->vectorFrames[size_t(i)], v.vectorData.shapes[size_t(i)], 10, true, false);
        const BitmapBounds b = s->GetFrameBounds(frames - 1);
        EXPECT_EQ(b.left, -5);
        EXPECT_EQ(b.bottom, 30);
    }
}

// A data-file sprite keeps its entry's box and origin; a run-time one takes
// the box from the data and the origin given. Sizes come from the masks, or
// without masks from the timeline (SWF) or the largest shape (vector).
TEST_F(VectorDataTest, SpriteFieldsOfDataFileAndRunTimeSprites) {
    {
        std::vector<uint8_t> file;
        CSprite* s = LoadVectorSprite(Swf(8), &file, 3, 4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bboxLeft, 1);
        EXPECT_EQ(s->bboxRight, 40) << "the entry's whole-pixel box";
        EXPECT_EQ(s->bboxTop, 2);
        EXPECT_EQ(s->bboxBottom, 50);
        EXPECT_EQ(s->originX, 3);
        EXPECT_EQ(s->width, 40);
        EXPECT_EQ(s->height, 50);
        EXPECT_EQ(s->transparent, 1);
        // The corner (40, 50) from (3, 4): sqrt(37^2 + 46^2) = 59.03, truncated.
        EXPECT_EQ(s->cullRadius, 59);
    }
    {
        std::vector<uint8_t> file;
        CSprite* s = LoadVectorSprite(Vector(4), &file, 0, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bboxLeft, -5);
        EXPECT_EQ(s->bboxTop, -8);
        EXPECT_EQ(s->bboxRight, 40);
        EXPECT_EQ(s->bboxBottom, 30);
        EXPECT_EQ(s->width, 39) << "the widest shape";
        EXPECT_EQ(s->height, 28) << "the tallest shape";
        // The farthest corner: (40, -8) or (40, 12) of shape 1, (20, 30) of
        // shape 0: sqrt(1600 + 144) = 41.76, rounded up.
        EXPECT_EQ(s->cullRadius, 42);
    }
    // Run time, without and with masks.
    for (bool masks : {false, true}) {
        SCOPED_TRACE(masks);
        databuild::SwfDescription d = SampleSwf(7);
        if (masks) {
            d.masks.width = 60;
            d.masks.height = 70;
            d.masks.streams = {{0x80 | 4, 0x7F}};
        }
        const std::vector<uint8_t> bytes = databuild::EncodeSwfData(d);
        CSprite s;
        ASSERT_TRUE(s.LoadVectorBytes(bytes.data(), bytes.size(), 6, 7));
        EXPECT_EQ(s.type, SPRITE_TYPE_SWF);
        EXPECT_FLOAT_EQ(s.bboxRight, 40.5f);
        EXPECT_FLOAT_EQ(s.bboxBottom, 50.5f);
        EXPECT_EQ(s.bboxMode, 0);
        EXPECT_EQ(s.originX, 6);
        EXPECT_EQ(s.originY, 7);
        EXPECT_EQ(s.collisionKind, masks ? 1 : 0);
        EXPECT_EQ(s.width, masks ? 60 : 40);
        EXPECT_EQ(s.height, masks ? 70 : 50);
        EXPECT_EQ(s.runtimeMasks.size(), masks ? 1u : 0u);
        if (masks) {
            // Five solid pixels from the box's top left corner.
            const SpriteMaskRef m = s.GetMaskData(0);
            ASSERT_NE(m.bytes, nullptr);
            EXPECT_EQ(m.bytes[0], 0xF8);
        }
        EXPECT_EQ(s.frameCount, 2);
    }
}

databuild::VectorMeshDescription& FirstMesh(databuild::SwfDescription* d) {
    return d->items[1].shape.subshapes[0].meshes[0];
}

databuild::SwfBitmapDescription& FirstBitmap(databuild::SwfDescription* d) { return d->items[0].bitmap; }

void ExpectRefused(const std::vector<uint8_t>& bytes) {
    CSprite s;
    EXPECT_FALSE(s.LoadVectorBytes(bytes.data(), bytes.size(), 0, 0));
    EXPECT_TRUE(s.swfShapes.empty());
    EXPECT_EQ(s.swfData, nullptr);
    EXPECT_EQ(s.type, SPRITE_TYPE_BITMAP);
}

// Every check of the reader refuses its fixture cleanly (no read past the
// data under AddressSanitizer, nothing left behind for LeakSanitizer),
// through the ".zqs" path.
TEST_F(VectorDataTest, HostileSwfDataIsRefused) {
    struct Case {
        const char* name;
        void (*edit)(databuild::SwfDescription*);
    };
    const Case cases[] = {
        {"fill triangle past A", [](databuild::SwfDescription* d) { FirstMesh(d).triangles[4] = 4; }},
        {"outline triangle past E", [](databuild::SwfDescription* d) { FirstMesh(d).outlineTriangles[0] = 3; }},
        {"fill edge past A", [](databuild::SwfDescription* d) { FirstMesh(d).edges[7] = 9; }},
        {"outline edge past E", [](databuild::SwfDescription* d) { FirstMesh(d).outlineEdges[1] = 3; }},
        {"B neither empty nor as long as A", [](databuild::SwfDescription* d) { FirstMesh(d).vertexColours = {1, 2, 3}; }},
        {"H not as long as A", [](databuild::SwfDescription* d) { FirstMesh(d).edgeOffsets.resize(6); }},
        {"J not as long as E", [](databuild::SwfDescription* d) { FirstMesh(d).outlineEdgeOffsets.resize(8); }},
        {"palette index past the palette",
         [](databuild::SwfDescription* d) {
             FirstBitmap(d).kind = 5;
             FirstBitmap(d).data[0] = {0, 2, 0, 0};             // 2 x 1, the row padded to 4
             FirstBitmap(d).data[2] = {1, 2, 3, 4, 5, 6, 7, 8};  // two entries
         }},
        {"alpha plane larger than the image",
         [](databuild::SwfDescription* d) {
             FirstBitmap(d).kind = 2;
             FirstBitmap(d).data[0] = image_test::MakeJPEG(2, 1, 1, {10, 20});
             FirstBitmap(d).data[1] = image_test::Zlib(std::vector<uint8_t>(3, 9));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        databuild::SwfDescription d = SampleSwf(7);
        c.edit(&d);
        ExpectRefused(databuild::EncodeSwfData(d));
    }

    // Counts past the bytes left: every cut of a valid file, and counts
    // patched to the largest value at the item count and a mask length.
    databuild::SwfDescription d = SampleSwf(7);
    d.masks.width = 4;
    d.masks.height = 4;
    d.masks.streams = {{0x8F}};
    const std::vector<uint8_t> whole = databuild::EncodeSwfData(d);
    {
        CSprite s;
        ASSERT_TRUE(s.LoadVectorBytes(whole.data(), whole.size(), 0, 0)) << "the uncut file reads";
    }
    for (size_t cut = 0; cut + 4 <= whole.size(); cut += 4) {
        SCOPED_TRACE(cut);
        ExpectRefused(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
    }
    for (size_t at : {size_t(8), whole.size() - 8}) {
        std::vector<uint8_t> patched = whole;
        std::memset(patched.data() + at, 0xFF, 4);
        ExpectRefused(patched);
    }
}

// A display item naming no dictionary entry reads as an item that draws
// nothing.
TEST_F(VectorDataTest, DisplayItemPastTheDictionaryDrawsNothing) {
    for (int32_t index : {2, -1, 1000}) {
        databuild::SwfDescription d = SampleSwf(7);
        d.frames[0].items[0].dictionaryIndex = index;
        const std::vector<uint8_t> bytes = databuild::EncodeSwfData(d);
        CSprite s;
        ASSERT_TRUE(s.LoadVectorBytes(bytes.data(), bytes.size(), 0, 0));
        EXPECT_EQ(s.swfData->frames[0].items[0].kind, 0u) << index;
    }
}

// The vector reader's index checks refuse a data file too, which then
// loads no sprites.
TEST_F(VectorDataTest, HostileVectorDataFailsTheSpriteChunk) {
    databuild::VectorSpriteDescription v = Vector(4);
    v.vectorData.shapes[1].subshapes[0].meshes[1].triangles[2] = 4;
    databuild::Description desc;
    databuild::Sprite s;
    s.name = "spr_bad";
    s.vector = v;
    s.frames = {Pixel2x1()};
    desc.sprites = std::vector<databuild::Sprite>{s};
    const std::vector<uint8_t> file = databuild::Build(desc);
    std::string error;
    EXPECT_FALSE(LoadSpriteData(file, &error));
    EXPECT_NE(error.find("fill triangle"), std::string::npos) << error;
    EXPECT_EQ(Sprite_Count(), 0);
}

}  // namespace

}  // namespace vector_data_tests
