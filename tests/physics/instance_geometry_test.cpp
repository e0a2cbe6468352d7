// Instance bounding boxes and the per-instance collision tests over sprites
// made in memory, and the motion and path steps of a single instance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/object/object_type.h"
#include "runner/physics/path_asset.h"
#include "runner/physics/physics_body.h"
#include "runner/physics/physics_world.h"
#include "runner/physics/rotated_box.h"
#include "runner/sprite/sprite.h"
#include "tests/support/mask_sprite.h"
#include "tests/support/test_paths.h"

namespace instance_geometry_tests {

namespace {

// Builds instances over small in-memory sprites and checks the numbers they compute: bounding
// boxes, box and mask hits, speed changes, path positions and the fixtures handed to a body maker.
// A test adds a sprite to the global table and gives its index to Make, which fills in an instance
// and computes its box for the queries that follow. The inclusive-box option, the sprite and path
// tables and the error hook are global, so the fixture sets or clears them around each test. A box
// keeps the edges of the option in force when it was computed, so switching the option calls for a
// new ComputeBoundingBox.
std::vector<std::string> g_raised;

// A sprite of the picture's size ('#' solid) and collision kind, its box
// the whole frame; owned by the sprite table once added.
CSprite* PictureSprite(const std::vector<std::string>& rows, int32_t kind, int32_t originX = 0, int32_t originY = 0) {
    CSprite* s = MaskSprite({rows}, originX, originY).release();
    s->collisionKind = kind;
    return s;
}

std::vector<std::string> Solid(int32_t w, int32_t h) { return std::vector<std::string>(size_t(h), std::string(size_t(w), '#')); }

class InstanceGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        Sprite_Init();
        Sprite_SetInclusiveBBox(false);
        g_raised.clear();
        // The lambda captures nothing, so the raised texts go to a vector at namespace level
        // instead of a fixture member.
        Core_SetRaiseErrorHook([](const char* text) { g_raised.emplace_back(text); });
    }
    void TearDown() override {
        // Instances refer to sprites and paths by index, so they go first, while both tables are
        // still filled.
        for (CInstance* i : instances_) delete i;
        Core_SetRaiseErrorHook(nullptr);
        Sprite_SetInclusiveBBox(false);
        Sprite_FreeAll();
        Path_FreeAll();
    }

    // An instance of a sprite at (x, y) with its box computed.
    CInstance* Make(int32_t sprite, float x, float y, float xscale = 1, float yscale = 1, float angle = 0) {
        // The id comes from the count before the push, so the instances of one test get 100000,
        // 100001 and so on without repeats.
        auto* i = new CInstance(x, y, 100000 + int32_t(instances_.size()), -1, false);
        instances_.push_back(i);
        i->spriteIndex = sprite;
        i->imageXScale = xscale;
        i->imageYScale = yscale;
        i->imageAngle = angle;
        // The fields above are written directly, so the box has to be computed after the last of
        // them.
        i->ComputeBoundingBox(false);
        return i;
    }

    std::vector<CInstance*> instances_;
};

struct Box {
    float left, top, right, bottom;
};

// The tolerance leaves room for float rounding in turned boxes, whose corners come from sines and
// cosines.
void ExpectBox(const CInstance* i, Box b) {
    EXPECT_NEAR(i->bboxLeft, b.left, 1e-3);
    EXPECT_NEAR(i->bboxTop, b.top, 1e-3);
    EXPECT_NEAR(i->bboxRight, b.right, 1e-3);
    EXPECT_NEAR(i->bboxBottom, b.bottom, 1e-3);
}

