// Nine-slice drawing read from the vertices recorded by the null device: the
// band sizes, mirroring, the tile modes, trimmed frames, the geometry cache
// and its validity, the callers' arguments, and a sweep of sizes that must
// never give a non-finite vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace {

// One drawn quad: its extent and the texture coordinates at its edges.
struct Quad {
    float left, right, top, bottom;
    float uLeft, uRight, vTop, vBottom;
};

std::vector<Quad> Quads(const std::vector<V24>& v) {
    std::vector<Quad> quads;
    for (size_t q = 0; q + 6 <= v.size(); q += 6) {
        Quad out{v[q].x, v[q].x, v[q].y, v[q].y, v[q].u, v[q].u, v[q].v, v[q].v};
        for (size_t i = q; i < q + 6; ++i) {
            if (v[i].x < out.left) out.left = v[i].x, out.uLeft = v[i].u;
            if (v[i].x > out.right) out.right = v[i].x, out.uRight = v[i].u;
            if (v[i].y < out.top) out.top = v[i].y, out.vTop = v[i].v;
            if (v[i].y > out.bottom) out.bottom = v[i].y, out.vBottom = v[i].v;
        }
        quads.push_back(out);
    }
    return quads;
}

// Twice the signed area of each triangle.
std::vector<float> Windings(const std::vector<V24>& v) {
    std::vector<float> out;
    for (size_t t = 0; t + 3 <= v.size(); t += 3) {
        out.push_back((v[t + 1].x - v[t].x) * (v[t + 2].y - v[t].y) - (v[t + 2].x - v[t].x) * (v[t + 1].y - v[t].y));
    }
    return out;
}

// An opaque size x size image whose first clearX columns and clearY rows
// are transparent (trimmed away when packed).
databuild::Image Frame(int size, int clearX = 0, int clearY = 0) {
    databuild::Image image{size, size, std::vector<uint8_t>(size_t(size) * size_t(size) * 4, 255)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (x < clearX || y < clearY) image.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] = 0;
        }
    }
    return image;
}

databuild::Sprite Sliced(const char* name, databuild::Image frame, int32_t origin, int32_t border) {
    databuild::Sprite s;
    s.name = name;
    s.version = 3;
    s.originX = s.originY = origin;
    s.frames = {std::move(frame)};
    s.nineSlice = databuild::NineSlice{border, border, border, border, true, {}};
    return s;
}

enum { kPanel, kTrimmed, kNoCentre, kOrigin, kTwin };

class NineSliceDrawTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{
            Sliced("panel", Frame(12), 0, 4),      Sliced("trimmed", Frame(12, 2, 3), 0, 4),
            Sliced("no_centre", Frame(8), 0, 4),   Sliced("origin", Frame(12), 6, 4),
            Sliced("twin", Frame(12), 0, 4),
        };
        file_ = databuild::Build(d);
        std::string error;
        ASSERT_TRUE(LoadSpriteData(file_, &error)) << error;
        for (int i = 0; i <= kTwin; ++i) ASSERT_NE(Sprite_Get(i)->nineSlice, nullptr);
        GR_SetView2D(0, 0, 640, 480, 0);
        GR_SetDepth(0);
        Sprite_SetCulling(false);
        Draw_SetAlpha(1);
        Drawn();
    }


    static CSprite* Sprite(int index) { return Sprite_Get(index); }
    static void SetModes(int index, std::initializer_list<int32_t> modes) {
        std::copy(modes.begin(), modes.end(), Sprite(index)->nineSlice->tileMode);
        Sprite(index)->nineSlice->changed = 1;
    }

    // The texture coordinates of frame pixel p of a sprite.
    static float U(int index, float p) {
        const TexturePageEntry* e = Sprite(index)->frames[0];
        const TextureEntry* t = GR_Texture_GetEntry(e->textureId);
        return (float(e->sourceX) + (p - float(e->targetX)) * float(e->sourceWidth) / float(e->targetWidth)) *
               t->texelWidth;
    }
    static float V(int index, float p) {
        const TexturePageEntry* e = Sprite(index)->frames[0];
        const TextureEntry* t = GR_Texture_GetEntry(e->textureId);
        return (float(e->sourceY) + (p - float(e->targetY)) * float(e->sourceHeight) / float(e->targetHeight)) *
               t->texelHeight;
    }

    std::vector<uint8_t> file_;
};

