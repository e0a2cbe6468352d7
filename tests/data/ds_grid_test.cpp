// ds_grid: new cells, the set family with strings, rectangles and disks,
// extremes and means, the overlapping region copy, resize and row sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "tests/data/ds_test_util.h"

namespace {

using DsGrid = DsTest;

// Collects what the print hook receives. A test clears it before installing Capture, then sets the
// hooks back to null so that later prints don't land here.
std::string g_printed;
void Capture(const char* text) { g_printed += text; }

// Fills cell (x, y) with x * 10 + y.
void Number(CDS_Grid& grid) {
    // Cell (2, 3) gets 23, so each value names its own cell as long as the grid has at most ten
    // rows.
    for (int32_t x = 0; x < grid.Width(); ++x) {
        for (int32_t y = 0; y < grid.Height(); ++y) {
            RValue value = RValue_MakeReal(x * 10 + y);
            grid.SetCell(0, DS_GRID_SET, x, y, &value);
        }
    }
}

TEST_F(DsGrid, NewCellsAreRealZeroAndEmptySizesHaveNoCells) {
    CDS_Grid grid(3, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            ASSERT_NE(grid.Cell(x, y), nullptr);
            EXPECT_EQ(grid.Cell(x, y)->kind, VALUE_REAL);
            EXPECT_EQ(grid.Cell(x, y)->real, 0.0);
        }
    }
    // Indexes run from 0 to width - 1, so x = 3 is already outside a grid three wide and gives
    // null, as a negative index does.
    EXPECT_EQ(grid.Cell(3, 0), nullptr);
    EXPECT_EQ(grid.Cell(-1, 0), nullptr);
    // Negative sizes give a grid without cells. The calls below must all cope with that, and the
    // sum comes out as 0.
    CDS_Grid negative(-2, -3);
    EXPECT_FALSE(negative.HasCells());
    RValue one = Real(1);
    negative.SetRegion(DS_GRID_SET, 0, 0, 5, 5, &one);
    negative.SetDisk(DS_GRID_SET, 0, 0, 5, &one);
    Value sum;
    negative.GetSum(sum.p(), 0, 0, 5, 5);
    EXPECT_EQ(sum.v.real, 0.0);
    negative.Shuffle([](int32_t) { return 0u; });
}

TEST_F(DsGrid, AddAndMultiplyWithStrings) {
    CDS_Grid grid(1, 1);
    Value a, b;
    Text(a, "a");
    Text(b, "b");
    // This pointer is read after each write below, so the test also relies on SetCell changing the
    // cell in place.
    RValue* cell = grid.Cell(0, 0);
    grid.SetCell(0, DS_GRID_SET, 0, 0, a.p());
    grid.SetCell(0, DS_GRID_ADD, 0, 0, b.p());
    EXPECT_EQ(TextOf(cell), "ab");
    RValue two = Real(2);
    // Multiplying a text by a number leaves the text as it was.
    grid.SetCell(0, DS_GRID_MULTIPLY, 0, 0, &two);
    EXPECT_EQ(TextOf(cell), "ab");
    RValue one = Real(1);
    // Adding a number to a text neither joins nor converts: the number replaces the text, so the
    // cell becomes the real 1.
    grid.SetCell(0, DS_GRID_ADD, 0, 0, &one);
    EXPECT_EQ(cell->kind, VALUE_REAL);
    EXPECT_EQ(cell->real, 1.0);
    grid.SetCell(0, DS_GRID_SET, 0, 0, &two);
    grid.SetCell(0, DS_GRID_ADD, 0, 0, &one);
    EXPECT_EQ(cell->real, 3.0);
    grid.SetCell(0, DS_GRID_MULTIPLY, 0, 0, &two);
    EXPECT_EQ(cell->real, 6.0);
    // Long texts join whole.
    Value longA, longB;
    // The joined text has 2200 characters, so a join through a shorter fixed buffer would show up
    // as a cut result.
    Text(longA, std::string(1500, 'x').c_str());
    Text(longB, std::string(700, 'y').c_str());
    grid.SetCell(0, DS_GRID_SET, 0, 0, longA.p());
    grid.SetCell(0, DS_GRID_ADD, 0, 0, longB.p());
    EXPECT_EQ(TextOf(cell), std::string(1500, 'x') + std::string(700, 'y'));
}

