// The path_*, path_start and mp_grid_* built-ins as the real runner
// registers them, called through the registry on the collision test game's
// instances: following edge cases and end actions, the missing-path answers
// and messages, the grid search's rules, blocking by instances and the
// copies between motion-planning grids and ds_grids.
#include <cmath>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/physics/motion_grid.h"
#include "runner/physics/path_asset.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"
#include "tests/support/heap_peak.h"

namespace path_builtins_harness_tests {

namespace {

using namespace collisiongame;

class PathBuiltins : public CollisionGame {
protected:
    void SetUp() override {
        CollisionGame::SetUp();
        self_ = I(kDeco1);
        self_->SetPosition(300, 100);
    }
    double Real(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        RValue r = CallRegistered(name, args, self);
        double value = RValue_Kind(&r) == VALUE_REAL ? r.real : (RValue_Kind(&r) == VALUE_REF ? RValue_RefIndex(&r) : -999);
        RValue_Free(&r);
        for (RValue& a : args) RValue_Free(&a);
        return value;
    }
    void Run(const char* name, std::vector<RValue> args, CInstance* self = nullptr) { Real(name, std::move(args), self); }
    // An open straight path through the points (speed 100 unless given).
    int32_t Line(std::vector<PathPoint> points) {
        const auto path = int32_t(Real("path_add", {}));
        Run("path_set_closed", {R(path), B(false)});
        for (const PathPoint& p : points) Run("path_add_point", {R(path), R(p.x), R(p.y), R(p.speed)});
        return path;
    }
    PathTimelineState& State() { return self_->PathTimeline(); }

