// A skeleton's bounding polygons as a collision shape, on the fixture
// figure in its setup pose: the figure's hit box is the square (-10, -60) to
// (10, -40) about the hip (y down), placed at (100, 200) in the room. The
// box, points, segments, rectangles (a polygon inside away from the
// diagonal is no hit), ellipses with and without the unrotated box check,
// another skeleton, a sprite's mask, the bounds queries, and the slots
// under a point, topmost first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/sprite/skeleton_sprite_fixture.h"

namespace skeleton_collide_tests {
namespace {

constexpr float kX = 100, kY = 200;

class SkeletonCollideTest : public ::testing::Test {
protected:
    void SetUp() override {
        RuntimeVariableHooks hooks{};
        hooks.gameSpeed = [] { return 30.0; };
        RuntimeVariables_SetHooks(&hooks);
        data_ = skeleton_sprite_fixture::FigureData();
        ASSERT_NE(data_, nullptr);
        SetupRecord(&record_);
        SetupRecord(&other_);
    }
    void TearDown() override {
        record_.Free();
        other_.Free();
        RuntimeVariables_SetHooks(nullptr);
    }
    // A record showing the setup pose: no animation, so posing applies
    // nothing.
    void SetupRecord(SkeletonInstance* record) {
        record->Init(data_.get());
        ASSERT_NE(record->skeleton, nullptr);
        record->ClearTrack(0, false, 0);
        record->skeleton->SetToSetupPose();
        record->dirty = true;
        record->Pose(0, 1, 1, 0, nullptr, nullptr);
        ASSERT_EQ(record->rotatedBounds->PolygonCount(), 1);
    }

