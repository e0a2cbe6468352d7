// Paths and motion-planning grids: the breadth-first search on a 256 x 256
// grid with 30 % of its cells blocked (one fixed pattern, corner to corner),
// and computing a 100-point smooth path at precision 8.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "runner/physics/motion_grid.h"
#include "runner/physics/path_asset.h"

namespace {

void BM_GridFindPath(benchmark::State& state) {
    constexpr int32_t kCells = 256, kSize = 8;
    const int32_t grid = MPGrid_Create(0, 0, kCells, kCells, kSize, kSize);
    // The library may call the function several times to settle its iteration count; seeding here
    // gives each call, and both diagonal settings, the same blocked cells.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> chance(0.0f, 1.0f);
    for (int32_t h = 0; h < kCells; ++h) {
        for (int32_t v = 0; v < kCells; ++v) {
            // The 2 x 2 cells at both corners stay open, so start and goal are never blocked. They
            // draw no random number, so resizing them shifts the pattern of the cells that follow.
            const bool end = (h < 2 && v < 2) || (h >= kCells - 2 && v >= kCells - 2);
            if (!end && chance(random) < 0.3f) MPGrid_AddCell(grid, h, v);
        }
    }
    const bool diagonal = state.range(0) != 0;
    PathAsset path;
    int64_t found = 0;
    for (auto _ : state) {
        // Positions are in pixels: 4 is the middle of cell 0, and 256 * 8 - 4 = 2044 the middle of
        // cell 255.
        found += MPGrid_Find(grid)->FindPath(&path, 4, 4, kCells * kSize - 4, kCells * kSize - 4, diagonal) ? 1 : 0;
        benchmark::DoNotOptimize(path.GetLength());
    }
    // Each search is the same, so this reads 1 if the goal was reached and 0 if not.
    state.counters["found"] = double(found) / double(state.iterations());
    state.counters["points"] = path.GetNumber();
    state.SetItemsProcessed(state.iterations());
    MPGrid_FreeAll();
}
BENCHMARK(BM_GridFindPath)->Arg(0)->Arg(1);

void BM_SmoothPathCompute(benchmark::State& state) {
    PathAsset path;
    path.SetKind(1);
    path.SetClosed(false);
    path.SetPrecision(8);
    std::mt19937 random(777);
    std::uniform_real_distribution<float> place(0.0f, 1000.0f);
    for (int i = 0; i < 100; ++i) path.AddPoint(place(random), place(random), 100);
    for (auto _ : state) {
        // The points stay unchanged between iterations, so each one repeats the same computation.
        path.Compute();
        benchmark::DoNotOptimize(path.GetLength());
    }
    state.counters["computed"] = double(path.Computed().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmoothPathCompute);

}  // namespace
