// Skeleton bounds on the figure's bounding box (points in, out and on the
// edges by the even-odd rule, segments, the box, polygons changed in place)
// and clipping: a triangle half inside a square, a concave (L-shaped)
// polygon, texture coordinates at the cut corners, and where clipping ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_clipping.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace skeleton_bounds_tests {

using namespace skel;
using namespace skeleton_fixture;

TEST(SkeletonBounds, TheFiguresBoxTestsPointsAndSegments) {
    Figure f = ReadFigure();
    ASSERT_NE(f.data, nullptr);
    Skeleton skeleton(*f.data);
    skeleton.UpdateWorldTransform();
    SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    // The hip (at 0, 50) shows the square of half side 10.
    ASSERT_EQ(bounds.PolygonCount(), 1);
    EXPECT_EQ(bounds.BoundingBox(0), f.data->defaultSkin->GetAttachment(3, "hitbox"));
    const std::vector<float> square = {-10, 40, 10, 40, 10, 60, -10, 60};
    KitVector<float>& v = bounds.Polygon(0).vertices;
    ASSERT_EQ(v.size(), square.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], square[i], 1e-4);
    EXPECT_NEAR(bounds.minX, -10, 1e-4);
    EXPECT_NEAR(bounds.minY, 40, 1e-4);
    EXPECT_NEAR(bounds.maxX, 10, 1e-4);
    EXPECT_NEAR(bounds.maxY, 60, 1e-4);
    // The tests on the edges want the square exactly (the bones' cosines
    // leave a little off): set in place.
    std::copy(square.begin(), square.end(), v.begin());

    struct PointCase {
        const char* what;
        float x, y;
        int32_t hit;
    };
    // On an edge the even-odd rule is half open: the right and top edges
    // count as inside, the left and bottom ones as outside.
    const PointCase points[] = {
        {"centre", 0, 50, 0},        {"near a corner", 9.9f, 59.9f, 0}, {"right of it", 20, 50, -1},
        {"above it", 0, 70, -1},     {"left edge", -10, 50, -1},        {"right edge", 10, 50, 0},
        {"bottom edge", 0, 40, -1},  {"top edge", 0, 60, 0},            {"far away", 1e30f, -1e30f, -1},
    };
    for (const PointCase& c : points) EXPECT_EQ(bounds.ContainsPoint(c.x, c.y), c.hit) << c.what;

    struct SegmentCase {
        const char* what;
        float x1, y1, x2, y2;
        int32_t hit;
    };
    const SegmentCase segments[] = {
        {"across", -20, 50, 20, 50, 0},
        {"into it", 0, 50, 0, 100, 0},
        {"touching a corner", 10, 40, 20, 30, 0},
        {"along an edge", -20, 60, 20, 60, 0},
        {"wholly inside", -5, 45, 5, 55, -1},
        {"passing by", -20, 70, 20, 70, -1},
        {"short of it", 11, 50, 30, 50, -1},
        {"a point outside", 30, 30, 30, 30, -1},
    };
    for (const SegmentCase& c : segments) EXPECT_EQ(bounds.IntersectsSegment(c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;

    // Changed in place (turned a quarter about the origin) and the box
    // recomputed from the new vertices.
    for (size_t i = 0; i < v.size(); i += 2) {
        const float x = v[i], y = v[i + 1];
        v[i] = -y;
        v[i + 1] = x;
    }
    bounds.RecomputeBox();
    EXPECT_EQ(bounds.minX, -60);
    EXPECT_EQ(bounds.maxX, -40);
    EXPECT_EQ(bounds.minY, -10);
    EXPECT_EQ(bounds.maxY, 10);
    EXPECT_EQ(bounds.ContainsPoint(-50, 0), 0);
    EXPECT_EQ(bounds.ContainsPoint(0, 50), -1);

    // Without a bounding box shown: no polygon; the box updates to 0s, or
    // stays when it is not asked for.
    skeleton.slots[3]->SetAttachment(nullptr);
    bounds.Update(skeleton, false);
    EXPECT_EQ(bounds.PolygonCount(), 0);
    EXPECT_EQ(bounds.minX, -60);
    EXPECT_EQ(bounds.ContainsPoint(-50, 0), -1);
    bounds.Update(skeleton, true);
    EXPECT_EQ(bounds.minX, 0);
    EXPECT_EQ(bounds.maxY, 0);
}

// Slots a, b, c on the root: a clipping attachment square (0 .. 10) on a
// that ends at b; an L-shaped one and its mirror (clockwise) on c.
const char kClips[] = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "a", "bone": "root", "attachment": "square"}, {"name": "b", "bone": "root"},
            {"name": "c", "bone": "root", "attachment": "l"}],
  "skins": [{"name": "default", "attachments": {
    "a": {"square": {"type": "clipping", "end": "b", "vertexCount": 4, "vertices": [0, 0, 10, 0, 10, 10, 0, 10]}},
    "c": {"l": {"type": "clipping", "vertexCount": 6, "vertices": [0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20]},
          "l_clockwise": {"type": "clipping", "vertexCount": 6, "vertices": [0, 20, 10, 20, 10, 10, 20, 10, 20, 0, 0, 0]},
          "bowtie": {"type": "clipping", "vertexCount": 4, "vertices": [0, 0, 10, 10, 10, 0, 0, 10]},
          "line": {"type": "clipping", "vertexCount": 3, "vertices": [0, 0, 5, 5, 10, 10]}}}
  }]
})";