    std::unique_ptr<SkeletonSpriteData> data_;
    SkeletonInstance record_, other_;
};

TEST_F(SkeletonCollideTest, TheBoxIsTheRotatedBoundsBoxAtThePosition) {
    float box[4];
    ASSERT_TRUE(record_.GetBoundingBox(box, 0, kX, kY, 1, 1, 0));
    EXPECT_NEAR(box[0], 90, 1e-3);
    EXPECT_NEAR(box[1], 140, 1e-3);
    EXPECT_NEAR(box[2], 110, 1e-3);
    EXPECT_NEAR(box[3], 160, 1e-3);
    // Turned by 45 degrees the square's box widens to its diagonal.
    ASSERT_TRUE(record_.GetBoundingBox(box, 0, kX, kY, 1, 1, 45));
    EXPECT_GT(box[2] - box[0], 28);
    // Without a bounding box shown there is no box.
    record_.skeleton->FindSlot("hit_slot")->SetAttachment(nullptr);
    record_.UpdateBounds();
    EXPECT_FALSE(record_.GetBoundingBox(box, 0, kX, kY, 1, 1, 45));
}

TEST_F(SkeletonCollideTest, PointsSegmentsAndRectanglesMeetThePolygonsEdges) {
    const struct {
        const char* what;
        float x1, y1, x2, y2;
        bool line, rectangle;
    } cases[] = {
        {"across", 80, 150, 120, 150, true, true},
        {"above", 80, 100, 120, 100, false, false},
        // Wholly inside, neither the segment nor the rectangle's sides meet
        // an edge.
        {"inside", 95, 145, 105, 155, false, false},
        // Enclosing the square, the diagonal passing far above it.
        {"enclosing", 85, 0, 1000, 165, false, false},
        {"left side across", 95, 0, 1000, 165, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_.CollideLine(0, kX, kY, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.line) << c.what;
        EXPECT_EQ(record_.CollideRectangle(0, kX, kY, 1, 1, 0, c.x1, c.y1, c.x2, c.y2), c.rectangle) << c.what;
    }
    EXPECT_TRUE(record_.CollidePoint(0, kX, kY, 1, 1, 0, 100, 150));
    EXPECT_FALSE(record_.CollidePoint(0, kX, kY, 1, 1, 0, 100, 170));
    EXPECT_FALSE(record_.CollidePoint(0, kX, kY, 1, 1, 0, 100, 200)) << "the origin is outside the polygon";
    // Scaled by 2 (and posed again) the square reaches y 120 .. 80 above.
    EXPECT_TRUE(record_.CollidePoint(0, kX, kY, 2, 2, 0, 100, 110));
}

TEST_F(SkeletonCollideTest, TheEllipseTestUsesTheUnrotatedBoxOnlyWhenTurned) {
    // A small ellipse about the square's centre: (100, 150) unturned; turned
    // by 45 degrees about the origin the centre goes to 35.36 left of and
    // above the origin.
    const struct {
        float angle, cx, cy;
    } cases[] = {{0, 100, 150}, {45, 100 - 35.355f, 200 - 35.355f}};
    for (const auto& c : cases) {
        const float l = c.cx - 5, t = c.cy - 5, r = c.cx + 5, b = c.cy + 5;
        ASSERT_TRUE(record_.CollideEllipse(0, kX, kY, 1, 1, c.angle, l, t, r, b)) << c.angle;
        // With the unrotated bounds' box moved away (the pose is not made
        // again for the same frame, scale and angle), only the turned test
        // notices.
        const float minX = record_.bounds->minX, maxX = record_.bounds->maxX;
        record_.bounds->minX = record_.bounds->maxX = 5000;
        EXPECT_EQ(record_.CollideEllipse(0, kX, kY, 1, 1, c.angle, l, t, r, b), c.angle == 0) << c.angle;
        record_.bounds->minX = minX;
        record_.bounds->maxX = maxX;
    }
    EXPECT_FALSE(record_.CollideEllipse(0, kX, kY, 1, 1, 0, 120, 145, 130, 155)) << "beside the square";
}

TEST_F(SkeletonCollideTest, SkeletonsMeetByTheirEdgesAndMasksByTheirSolidPoints) {
    EXPECT_TRUE(record_.CollideSkeleton(0, kX, kY, 1, 1, 0, &other_, 0, kX + 15, kY + 5, 1, 1, 0));
    EXPECT_FALSE(record_.CollideSkeleton(0, kX, kY, 1, 1, 0, &other_, 0, kX + 25, kY, 1, 1, 0));
    EXPECT_FALSE(record_.CollideSkeleton(0, kX, kY, 1, 1, 0, nullptr, 0, kX, kY, 1, 1, 0));

    // A sprite without mask bytes is solid over the box it is given.
    CSprite sprite;
    sprite.frameCount = 1;
    const float overlapping[4] = {105, 155, 200, 300}, beside[4] = {111, 100, 200, 300};
    EXPECT_TRUE(record_.CollideMask(0, kX, kY, 1, 1, 0, &sprite, overlapping, 0, 105, 155, 1, 1, 0));
    EXPECT_FALSE(record_.CollideMask(0, kX, kY, 1, 1, 0, &sprite, beside, 0, 111, 100, 1, 1, 0));
    sprite.frameCount = 0;
    EXPECT_FALSE(record_.CollideMask(0, kX, kY, 1, 1, 0, &sprite, overlapping, 0, 105, 155, 1, 1, 0));
}

TEST_F(SkeletonCollideTest, BoundsQueriesAnswerThePolygonsAndRefuseAnIndexPastThem) {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    ASSERT_TRUE(record_.GetMinMax(&minX, &minY, &maxX, &maxY));
    EXPECT_NEAR(minY, -60, 1e-3);
    EXPECT_NEAR(maxX, 10, 1e-3);
    EXPECT_EQ(record_.GetNumBounds(), 1);
    std::string name;
    int32_t count = 0;
    std::vector<float> vertices;
    ASSERT_TRUE(record_.GetBounds(0, &name, &count, &vertices));
    EXPECT_EQ(name, "hitbox");
    EXPECT_EQ(count, 4);
    EXPECT_EQ(vertices.size(), 8u);
    EXPECT_FALSE(record_.GetBounds(1, &name, &count, nullptr)) << "an index equal to the count";
    EXPECT_FALSE(record_.GetBounds(-1, &name, &count, nullptr));
}

TEST_F(SkeletonCollideTest, SlotsUnderAPointComeTopmostFirst) {
    // The hit box made large enough to cover the torso's region.
    auto* box = static_cast<skel::BoundingBoxAttachment*>(record_.skeleton->FindSlot("hit_slot")->GetAttachment());
    ASSERT_NE(box, nullptr);
    const std::vector<float> saved(box->vertices.begin(), box->vertices.end());
    const float large[8] = {-100, -100, 100, -100, 100, 100, -100, 100};
    std::copy(large, large + 8, box->vertices.begin());
    record_.skeleton->UpdateWorldTransform();
    // The torso region's centre: 20 along the upright torso from the hip.
    const std::vector<std::string> names = Skeleton_SlotsAtPoint(*record_.skeleton, 0, -70);
    EXPECT_EQ(names, (std::vector<std::string>{"hit_slot", "torso_slot"}));
    EXPECT_EQ(Skeleton_SlotsAtPoint(*record_.skeleton, 0, 40), (std::vector<std::string>{"hit_slot"}));
    EXPECT_TRUE(Skeleton_SlotsAtPoint(*record_.skeleton, 500, 500).empty());
    // A mesh is hit inside its triangles: the first one's centre.
    const skel::Slot* arm = record_.skeleton->FindSlot("arm_slot");
    const auto* mesh = static_cast<const skel::MeshAttachment*>(arm->GetAttachment());
    std::vector<float> world(size_t(mesh->worldVerticesLength));
    mesh->ComputeWorldVertices(*arm, *record_.skeleton, world.data());
    float cx = 0, cy = 0;
    for (int c = 0; c < 3; ++c) {
        cx += world[2 * size_t(mesh->triangles[size_t(c)])] / 3;
        cy += world[2 * size_t(mesh->triangles[size_t(c)]) + 1] / 3;
    }
    EXPECT_TRUE(SkeletonSpriteData::PointInMesh(*arm, *record_.skeleton, cx, cy));
    EXPECT_FALSE(SkeletonSpriteData::PointInMesh(*arm, *record_.skeleton, 500, 500));
    // Mirrored, every ring turns the other way round and is still hit.
    record_.skeleton->scaleX = -1;
    record_.skeleton->UpdateWorldTransform();
    EXPECT_TRUE(SkeletonSpriteData::PointInMesh(*arm, *record_.skeleton, -cx, cy));
    EXPECT_EQ(Skeleton_SlotsAtPoint(*record_.skeleton, 0, -70), (std::vector<std::string>{"hit_slot", "torso_slot"}));
    std::copy(saved.begin(), saved.end(), box->vertices.begin());
}

}  // namespace
}  // namespace skeleton_collide_tests
