// The instance spatial index: inserts, moves (remove and insert) and box
// searches per second in trees of 10,000 and 100,000 entries; and a frame of
// a room of 10,000 moving decoration instances (no collision events, not
// solid), which must do no index work: the counters show the entries and
// the refresh list after the frames. Work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/physics/spatial_index.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "bench/crowd_room.h"

namespace {

struct Entry {
    float min[2];
    float max[2];
};

// Boxes of 16 to 48 units over a square whose side grows with the count so
// that the density stays the same.
std::vector<Entry> Boxes(int32_t count, uint32_t seed) {
    std::vector<Entry> boxes(static_cast<size_t>(count));
    const uint32_t side = uint32_t(count) * 4;
    for (Entry& e : boxes) {
        // A fixed seed gives the same boxes on every run, which keeps results comparable; the
        // unsigned arithmetic wraps by definition.
        seed = seed * 1103515245u + 12345u;
        const float x = float((seed >> 4) % side);
        seed = seed * 1103515245u + 12345u;
        // The remainder is taken before the division: with 10,000 entries side is 40,000, so x
        // runs from 0 to 39,999 and y from 0 to 624.
        const float y = float((seed >> 4) % side / 64);
        // Width and height share this one value, 16 to 47, taken from higher bits of the same seed
        // that gave y.
        const float w = float(16 + (seed >> 20) % 32);
        e = Entry{{x, y}, {x + w, y + w}};
    }
    return boxes;
}

// Stand-in instance references: the tree only compares and returns them.
CInstance* Ref(std::vector<char>& keys, size_t i) {
    return reinterpret_cast<CInstance*>(&keys[i]);
}

void BM_TreeInsert(benchmark::State& state) {
    const auto count = int32_t(state.range(0));
    const std::vector<Entry> boxes = Boxes(count, 7);
    // One byte per entry is enough to give each a distinct address. The vector must not be resized
    // while a tree holds references into it.
    std::vector<char> keys(static_cast<size_t>(count));
    for (auto _ : state) {
        // The tree is built from empty in each iteration, and its destruction at the end of the
        // body is timed too.
        InstanceTree tree;
        for (size_t i = 0; i < boxes.size(); ++i)
            tree.InsertRect(boxes[i].min, boxes[i].max, Ref(keys, i));
        benchmark::DoNotOptimize(tree.Root());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_TreeMove(benchmark::State& state) {
    const auto count = int32_t(state.range(0));
    std::vector<Entry> boxes = Boxes(count, 7);
    const std::vector<Entry> targets = Boxes(count, 99);
    std::vector<char> keys(static_cast<size_t>(count));
    InstanceTree tree;
    for (size_t i = 0; i < boxes.size(); ++i)
        tree.InsertRect(boxes[i].min, boxes[i].max, Ref(keys, i));
    size_t next = 0;
    for (auto _ : state) {
        // Entries are moved in turn, so the tree's entry count is the same after each iteration as
        // before it.
        const size_t i = next++ % boxes.size();
        // This is the rectangle the entry was last inserted with; boxes is updated together with
        // the tree below, so the next round again removes with current bounds.
        const InstanceTree::Rect old{{boxes[i].min[0], boxes[i].min[1]},
                                     {boxes[i].max[0], boxes[i].max[1]}};
        tree.Remove(old, Ref(keys, i));
        // Small steps, as instances move between frames.
        const float dx = float(int32_t(next % 9) - 4);
        // The step is -4 to 4 on both axes. Since 10,000 and 100,000 both leave 1 when divided by
        // 9, an entry meets all nine steps in nine passes; they sum to zero, so the boxes do not
        // drift away over a long run.
        for (int k = 0; k < 2; ++k) {
            boxes[i].min[k] += dx;
            boxes[i].max[k] += dx;
        }
        tree.InsertRect(boxes[i].min, boxes[i].max, Ref(keys, i));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TreeSearch(benchmark::State& state) {
    const auto count = int32_t(state.range(0));
    const std::vector<Entry> boxes = Boxes(count, 7);
    // Boxes derives its range from its count, so the queries start at x below 4,096 and y below 64
    // whatever the size of the tree.
    const std::vector<Entry> queries = Boxes(1024, 5);
    std::vector<char> keys(static_cast<size_t>(count));
    InstanceTree tree;
    for (size_t i = 0; i < boxes.size(); ++i)
        tree.InsertRect(boxes[i].min, boxes[i].max, Ref(keys, i));
    size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const Entry& q = queries[next++ % queries.size()];
        // Search's result is summed so that the average per search can be shown beside the rate: a
        // search's cost depends on how much it finds.
        found += tree.Search(
            q.min, q.max, [](CInstance*, void*) { return true; }, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found_per_search"] = double(found) / double(state.iterations());
}

// An insert iteration builds a whole tree, hence milliseconds; a move or search iteration is a
// single operation and keeps the default nanoseconds.
BENCHMARK(BM_TreeInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeMove)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TreeSearch)->Arg(10000)->Arg(100000);

void DecorationStep(CInstance* self, CInstance*) {
    // Moving on every step gives each frame real position changes; with instances at rest the
    // index counters would prove nothing.
    self->SetPosition(self->x + 1.0f, self->y);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_decoration_step", reinterpret_cast<CompiledFunction>(DecorationStep), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    // The descriptor points at the table itself, which has static storage and so outlives the
    // harness.
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

void BM_DecorationFrame(benchmark::State& state) {
    // Console text is dropped so that printing does not enter the frame times; the earlier sink is
    // kept to be put back at the end.
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    HarnessOptions options;
    options.gameData = CrowdRoom(int32_t(state.range(0)), true, false);
    RunnerHarness harness;
    if (!harness.Start(options)) {
        state.SkipWithError("the harness did not start");
        return;
    }
    // The room is not rebuilt between iterations, so the instances keep moving right by one unit
    // per step.
    for (auto _ : state) harness.StepFrames(1);
    // A box far larger than the room's positions can reach makes the search count every entry in
    // the tree.
    const float mn[2] = {-1e9f, -1e9f};
    const float mx[2] = {1e9f, 1e9f};
    // The counters are read before Stop, while the run's index still stands.
    state.counters["tree_entries"] = double(SpatialTree_Get(0)->Search(mn, mx, nullptr, nullptr));
    state.counters["refresh_list"] = double(SpatialTree_RefreshList().count);
    state.counters["check_list"] = double(SpatialTree_CollisionCheckList().count);
    // An item here is one frame, not one instance, so the rate is frames per second.
    state.SetItemsProcessed(state.iterations());
    harness.Stop();
    // The descriptor hook and the sink are process-wide, so both are put back for the benchmarks
    // that follow.
    GameFile_SetDescriptorInit(nullptr);
    Console_SetStdoutSink(previous);
}
BENCHMARK(BM_DecorationFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