struct Clips {
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    Clips() {
        std::string error;
        data = ReadSkeletonText(kClips, sizeof kClips - 1, &error);
        EXPECT_NE(data, nullptr) << error;
        if (!data) return;
        skeleton = std::make_unique<Skeleton>(*data);
        skeleton->UpdateWorldTransform();
    }
    const ClippingAttachment* Clip(int32_t slot, const char* name) const {
        return static_cast<const ClippingAttachment*>(data->defaultSkin->GetAttachment(slot, name));
    }
};

// The area the clipped triangles cover.
double ClippedArea(const SkeletonClipping& clipper) {
    const KitVector<float>& v = clipper.ClippedVertices();
    const KitVector<int32_t>& t = clipper.ClippedTriangles();
    double area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* a = &v[2 * size_t(t[i])];
        const float* b = &v[2 * size_t(t[i + 1])];
        const float* c = &v[2 * size_t(t[i + 2])];
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    return area;
}

TEST(SkeletonClipping, ATriangleHalfInsideASquareKeepsHalfItsAreaAndItsTextureMapping) {
    Clips c;
    ASSERT_NE(c.skeleton, nullptr);
    SkeletonClipping clipper;
    EXPECT_FALSE(clipper.IsClipping());
    EXPECT_EQ(clipper.ClipStart(*c.skeleton, *c.skeleton->slots[0], c.Clip(0, "square")), 1) << "convex: one piece";
    ASSERT_TRUE(clipper.IsClipping());
    // Symmetric about x = 0: the square keeps its right half. The texture
    // coordinates are an affine map of the position: u = (x + 5) / 10,
    // v = y / 10.
    const float vertices[] = {-5, 0, 5, 0, 0, 10};
    const float uvs[] = {0, 0, 1, 0, 0.5f, 1};
    const int32_t indices[] = {0, 1, 2};
    clipper.ClipTriangles(vertices, 3, indices, 3, uvs);
    EXPECT_NEAR(ClippedArea(clipper), 25, 1e-4);
    const KitVector<float>& out = clipper.ClippedVertices();
    const KitVector<float>& outUVs = clipper.ClippedUVs();
    ASSERT_EQ(out.size(), outUVs.size());
    ASSERT_GE(out.size(), 6u);
    bool cutCorner = false;
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_GE(out[i], -1e-5f);
        EXPECT_NEAR(outUVs[i], (out[i] + 5) / 10, 1e-5);
        EXPECT_NEAR(outUVs[i + 1], out[i + 1] / 10, 1e-5);
        if (std::fabs(out[i]) < 1e-5f && std::fabs(out[i + 1]) < 1e-5f) cutCorner = true;
    }
    EXPECT_TRUE(cutCorner) << "the cut at the square's corner (0, 0) is a vertex, its uv (0.5, 0)";

    // Outside wholly: nothing; a bad index: that triangle is dropped.
    const float away[] = {20, 20, 30, 20, 25, 30};
    clipper.ClipTriangles(away, 3, indices, 3, uvs);
    EXPECT_TRUE(clipper.ClippedTriangles().empty());
    const int32_t bad[] = {0, 1, 3, 0, 1, 2};
    clipper.ClipTriangles(vertices, 3, bad, 6, uvs);
    EXPECT_NEAR(ClippedArea(clipper), 25, 1e-4);

    // Where clipping ends: not at a slot before the end slot, then at it;
    // a start while clipping is ignored; the skeleton's end ends it too.
    EXPECT_EQ(clipper.ClipStart(*c.skeleton, *c.skeleton->slots[2], c.Clip(2, "l")), 0);
    clipper.ClipEnd(*c.skeleton->slots[0]);
    EXPECT_TRUE(clipper.IsClipping());
    clipper.ClipEnd(*c.skeleton->slots[1]);
    EXPECT_FALSE(clipper.IsClipping());
    ASSERT_GT(clipper.ClipStart(*c.skeleton, *c.skeleton->slots[2], c.Clip(2, "l")), 0);
    clipper.ClipEnd(*c.skeleton->slots[1]);
    clipper.ClipEnd(*c.skeleton->slots[2]);
    EXPECT_TRUE(clipper.IsClipping()) << "an attachment without an end slot clips to the skeleton's end";
    clipper.ClipEnd();
    EXPECT_FALSE(clipper.IsClipping());
}