// A requested size below the borders: the first border takes what there is
// and the second the rest; above them only the centre stretches.
TEST_F(NineSliceDrawTest, BandSizesOnTheDirectPath) {
    struct Case {
        float width;
        float edges[4];   // drawn column edges from x
        float source[4];  // frame pixels they show
    };
    const Case cases[] = {
        {30, {0, 4, 26, 30}, {0, 4, 8, 12}},  // larger: the centre stretches
        {12, {0, 4, 8, 12}, {0, 4, 8, 12}},   // natural size
        {3, {0, 3, 3, 3}, {0, 3, 7, 7}},      // below the left guide: the left band takes it all
        {6, {0, 4, 4, 6}, {0, 4, 8, 10}},     // between the guides: the right border's first 2 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Sprite(kPanel)->Draw(0, 10, 20, c.width / 12, 1, 0, 0xFFFFFF, 1);
        const std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 54u);  // one block, nine quads
        const std::vector<Quad> q = Quads(v);
        for (int col = 0; col < 3; ++col) {
            EXPECT_FLOAT_EQ(q[size_t(col)].left, 10 + c.edges[col]) << col;
            EXPECT_FLOAT_EQ(q[size_t(col)].uLeft, U(kPanel, c.source[col])) << col;
        }
        EXPECT_FLOAT_EQ(q[2].right, 10 + c.edges[3]);
        EXPECT_FLOAT_EQ(q[2].uRight, U(kPanel, c.source[3]));
        EXPECT_FLOAT_EQ(q[0].top, 20);
        EXPECT_FLOAT_EQ(q[8].bottom, 32);
    }
}

// Mirrored on one axis the grid flips about the origin and every triangle
// keeps its winding on screen; on both axes it turns half way round.
TEST_F(NineSliceDrawTest, NegativeSizeMirrorsAboutTheOriginKeepingTheWinding) {
    struct Case {
        const char* path;
        int32_t centreMode;
        float xscale, yscale;
    };
    const Case cases[] = {{"direct", 0, -1, 1}, {"direct", 0, 1, -2}, {"direct", 0, -2, -1},
                          {"cached", 1, -2, 1}, {"cached", 2, 1, -2}, {"cached", 1, -2, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.xscale) + " " + std::to_string(c.yscale));
        SetModes(kOrigin, {0, 0, 0, 0, c.centreMode});
        Sprite(kOrigin)->Draw(0, 50, 60, std::fabs(c.xscale), std::fabs(c.yscale), 0, 0xFFFFFF, 1);
        const std::vector<V24> plain = Drawn();
        Sprite(kOrigin)->Draw(0, 50, 60, c.xscale, c.yscale, 0, 0xFFFFFF, 1);
        const std::vector<V24> mirrored = Drawn();
        ASSERT_EQ(plain.size(), mirrored.size());
        ASSERT_FALSE(plain.empty());
        // Quad k shows the same texels reflected about (50, 60).
        const std::vector<Quad> a = Quads(plain), b = Quads(mirrored);
        for (size_t k = 0; k < a.size(); ++k) {
            SCOPED_TRACE(k);
            Quad m = a[k];
            if (c.xscale < 0) m = Quad{100 - a[k].right, 100 - a[k].left, m.top, m.bottom, a[k].uRight, a[k].uLeft,
                                       m.vTop, m.vBottom};
            if (c.yscale < 0) m = Quad{m.left, m.right, 120 - a[k].bottom, 120 - a[k].top, m.uLeft, m.uRight,
                                       a[k].vBottom, a[k].vTop};
            EXPECT_NEAR(b[k].left, m.left, 1e-4f);
            EXPECT_NEAR(b[k].right, m.right, 1e-4f);
            EXPECT_NEAR(b[k].top, m.top, 1e-4f);
            EXPECT_NEAR(b[k].bottom, m.bottom, 1e-4f);
            if (m.right > m.left) {
                EXPECT_FLOAT_EQ(b[k].uLeft, m.uLeft);
                EXPECT_FLOAT_EQ(b[k].uRight, m.uRight);
            }
            if (m.bottom > m.top) {
                EXPECT_FLOAT_EQ(b[k].vTop, m.vTop);
                EXPECT_FLOAT_EQ(b[k].vBottom, m.vBottom);
            }
        }
        const std::vector<float> before = Windings(plain), after = Windings(mirrored);
        for (size_t t = 0; t < before.size(); ++t) {
            if (before[t] == 0) continue;  // a collapsed band
            EXPECT_EQ(before[t] > 0, after[t] > 0) << "triangle " << t;
        }
    }
}

