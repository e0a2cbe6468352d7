// A full read-and-write pass over a 625 x 625 grid through the direct grid
// entry points, with the grid checks on and off, beside the same pass over
// a plain array of values: the cost of the handle and bounds tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/vm/authoring_ds.h"

namespace {

constexpr int32_t kSide = 625;

// Each cell read, one added, written back.
void BM_DsGridPass(benchmark::State& state, bool checked) {
    DsGridChecks = checked;
    RValue handle{};
    DsGrid_Create(&handle, kSide, kSide);
    const auto grid = static_cast<int32_t>(handle.v64 & 0xFFFFFFFF);
    RValue cell{};
    RValue_InitUndefined(&cell);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                DsGrid_Get(&cell, grid, x, y);
                cell.real += 1.0;
                DsGrid_Set(grid, x, y, &cell);
            }
        }
    }
    benchmark::DoNotOptimize(cell.real);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    DS_FreeAll();
    DsGridChecks = true;
}

void BM_PlainArrayPass(benchmark::State& state) {
    std::vector<RValue> cells(static_cast<size_t>(kSide) * kSide, RValue_MakeReal(0));
    RValue cell{};
    RValue_InitUndefined(&cell);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                RValue_Assign(&cell, &cells[static_cast<size_t>(x + y * kSide)]);
                cell.real += 1.0;
                RValue_Assign(&cells[static_cast<size_t>(x + y * kSide)], &cell);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK_CAPTURE(BM_DsGridPass, checked, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DsGridPass, release, false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrayPass)->Unit(benchmark::kMillisecond);

}  // namespace