    CInstance* self_ = nullptr;
};

TEST_F(PathBuiltins, StartingPathsFollowsTheEdgeCases) {
    // One point: length 0, so no path is followed.
    const int32_t dot = Line({{5, 5}});
    Run("path_start", {R(dot), R(4), R(0), B(true)}, self_);
    EXPECT_EQ(State().pathIndex, -1);

    // Absolute with a negative speed: at the last point, running backwards.
    const int32_t line = Line({{0, 0}, {100, 0}});
    Run("path_start", {R(line), R(-4), R(0), B(true)}, self_);
    EXPECT_EQ(State().pathIndex, line);
    EXPECT_EQ(State().pathPosition, 1.0f);
    EXPECT_EQ(self_->x, 100.0f);
    self_->AdvancePath();
    EXPECT_FLOAT_EQ(self_->x, 96.0f);

    // Relative with a negative speed: the origin is where the instance
    // stands, and the position starts at the far end.
    self_->SetPosition(300, 100);
    Run("path_start", {R(line), R(-10), R(0), B(false)}, self_);
    EXPECT_EQ(State().pathPosition, 1.0f);
    self_->AdvancePath();
    EXPECT_FLOAT_EQ(self_->x, 390.0f);
    EXPECT_FLOAT_EQ(self_->y, 100.0f);

    Run("path_end", {}, self_);
    EXPECT_EQ(State().pathIndex, -1);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(PathBuiltins, EndActionsAndPointSpeeds) {
    const int32_t line = Line({{0, 0}, {100, 0}});
    // Restart at speed 5: 0.05 a step; on the step that reaches 1 the
    // position wraps to 0 and the instance stands at the start.
    Run("path_start", {R(line), R(5), R(1), B(true)}, self_);
    float expected = 0;
    int32_t endStep = -1;
    for (int32_t step = 1; step <= 25 && endStep < 0; ++step) {
        expected = std::fmin(expected + 0.05f, 1.0f);
        const bool ended = self_->AdvancePath();
        EXPECT_EQ(ended, expected >= 1.0f) << step;
        if (ended) {
            endStep = step;
            EXPECT_EQ(State().pathPosition, 0.0f);
            EXPECT_FLOAT_EQ(self_->x, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(State().pathPosition, expected) << step;
        }
    }
    EXPECT_GE(endStep, 20);
    EXPECT_LE(endStep, 21);

    // Reverse: the speed changes sign at each end, the position stays in 0..1.
    Run("path_start", {R(line), R(15), R(3), B(true)}, self_);
    int32_t flips = 0;
    float lastSpeed = State().pathSpeed;
    for (int32_t step = 0; step < 40; ++step) {
        self_->AdvancePath();
        EXPECT_GE(State().pathPosition, 0.0f);
        EXPECT_LE(State().pathPosition, 1.0f);
        if (State().pathSpeed != lastSpeed) ++flips;
        lastSpeed = State().pathSpeed;
    }
    EXPECT_GE(flips, 4);
    EXPECT_EQ(std::fabs(lastSpeed), 15.0f);

    // A point speed of 50 at the middle halves the progress there.
    const int32_t slow = Line({{0, 0, 100}, {50, 0, 50}, {100, 0, 100}});
    Run("path_start", {R(slow), R(5), R(0), B(true)}, self_);
    self_->SetPathPosition(0.5f);
    self_->AdvancePath();
    EXPECT_FLOAT_EQ(State().pathPosition, 0.525f);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(PathBuiltins, MissingPathsAnswerAndRaiseTheirMessages) {
    const int32_t gone = Line({{0, 0}});
    const int32_t live = Line({{0, 0}, {10, 0}});
    EXPECT_EQ(Real("path_delete", {R(gone)}), 1.0);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double result;  // -999: undefined
        const char* message;  // null: none
    };
    const Case cases[] = {
        {"path_get_point_speed", {R(live), R(7)}, 1, nullptr},
        {"path_get_point_speed", {R(gone), R(0)}, -1, nullptr},
        {"path_get_length", {R(gone)}, -1, nullptr},
        {"path_get_closed", {R(gone)}, 0, nullptr},
        {"path_get_x", {R(gone), R(0.5)}, -1, nullptr},
        {"path_exists", {R(gone)}, 0, nullptr},
        {"path_exists", {R(99)}, 0, nullptr},
        {"path_duplicate", {R(gone)}, 0, "Trying to duplicate non-existing path."},
        {"path_delete", {R(gone)}, 0, "Trying to delete non-existing path."},
        {"path_append", {R(gone), R(live)}, -999, "Appending to non-existing path."},
        {"path_append", {R(live), R(gone)}, -999, "Appending a non-existing path."},
        {"path_assign", {R(live), R(gone)}, -999, "Error assigning a path."},
        {"draw_path", {R(gone), R(0), R(0), B(true)}, -999, "Trying to drawn non-existing path."},
        {"mp_grid_create", {R(0), R(0), R(4), R(4), R(0), R(16)}, -1, "mp_grid_create :: invalid cell size 0 x 16"},
        {"mp_grid_create", {R(0), R(0), R(-4), R(4), R(16), R(16)}, -1,
         "mp_grid_create :: invalid grid size -4 x 4 cells"},
        {"mp_grid_create", {R(0), R(0), R(65536), R(65536), R(16), R(16)}, -1,
         "mp_grid_create :: invalid grid size 65536 x 65536 cells"},
        // Within int32 but past the most cells a grid holds (4 GiB of cells).
        {"mp_grid_create", {R(0), R(0), R(32768), R(32768), R(16), R(16)}, -1,
         "mp_grid_create :: invalid grid size 32768 x 32768 cells"},
        {"mp_grid_create", {R(0), R(0), R(4097), R(4096), R(16), R(16)}, -1,
         "mp_grid_create :: invalid grid size 4097 x 4096 cells"},
        {"path_start", {R(live), R(1), R(0), B(true)}, -999,
         "path_start :: function cannot be called from outside the scope of an instance"},
        {"path_end", {}, -999, "path_end :: function cannot be called from outside the scope of an instance"},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        EXPECT_EQ(Real(c.name, c.args), c.result) << c.name;
        if (c.message == nullptr) {
            EXPECT_TRUE(g_raised.empty()) << c.name << ": " << (g_raised.empty() ? "" : g_raised[0]);
        } else {
            EXPECT_EQ(g_raised, std::vector<std::string>{c.message}) << c.name;
        }
    }
    // A path index past the slots is an argument error.
    g_raised.clear();
    EXPECT_EQ(Real("path_get_length", {R(99)}), -1.0);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_NE(g_raised[0].find("argument 1 invalid reference to (path) - requested 99 max is 2"), std::string::npos)
        << g_raised[0];
    // Assigning a path to itself says so, then fails.
    g_raised.clear();
    Run("path_assign", {R(live), R(live)});
    EXPECT_EQ(g_raised, (std::vector<std::string>{"ERROR: Can not assign a path to itself!", "Error assigning a path."}));
}

TEST_F(PathBuiltins, GridSearchRules) {
    const int32_t path = Line({{1, 1}, {2, 2}});
    const auto grid = int32_t(Real("mp_grid_create", {R(100), R(100), R(3), R(3), R(16), R(16)}));
    ASSERT_EQ(grid, 0);
    auto route = [&](double xs, double ys, double xg, double yg, bool diagonal) {
        return Real("mp_grid_path", {R(grid), R(path), R(xs), R(ys), R(xg), R(yg), B(diagonal)});
    };
    auto points = [&] {
        std::vector<std::pair<float, float>> out;
        const PathAsset* p = Path_Find(path);
        for (int32_t i = 0; i < p->GetNumber(); ++i) out.push_back({p->GetPoint(i).x, p->GetPoint(i).y});
        return out;
    };
    // Less than a cell left of the grid still maps to column 0; one cell:
    // start then goal.
    EXPECT_EQ(route(90, 104, 110, 110, false), 1.0);
    EXPECT_EQ(points(), (std::vector<std::pair<float, float>>{{90, 104}, {110, 110}}));
    EXPECT_FALSE(Path_Find(path)->GetClosed());
    EXPECT_EQ(Path_Find(path)->GetKind(), 0u);

    // Blocking (1, 0): the diagonal to (1, 1) beside it is never taken.
    Run("mp_grid_add_cell", {R(grid), R(1), R(0)});
    EXPECT_EQ(route(108, 108, 124, 124, true), 1.0);
    EXPECT_EQ(points(), (std::vector<std::pair<float, float>>{{108, 108}, {108, 124}, {124, 124}}));
    // Free diagonals are taken.
    EXPECT_EQ(route(108, 140, 124, 124, true), 1.0);
    EXPECT_EQ(points().size(), 2u);

    // A failed search leaves the path as it was.
    const auto before = points();
    for (int32_t row = 0; row < 3; ++row) Run("mp_grid_add_cell", {R(grid), R(1), R(row)});
    EXPECT_EQ(route(108, 108, 140, 108, true), 0.0);
    EXPECT_EQ(route(108, 108, 124, 108, true), 0.0) << "a blocked goal";
    EXPECT_EQ(route(108, 108, 999, 108, true), 0.0) << "a goal outside";
    EXPECT_EQ(points(), before);
    // Labels never outlive a search.
    for (int32_t h = 0; h < 3; ++h) {
        for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(MPGrid_GetCell(grid, h, v), h == 1 ? -1 : 0) << h << v;
    }
    EXPECT_EQ(Real("mp_grid_get_cell", {R(grid), R(1), R(2)}), -1.0);
    EXPECT_EQ(Real("mp_grid_get_cell", {R(grid), R(5), R(0)}), -1.0);
    EXPECT_EQ(Real("mp_grid_get_cell", {R(grid), R(0), R(0)}), 0.0);

    // Rectangles: every cell the box touches.
    Run("mp_grid_clear_all", {R(grid)});
    Run("mp_grid_add_rectangle", {R(grid), R(130), R(140), R(116), R(300)});
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), 0);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 2), -1);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 1), 0);
    Run("mp_grid_clear_rectangle", {R(grid), R(0), R(0), R(1000), R(1000)});
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 2), 0);

    // Ids are reused from the lowest empty slot.
    const auto second = int32_t(Real("mp_grid_create", {R(0), R(0), R(1), R(1), R(8), R(8)}));
    EXPECT_EQ(second, 1);
    Run("mp_grid_destroy", {R(grid)});
    EXPECT_EQ(Real("mp_grid_create", {R(0), R(0), R(1), R(1), R(8), R(8)}), 0.0);
    g_raised.clear();
    Run("mp_grid_path", {R(grid), R(77), R(0), R(0), R(0), R(0), B(false)});
    EXPECT_EQ(g_raised, std::vector<std::string>{"Trying to assign to a non-existing path."});
    int32_t count = 0, highest = 0, slots = 0;
    MPGrid_GetStats(&count, &highest, &slots);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(highest, 1);
    EXPECT_EQ(slots, 2);
}