// The top edge cell (frame pixels 4 to 8) over a destination of 10 pixels.
TEST_F(NineSliceDrawTest, TopEdgeTileModes) {
    struct Piece {
        float left, right, sourceLeft, sourceRight;
    };
    struct Case {
        const char* what;
        int32_t mode;
        float width;
        std::vector<Piece> pieces;  // the top edge cell, left to right
    };
    const Case cases[] = {
        // 2.5 tiles: the third is cut half way, its coordinates ending mid-source.
        {"repeat", 1, 18, {{4, 8, 4, 8}, {8, 12, 4, 8}, {12, 14, 4, 6}}},
        // The middle tile is flipped.
        {"mirror", 2, 20, {{4, 8, 4, 8}, {8, 12, 8, 4}, {12, 16, 4, 8}}},
        {"single", 3, 20, {{4, 8, 4, 8}}},
        {"mode 9 draws as single", 9, 20, {{4, 8, 4, 8}}},
        {"single cut by a small cell", 3, 10, {{4, 6, 4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetModes(kPanel, {0, c.mode, 0, 0, 0});
        Sprite(kPanel)->Draw(0, 0, 0, c.width / 12, 1, 0, 0xFFFFFF, 1);
        const std::vector<Quad> q = Quads(Drawn());
        // Row 0: the left corner, the top edge pieces, the right corner; then
        // the six cells below, one quad each.
        ASSERT_EQ(q.size(), 2 + c.pieces.size() + 6);
        EXPECT_FLOAT_EQ(q[0].right, 4);
        EXPECT_FLOAT_EQ(q[c.pieces.size() + 1].left, c.width - 4);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE(i);
            const Quad& piece = q[i + 1];
            EXPECT_FLOAT_EQ(piece.left, c.pieces[i].left);
            EXPECT_FLOAT_EQ(piece.right, c.pieces[i].right);
            EXPECT_FLOAT_EQ(piece.uLeft, U(kPanel, c.pieces[i].sourceLeft));
            EXPECT_FLOAT_EQ(piece.uRight, U(kPanel, c.pieces[i].sourceRight));
            EXPECT_FLOAT_EQ(piece.top, 0);
            EXPECT_FLOAT_EQ(piece.bottom, 4);
        }
    }
}

TEST_F(NineSliceDrawTest, MirrorFlipsOddRowsToo) {
    SetModes(kPanel, {2, 0, 0, 0, 0});
    Sprite(kPanel)->Draw(0, 0, 0, 1, 20.0f / 12, 0, 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads(Drawn());
    // Row 0 (3 quads), then the left edge's three tiles.
    ASSERT_GE(q.size(), 6u);
    const float tops[3] = {4, 8, 12};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_FLOAT_EQ(q[size_t(3 + j)].top, tops[j]);
        EXPECT_FLOAT_EQ(q[size_t(3 + j)].vTop, V(kPanel, j == 1 ? 8 : 4));
        EXPECT_FLOAT_EQ(q[size_t(3 + j)].vBottom, V(kPanel, j == 1 ? 4 : 8));
    }
}

TEST_F(NineSliceDrawTest, HideLeavesItsCellEmpty) {
    SetModes(kPanel, {0, 0, 0, 0, 4});
    Sprite(kPanel)->Draw(0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads(Drawn());
    ASSERT_EQ(q.size(), 8u);
    for (const Quad& quad : q) {
        const bool inCentre = quad.left >= 4 && quad.right <= 20 && quad.top >= 4 && quad.bottom <= 20;
        EXPECT_FALSE(inCentre) << quad.left << "," << quad.top;
    }
}

// Two columns and three rows of the frame are transparent and trimmed away:
// the corner quad starts at the trim offset, on both paths.
TEST_F(NineSliceDrawTest, TrimmedFrameStartsAtTheTrimOffset) {
    ASSERT_EQ(Sprite(kTrimmed)->frames[0]->targetX, 2);
    ASSERT_EQ(Sprite(kTrimmed)->frames[0]->targetY, 3);
    for (int32_t centre : {0, 1}) {
        SCOPED_TRACE(centre);
        SetModes(kTrimmed, {0, 0, 0, 0, centre});
        Sprite(kTrimmed)->Draw(0, 100, 100, 2, 2, 0, 0xFFFFFF, 1);
        const std::vector<Quad> q = Quads(Drawn());
        ASSERT_FALSE(q.empty());
        EXPECT_FLOAT_EQ(q[0].left, 102);
        EXPECT_FLOAT_EQ(q[0].top, 103);
        EXPECT_FLOAT_EQ(q[0].right, 104);
        EXPECT_FLOAT_EQ(q[0].bottom, 104);
        EXPECT_FLOAT_EQ(q[0].uLeft, U(kTrimmed, 2));
        EXPECT_FLOAT_EQ(q[0].vTop, V(kTrimmed, 3));
        EXPECT_FLOAT_EQ(q.back().right, 124);
        EXPECT_FLOAT_EQ(q.back().bottom, 124);
    }
}

// The cache is replayed while size, frame and sprite stay; a marked change,
// another size or another sprite rebuilds it (shown by a cached position
// moved by hand, which only a replay draws).
TEST_F(NineSliceDrawTest, TheCacheIsReusedUntilSomethingChanges) {
    CNineSliceData* data = Sprite(kPanel)->nineSlice;
    SetModes(kPanel, {0, 0, 0, 0, 1});
    const auto firstX = [&](CSprite* sprite, float scale) {
        sprite->Draw(0, 0, 0, scale, scale, 0, 0xFFFFFF, 1);
        const std::vector<V24> v = Drawn();
        return v.empty() ? -1.0f : v[0].x;
    };
    const auto tamper = [&] { data->positions[0] += 1000; };
    EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 2), 0);
    tamper();
    EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 2), 1000);  // replayed
    data->changed = 1;                                  // as any guide or mode setter does
    EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 2), 0);
    tamper();
    EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 3), 0);  // another size
    tamper();
    EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 3), 1000);

    // Shared by two sprites drawn in turn, it is rebuilt on every draw.
    CSprite* twin = Sprite(kTwin);
    twin->nineSlice = data;
    for (int round = 0; round < 2; ++round) {
        tamper();
        EXPECT_FLOAT_EQ(firstX(twin, 3), 0);
        tamper();
        EXPECT_FLOAT_EQ(firstX(Sprite(kPanel), 3), 0);
    }
    twin->nineSlice = nullptr;
    EXPECT_EQ(data->changed, 0);
}

