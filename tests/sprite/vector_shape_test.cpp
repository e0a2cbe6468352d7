// Vector shapes and SWF bitmaps without a data file: the shape summary that
// sizes drawing, gradient colours and ramp texels, and the bitmap kinds of
// older SWF data decoded to the pixels they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/vector_data.h"
#include "tests/sprite/image_test_util.h"

namespace vector_shape_tests {

namespace {

using image_test::Bytes;
using image_test::RGBA;

VectorMesh Mesh(int32_t fill, int32_t line, size_t triangles, size_t edges, size_t outline, size_t outlineEdges,
                bool baked) {
    VectorMesh m;
    m.fill = fill;
    m.line = line;
    m.A.resize(3);
    if (baked) m.B.assign(3, 0xFFFFFFFFu);
    m.D.resize(triangles);
    m.G.resize(edges);
    m.E.resize(3);
    m.F.resize(outline);
    m.I.resize(outlineEdges);
    return m;
}

std::unique_ptr<VectorFill> Fill(uint32_t kind) {
    auto f = std::make_unique<VectorFill>();
    f->kind = kind;
    return f;
}

// What the summary counts and marks, mesh by mesh.
TEST(VectorShapeSummary, CountsVerticesAndMarksTexturedShapes) {
    struct Case {
        const char* name;
        uint32_t fillKind;  // 0: the fill entry is null
        VectorMesh mesh;
        uint32_t fillVertices, totalVertices;
        bool textured;
    };
    const Case cases[] = {
        {"solid fill", VECTOR_FILL_SOLID, Mesh(0, -1, 2, 0, 0, 0, false), 6, 6, false},
        {"solid fill with edges", VECTOR_FILL_SOLID, Mesh(0, -1, 2, 3, 0, 0, false), 6, 6 + 18, false},
        {"gradient with baked colours", VECTOR_FILL_GRADIENT, Mesh(0, -1, 1, 1, 0, 0, true), 3, 3 + 6, false},
        {"gradient without colours", VECTOR_FILL_GRADIENT, Mesh(0, -1, 1, 0, 0, 0, false), 3, 3, true},
        {"bitmap fill", VECTOR_FILL_BITMAP, Mesh(0, -1, 4, 0, 0, 0, true), 12, 12, true},
        {"fill and outline", VECTOR_FILL_SOLID, Mesh(0, 0, 2, 1, 1, 2, false), 9, 9 + 6 + 12, false},
        {"no fill index", VECTOR_FILL_BITMAP, Mesh(-1, -1, 2, 2, 0, 0, false), 0, 0, false},
        {"fill index past the fills", VECTOR_FILL_SOLID, Mesh(5, -1, 2, 2, 0, 0, false), 0, 0, false},
        {"null fill entry", 0, Mesh(0, -1, 2, 2, 0, 0, false), 0, 0, false},
        {"outline without a line", VECTOR_FILL_SOLID, Mesh(-1, -1, 0, 0, 2, 2, false), 0, 0, false},
        {"outline only", VECTOR_FILL_SOLID, Mesh(-1, 3, 0, 0, 2, 1, false), 6, 6 + 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorShape shape;
        shape.subshapes.resize(1);
        shape.subshapes[0].fills.push_back(c.fillKind != 0 ? Fill(c.fillKind) : nullptr);
        shape.subshapes[0].meshes.push_back(c.mesh);
        VectorShape_Summarise(&shape);
        EXPECT_EQ(shape.fillVertexCount, c.fillVertices);
        EXPECT_EQ(shape.totalVertexCount, c.totalVertices);
        EXPECT_EQ(shape.textured, c.textured);
    }
    // Meshes of several subshapes add up; one textured mesh marks the shape.
    VectorShape shape;
    shape.subshapes.resize(2);
    shape.subshapes[0].fills.push_back(Fill(VECTOR_FILL_SOLID));
    shape.subshapes[0].meshes.push_back(Mesh(0, -1, 2, 1, 0, 0, false));
    shape.subshapes[1].fills.push_back(Fill(VECTOR_FILL_BITMAP));
    shape.subshapes[1].meshes.push_back(Mesh(0, -1, 1, 0, 0, 0, false));
    VectorShape_Summarise(&shape);
    EXPECT_EQ(shape.fillVertexCount, 9u);
    EXPECT_EQ(shape.totalVertexCount, 15u);
    EXPECT_TRUE(shape.textured);
}

VectorFill GradientOf(std::vector<VectorGradientStop> stops) {
    VectorFill f;
    f.kind = VECTOR_FILL_GRADIENT;
    f.stops = std::move(stops);
    f.stopCount = int32_t(f.stops.size());
    return f;
}

TEST(VectorGradient, ColoursFromStopsWithIntegerWeights) {
    const VectorFill none = GradientOf({});
    EXPECT_EQ(VectorFill_GradientColour(none, 100), 0u);
    const VectorFill one = GradientOf({{100, 0x80402010u}});
    for (int32_t p : {-50, 0, 99, 100, 101, 255, 999}) EXPECT_EQ(VectorFill_GradientColour(one, p), 0x80402010u) << p;
    const VectorFill two = GradientOf({{50, 0xFF000000u}, {150, 0x00FF00C8u}});
    struct Case {
        int32_t position;
        uint32_t colour;
    };
    // Between the stops w = (p - 50) * 256 / 100; each byte is
    // floor(w * later / 256) + floor((256 - w) * earlier / 256).
    const Case cases[] = {
        {0, 0xFF000000u},    // before the first ratio: the first stop
        {50, 0xFF000000u},   // w 0
        {100, 0x7F7F0064u},  // w 128: 0xC8 -> 100, 0xFF -> 127 and 127
        {125, 0x3FBF0096u},  // w 192: 0xC8 -> 150; 0xFF -> 191 (later), 63 (earlier)
        {150, 0x00FF00C8u},  // the last stop
        {200, 0x00FF00C8u},  // past the last ratio
        {300, 0x00FF00C8u},  // clamped to 255
    };
    for (const Case& c : cases) EXPECT_EQ(VectorFill_GradientColour(two, c.position), c.colour) << c.position;
    // Equal ratios weigh 0: the earlier stop.
    const VectorFill equal = GradientOf({{80, 0x11u}, {80, 0x22u}, {255, 0x44u}});
    EXPECT_EQ(VectorFill_GradientColour(equal, 80), 0x11u);
}

TEST(VectorGradient, RampTexelsOfLinearAndRadialGradients) {
    VectorFill f = GradientOf({{0, 0xFF0000FFu}, {255, 0xFFFF0000u}});
    int32_t w = 0, h = 0;
    f.gradientKind = VECTOR_GRADIENT_LINEAR;
    std::vector<uint32_t> texels = VectorFill_RampTexels(f, &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(texels[0], 0xFF0000FFu);
    EXPECT_EQ(texels[255], 0xFFFF0000u);
    EXPECT_EQ(texels[128], VectorFill_GradientColour(f, 128));
    f.gradientKind = VECTOR_GRADIENT_RADIAL;
    texels = VectorFill_RampTexels(f, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    EXPECT_EQ(texels[31 * 64 + 31], 0xFF0000FFu) << "the centre texel is position 0";
    EXPECT_EQ(texels[0], 0xFFFF0000u) << "a corner lies past the radius";
    // (62, 31): 31 texels from the centre, position 255.
    EXPECT_EQ(texels[31 * 64 + 62], 0xFFFF0000u);
    // (46, 31): truncate(15 / 31 * 255) = 123.
    EXPECT_EQ(texels[31 * 64 + 46], VectorFill_GradientColour(f, 123));
    f.gradientKind = 2;
    EXPECT_TRUE(VectorFill_RampTexels(f, &w, &h).empty());
    // The ramp's one walk over the stops gives what each position's own
    // look-up gives, stops out of order and repeated ratios included.
    VectorFill odd = GradientOf({{40, 0xFF0000FFu}, {200, 0x80FF0000u}, {90, 0x4000FF00u}, {90, 0x11223344u},
                                 {250, 0xFFFFFFFFu}, {10, 0u}});
    odd.gradientKind = VECTOR_GRADIENT_LINEAR;
    texels = VectorFill_RampTexels(odd, &w, &h);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(texels[size_t(i)], VectorFill_GradientColour(odd, i)) << i;
}

// A baseline JPEG cut into its tables (quantisation and Huffman segments,
// between a start and an end marker) and the image without them.
void SplitJPEG(const Bytes& jpeg, Bytes* tables, Bytes* image) {
    *tables = {0xFF, 0xD8};
    *image = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        Bytes& into = jpeg[at + 1] == 0xDB || jpeg[at + 1] == 0xC4 ? *tables : *image;
        into.insert(into.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        at += 2 + length;
    }
    image->insert(image->end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    tables->insert(tables->end(), {0xFF, 0xD9});
}

struct Decoded {
    bool ok;
    SWFBitmapPixels pixels;
};

Decoded Decode(uint32_t kind, int32_t w, int32_t h, const Bytes& colour, const Bytes& second, const Bytes& third,
               const Bytes& tables = {}) {
    const uint8_t* const blobs[3] = {colour.data(), second.data(), third.data()};
    const uint32_t lengths[3] = {uint32_t(colour.size()), uint32_t(second.size()), uint32_t(third.size())};
    Decoded d;
    std::string problem;
    d.ok = SWFBitmap_Decode(kind, w, h, blobs, lengths, tables.empty() ? nullptr : tables.data(),
                            uint32_t(tables.size()), nullptr, &d.pixels, &problem);
    return d;
}

std::vector<RGBA> PixelsOf(const SWFBitmapPixels& p) {
    return image_test::AllPixels(p.rgba.data(), p.width, p.height);
}

// Each bitmap kind decodes to the pixels its data holds.
TEST(SWFBitmapDecode, EachKindGivesItsPixels) {
    const Bytes greyJpeg = image_test::MakeJPEG(16, 8, 1, Bytes(16 * 8, 77));
    const std::vector<RGBA> grey(16 * 8, RGBA{77, 77, 77, 255});
    Bytes tables, image;
    SplitJPEG(greyJpeg, &tables, &image);
    ASSERT_GT(tables.size(), 4u);

    Decoded d = Decode(0, 0, 0, image, {}, {}, tables);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(PixelsOf(d.pixels), grey) << "JPEG with the shared tables";
    EXPECT_TRUE(Decode(1, 0, 0, image, {}, {}).pixels.rgba.empty()) << "the same image without its tables";
    d = Decode(0, 0, 0, greyJpeg, {}, {});
    EXPECT_EQ(PixelsOf(d.pixels), grey) << "kind 0 without shared tables";
    d = Decode(1, 0, 0, greyJpeg, {}, {});
    EXPECT_EQ(PixelsOf(d.pixels), grey) << "JPEG alone";

    Bytes alpha(16 * 8);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 2);
    d = Decode(2, 0, 0, greyJpeg, image_test::Zlib(alpha), {});
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.pixels.rgba.size(), alpha.size() * 4);
    for (size_t i = 0; i < alpha.size(); ++i) ASSERT_EQ(d.pixels.rgba[i * 4 + 3], alpha[i]) << i;
    EXPECT_EQ(d.pixels.rgba[4], 77) << "colour kept";

    const std::vector<RGBA> rgba = {{1, 2, 3, 4}, {50, 60, 70, 80}, {200, 100, 0, 255}};
    d = Decode(3, 0, 0, image_test::MakeRGBAPNG(3, 1, rgba), {}, {});
    EXPECT_EQ(d.pixels.width, 3);
    EXPECT_EQ(PixelsOf(d.pixels), rgba) << "PNG";

    image_test::GIFSpec gif;
    gif.screenWidth = gif.width = 2;
    gif.globalMap = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    gif.indices = {1, 0};
    d = Decode(4, 0, 0, image_test::MakeGIF(gif), {}, {});
    EXPECT_EQ(PixelsOf(d.pixels), (std::vector<RGBA>{{0, 0, 255, 255}, {255, 0, 0, 255}})) << "GIF";

    // A 3 x 2 palette image, rows padded to 4 bytes; entries stored as
    // bytes 2, 1, 0, 3 of the pixel.
    const Bytes indices = {0, 1, 2, 0xEE, 2, 2, 1, 0xEE};
    const Bytes palette = {30, 20, 10, 255, 3, 2, 1, 128, 0, 0, 200, 0};
    const std::vector<RGBA> paletted = {{10, 20, 30, 255}, {1, 2, 3, 128}, {200, 0, 0, 0},
                                        {200, 0, 0, 0},    {200, 0, 0, 0}, {1, 2, 3, 128}};
    for (uint32_t kind : {5u, 8u}) {
        d = Decode(kind, 3, 2, indices, {}, palette);
        EXPECT_EQ(PixelsOf(d.pixels), paletted) << kind;
    }
    const Bytes direct = {30, 20, 10, 255, 3, 2, 1, 128};
    for (uint32_t kind : {6u, 7u, 9u}) {
        d = Decode(kind, 2, 1, direct, {}, {});
        EXPECT_EQ(PixelsOf(d.pixels), (std::vector<RGBA>{{10, 20, 30, 255}, {1, 2, 3, 128}})) << kind;
    }

    // Nothing for kinds above 9, damaged images or short pixel data; no
    // failure of the read for them.
    for (const Decoded& none : {Decode(10, 2, 1, direct, {}, {}), Decode(1, 0, 0, Bytes{0xFF, 0xD8, 0xFF}, {}, {}),
                                Decode(6, 3, 1, direct, {}, {}), Decode(5, 3, 3, indices, {}, palette)}) {
        EXPECT_TRUE(none.ok);
        EXPECT_TRUE(none.pixels.rgba.empty());
    }
}

// The item of a kind that makes no pixels gets no texture; one that does
// gets an RGBA8 texture of the decoded size, unloaded with the sprite.
TEST(SWFBitmapDecode, TextureOfTheItem) {
    const Bytes direct = {30, 20, 10, 255, 3, 2, 1, 128};
    const uint8_t* const blobs[3] = {direct.data(), direct.data(), direct.data()};
    const uint32_t lengths[3] = {uint32_t(direct.size()), 0, 0};
    std::string problem;
    CSprite s;
    s.swfShapes.resize(2);
    ASSERT_TRUE(s.DecodeSWFBitmap(&s.swfShapes[0], 10, 2, 1, blobs, lengths, nullptr, 0, nullptr, &problem));
    EXPECT_EQ(s.swfShapes[0].bitmap.textureId, -1);
    ASSERT_TRUE(s.DecodeSWFBitmap(&s.swfShapes[1], 6, 2, 1, blobs, lengths, nullptr, 0, nullptr, &problem));
    const int32_t id = s.swfShapes[1].bitmap.textureId;
    ASSERT_GE(id, 0);
    ASSERT_NE(GR_Texture_GetEntry(id), nullptr);
    EXPECT_EQ(GR_Texture_GetEntry(id)->width, 2);
    s.Clear();
    EXPECT_TRUE(GR_Texture_GetEntry(id) == nullptr || !GR_Texture_GetEntry(id)->inUse) << "unloaded with the sprite";
    GR_Texture_FreeAll();
    GR_Texture_FreeAllGPU();
}

}  // namespace

}  // namespace vector_shape_tests
