// The linear and potential planners as the real runner registers them, in
// the collision test game: the step and path forms' results and moves, the
// path forms' walks and their putting the instance back, the settings, the
// errors of a missing path and of a caller that is no instance, and (through
// a free test that records its places) the fan of candidate directions.
#include <cmath>

#include "runner/lib/math_direct.h"
#include "runner/physics/collision_queries.h"
#include "runner/physics/motion_planning.h"
#include "runner/physics/path_asset.h"
#include "runner/vm/vm_call.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"

namespace motion_planning_harness_tests {

namespace {

using namespace collisiongame;

// Compared member by member with no tolerance, so a list of points matches only when both
// coordinates are exactly equal. The expected walks along the x axis use whole numbers, which a
// float holds exactly.
struct Point {
    float x, y;
    bool operator==(const Point&) const = default;
};

// Takes only the places, in path order; a point's speed is dropped, so the comparisons made with
// this say nothing about speeds.
std::vector<Point> Points(const PathAsset& path) {
    std::vector<Point> points;
    for (int32_t i = 0; i < path.GetNumber(); ++i) points.push_back({path.GetPoint(i).x, path.GetPoint(i).y});
    return points;
}

// Records every place asked about; free inside `open` only when set.
struct Recorder {
    // In the order the planner asks, which is what the fan test compares.
    std::vector<Point> asked;
    bool everythingBlocked = true;
};
// Gives the same answer for every place, so a planner's choices under it depend only on its own
// order and limits. The instance is ignored.
bool RecordPlace(const PlannerFreeTest& test, CInstance*, float x, float y) {
    auto* recorder = static_cast<Recorder*>(test.context);
    recorder->asked.push_back({x, y});
    return !recorder->everythingBlocked;
}
// The test holds only a pointer to the recorder, so the recorder must outlive every planner call
// that uses it.
PlannerFreeTest Recording(Recorder* recorder) {
    PlannerFreeTest test;
    test.isFree = RecordPlace;
    test.context = recorder;
    return test;
}

// Fixture with one mover, one solid wall and one non-solid instance, a1. Each table case calls
// Reset and then moves in only the obstacle it needs, so a block can come from nothing else. The
// path made in SetUp is shared by all cases of a test.
class MotionPlanning : public CollisionGame {
protected:
    void SetUp() override {
        CollisionGame::SetUp();
        // Only the mover (the decoration), the wall and a1 take part.
        for (int32_t id : {kB1, kB2, kUi1}) I(id)->SetPosition(-5000, -5000);
        self_ = I(kDeco1);
        wall_ = I(kWall1);
        a1_ = I(kA1);
        Reset();
        path_ = Path_Add();
    }
    void TearDown() override {
        // The potential settings are global and some tests change them. Without this reset the
        // next test would not start from the defaults of 30, 10 and 3 that the fan and the
        // settings test count on.
        Motion_PotentialSettingsReset();
        CollisionGame::TearDown();
    }
    // The mover at (300, 100) facing right, at rest; the others far away.
    void Reset() {
        // Puts back places, speed and direction only. The wall's scale, the path's points and the
        // potential settings stay as the case before left them.
        self_->SetPosition(300, 100);
        self_->SetSpeed(0);
        self_->SetDirection(0);
        wall_->SetPosition(2000, 2000);
        a1_->SetPosition(-3000, -3000);
    }
    // Calls a function by its registered name, with `self` as the calling instance; a struct can
    // be passed there to test the error for callers that are no instance.
    double Call(const char* name, std::vector<RValue> args, CInstance* self) {
        return RealResult(CallReleasing(name, std::move(args), self));
    }
    // Looked up by index on each use, so the tests hold no pointer to the asset across calls that
    // rewrite it.
    PathAsset* Path() const { return Path_Find(path_); }

