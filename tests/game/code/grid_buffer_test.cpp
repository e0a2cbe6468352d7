// The byte-grid functions in the real start-up: cells as unsigned bytes at
// y * width + x, neighbour sums that run on from row to row, and reads
// outside the buffer.
#include <string>

#include "tests/game/code/game_code_fixture.h"

namespace grid_buffer_test {

VNL_FUNC(buffer_create);
VNL_FUNC(buffer_delete);
VNL_FUNC(buffer_fill);
VNL_FUNC(buffer_tell);

class GridBuffer : public game_code_fixture::GameRun {
protected:
    vnl::Value Grid(const char* function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("grid_buffer_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, Global(function), args);
    }
    // A fixed buffer of size bytes, all the byte given.
    vnl::Value Buffer(int32_t size, int32_t fill) {
        const vnl::Value buffer = Call(vnl_fn_buffer_create, {size, 0, 1});
        Call(vnl_fn_buffer_fill, {buffer, 0, 1, fill, size});
        return buffer;
    }
};

TEST_F(GridBuffer, CellsAreBytesAndNeighboursRunOnFromRowToRow) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    const vnl::Value ones = Buffer(9, 1);
    EXPECT_EQ(Grid("grid_count_neighbors", {ones, 3, 1, 1}).Real(), 8);
    EXPECT_EQ(Grid("grid_get", {ones, 3, 1, 1}).Real(), 1);

    EXPECT_TRUE(Grid("grid_set", {ones, 3, 2, 2, 300}).IsUndefined());
    EXPECT_EQ(Grid("grid_get", {ones, 3, 2, 2}).Real(), 44) << "the low 8 bits";
    Grid("grid_set", {ones, 3, 0, 0, 255});
    EXPECT_EQ(Grid("grid_get", {ones, 3, 0, 0}).Real(), 255) << "unsigned";
    EXPECT_EQ(Call(vnl_fn_buffer_tell, {ones}).Real(), 0) << "the buffer's position never moves";

    // Width 3, 4 rows, a 1 only in cell (2, 1): it is the left neighbour of
    // (0, 2), the row above's last cell.
    const vnl::Value rows = Buffer(12, 0);
    Grid("grid_set", {rows, 3, 2, 1, 1});
    const struct {
        int32_t x, y;
        double count;
    } cells[] = {{0, 2, 1}, {1, 1, 1}, {1, 2, 1}, {2, 2, 1}, {0, 1, 1}, {2, 1, 0}, {1, 3, 0}};
    for (const auto& cell : cells) {
        EXPECT_EQ(Grid("grid_count_neighbors", {rows, 3, cell.x, cell.y}).Real(), cell.count)
            << cell.x << "," << cell.y;
    }

    // Reads outside the buffer: undefined from grid_get, 0 in a sum.
    EXPECT_TRUE(Grid("grid_get", {rows, 3, 0, 4}).IsUndefined());
    EXPECT_TRUE(Grid("grid_get", {rows, 3, 0, -1}).IsUndefined());
    const vnl::Value all = Buffer(12, 1);
    EXPECT_EQ(Grid("grid_count_neighbors", {all, 3, 1, 0}).Real(), 5) << "a first-row cell gives a number";
    EXPECT_EQ(Grid("grid_count_neighbors", {all, 3, 0, 0}).Real(), 4) << "offset -1 is outside";
    EXPECT_EQ(Grid("grid_count_neighbors", {all, 3, 2, 3}).Real(), 4) << "last cell";
    for (const vnl::Value& buffer : {ones, rows, all}) Call(vnl_fn_buffer_delete, {buffer});
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace grid_buffer_test