TEST(SkeletonClipping, AConcavePolygonIsCutIntoTrianglesEitherWayRound) {
    Clips c;
    ASSERT_NE(c.skeleton, nullptr);
    // A quad over the whole L and more, as two triangles: what remains is
    // the L (area 300) and nothing of its notch.
    const float quad[] = {-5, -5, 25, -5, 25, 25, -5, 25};
    const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int32_t indices[] = {0, 1, 2, 2, 3, 0};
    for (const char* name : {"l", "l_clockwise"}) {
        SCOPED_TRACE(name);
        SkeletonClipping clipper;
        ASSERT_EQ(clipper.ClipStart(*c.skeleton, *c.skeleton->slots[2], c.Clip(2, name)), 4) << "six corners, four ears";
        double pieces = 0;
        for (int32_t p = 0; p < clipper.PieceCount(); ++p) {
            int32_t n = 0;
            const float* v = clipper.Piece(p, &n);
            ASSERT_EQ(n, 3);
            const double twice = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
            EXPECT_GT(twice, 0) << "each piece counter-clockwise";
            pieces += twice / 2;
        }
        EXPECT_NEAR(pieces, 300, 1e-3);
        clipper.ClipTriangles(quad, 4, indices, 6, uvs);
        EXPECT_NEAR(ClippedArea(clipper), 300, 1e-3);
        const KitVector<float>& out = clipper.ClippedVertices();
        for (size_t i = 0; i < out.size(); i += 2) {
            EXPECT_FALSE(out[i] > 10.001f && out[i + 1] > 10.001f) << "a vertex in the notch";
            EXPECT_NEAR(clipper.ClippedUVs()[i], (out[i] + 5) / 30, 1e-5);
        }
    }
    // Polygons that cross themselves or have no area still end.
    for (const char* name : {"bowtie", "line"}) {
        SkeletonClipping clipper;
        clipper.ClipStart(*c.skeleton, *c.skeleton->slots[2], c.Clip(2, name));
        clipper.ClipTriangles(quad, 4, indices, 6, uvs);
        EXPECT_LE(ClippedArea(clipper), 100 + 1e-3) << name;
    }
}

TEST(SkeletonClipping, TheFiguresClipEndsAtItsEndSlot) {
    Figure f = ReadFigure();
    ASSERT_NE(f.data, nullptr);
    Skeleton skeleton(*f.data);
    skeleton.UpdateWorldTransform();
    SkeletonClipping clipper;
    const Slot& clipSlot = *skeleton.slots[4];
    ASSERT_EQ(clipSlot.GetAttachment()->Type(), AttachmentType::Clipping);
    EXPECT_EQ(clipper.ClipStart(skeleton, clipSlot, static_cast<const ClippingAttachment*>(clipSlot.GetAttachment())), 1);
    clipper.ClipEnd(*skeleton.slots[3]);
    EXPECT_TRUE(clipper.IsClipping());
    clipper.ClipEnd(*skeleton.slots[2]);
    EXPECT_FALSE(clipper.IsClipping()) << "arm_slot is the clip's end";
}

}  // namespace skeleton_bounds_tests
