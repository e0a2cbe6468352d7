// The direct grid and stack entry points of game code, with the grid checks
// switched by the release mode as the runner's start-up installs it.
#include <gtest/gtest.h>

#include <string>

#include "app_test_util.h"
#include "runner/app/builtin_families.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/vm/authoring_ds.h"
#include "runner/vm/function_registry.h"

namespace {

// Calls the grid and stack entry points directly with C++ values and checks what they store,
// return and report. Each test takes the handle that a create call writes, cuts it down to a table
// index and looks the structure up in its table. Reports can land in the captured output or in the
// raised text, so the miss test reads both. The release mode and the tables outlive a test, so
// teardown switches the grid checks back on and frees every structure.
class DsGridDirect : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        InitVNLFunctions();
    }
    void TearDown() override {
        Function_SelectReleaseMode(true);
        DS_FreeAll();
        AppTest::TearDown();
    }
    // The index is the low 32 bits of the handle; all ones there come out as -1, the mark of a
    // failed create.
    static int32_t Index(const RValue& handle) { return static_cast<int32_t>(handle.v64 & 0xFFFFFFFF); }
    void Clear() {
        output.text.clear();
        raised.clear();
    }
};

TEST_F(DsGridDirect, CreateTakesEmptySizesAndRefusesNegativeOnes) {
    RValue handle{};
    DsGrid_Create(&handle, 0, 5);
    ASSERT_EQ(handle.kind, VALUE_REF);
    const CDS_Grid* grid = DsGrid_GetTable().Get(Index(handle));
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->HasCells());
    EXPECT_EQ(grid->Height(), 5);
    // The handle still holds the first grid here, so reading -1 afterwards shows that a refused
    // size overwrites it.
    DsGrid_Create(&handle, -1, 5);
    EXPECT_EQ(Index(handle), -1);
    EXPECT_NE(raised.find("ds_grid_create :: invalid ds_grid size (-1, 5)"), std::string::npos) << raised;
}

TEST_F(DsGridDirect, ChecksWarnWhileOnAndMissesAreSilentInReleaseMode) {
    RValue handle{};
    DsGrid_Create(&handle, 4, 3);
    // The expected warnings name grid 0, so this grid must be the first one in the table.
    const int32_t grid = Index(handle);
    RValue gone{};
    DsGrid_Create(&gone, 2, 2);
    Ds_DestroyWithNested(DS_KIND_GRID, Index(gone));
    const RValue seven = RValue_MakeReal(7);

    struct Miss {
        int32_t grid, x, y;
        const char* writing;  // the warning while checks are on
    };
    const Miss misses[] = {
        {grid, -1, 0, "Grid 0, index out of bounds writing [-1,0] - size is [4,3]"},
        {grid, 4, 0, "Grid 0, index out of bounds writing [4,0] - size is [4,3]"},
        {grid, 0, 3, "Grid 0, index out of bounds writing [0,3] - size is [4,3]"},
        {Index(gone), 0, 0, "Data structure with index does not exist."},
        {99, 0, 0, "Data structure with index does not exist."},
        {-5, 0, 0, "Data structure with index does not exist."},
    };
    for (const bool checked : {false, true}) {
        Function_SelectReleaseMode(checked);
        EXPECT_EQ(DsGridChecks, checked);
        for (const Miss& m : misses) {
            Clear();
            DsGrid_Set(m.grid, m.x, m.y, &seven);
            // Starts as a real, so a read that left the result untouched would fail the undefined
            // check.
            RValue cell = RValue_MakeReal(1);
            DsGrid_Get(&cell, m.grid, m.x, m.y);
            EXPECT_EQ(cell.kind, VALUE_UNDEFINED);
            const std::string said = output.text + raised;
            if (checked) {
                EXPECT_NE(said.find(m.writing), std::string::npos) << said;
            } else {
                EXPECT_EQ(said, "") << m.writing;
            }
        }
        // The region 0,0 to 3,2 covers the whole 4 by 3 grid, so one stray 7 would make the sum 7
        // instead of 0.
        RValue sum = RValue_MakeReal(-1);
        DsGrid_GetTable().Get(grid)->GetSum(&sum, 0, 0, 3, 2);
        EXPECT_EQ(sum.real, 0.0) << "a miss stored something";
    }
    Clear();
    // Relies on the loop above ending with the checks on. The result overwrites the handle, which
    // is why the index was copied out earlier.
    DsGrid_Get(&handle, grid, -1, 0);
    EXPECT_NE(output.text.find("Grid 0, index out of bounds reading [-1,0] - size is [4,3]"), std::string::npos)
        << output.text;

    for (const bool checked : {true, false}) {
        Function_SelectReleaseMode(checked);
        DsGrid_Set(grid, 3, 2, &seven);
        RValue cell{};
        DsGrid_Get(&cell, grid, 3, 2);
        EXPECT_EQ(cell.real, 7.0);
    }
}

TEST_F(DsGridDirect, StackCreateAndPushValues) {
    RValue handle{};
    DsStack_Create(&handle);
    const RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2);
    // The count includes the handle in front, so 3 arguments push 2 values, left to right, leaving
    // 2 on top.
    const RValue* values[] = {&handle, &one, &two};
    DsStack_PushValues(3, values);
    const CDS_Stack* stack = DsStack_GetTable().Get(Index(handle));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->Size(), 2);
    EXPECT_EQ(stack->Top()->real, 2.0);
}

}  // namespace