// How the drawing operations call it: the simple forms draw the frame size,
// untinted; the stretched one ignores the origin; the full one turns about
// the position.
TEST_F(NineSliceDrawTest, CallersPassSizeOriginAngleAndColour) {
    struct Case {
        const char* what;
        void (*draw)(CSprite*);
        float x, y;  // the first grid point (the frame's top-left corner)
        float farX, farY;
        uint32_t colour;
    };
    const Case cases[] = {
        {"DrawSimple", [](CSprite* s) { s->DrawSimple(0, 20, 20); }, 14, 14, 26, 26, 0xFFFFFFFFu},
        {"DrawSimpleInstance", [](CSprite* s) { s->DrawSimpleInstance(0, 20, 20); }, 14, 14, 26, 26, 0xFFFFFFFFu},
        {"DrawStretched", [](CSprite* s) { s->DrawStretched(0, 20, 20, 24, 36, 0x0000FF, 0.5f); }, 20, 20, 44, 56,
         0x7F0000FFu},
        {"Draw", [](CSprite* s) { s->Draw(0, 20, 20, 2, 3, 0, 0x00FF00, 1); }, 8, 2, 32, 38, 0xFF00FF00u},
        {"DrawInstance", [](CSprite* s) { s->DrawInstance(0, 20, 20, 2, 3, 0, 0x00FF00, 1); }, 8, 2, 32, 38,
         0xFF00FF00u},
        // A quarter turn anticlockwise: the top-left corner (-12, -12) from
        // the position goes to (-12, +12).
        {"Draw turned", [](CSprite* s) { s->Draw(0, 20, 20, 2, 2, 90, 0xFFFFFF, 1); }, 8, 32, 32, 8, 0xFFFFFFFFu},
    };
    for (int32_t centre : {0, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (centre != 0 ? " cached" : " direct"));
            SetModes(kOrigin, {0, 0, 0, 0, centre});
            c.draw(Sprite(kOrigin));
            const std::vector<V24> v = Drawn();
            ASSERT_EQ(v.size(), 54u);
            EXPECT_NEAR(v[0].x, c.x, 1e-4f);
            EXPECT_NEAR(v[0].y, c.y, 1e-4f);
            // The bottom-right corner of the last quad.
            EXPECT_NEAR(v[53].x, c.farX, 1e-4f);
            EXPECT_NEAR(v[53].y, c.farY, 1e-4f);
            for (const V24& vertex : v) EXPECT_EQ(vertex.colour, c.colour);
        }
    }
}