// Each case places a 16 x 16 sprite with its origin at the top left on (10, 10), so scale and
// angle act about that corner and not about the middle.
TEST_F(InstanceGeometry, BoxesFollowScaleAngleNineSliceAndTheIntegerOption) {
    const int32_t square = Sprite_Add(PictureSprite(Solid(16, 16), 0), "spr_square");
    CSprite* slicedSprite = PictureSprite(Solid(16, 16), 0);
    auto* slice = new CNineSliceData;
    slice->left = slice->top = slice->right = slice->bottom = 4;
    slice->enabled = 1;
    slicedSprite->SetNineSlice(slice);
    const int32_t sliced = Sprite_Add(slicedSprite, "spr_sliced");
    struct Case {
        const char* what;
        int32_t sprite;
        float xscale, yscale, angle;
        bool integer;
        Box box;
    };
    // At 30 degrees, counter-clockwise with y down, the corner (16, 0) lands at (23.856, 2), (0,
    // 16) at (18, 23.856) and (16, 16) at (31.856, 15.856); with the pivot (10, 10) their extremes
    // give the box. A mirrored box still has left below right: 10 - 16 = -6 becomes the left edge.
    // The nine-slice box grows like a plain one, to 10 + 2 * 16 = 42.
    const Case cases[] = {
        {"plain", square, 1, 1, 0, false, {10, 10, 26, 26}},
        {"integer option: inclusive edges", square, 1, 1, 0, true, {10, 10, 25, 25}},
        {"mirrored", square, -1, 1, 0, false, {-6, 10, 10, 26}},
        {"scaled", square, 2, 0.5f, 0, false, {10, 10, 42, 18}},
        {"30 degrees", square, 1, 1, 30, false, {10, 2, 31.8564f, 23.8564f}},
        {"45 degrees", square, 1, 1, 45, false, {10, -1.3137f, 32.6274f, 21.3137f}},
        {"90 degrees", square, 1, 1, 90, false, {10, -6, 26, 10}},
        {"90 degrees, integer option", square, 1, 1, 90, true, {10, -6, 25, 9}},
        {"nine-slice scaled", sliced, 2, 1, 0, false, {10, 10, 42, 26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Make, because Make computes the box.
        Sprite_SetInclusiveBBox(c.integer);
        ExpectBox(Make(c.sprite, 10, 10, c.xscale, c.yscale, c.angle), c.box);
    }
    Sprite_SetInclusiveBBox(false);

    // Without sprite and mask: the point box, and never a hit.
    CInstance* bare = Make(-1, 7, 9);
    ExpectBox(bare, {7, 9, 7, 9});
    EXPECT_FALSE(bare->CollisionPoint(7, 9, false));
    EXPECT_FALSE(bare->CollisionRectangle(0, 0, 20, 20, false));

    // A box that is not finite is reported and kept.
    CInstance* broken = Make(square, 0, 0, INFINITY);
    // An assertion rather than an expectation, since the next check reads element 0. It also shows
    // that the cases above raised nothing.
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_NE(g_raised[0].find("Attempting to set Instance id " + std::to_string(broken->id) +
                               " with Object Index 0 with invalid bound top 0.000000 bottom 16.000000"),
              std::string::npos)
        << g_raised[0];
}

TEST_F(InstanceGeometry, BoxTestsUseExclusiveEdgesAndPixelCentres) {
    const int32_t square = Sprite_Add(PictureSprite(Solid(16, 16), 0), "spr_square");
    CInstance* a = Make(square, 10, 10);
    EXPECT_TRUE(a->CollisionPoint(25.9f, 15, false));
    EXPECT_FALSE(a->CollisionPoint(26, 15, false)) << "the right edge of a float box is outside";
    // Overlaps of 0.3 pixel that hold no pixel centre.
    EXPECT_FALSE(a->CollisionRectangle(25.7f, 12, 30, 14, false));
    // The overlap runs from 25.4 to 26 and holds the centre of pixel 25, at 25.5; from 25.7 it
    // would not. The two instances below repeat both distances.
    EXPECT_TRUE(a->CollisionRectangle(25.4f, 12, 30, 14, false));
    CInstance* b = Make(square, 25.7f, 10);
    CInstance* c = Make(square, 25.4f, 10);
    EXPECT_FALSE(a->CollisionInstance(b, false));
    EXPECT_TRUE(a->CollisionInstance(c, false));
    EXPECT_FALSE(a->CollisionInstance(a, false)) << "never with itself";
    // This instance was hit just above, so the flag alone turns the answer to false.
    c->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_FALSE(a->CollisionInstance(c, false));

    Sprite_SetInclusiveBBox(true);
    // The box still has its float edges from before the switch and must be computed again.
    a->ComputeBoundingBox(false);  // 10 .. 25 inclusive
    EXPECT_TRUE(a->CollisionPoint(25.5f, 15, false)) << "with the option, right + 0.5 still hits";
    EXPECT_FALSE(a->CollisionPoint(26, 15, false));
}

// A 16 x 16 turned rectangle (kind 2) at 45 degrees about its centre: a
// diamond. The corners of its box lie outside it.
TEST_F(InstanceGeometry, TurnedRectanglesAgainstEveryShape) {
    // The origin (8, 8) puts the pivot in the middle. Half the diagonal is 8 * 1.414 = 11.31, so a
    // point is inside when its x and y distances from (100, 100) add up to less than that: (110,
    // 100) gives 10, (109, 91) gives 18.
    const int32_t diamond = Sprite_Add(PictureSprite(Solid(16, 16), 2, 8, 8), "spr_diamond");
    CInstance* d = Make(diamond, 100, 100, 1, 1, 45);
    EXPECT_TRUE(d->CollisionPoint(110, 100, false));
    EXPECT_FALSE(d->CollisionPoint(109, 91, false)) << "inside the box, outside the diamond";
    EXPECT_TRUE(d->CollisionRectangle(98, 98, 102, 102, false));
    EXPECT_FALSE(d->CollisionRectangle(107, 89, 110, 92, false));
    EXPECT_TRUE(d->CollisionEllipse(96, 96, 104, 104, false));
    EXPECT_FALSE(d->CollisionEllipse(107, 88, 111, 92, false));
    EXPECT_TRUE(d->CollisionLine(80, 100, 120, 100, false));
    // This line runs parallel to a side of the diamond: the two distances add up to 17 all along
    // it, though it crosses the bounding box.
    EXPECT_FALSE(d->CollisionLine(105, 88, 112, 95, false));
    const int32_t square = Sprite_Add(PictureSprite(Solid(4, 4), 0), "spr_small");
    EXPECT_TRUE(d->CollisionInstance(Make(square, 98, 98), false));
    EXPECT_FALSE(d->CollisionInstance(Make(square, 107, 88), false));

    // The turned box by itself.
    const RotatedBox box = RotatedBox::Make(0, 0, -1, -1, 1, 1, 45);
    EXPECT_TRUE(box.ContainsPoint(1.4f, 0));
    EXPECT_FALSE(box.ContainsPoint(0.9f, 0.9f));
    EXPECT_TRUE(box.IntersectsSegment(-5, 0, 5, 0));
    EXPECT_FALSE(box.IntersectsSegment(1, 1.2f, 2, 0.5f));
    // These arguments are a centre and two radii, unlike the corner pairs of CollisionEllipse.
    // Around x = 2 the ellipse reaches back to 1, inside 1.414; around x = 3 only to 2.
    EXPECT_TRUE(box.IntersectsEllipse(2, 0, 1, 0.5f));
    EXPECT_FALSE(box.IntersectsEllipse(3, 0, 1, 0.5f));
}

TEST_F(InstanceGeometry, PreciseMasksMissTheirHoles) {
    // The hole covers pixels 1 to 3 on both axes, so shapes between 1.6 and 3.4 stay clear of the
    // solid rim.
    const int32_t ring = Sprite_Add(PictureSprite({"#####", "#...#", "#...#", "#...#", "#####"}, 1), "spr_ring");
    CInstance* r = Make(ring, 0, 0);
    EXPECT_TRUE((r->instanceFlags & INSTANCE_FLAG_PRECISE_MASK) != 0);
    for (bool integer : {false, true}) {
        SCOPED_TRACE(integer ? "integer option" : "float boxes");
        Sprite_SetInclusiveBBox(integer);
        r->ComputeBoundingBox(false);
        EXPECT_FALSE(r->CollisionPoint(2.5f, 2.5f, true));
        // The last argument chooses between mask and box: with false the same point hits, because
        // the box also covers the hole.
        EXPECT_TRUE(r->CollisionPoint(2.5f, 2.5f, false));
        EXPECT_TRUE(r->CollisionPoint(0.5f, 2.5f, true));
        EXPECT_FALSE(r->CollisionRectangle(1.6f, 1.6f, 3.4f, 3.4f, true));
        EXPECT_TRUE(r->CollisionRectangle(1.6f, 1.6f, 3.4f, 3.4f, false));
        EXPECT_FALSE(r->CollisionEllipse(1.6f, 1.6f, 3.4f, 3.4f, true));
        EXPECT_FALSE(r->CollisionLine(1.6f, 2.5f, 3.4f, 2.5f, true));
        // Starting at -1, the line crosses the solid column at x = 0 before it enters the hole.
        EXPECT_TRUE(r->CollisionLine(-1, 2.5f, 3.5f, 2.5f, true));
    }
}

TEST_F(InstanceGeometry, FrictionGravityAndMotionAdd) {
    CInstance* i = Make(-1, 0, 0);
    // The speed is smaller than the friction, so a plain subtraction would give -0.2.
    i->SetSpeed(0.3f);
    i->friction = 0.5f;
    i->ApplyFrictionGravity();
    EXPECT_EQ(i->speed, 0.0f) << "friction stops rather than reverses";
    i->friction = 0;
    i->gravity = 1;
    // Direction 270 points down and y grows downwards, so each step adds 1 to vspeed.
    i->gravityDirection = 270;
    for (int step = 1; step <= 3; ++step) {
        i->ApplyFrictionGravity();
        EXPECT_FLOAT_EQ(i->vspeed, float(step));
    }
    CInstance* m = Make(-1, 0, 0);
    m->AddMotion(0, 3);
    // Direction 90 is up, hence the negative vspeed. The two motions add as vectors: 3 and 4 give
    // speed 5 at atan(4 / 3) = 53.13 degrees.
    m->AddMotion(90, 4);
    EXPECT_FLOAT_EQ(m->hspeed, 3);
    EXPECT_FLOAT_EQ(m->vspeed, -4);
    EXPECT_FLOAT_EQ(m->speed, 5);
    EXPECT_NEAR(m->direction, 53.1301f, 1e-3);
}

TEST_F(InstanceGeometry, PathsRunToTheirEndsWithEachEndAction) {
    // Backwards at speed 4 from the far end of a 128-pixel line (steps of
    // 1/32), stopping at the start.
    const int32_t longLine = TestPath_AddOpen({{0, 0}, {128, 0}});
    CInstance* i = Make(-1, 50, 50);
    // A negative speed starts the path at position 1, and the instance jumps from (50, 50) to the
    // path's own end point, x = 128.
    i->StartPath(longLine, -4, 1, 0, false, 0);
    EXPECT_EQ(i->pathTimeline->pathPosition, 1.0f);
    EXPECT_EQ(i->x, 128.0f);
    int steps = 0;
    bool ended = false;
    // The limit of 100 ends the loop even if the path never reports its end.
    while (!ended && steps < 100) {
        ended = i->AdvancePath();
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(i->hspeed, 0.0f);
            EXPECT_EQ(i->vspeed, 0.0f);
            EXPECT_FLOAT_EQ(i->direction, 180.0f) << "pointing along the step";
        }
    }
    // 4 / 128 = 1/32 is exact in binary, so the steps add up without rounding and both the count
    // and the final position can be compared exactly.
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(i->pathTimeline->pathPosition, 0.0f);
    EXPECT_EQ(i->pathTimeline->pathIndex, -1);
    EXPECT_NEAR(i->x, 0.0f, 1e-4);

    const int32_t line = TestPath_AddOpen({{0, 0}, {100, 0}});
    struct Case {
        int32_t action;
        float position;  // after the end is passed
        float speed;
        float x;
        int32_t index;
    };
    // Speed 50 on a 100-pixel line moves the position by 0.5 a step, so the second step meets the
    // end. Each row is the state right after it; index -1 means the path has been dropped.
    const Case cases[] = {
        {1, 0.0f, 50, 0, line},     // restart: back to the start
        {2, 0.0f, 50, 100, line},   // continue: the start moves on by the path's offset
        {3, 1.0f, -50, 100, line},  // reverse
        {7, 1.0f, 50, 100, -1},     // unknown: stop at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        CInstance* p = Make(-1, 0, 0);
        p->StartPath(line, 50, 1, 0, false, c.action);
        EXPECT_FALSE(p->AdvancePath());
        // True reports that the end was met, also for the actions that keep the path running.
        EXPECT_TRUE(p->AdvancePath());
        EXPECT_FLOAT_EQ(p->pathTimeline->pathPosition, c.position);
        EXPECT_FLOAT_EQ(p->pathTimeline->pathSpeed, c.speed);
        EXPECT_NEAR(p->x, c.x, 1e-3);
        EXPECT_EQ(p->pathTimeline->pathIndex, c.index);
    }
}

// A path scale of 0 (path_scale) makes the step not a number: the
// instance stays where it is instead of taking NaN coordinates.
TEST_F(InstanceGeometry, AZeroPathScaleLeavesThePositionFinite) {
    const int32_t line = TestPath_AddOpen({{0, 0}, {100, 0}});
    for (float speed : {0.0f, 4.0f}) {
        SCOPED_TRACE(speed);
        CInstance* i = Make(-1, 0, 0);
        i->StartPath(line, speed, 1, 0, false, 0);
        // One step at the normal scale comes first, so the zero scale meets a path already under
        // way.
        i->AdvancePath();
        i->SetPathScale(0);
        // Several steps, because a NaN once stored would carry into every later position computed
        // from it.
        for (int step = 0; step < 3; ++step) i->AdvancePath();
        EXPECT_TRUE(std::isfinite(i->pathTimeline->pathPosition));
        EXPECT_TRUE(std::isfinite(i->x));
        EXPECT_TRUE(std::isfinite(i->y));
    }
}

// Physics bodies: the shape data is checked before the world is asked; a
// circle needs equal scales on both axes.
TEST_F(InstanceGeometry, PhysicsBodiesCheckTheirShapeData) {
    // Static, so that the lambda below can use it without a capture; it therefore outlives the
    // test and is cleared first.
    static std::vector<PhysicsFixtureDesc> made;
    made.clear();
    Physics_SetBodyMaker([](CInstance*, CRoom*, const PhysicsFixtureDesc& fixture) { made.push_back(fixture); });
    const int32_t square = Sprite_Add(PictureSprite(Solid(16, 16), 0), "spr_square");
    CRoom room;
    room.physicsWorld = std::make_unique<CPhysicsWorld>(0.1f, 60);
    room.physicsPixToMeters = 0.1f;
    ObjectType type;
    type.name = "obj_ball";
    type.physics.usesPhysics = true;
    type.physics.shape = 0;
    type.physics.points = {8, 8, 8, 0};
    struct Case {
        const char* what;
        float xscale, yscale;
        int32_t shape;
        std::vector<float> points;
        const char* message;  // raised; "" none
        bool body;
    };
    // Values come in x, y pairs, so {8, 8} is a single point and is reported as corrupt. An empty
    // list makes no body but raises nothing.
    const Case cases[] = {
        {"circle", 2, 2, 0, {8, 8, 8, 0}, "", true},
        {"circle scaled (2, 1)", 2, 1, 0, {8, 8, 8, 0},
         "Image scale for physics object using circle collision should not vary across axes: obj_ball\n", false},
        {"circle of one point", 1, 1, 0, {8, 8}, "Corrupt shape data for obj_ball\n", false},
        {"no vertices", 1, 1, 2, {}, "", false},
        {"mirrored box", -1, 1, 1, {0, 0, 16, 0, 16, 16}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_raised.clear();
        made.clear();
        type.physics.shape = c.shape;
        type.physics.points = c.points;
        CInstance* ball = Make(square, 0, 0, c.xscale, c.yscale);
        ball->objectType = &type;
        ball->CreatePhysicsBody(&room);
        // The type is local to this test, while the instance lives until TearDown; clearing the
        // pointer keeps it from outliving what it points to.
        ball->objectType = nullptr;
        EXPECT_EQ(g_raised.empty() ? std::string() : g_raised[0], c.message);
        ASSERT_EQ(made.size(), c.body ? 1u : 0u);
    }
    // The circle's radius is the third value scaled to metres and by the
    // image scale; the mirrored box's points come in reverse order.
    made.clear();
    type.physics.shape = 0;
    type.physics.points = {8, 8, 8, 0};
    CInstance* ball = Make(square, 0, 0, 2, 2);
    ball->objectType = &type;
    ball->CreatePhysicsBody(&room);
    ball->objectType = nullptr;
    ASSERT_EQ(made.size(), 1u);
    // 8 pixels * 0.1 metres * scale 2 = 1.6. The offset below is 8 * 2 negated, without the metre
    // factor.
    EXPECT_FLOAT_EQ(made[0].radius, 1.6f);
    EXPECT_FLOAT_EQ(made[0].offsetX, -16.0f);
    // Without a world nothing is made.
    room.physicsWorld.reset();
    // Drops the fixture of the call above, so an empty list proves that this call made none.
    made.clear();
    ball->objectType = &type;
    ball->CreatePhysicsBody(&room);
    ball->objectType = nullptr;
    EXPECT_TRUE(made.empty());
    // TearDown does not reset the body maker, so the test does it here.
    Physics_SetBodyMaker(nullptr);
}

}  // namespace

}  // namespace instance_geometry_tests