    CInstance* self_ = nullptr;
    CInstance* wall_ = nullptr;
    CInstance* a1_ = nullptr;
    int32_t path_ = -1;
};

TEST_F(MotionPlanning, StepFormsMoveOnlyWhereFreeAndAnswerWhetherTheGoalWasNear) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<RValue> args;
        Point wall, a1;  // (2000, 2000) and (-3000, -3000): out of the way
        // 1 when the goal lay within one step of the start, even if the mover was blocked and
        // stayed where it was; 0 when it was farther away, even if the step was made.
        double answer;
        Point at;
        float direction;
    };
    const Point away{2000, 2000}, gone{-3000, -3000};
    const double nan = std::nan("");
    // The mover's right edge is at 308 when it stands at 300. With the wall at 310 a step of 5
    // would bring that edge to 313, so the step is blocked; the free cases show the same step made
    // to 305. Directions run counterclockwise with y growing downwards, so a goal below is at 270.
    const Case cases[] = {
        {"goal 3 away, step 5, blocked: true, no move", "mp_linear_step", {R(303), R(100), R(5), B(false)},
         {303, 100}, gone, 1, {300, 100}, 0},
        {"goal 3 away, step 5, free: onto the goal", "mp_linear_step", {R(303), R(100), R(5), B(false)}, away, gone,
         1, {303, 100}, 0},
        {"far goal: one step on", "mp_linear_step", {R(340), R(100), R(5), B(false)}, away, gone, 0, {305, 100}, 0},
        {"far goal downwards: turns to 270", "mp_linear_step", {R(300), R(140), R(4), B(false)}, away, gone, 0,
         {300, 104}, 270},
        {"far goal, the step blocked", "mp_linear_step", {R(340), R(100), R(5), B(false)}, {310, 100}, gone, 0,
         {300, 100}, 0},
        {"on the goal", "mp_linear_step", {R(300), R(100), R(5), B(false)}, {302, 100}, gone, 1, {300, 100}, 0},
        {"a solid of another object does not block the object form", "mp_linear_step_object",
         {R(340), R(100), R(5), R(kA)}, {310, 100}, gone, 0, {305, 100}, 0},
        {"the named object blocks the object form", "mp_linear_step_object", {R(340), R(100), R(5), R(kWall)},
         {310, 100}, gone, 0, {300, 100}, 0},
        {"an instance id names what blocks", "mp_linear_step_object", {R(340), R(100), R(5), R(kA1)}, away,
         {310, 100}, 0, {300, 100}, 0},
        {"checkall false: a non-solid instance does not block", "mp_linear_step", {R(340), R(100), R(5), B(false)},
         away, {310, 100}, 0, {305, 100}, 0},
        {"checkall true: every instance blocks", "mp_linear_step", {R(340), R(100), R(5), B(true)}, away,
         {310, 100}, 0, {300, 100}, 0},
        {"potential: free ahead, one step on", "mp_potential_step", {R(340), R(100), R(4), B(false)}, away, gone, 0,
         {304, 100}, 0},
        {"potential: goal within the step, free", "mp_potential_step", {R(303), R(100), R(4), B(false)}, away, gone,
         1, {303, 100}, 0},
        {"potential: goal within the step, blocked", "mp_potential_step", {R(303), R(100), R(4), B(false)},
         {303, 100}, gone, 1, {300, 100}, 0},
        {"potential object form: a solid of another object is passed", "mp_potential_step_object",
         {R(340), R(100), R(4), R(kA)}, {314, 100}, gone, 0, {304, 100}, 0},
        {"a step that is not a number goes nowhere", "mp_linear_step", {R(340), R(100), R(nan), B(false)}, away,
         gone, 0, {300, 100}, 0},
        {"nor does a step toward an infinite goal", "mp_linear_step_object", {R(INFINITY), R(100), R(4), R(kA)},
         away, gone, 0, {300, 100}, 0},
        {"potential: no candidate with a step that is not a number, a turn", "mp_potential_step",
         {R(340), R(100), R(nan), B(false)}, away, gone, 0, {300, 100}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the obstacles are placed, since it sends the wall and a1 far away
        // again.
        Reset();
        wall_->SetPosition(c.wall.x, c.wall.y);
        a1_->SetPosition(c.a1.x, c.a1.y);
        EXPECT_EQ(Call(c.name, c.args, self_), c.answer);
        EXPECT_FLOAT_EQ(self_->x, c.at.x);
        EXPECT_FLOAT_EQ(self_->y, c.at.y);
        EXPECT_FLOAT_EQ(self_->direction, c.direction);
    }
    // Checked once for the whole table: the steps that are not a number and the infinite goal
    // raise no error either.
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(MotionPlanning, PathFormsRecordTheWalkAndPutTheInstanceBack) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<RValue> args;  // after the path
        Point wall;
        // 1 when the walk reached the goal. Unlike the step forms' answer, it covers the whole
        // walk, so a walk stopped by the wall on its way gives 0.
        double answer;
        std::vector<Point> points;
    };
    const Point away{2000, 2000};
    // In the blocked case the wall stands at 314: at 305 the mover's right edge is 313 and free,
    // at 310 it would be 318, so the walk ends at 305. In the last case the look-ahead of 12 from
    // 304 would bring the edge to 324, past the wall at 320, so the walk gets through only because
    // the wall is not the named object.
    const Case cases[] = {
        {"linear to its own place: two equal points", "mp_linear_path", {R(300), R(100), R(5), B(false)}, away, 1,
         {{300, 100}, {300, 100}}},
        {"linear, free", "mp_linear_path", {R(320), R(100), R(5), B(false)}, away, 1,
         {{300, 100}, {305, 100}, {310, 100}, {315, 100}, {320, 100}}},
        {"linear, blocked: the walk up to the blocking point", "mp_linear_path", {R(320), R(100), R(5), B(false)},
         {314, 100}, 0, {{300, 100}, {305, 100}}},
        {"linear, goal within the last step but blocked: still reached", "mp_linear_path",
         {R(308), R(100), R(5), B(false)}, {314, 100}, 1, {{300, 100}, {305, 100}, {308, 100}}},
        {"linear object form passes another object's solid", "mp_linear_path_object",
         {R(310), R(100), R(5), R(kA)}, {304, 100}, 1, {{300, 100}, {305, 100}, {310, 100}}},
        {"potential, free", "mp_potential_path", {R(320), R(100), R(4), R(2), B(false)}, away, 1,
         {{300, 100}, {304, 100}, {308, 100}, {312, 100}, {316, 100}, {320, 100}}},
        {"potential object form passes another object's solid", "mp_potential_path_object",
         {R(312), R(100), R(4), R(2), R(kA)}, {320, 100}, 1, {{300, 100}, {304, 100}, {308, 100}, {312, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // A speed of 2 at 10 degrees gives both speed components a value other than zero, and the
        // walks head along 0 degrees, so a direction or speed that was not put back would show.
        self_->SetSpeed(2);
        self_->SetDirection(10);
        const float hspeed = self_->hspeed, vspeed = self_->vspeed;
        wall_->SetPosition(c.wall.x, c.wall.y);
        std::vector<RValue> args = c.args;
        args.insert(args.begin(), R(path_));
        EXPECT_EQ(Call(c.name, args, self_), c.answer);
        // Every case writes to the same path, so an exact match also shows that a walk replaces
        // the points of the walk before it instead of adding to them.
        EXPECT_EQ(Points(*Path()), c.points);
        EXPECT_EQ(Path()->GetKind(), PATH_KIND_STRAIGHT);
        EXPECT_FALSE(Path()->GetClosed());
        EXPECT_FLOAT_EQ(self_->x, 300);
        EXPECT_FLOAT_EQ(self_->y, 100);
        EXPECT_FLOAT_EQ(self_->direction, 10);
        // Compared exactly, not within a tolerance: the components must come back as they were
        // before the walk.
        EXPECT_EQ(self_->hspeed, hspeed);
        EXPECT_EQ(self_->vspeed, vspeed);
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(MotionPlanning, PathFormsThatCannotWalkLeaveThePathAsItWas) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<RValue> args;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"potential, factor 0.5", "mp_potential_path", {R(320), R(100), R(4), R(0.5), B(false)}},
        {"potential, factor not a number", "mp_potential_path", {R(320), R(100), R(4), R(nan), B(false)}},
        {"potential, step 0", "mp_potential_path", {R(320), R(100), R(0), R(2), B(false)}},
        {"linear, step -1", "mp_linear_path", {R(320), R(100), R(-1), B(false)}},
        {"linear, step not a number", "mp_linear_path", {R(320), R(100), R(nan), B(false)}},
        {"linear, goal not a number", "mp_linear_path_object", {R(nan), R(100), R(4), R(kA)}},
        {"potential, infinite goal", "mp_potential_path_object", {R(INFINITY), R(100), R(4), R(2), R(kA)}},
    };
    // Smooth, closed and with three points, the opposite of what a walk leaves behind, so a path
    // that was cleared or set up before the arguments were refused would show. It is loaded once,
    // so each case must leave it whole for the next.
    Path()->LoadFromData(PATH_KIND_SMOOTH, true, 4, {{1, 2, 50}, {3, 4, 60}, {5, 6, 70}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        std::vector<RValue> args = c.args;
        args.insert(args.begin(), R(path_));
        // A walk that is blocked also answers 0 but leaves the points it got to; the untouched
        // path below is what tells a refused walk from a failed one.
        EXPECT_EQ(Call(c.name, args, self_), 0);
        EXPECT_EQ(Points(*Path()), (std::vector<Point>{{1, 2}, {3, 4}, {5, 6}}));
        EXPECT_EQ(Path()->GetKind(), PATH_KIND_SMOOTH);
        EXPECT_TRUE(Path()->GetClosed());
        EXPECT_FLOAT_EQ(self_->x, 300);
        EXPECT_FLOAT_EQ(self_->y, 100);
    }
    EXPECT_TRUE(g_raised.empty());
}

// A detour around the wall is longer than the straight way: a factor of 1
// gives up, a factor of 3 gets there.
TEST_F(MotionPlanning, ThePotentialWalkKeepsToItsLengthBudget) {
    wall_->SetImageYScale(4);
    wall_->SetPosition(316, 88);
    for (const double factor : {1.0, 3.0}) {
        SCOPED_TRACE(factor);
        Reset();
        // Reset has just moved the wall away, so it is put back for each factor; its scale
        // survives Reset.
        wall_->SetPosition(316, 88);
        const double reached =
            Call("mp_potential_path", {R(path_), R(340), R(100), R(4), R(factor), B(false)}, self_);
        EXPECT_EQ(reached, factor > 1 ? 1 : 0);
        // The walk with factor 1 must also have set out before giving up, not been refused at the
        // start.
        EXPECT_GT(Path()->GetNumber(), 2);
        // The straight way from 300 to 340 is 40 long, so the budgets are 40 and 120. The added 4
        // allows the one step that may pass the budget, giving bounds of 44 and 124.
        EXPECT_LE(Path()->GetLength(), float(factor) * 40 + 4);
        EXPECT_FLOAT_EQ(self_->x, 300);
    }
}

TEST_F(MotionPlanning, MissingPathsAndCallersThatAreNoInstanceRaise) {
    RValue held{};
    Value_NewStruct(&held);
    // A struct's object passed where an instance is expected. `held` keeps it alive, so it is
    // freed only after the last call that uses it.
    auto* structure = reinterpret_cast<CInstance*>(held.obj);
    const char* kMissing = "Trying to assign to a non-existing path.";
    const char* kNoInstance = "current self is not an instance";
    struct Case {
        const char* name;
        std::vector<RValue> args;
        bool withPath;
    };
    const Case cases[] = {
        {"mp_linear_step", {R(340), R(100), R(4), B(false)}, false},
        {"mp_linear_step_object", {R(340), R(100), R(4), R(kWall)}, false},
        {"mp_potential_step", {R(340), R(100), R(4), B(false)}, false},
        {"mp_potential_step_object", {R(340), R(100), R(4), R(kWall)}, false},
        {"mp_linear_path", {R(340), R(100), R(4), B(false)}, true},
        {"mp_linear_path_object", {R(340), R(100), R(4), R(kWall)}, true},
        {"mp_potential_path", {R(340), R(100), R(4), R(2), B(false)}, true},
        {"mp_potential_path_object", {R(340), R(100), R(4), R(2), R(kWall)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RValue> args = c.args;
        if (c.withPath) args.insert(args.begin(), R(path_));
        g_raised.clear();
        EXPECT_EQ(Call(c.name, args, structure), 0);
        // The whole list is compared, so a second message would fail as well as a missing one.
        EXPECT_EQ(g_raised, std::vector<std::string>{kNoInstance});
        if (!c.withPath) continue;
        // A missing path is reported first, from an instance or not, and
        // nothing else happens.
        for (CInstance* self : {self_, structure}) {
            Reset();
            // Fifty past the fixture's own path, an index at which no path exists.
            args[0] = R(path_ + 50);
            g_raised.clear();
            EXPECT_EQ(Call(c.name, args, self), 0);
            EXPECT_EQ(g_raised, std::vector<std::string>{kMissing});
            EXPECT_FLOAT_EQ(self_->x, 300);
        }
        // The path began empty, so neither the call from a struct nor the calls with a missing
        // path wrote a point to it.
        EXPECT_EQ(Path()->GetNumber(), 0);
    }
    // The settings need no instance.
    g_raised.clear();
    // 40 differs from the default of 30, so the check below shows that the call took effect and
    // did not just stay quiet.
    Call("mp_potential_settings", {R(40), R(5), R(2), B(true)}, structure);
    EXPECT_TRUE(g_raised.empty());
    EXPECT_FLOAT_EQ(Motion_GetPotentialSettings().maxRotation, 40);
    RValue_Free(&held);
}

TEST_F(MotionPlanning, SettingsAreRaisedToAtLeastOne) {
    struct Case {
        std::vector<double> numbers;
        bool onspot;
        float maxRotation, rotationStep, ahead;
    };
    // Each number is raised by itself: -10, 0.5 and a value that is not a number all become 1,
    // while 2.5 is kept with its fraction.
    const Case cases[] = {
        {{0, 0, 0}, false, 1, 1, 1},
        {{45, 5, 2.5}, true, 45, 5, 2.5f},
        {{-10, 0.5, std::nan("")}, true, 1, 1, 1},
        {{1, 1, 1}, false, 1, 1, 1},
    };
    // Checked before the loop, whose first call already changes the settings.
    const PotentialSettings& defaults = Motion_GetPotentialSettings();
    EXPECT_FLOAT_EQ(defaults.maxRotation, 30);
    EXPECT_FLOAT_EQ(defaults.rotationStep, 10);
    EXPECT_FLOAT_EQ(defaults.ahead, 3);
    EXPECT_TRUE(defaults.rotateOnSpot);
    for (const Case& c : cases) {
        std::vector<RValue> args = RealArguments(c.numbers);
        args.push_back(B(c.onspot));
        Call("mp_potential_settings", args, self_);
        const PotentialSettings& s = Motion_GetPotentialSettings();
        EXPECT_FLOAT_EQ(s.maxRotation, c.maxRotation);
        EXPECT_FLOAT_EQ(s.rotationStep, c.rotationStep);
        EXPECT_FLOAT_EQ(s.ahead, c.ahead);
        EXPECT_EQ(s.rotateOnSpot, c.onspot);
    }
}

// The directions a blocked instance asks about: its look-ahead places (3
// steps of 4 pixels) in the fan's order, only within 30 degrees of where it
// faces; then it turns by 30 on the spot, or stays with the turn off.
TEST_F(MotionPlanning, ABlockedInstanceProbesOnlyDirectionsWithinTheLargestTurn) {
    struct Case {
        const char* what;
        float facing;
        bool onspot;
        std::vector<float> asked;
        float after;
    };
    // Candidates start at the goal's direction, here 0, and move out by 10, the lower side first;
    // the goal's direction is asked twice. Facing 90, a candidate of 50 is 40 away and skipped, so
    // 60 to 120 remain, all from the upper side. The turn on the spot adds 30 to the facing,
    // whichever side the goal is on: 90 becomes 120.
    const Case cases[] = {
        {"facing the goal", 0, true, {0, 0, 350, 10, 340, 20, 330, 30}, 30},
        {"facing up, goal to the right", 90, true, {60, 70, 80, 90, 100, 110, 120}, 120},
        {"facing away: the goal direction itself is past the fan", 180, true, {210, 150, 200, 160, 190, 170}, 210},
        {"no turn on the spot", 0, false, {0, 0, 350, 10, 340, 20, 330, 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Reset leaves the settings alone, so they are set for each case; the facing is set after
        // Reset, which turns the mover to 0.
        Call("mp_potential_settings", {R(30), R(10), R(3), B(c.onspot)}, self_);
        self_->SetDirection(c.facing);
        Recorder recorder;
        EXPECT_FALSE(self_->PotentialStep(400, 100, 4, Recording(&recorder)));
        std::vector<float> asked;
        for (const Point& p : recorder.asked) {
            const float dx = p.x - 300, dy = p.y - 100;
            // 12 is the look-ahead distance, 3 times 4. Once that place is blocked, the step place
            // 4 away is not asked about.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 12, 1e-3);
            asked.push_back(std::round(Math_PointDirection(300, 100, p.x, p.y)));
        }
        // A direction just under 360 rounds to 360, which is the same as 0 in the expected lists.
        for (float& a : asked) a = a == 360 ? 0 : a;
        EXPECT_EQ(asked, c.asked);
        EXPECT_FLOAT_EQ(self_->direction, c.after);
        EXPECT_FLOAT_EQ(self_->x, 300);
    }
}

// A candidate needs both the look-ahead place and the step place free; the
// first candidate that has both is taken.
TEST_F(MotionPlanning, ACandidateNeedsItsLookAheadAndItsStepFree) {
    Recorder recorder;
    recorder.everythingBlocked = false;
    EXPECT_TRUE(Motion_PotentialTryDirection(self_, 10, 4, Recording(&recorder)));
    ASSERT_EQ(recorder.asked.size(), 2u);
    // The look-ahead is asked first and the step second: for 10 degrees, x is about 311.82 and
    // then 303.94. The mover ends at the second place, not the first.
    EXPECT_NEAR(recorder.asked[0].x, 300 + 12 * std::cos(10 * 3.1415927f / 180), 1e-3);
    EXPECT_NEAR(recorder.asked[1].x, 300 + 4 * std::cos(10 * 3.1415927f / 180), 1e-3);
    EXPECT_FLOAT_EQ(self_->x, recorder.asked[1].x);
    EXPECT_FLOAT_EQ(self_->y, recorder.asked[1].y);
    EXPECT_FLOAT_EQ(self_->direction, 10);
    // Beyond the largest turn nothing is asked.
    recorder.asked.clear();
    // The mover now faces 10, so 41 is 31 degrees away, one more than the default largest turn of
    // 30.
    EXPECT_FALSE(Motion_PotentialTryDirection(self_, 41, 4, Recording(&recorder)));
    EXPECT_TRUE(recorder.asked.empty());
    // The wall 6 pixels ahead: the step is free, the look-ahead is not.
    Reset();
    // At 304 the mover's right edge is 312, short of the wall; at the look-ahead place, 312, it is
    // 320 and overlaps.
    wall_->SetPosition(314, 100);
    EXPECT_FALSE(Motion_PotentialTryDirection(self_, 0, 4, Planner_FreeOfSolids(false)));
    EXPECT_FLOAT_EQ(self_->x, 300);
    // Shows that the step place itself is free, so only the look-ahead can have refused the
    // direction.
    EXPECT_TRUE(Command_PlaceFree(self_, 304, 100));
}

// Boxed in, the potential walk turns on the spot without lengthening its
// path; it allows 100 such steps in a row and gives up on the next.
TEST_F(MotionPlanning, APotentialWalkThatCannotMoveGivesUp) {
    // Blocks every place by default, so the mover can only turn.
    Recorder recorder;
    PathAsset path;
    self_->SetDirection(20);
    EXPECT_FALSE(self_->PotentialPath(&path, 400, 100, 4, 10, Recording(&recorder)));
    // The start, 100 allowed still steps and the one that gives up make 102 points. The still
    // steps add points but no length, so the length budget, 10 times the distance of 100, cannot
    // end this walk; the count of still steps does.
    EXPECT_EQ(path.GetNumber(), 1 + PLANNER_MOST_STILL_STEPS + 1);
    EXPECT_EQ(path.GetLength(), 0);
    // The walk turned the mover again and again, yet a failed walk puts the direction back too.
    EXPECT_FLOAT_EQ(self_->direction, 20);
}

}  // namespace

}  // namespace motion_planning_harness_tests