// Sizes from nothing to three times the frame, either sign, every mode and
// a frame whose guides leave no centre: every vertex is finite.
TEST_F(NineSliceDrawTest, SizeSweepGivesOnlyFiniteVertices) {
    const std::initializer_list<int32_t> modeSets[] = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2},
                                                       {3, 3, 3, 3, 3}, {1, 2, 3, 4, 9}};
    size_t vertices = 0;
    for (int index : {kPanel, kTrimmed, kNoCentre, kOrigin}) {
        const float size = float(Sprite(index)->width);
        for (const auto& modes : modeSets) {
            SetModes(index, modes);
            for (float w = -3 * size; w <= 3 * size; w += size / 4) {
                for (float h = -3 * size; h <= 3 * size; h += size / 4) {
                    Sprite(index)->Draw(0, 50, 50, w / size, h / size, w > 0 ? 0.0f : 30.0f, 0xFFFFFF, 1);
                    const std::vector<V24> v = Drawn();
                    vertices += v.size();
                    for (const V24& vertex : v) {
                        ASSERT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.u) &&
                                    std::isfinite(vertex.v))
                            << "sprite " << index << " size " << w << " x " << h;
                    }
                }
            }
        }
    }
    EXPECT_GT(vertices, 0u);
    // Guides that leave no centre: beyond the borders the centre draws
    // nothing and the far border sits right after the near one.
    SetModes(kNoCentre, {0, 0, 0, 0, 0});
    Sprite(kNoCentre)->Draw(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1);
    const std::vector<Quad> q = Quads(Drawn());
    ASSERT_EQ(q.size(), 9u);
    EXPECT_FLOAT_EQ(q[1].left, q[1].right);
    EXPECT_FLOAT_EQ(q[2].right, 8);
}

// Nothing is drawn for a sprite that is not a bitmap, has no frames, or
// whose texture is gone; the cache is then left empty but clean.
TEST_F(NineSliceDrawTest, NothingToDrawDrawsNothing) {
    CNineSliceData* data = Sprite(kPanel)->nineSlice;
    SetModes(kPanel, {1, 1, 1, 1, 1});
    data->Draw(0, 0, 24, 24, 0, 0xFFFFFF, 1, 0, nullptr, false);
    CSprite empty;
    data->Draw(0, 0, 24, 24, 0, 0xFFFFFF, 1, 0, &empty, false);
    EXPECT_TRUE(Drawn().empty());
    const int16_t page = Sprite(kPanel)->frames[0]->textureId;
    Sprite(kPanel)->frames[0]->textureId = 30000;
    data->Draw(0, 0, 24, 24, 0, 0xFFFFFF, 1, 0, Sprite(kPanel), false);
    Sprite(kPanel)->frames[0]->textureId = page;
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(data->vertexCount, 0);
    EXPECT_EQ(data->changed, 0);
}

// The cache arrays start at one vertex and double.
TEST_F(NineSliceDrawTest, AppendVertexDoublesTheArrays) {
    auto* data = new CNineSliceData;
    for (int i = 0; i < 5; ++i) data->AppendVertex(float(i), float(-i), float(i) / 8, float(i) / 4);
    EXPECT_EQ(data->vertexCount, 5);
    EXPECT_EQ(data->vertexCapacity, 8);
    EXPECT_FLOAT_EQ(data->positions[9], -4);
    EXPECT_FLOAT_EQ(data->texCoords[8], 0.5f);
    // Without a running collector a sprite deletes the object it lets go.
    CSprite sprite;
    sprite.SetNineSlice(data);
    sprite.SetNineSlice(data);  // the same object again is kept
    EXPECT_EQ(sprite.nineSlice, data);
    EXPECT_EQ(sprite.gcProxy, nullptr);
    sprite.SetNineSlice(new CNineSliceData);
    sprite.SetNineSlice(nullptr);
}

}  // namespace