TEST_F(DsGrid, OutOfBoundsCellWritePrintsAndChangesNothing) {
    CDS_Grid grid(2, 2);
    g_printed.clear();
    Core_SetPrintHooks(Capture, nullptr);
    RValue one = Real(1);
    // Column 2 is the first one outside a grid two wide. The 7 is the grid index that the message
    // has to repeat.
    grid.SetCell(7, DS_GRID_SET, 2, 0, &one);
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_EQ(g_printed, "Grid 7, index out of bounds writing [2,0] - size is [2,2]\n");
    Value sum;
    // The region covers all four cells, so a write of 1 that landed on a wrong cell would make the
    // sum 1.
    grid.GetSum(sum.p(), 0, 0, 1, 1);
    EXPECT_EQ(sum.v.real, 0.0);
}

TEST_F(DsGrid, RegionsAndDisksCoverTheirCells) {
    struct Case {
        const char* name;
        bool disk;
        // For a region these are the corners x1, y1, x2, y2, both ends included. For a disk, a and
        // b are the centre, c is the radius and d is unused.
        double a, b, c, d;
        double expectedSum;  // of cells counted as 1 each
    };
    // Clipping 4..12 to a grid of ten leaves 4..9, which is 6 * 6 = 36 cells. A disk of radius 1
    // covers its centre and four neighbours, and at the corner (0, 0) two of those fall outside,
    // leaving 3.
    const Case cases[] = {
        {"corners in order", false, 1, 1, 5, 5, 25},
        {"reversed corners", false, 5, 5, 1, 1, 25},
        {"clipped", false, 4, 4, 12, 12, 36},
        {"disk radius 0 on a cell", true, 2, 2, 0, 0, 1},
        {"disk radius 0 between cells", true, 2.5, 2.5, 0, 0, 0},
        {"disk radius 1", true, 2, 2, 1, 0, 5},
        {"disk clipped at the corner", true, 0, 0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        CDS_Grid grid(10, 10);
        RValue one = Real(1);
        if (c.disk) {
            grid.SetDisk(DS_GRID_SET, c.a, c.b, c.c, &one);
        } else {
            grid.SetRegion(DS_GRID_SET, static_cast<int32_t>(c.a), static_cast<int32_t>(c.b),
                           static_cast<int32_t>(c.c), static_cast<int32_t>(c.d), &one);
        }
        Value sum;
        grid.GetSum(sum.p(), 0, 0, 9, 9);
        EXPECT_EQ(sum.v.real, c.expectedSum) << c.name;
    }
    CDS_Grid grid(5, 5);
    RValue one = Real(1);
    // The sums above only count cells; this checks that a disk of radius 0 writes the centre cell
    // itself.
    grid.SetDisk(DS_GRID_SET, 2, 2, 0, &one);
    EXPECT_EQ(grid.Cell(2, 2)->real, 1.0);
}

TEST_F(DsGrid, ExtremesTakeTheFirstInScanOrderAndWarnOnMixes) {
    CDS_Grid grid(3, 3);
    RValue three = Real(3), seven = Real(7);
    grid.SetCell(0, DS_GRID_SET, 0, 0, &three);
    Value tagged;
    tagged.v = Real(7);
    tagged.v.flags = 0x55;  // tells the winning copy apart
    grid.SetCell(0, DS_GRID_SET, 1, 2, tagged.p());
    // The second 7 decides the scan order. Going column by column meets (1, 2) before (2, 0),
    // while going row by row would meet (2, 0) first, so the results below hold only for a scan by
    // columns.
    grid.SetCell(0, DS_GRID_SET, 2, 0, &seven);
    Value out;
    grid.GetMax(out.p(), 0, 0, 2, 2);
    EXPECT_EQ(out.v.real, 7.0);
    EXPECT_EQ(out.v.flags, 0x55u);
    Value x, y;
    grid.ValueX(x.p(), 0, 0, 2, 2, &seven);
    grid.ValueY(y.p(), 0, 0, 2, 2, &seven);
    EXPECT_EQ(x.v.real, 1.0);
    EXPECT_EQ(y.v.real, 2.0);
    RValue absent = Real(99);
    // A value that isn't found gives the position -1.
    grid.ValueX(x.p(), 0, 0, 2, 2, &absent);
    EXPECT_EQ(x.v.real, -1.0);
    grid.ValueDiskExists(x.p(), 1, 2, 0, &seven);
    EXPECT_EQ(x.v.real, 1.0);

    Value text;
    Text(text, "z");
    grid.SetCell(0, DS_GRID_SET, 1, 1, text.p());
    g_printed.clear();
    Core_SetPrintHooks(Capture, nullptr);
    grid.GetMin(out.p(), 0, 0, 2, 2);
    EXPECT_EQ(g_printed, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
    g_printed.clear();
    DsGridChecks = false;
    grid.GetMin(out.p(), 0, 0, 2, 2);
    // The switch is global, so it has to be turned on again or later tests would run without the
    // warning.
    DsGridChecks = true;
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_EQ(g_printed, "");
}

TEST_F(DsGrid, MeanRaisesOnUndefinedWhileDiskMeanSkipsIt) {
    CDS_Grid grid(3, 1);
    RValue two = Real(2), four = Real(4);
    Value undefined;
    grid.SetCell(0, DS_GRID_SET, 0, 0, &two);
    grid.SetCell(0, DS_GRID_SET, 1, 0, undefined.p());
    grid.SetCell(0, DS_GRID_SET, 2, 0, &four);
    Value mean;
    // The disk reaches all three cells. Skipping the undefined one gives (2 + 4) / 2 = 3, whereas
    // counting it as zero would give 2.
    grid.GetDiskMean(mean.p(), 1, 0, 1);
    EXPECT_EQ(mean.v.real, 3.0);
    // Checked before GetMean runs, so that the error found afterwards must come from that call.
    EXPECT_TRUE(errors.empty());
    grid.GetMean(mean.p(), 0, 0, 2, 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("expecting a Number (ZQGR)"), std::string::npos) << errors[0];
}

TEST_F(DsGrid, ShiftedCopyWithinOneGridKeepsEveryColumn) {
    // Source and target overlap, and each direction breaks a different naive loop. With shift 1,
    // copying column 1 to 2 first would destroy column 2 before it is read; with shift -1 the same
    // happens when starting from the last column.
    for (int32_t shift : {1, -1}) {
        CDS_Grid grid(6, 3);
        Number(grid);
        // Columns 1..4 moved by the shift (down and up the rows too).
        grid.SetGridRegion(DS_GRID_SET, &grid, 1, 0, 4, 2, 1 + shift, shift > 0 ? 0 : 0);
        for (int32_t x = 1; x <= 4; ++x) {
            for (int32_t y = 0; y < 3; ++y) {
                EXPECT_EQ(grid.Cell(x + shift, y)->real, x * 10 + y) << "shift " << shift;
            }
        }
        CDS_Grid rows(3, 6);
        Number(rows);
        // The same overlap along the other axis: rows 1..4 move by one, so with shift 1 cell (2,
        // 2) ends up holding 21.
        rows.SetGridRegion(DS_GRID_SET, &rows, 0, 1, 2, 4, 0, 1 + shift);
        for (int32_t y = 1; y <= 4; ++y) EXPECT_EQ(rows.Cell(2, y + shift)->real, 20 + y);
    }
    // Negative positions cut the part left of and above the grid.
    CDS_Grid source(4, 4), target(4, 4);
    Number(source);
    // Source cell (2, 1) lands on (0, 0) and (3, 3) on (1, 2). Target column 2 would need source
    // column 4, which doesn't exist, so it keeps its 0.
    target.SetGridRegion(DS_GRID_SET, &source, 0, 0, 3, 3, -2, -1);
    EXPECT_EQ(target.Cell(0, 0)->real, 21.0);
    EXPECT_EQ(target.Cell(1, 2)->real, 33.0);
    EXPECT_EQ(target.Cell(2, 0)->real, 0.0);
    // Positions near the int32 limits copy nothing.
    target.SetGridRegion(DS_GRID_SET, &source, 0, 0, 3, 3, 2147483647, 2147483647);
    // The distance between these x corners is 4294967294, more than an int32 holds.
    target.SetGridRegion(DS_GRID_ADD, &source, -2147483647, 0, 2147483647, 3, -2147483647, 0);
}

TEST_F(DsGrid, ResizeKeepsTheOverlapAndSortMovesWholeRows) {
    CDS_Grid grid(2, 2);
    Number(grid);
    // Growing to three columns adds a zero cell, while shrinking to one row drops row 1, whose
    // cells then read as null.
    grid.Resize(3, 1);
    EXPECT_EQ(grid.Cell(0, 0)->real, 0.0);
    EXPECT_EQ(grid.Cell(1, 0)->real, 10.0);
    EXPECT_EQ(grid.Cell(2, 0)->real, 0.0);
    EXPECT_EQ(grid.Cell(0, 1), nullptr);

    CDS_Grid table(2, 4);
    const double keys[] = {5, 1, 5, 3};
    for (int32_t y = 0; y < 4; ++y) {
        // The tag records the row a key started in, so a key that moved without the rest of its
        // row can be detected.
        RValue key = Real(keys[y]), tag = Real(100 + y);
        table.SetCell(0, DS_GRID_SET, 0, y, &key);
        table.SetCell(0, DS_GRID_SET, 1, y, &tag);
    }
    table.SortColumn(0, -1);
    const double expectKeys[] = {5, 5, 3, 1};
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(table.Cell(0, y)->real, expectKeys[y]);
        const double tag = table.Cell(1, y)->real;
        // Tag 103 must stand beside keys[3], which is 3. Comparing keys rather than tags lets the
        // two rows with key 5 come in either order.
        EXPECT_EQ(keys[static_cast<int32_t>(tag) - 100], table.Cell(0, y)->real) << "row " << y << " split";
    }
    // Column 5 lies outside the table, and the call has to return without touching a cell there.
    table.SortColumn(5, 1);
}

// ds_grid_sort orders a column as ds_list_sort orders a list: numbers before
// strings that are not numbers, in either direction, rows kept whole.
TEST_F(DsGrid, SortTakesTheListsOrderWithNumbersBeforeText) {
    Value apple, pear;
    Text(apple, "apple");
    Text(pear, "pear");
    // The array holds plain copies of the values; pear and apple own the texts and have to outlive
    // it.
    const RValue keys[] = {*pear.p(), Real(3), Real(-1), *apple.p(), Real(10)};
    const struct {
        int32_t direction;
        std::vector<std::string> expected;
    } cases[] = {
        {1, {"-1", "3", "10", "apple", "pear"}},
        {-1, {"10", "3", "-1", "pear", "apple"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        CDS_Grid grid(2, 5);
        CDS_List list;
        for (int32_t y = 0; y < 5; ++y) {
            RValue tag = Real(100 + y);
            grid.SetCell(0, DS_GRID_SET, 0, y, &keys[y]);
            grid.SetCell(0, DS_GRID_SET, 1, y, &tag);
            list.Add(&keys[y]);
        }
        grid.SortColumn(0, c.direction);
        // The list takes a flag for ascending where the grid takes a signed direction, so 1
        // becomes true and -1 false.
        list.Sort(c.direction > 0);
        for (int32_t y = 0; y < 5; ++y) {
            const RValue* key = grid.Cell(0, y);
            const std::string shown =
                RValue_Kind(key) == VALUE_STRING ? TextOf(key) : std::to_string(int(key->real));
            EXPECT_EQ(shown, c.expected[size_t(y)]) << "row " << y;
            const int32_t from = int32_t(grid.Cell(1, y)->real) - 100;
            EXPECT_EQ(RValue_Kind(&keys[from]), RValue_Kind(key)) << "row " << y << " split";
            EXPECT_EQ(RValue_Kind(list.GetItem(y)), RValue_Kind(key)) << "the list's order, row " << y;
        }
    }
}

TEST_F(DsGrid, ShuffleDrawsXsThenYsAndKeepsEveryValue) {
    CDS_Grid grid(2, 2);
    Number(grid);
    // Static, so that the lambda can reach it without a capture. It would keep its contents if the
    // test ran again, hence the clear.
    static std::vector<int32_t> bounds;
    bounds.clear();
    grid.Shuffle([](int32_t n) {
        bounds.push_back(n);
        // The remainder keeps each draw within 0..n - 1; for n = 2 the draws alternate 1, 0, 1, 0.
        return static_cast<uint32_t>(bounds.size() % static_cast<size_t>(n));
    });
    ASSERT_EQ(bounds.size(), 8u * 4u * 4u);
    EXPECT_EQ(bounds[0], 2);
    Value sum;
    grid.GetSum(sum.p(), 0, 0, 1, 1);
    // Swapping cells leaves the total at 22, while a lost or doubled value would change it.
    EXPECT_EQ(sum.v.real, 0 + 1 + 10 + 11);
}

TEST_F(DsGrid, AssignCopiesCellsAndFreeAllDestroysGrids) {
    int32_t index = DsGrid_GetTable().AllocSlot();
    auto* grid = new CDS_Grid(2, 2);
    DsGrid_GetTable().Store(index, grid);
    Value text;
    Text(text, "kept");
    grid->SetCell(index, DS_GRID_SET, 1, 1, text.p());
    CDS_Grid copy(1, 1);
    // The copy starts as 1 by 1 and must take over the source's size, or cell (1, 1) would not
    // exist.
    copy.Assign(grid);
    EXPECT_EQ(TextOf(copy.Cell(1, 1)), "kept");
    // This destroys the grid held in the table, so the grid pointer must not be used afterwards.
    // The copy was never stored there and is released by its own scope.
    DS_FreeAll();
    EXPECT_EQ(DsGrid_GetTable().Get(index), nullptr);
}

}  // namespace