// A search takes no new memory once the search queue, the list of the cells
// it labelled and the path's points have their room, and frees exactly the
// cells it labelled: the next search on the grid meets it as it was.
TEST_F(PathBuiltins, RepeatedSearchesTakeNoNewMemoryAndLeaveTheGridAsItWas) {
    const int32_t path = Line({{1, 1}, {2, 2}});
    const auto grid = int32_t(Real("mp_grid_create", {R(0), R(0), R(256), R(256), R(4), R(4)}));
    ASSERT_GE(grid, 0);
    Run("mp_grid_add_rectangle", {R(grid), R(40), R(0), R(44), R(900)});
    auto route = [&] { return Real("mp_grid_path", {R(grid), R(path), R(2), R(2), R(100), R(2), B(true)}); };
    ASSERT_EQ(route(), 1.0);
    const int32_t points = Path_Find(path)->GetNumber();
    const heap_peak::Figures again = heap_peak::Measure([&] {
        for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(route(), 1.0);
    });
    // The calls' own values are all that is made (a block or two each).
    EXPECT_LE(again.allocations, 2 * 20) << "no point list is made per search";
    EXPECT_LE(again.peakBytes, 4096);
    EXPECT_EQ(Path_Find(path)->GetNumber(), points);
    const CGrid* cells = MPGrid_Find(grid);
    for (int32_t h = 0; h < cells->hcells; ++h) {
        for (int32_t v = 0; v < cells->vcells; ++v) {
            const int32_t value = MPGrid_GetCell(grid, h, v);
            ASSERT_TRUE(value == 0 || value == -1) << h << ", " << v << ": " << value;
        }
    }
}

