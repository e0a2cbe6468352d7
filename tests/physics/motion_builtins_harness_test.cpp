// The motion built-ins as the real runner registers them (through the
// registry, as compiled code calls them) in the collision test game:
// move_and_collide's argument rules, stepping, sliding and results, the
// contact, outside and bounce walks, snapping, wrapping, random places,
// aiming, the velocity setters and the errors of a caller that is no
// instance.
#include <cmath>

#include "runner/core/value_array.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"

namespace motion_builtins_harness_tests {

namespace {

using namespace collisiongame;

RValue Undefined() {
    RValue u{};
    RValue_InitUndefined(&u);
    return u;
}

// What move_and_collide answered: the handles met, as (ref type, index).
struct Met {
    uint32_t type;
    int32_t index;
    bool operator==(const Met&) const = default;
};
std::vector<Met> Handles(const RValue& array) {
    std::vector<Met> out;
    if (RValue_Kind(&array) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < Array_Length(&array); ++i) {
        const RValue* v = ValueArray::ItemAt(array.arr, i);
        out.push_back(Met{RValue_RefType(v), RValue_RefIndex(v)});
    }
    return out;
}

class MotionBuiltins : public CollisionGame {
protected:
    void SetUp() override {
        CollisionGame::SetUp();
        Room_Current->width = 640;
        Room_Current->height = 480;
        // Only the mover (the decoration) and the wall take part; the rest
        // stand far away.
        for (int32_t id : {kA1, kB1, kB2, kUi1}) I(id)->SetPosition(-5000, -5000);
        self_ = I(kDeco1);
        wall_ = I(kWall1);
        Place(300, 100);
        wall_->SetPosition(2000, 2000);
        self_->UpdateCollisionSkeleton(true);
        width_ = self_->bboxRight - self_->bboxLeft;
        height_ = self_->bboxBottom - self_->bboxTop;
    }
    void Place(float x, float y) {
        self_->SetPosition(x, y);
        self_->xprevious = x;
        self_->yprevious = y;
    }
    // A wall whose left edge is half a pixel right of the mover's box at
    // (300, 100) and whose top is at top, reaching far down.
    void WallRightOfMover(float top) {
        wall_->SetImageYScale(20);
        wall_->SetPosition(300 + width_ + 0.5f, top);
    }
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self) {
        return CallRegistered(name, args, self);
    }
    void Run(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args), self_);
        RValue_Free(&r);
    }
    std::vector<Met> MoveAndCollide(std::vector<RValue> args) {
        RValue r = Call("move_and_collide", std::move(args), self_);
        EXPECT_EQ(RValue_Kind(&r), VALUE_ARRAY);
        std::vector<Met> met = Handles(r);
        RValue_Free(&r);
        return met;
    }

    CInstance* self_ = nullptr;
    CInstance* wall_ = nullptr;
    float width_ = 0, height_ = 0;
};

const Met kWallMet{REF_INSTANCE, kWall1};

TEST_F(MotionBuiltins, MoveAndCollideArgumentRules) {
    struct Case {
        const char* what;
        std::vector<RValue> args;
        float wallX, wallY;  // 2000: out of the way
        float x, y;
        std::vector<Met> met;
    };
    const Case cases[] = {
        {"-4 ends at once", {R(10), R(0), R(-4)}, 302, 100, 300, 100, {}},
        {"inside an obstacle: that one, no move", {R(10), R(0), R(kWall)}, 302, 100, 300, 100, {kWallMet}},
        {"no vector", {R(0), R(0), R(kWall)}, 2000, 2000, 300, 100, {}},
        {"free path", {R(10), R(0), R(kWall)}, 2000, 2000, 310, 100, {}},
        {"the fifth of five is ignored", {R(10), R(0), R(kWall), R(4), R(0.5)}, 2000, 2000, 310, 100, {}},
        {"the seventh of seven is ignored", {R(10), R(0), R(kWall), R(4), R(0), R(1), R(0.5)}, 2000, 2000, 310,
         100, {}},
        {"eight: x clamped", {R(10), R(0), R(kWall), R(4), R(0), R(1), R(0.5), R(-1)}, 2000, 2000, 300.5f, 100, {}},
        {"undefined iterations: 4", {R(10), R(0), R(kWall), Undefined()}, 2000, 2000, 310, 100, {}},
        {"no iterations", {R(10), R(0), R(kWall), R(0)}, 2000, 2000, 300, 100, {}},
    };
    for (const Case& c : cases) {
        Place(300, 100);
        wall_->SetPosition(c.wallX, c.wallY);
        EXPECT_EQ(MoveAndCollide(c.args), c.met) << c.what;
        EXPECT_FLOAT_EQ(self_->x, c.x) << c.what;
        EXPECT_FLOAT_EQ(self_->y, c.y) << c.what;
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(MotionBuiltins, MoveAndCollideSlidesWithinEachPassBudget) {
    // A wall to the right whose top edge is `top`; the mover steps 2 pixels
    // a pass to the right. Without a slide direction the pair for k leans
    // atan(k) away, up first: (x + 1.414, y - 1.414 k).
    struct Case {
        const char* what;
        float top;  // relative to 100 + the box height
        double dx;
        int32_t iterations;
        float x, y;
    };
    const float c2 = 2 * 0.70710677f;
    const Case cases[] = {
        {"k = 1 free: 45 degrees, then straight on", -1, 8, 4, 300 + c2 + 6, 100 - c2},
        {"k = 4 free in the first pass uses up the distance", -5, 8, 4, 300 + c2, 100 - 4 * c2},
        {"k = 5 would be free: past the first pass's budget", -6.5f, 8, 4, 300, 100},
        {"one iteration tries k = 1 only", -2.5f, 2, 1, 300, 100},
        {"two iterations reach k = 2", -2.5f, 4, 2, 300 + c2, 100 - 2 * c2},
    };
    for (const Case& c : cases) {
        Place(300, 100);
        WallRightOfMover(100 + height_ + c.top);
        const std::vector<Met> met = MoveAndCollide({R(c.dx), R(0), R(kWall), R(c.iterations)});
        EXPECT_EQ(met, std::vector<Met>{kWallMet}) << c.what;
        EXPECT_NEAR(self_->x, c.x, 1e-3) << c.what;
        EXPECT_NEAR(self_->y, c.y, 1e-3) << c.what;
    }
    // With a slide direction only one candidate per k: straight down is
    // blocked by the wall below, so nothing moves.
    Place(300, 100);
    WallRightOfMover(100 + height_ - 1);
    MoveAndCollide({R(8), R(0), R(kWall), R(4), R(0), R(1)});
    EXPECT_FLOAT_EQ(self_->x, 300);
}

TEST_F(MotionBuiltins, MoveAndCollideNamesEachHandleOnceInTheOrderMet) {
    // The tile map under the mover, then the wall: [tile map, object wall].
    RValue handle{};
    Array_FromReals(&handle, nullptr, 0);
    const RValue tiles = TileRef();
    const RValue wall = R(kWall);
    Array_PushValue(&handle, &tiles);
    Array_PushValue(&handle, &wall);
    Place(0, 300);
    const std::vector<Met> inside = MoveAndCollide({R(4), R(0), handle});
    EXPECT_EQ(inside, (std::vector<Met>{{REF_TILEMAP, tileMap_}}));
    EXPECT_FLOAT_EQ(self_->x, 0);
    // Blocked by the wall in every pass and every candidate: named once.
    Place(300, 100);
    wall_->SetImageYScale(40);
    wall_->SetPosition(300 + width_ + 0.5f, -100);
    EXPECT_EQ(MoveAndCollide({R(8), R(0), handle}), std::vector<Met>{kWallMet});
    // -1 is the caller itself, which a place test never meets.
    Place(300, 100);
    wall_->SetPosition(2000, 2000);
    EXPECT_TRUE(MoveAndCollide({R(8), R(0), R(-1)}).empty());
    EXPECT_FLOAT_EQ(self_->x, 308);
    RValue_Free(&handle);
}

TEST_F(MotionBuiltins, ContactAndOutsideWalks) {
    // No solid ahead: the walk stops after 1000 pixels.
    Run("move_contact_solid", {R(0), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 1300);
    // A wall 20 pixels ahead: the mover stops touching it.
    Place(300, 100);
    wall_->SetPosition(300 + width_ + 20, 100);
    Run("move_contact_solid", {R(0), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 320);
    // A maximum of 5.4 walks 5.
    Place(300, 100);
    Run("move_contact_all", {R(0), R(5.4)});
    EXPECT_FLOAT_EQ(self_->x, 305);
    // Not free where it stands: no walk.
    Place(300, 100);
    wall_->SetPosition(302, 100);
    Run("move_contact_solid", {R(0), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 300);
    // Out of the wall to the left, one pixel at a time.
    Run("move_outside_solid", {R(180), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 302 - width_);
    // Free already: no move; the all form sees a non-solid instance too.
    Run("move_outside_solid", {R(180), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 302 - width_);
    wall_->SetPosition(2000, 2000);
    I(kB1)->SetPosition(303, 100);
    Place(300, 100);
    Run("move_outside_solid", {R(180), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 300);
    Run("move_outside_all", {R(180), R(0)});
    EXPECT_FLOAT_EQ(self_->x, 303 - width_);
}

TEST_F(MotionBuiltins, PlainAndAdvancedBounces) {
    struct Case {
        const char* what;
        float wallX, wallY;
        float h, v;
        float h2, v2;
    };
    const float right = 300 + width_, below = 100 + height_;
    const Case cases[] = {
        {"only the horizontal neighbour blocked", right + 2, 100, 4, 2, -4, 2},
        {"only the vertical neighbour blocked", 300, below + 1, 2, 4, 2, -4},
        {"only the diagonal blocked", right + 2, below + 2, 4, 4, -4, -4},
        {"nothing blocked", 2000, 2000, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        Place(300, 100);
        wall_->SetPosition(c.wallX, c.wallY);
        self_->SetHSpeed(c.h);
        self_->SetVSpeed(c.v);
        Run("move_bounce_solid", {B(false)});
        EXPECT_FLOAT_EQ(self_->hspeed, c.h2) << c.what;
        EXPECT_FLOAT_EQ(self_->vspeed, c.v2) << c.what;
    }
    // Advanced: heading right into a wall taller than the search: the new
    // direction is mirrored to the left.
    Place(300, 100);
    wall_->SetImageYScale(40);
    wall_->SetPosition(right + 2, -100);
    self_->SetDirection(0);
    self_->SetSpeed(4);
    Run("move_bounce_solid", {B(true)});
    EXPECT_NEAR(self_->hspeed, -4, 1e-3);
    // Nothing near: no change.
    wall_->SetPosition(2000, 2000);
    self_->SetDirection(30);
    Run("move_bounce_all", {B(true)});
    EXPECT_FLOAT_EQ(self_->direction, 30);
}

TEST_F(MotionBuiltins, SnapWrapAndAim) {
    struct Snap {
        float x, h, v, x2, y2;
    };
    for (const Snap& s : {Snap{24, 16, 16, 32, 96}, Snap{8, 16, 16, 0, 96}, Snap{24, 0, 16, 24, 96},
                          Snap{24, 16, 0, 32, 100}}) {
        Place(s.x, 100);
        Run("move_snap", {R(s.h), R(s.v)});
        EXPECT_FLOAT_EQ(self_->x, s.x2) << s.x << " " << s.h;
        EXPECT_FLOAT_EQ(self_->y, s.y2) << s.x << " " << s.v;
    }
    struct Wrap {
        float x, y;
        bool hor, vert;
        float margin, x2, y2;
    };
    for (const Wrap& w : {Wrap{-1, 100, true, false, 0, 639, 100}, Wrap{641, 100, true, false, 0, 1, 100},
                          Wrap{-1, -1, false, true, 0, -1, 479}, Wrap{-5, 100, true, false, 10, -5, 100},
                          Wrap{-11, 100, true, false, 10, 649, 100}}) {
        Place(w.x, w.y);
        Run("move_wrap", {B(w.hor), B(w.vert), R(w.margin)});
        EXPECT_FLOAT_EQ(self_->x, w.x2) << w.x << " margin " << w.margin;
        EXPECT_FLOAT_EQ(self_->y, w.y2) << w.y;
    }
    Place(300, 100);
    Run("move_towards_point", {R(303), R(104), R(10)});
    EXPECT_NEAR(self_->hspeed, 6, 1e-4);
    EXPECT_NEAR(self_->vspeed, 8, 1e-4);
    EXPECT_FLOAT_EQ(self_->speed, 10);
    Run("motion_set", {R(90), R(3)});
    EXPECT_NEAR(self_->hspeed, 0, 1e-4);
    EXPECT_FLOAT_EQ(self_->vspeed, -3);
    Run("motion_add", {R(0), R(4)});
    EXPECT_FLOAT_EQ(self_->hspeed, 4);
    EXPECT_FLOAT_EQ(self_->speed, 5);
}

TEST_F(MotionBuiltins, MoveRandomKeepsTheBoxInTheRoomAndSnaps) {
    for (int i = 0; i < 20; ++i) {
        Run("move_random", {R(16), R(8)});
        self_->UpdateCollisionSkeleton(true);
        EXPECT_EQ(std::fmod(self_->x, 16.0f), 0.0f);
        EXPECT_EQ(std::fmod(self_->y, 8.0f), 0.0f);
        EXPECT_GE(self_->bboxLeft, 0);
        EXPECT_LE(self_->bboxRight, 640);
        EXPECT_LE(self_->bboxBottom, 480);
    }
    // A room narrower than the box: x stays, y still moves.
    Room_Current->width = 4;
    Place(300, 100);
    bool yMoved = false;
    for (int i = 0; i < 10; ++i) {
        Run("move_random", {R(0), R(0)});
        EXPECT_FLOAT_EQ(self_->x, 300);
        yMoved = yMoved || self_->y != 100;
    }
    EXPECT_TRUE(yMoved);
}

TEST_F(MotionBuiltins, ACallerThatIsNoInstanceIsReported) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;  // null: silently nothing
    };
    const Case cases[] = {
        {"motion_add", {R(0), R(1)}, "motion_add() can only be called from an instance\n"},
        {"motion_set", {R(0), R(1)}, "motion_set() can only be called from an instance\n"},
        {"move_random", {R(0), R(0)}, "move_random() can only be called from an instance\n"},
        {"move_and_collide", {R(1), R(0), R(-3)}, "Error:: move_and_collide::current self is not an instance"},
        {"move_bounce_solid", {B(false)}, "current self is not an instance"},
        {"move_contact_all", {R(0), R(0)}, "current self is not an instance"},
        {"move_outside_solid", {R(0), R(0)}, "current self is not an instance"},
        {"move_towards_point", {R(0), R(0), R(1)}, nullptr},
        {"move_wrap", {B(true), B(true), R(0)}, nullptr},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        RValue r = Call(c.name, c.args, nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(g_raised.empty()) << c.name;
        } else {
            ASSERT_EQ(g_raised.size(), 1u) << c.name;
            EXPECT_EQ(g_raised[0], c.message);
        }
        if (std::string(c.name) == "move_and_collide") {
            EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
        }
        RValue_Free(&r);
    }
}

}  // namespace

}  // namespace motion_builtins_harness_tests