TEST_F(PathBuiltins, InstancesBlockTheCellsTheirBoxesCover) {
    const bool legacy = Sprite_InclusiveBBox();
    for (bool mode : {false, true}) {
        Sprite_SetInclusiveBBox(mode);
        self_->SetPosition(300, 100);
        self_->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        self_->UpdateCollisionSkeleton(true);
        const float right = self_->bboxRight;
        ASSERT_EQ(right, std::floor(right));
        // Column 1 ends exactly on the box's right edge.
        const auto grid = int32_t(Real("mp_grid_create", {R(right - 32), R(self_->bboxTop), R(4), R(1), R(16), R(16)}));
        Run("mp_grid_add_instances", {R(grid), R(kDeco), B(false)});
        EXPECT_EQ(MPGrid_GetCell(grid, 1, 0), -1) << mode;
        EXPECT_EQ(MPGrid_GetCell(grid, 2, 0), mode ? -1 : 0) << "legacy mode: " << mode;
        EXPECT_EQ(MPGrid_GetCell(grid, 3, 0), 0) << mode;
        Run("mp_grid_clear_all", {R(grid)});
        Run("mp_grid_add_instances", {R(grid), R(kDeco), B(true)});
        EXPECT_EQ(MPGrid_GetCell(grid, 1, 0), -1) << "precise: " << mode;
        EXPECT_EQ(MPGrid_GetCell(grid, 3, 0), 0) << "precise: " << mode;
        Run("mp_grid_destroy", {R(grid)});
    }
    Sprite_SetInclusiveBBox(legacy);
}

TEST_F(PathBuiltins, CopiesBetweenMotionGridsAndDsGrids) {
    const auto grid = int32_t(Real("mp_grid_create", {R(0), R(0), R(2), R(2), R(8), R(8)}));
    Run("mp_grid_add_cell", {R(grid), R(1), R(0)});
    const auto ds = int32_t(Real("ds_grid_create", {R(2), R(2)}));
    const auto wrong = int32_t(Real("ds_grid_create", {R(3), R(2)}));
    g_raised.clear();
    Run("mp_grid_to_ds_grid", {R(grid), R(wrong)});
    Run("mp_grid_to_ds_grid", {R(grid), R(99)});
    Run("ds_grid_to_mp_grid", {R(wrong), R(grid)});
    Run("ds_grid_to_mp_grid", {R(ds), R(7)});
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Error, grid sizes do not match (mp_grid_to_ds_grid) ",
                                                  "Invalid source or destination grid",
                                                  "ds_grid_to_mp_grid :: Error, grid sizes do not match",
                                                  "ds_grid_to_mp_grid :: Invalid source or destination grid"}));
    Run("mp_grid_to_ds_grid", {R(grid), R(ds)});
    CDS_Grid* cells = DsGrid_GetTable().Get(ds);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(RValue_AsReal(cells->Cell(1, 0)), -1.0);
    EXPECT_EQ(RValue_AsReal(cells->Cell(0, 1)), 0.0);

    // Back: without a function every non-zero value blocks; with abs() as
    // the function only answers above one half do.
    const double values[2][2] = {{0, 1}, {0.25, -3}};  // [v][h]
    for (int32_t v = 0; v < 2; ++v) {
        for (int32_t h = 0; h < 2; ++h) {
            RValue_Free(cells->Cell(h, v));
            RValue_InitReal(cells->Cell(h, v), values[v][h]);
        }
    }
    g_raised.clear();
    Run("ds_grid_to_mp_grid", {R(ds), R(grid)});
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), 0);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 1), -1);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 1), -1);
    int32_t abs = -1;
    ASSERT_TRUE(Function_FindByName("abs", &abs));
    Run("ds_grid_to_mp_grid", {R(ds), R(grid), R(abs)}, self_);
    EXPECT_TRUE(g_raised.empty()) << (g_raised.empty() ? "" : g_raised[0]);
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 0), 0);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 0), -1);
    EXPECT_EQ(MPGrid_GetCell(grid, 0, 1), 0);
    EXPECT_EQ(MPGrid_GetCell(grid, 1, 1), -1);
}

}  // namespace

}  // namespace path_builtins_harness_tests
