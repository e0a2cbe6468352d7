// Layout of a 1,000-node flex panel tree: a column of 10 rows, each of 10
// columns of 9 leaves, every third leaf measured like a line of text. UI
// layers are laid out in every view pass and in the GUI pass, every frame,
// so the rate is read against a frame's budget: "frame_share" is the part
// of a 60 Hz frame one layout takes (Google Benchmark prints it with a time
// suffix: "6m" is 0.006 of a frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runner/ui/flex/flex.h"

namespace {

YGSize MeasureLine(YGNodeConstRef, float width, YGMeasureMode widthMode, float, YGMeasureMode) {
    // 120 wide on one line, wrapped onto more lines of 16 under a cap.
    const float natural = 120.0f;
    if (widthMode != YGMeasureModeUndefined && width < natural && width > 0) {
        return YGSize{width, 16.0f * std::ceil(natural / width)};
    }
    return YGSize{natural, 16.0f};
}

struct PanelTree {
    YGConfigRef config = YGConfigNew();
    std::vector<YGNodeRef> nodes;
    std::vector<YGNodeRef> measured;
    YGNodeRef root = nullptr;

    YGNodeRef Add(YGNodeRef parent) {
        YGNodeRef n = YGNodeNewWithConfig(config);
        nodes.push_back(n);
        if (parent != nullptr) YGNodeInsertChild(parent, n, YGNodeGetChildCount(parent));
        return n;
    }
    PanelTree() {
        root = Add(nullptr);
        YGNodeStyleSetPadding(root, YGEdgeAll, 8);
        for (int r = 0; r < 10; ++r) {
            YGNodeRef row = Add(root);
            YGNodeStyleSetFlexDirection(row, YGFlexDirectionRow);
            YGNodeStyleSetFlexGrow(row, 1);
            YGNodeStyleSetGap(row, YGGutterColumn, 4);
            for (int c = 0; c < 10; ++c) {
                YGNodeRef column = Add(row);
                YGNodeStyleSetFlexGrow(column, 1);
                YGNodeStyleSetFlexShrink(column, 1);
                YGNodeStyleSetPadding(column, YGEdgeAll, 2);
                for (int l = 0; l < 9; ++l) {
                    YGNodeRef leaf = Add(column);
                    if (l % 3 == 0) {
                        YGNodeSetMeasureFunc(leaf, MeasureLine);
                        measured.push_back(leaf);
                    } else {
                        YGNodeStyleSetHeight(leaf, 12);
                        YGNodeStyleSetMarginPercent(leaf, YGEdgeHorizontal, 5);
                    }
                }
            }
        }
    }
    ~PanelTree() {
        for (YGNodeRef n : nodes) YGNodeFree(n);
        YGConfigFree(config);
    }
};

enum class Change { None, OneLeaf, WindowWidth };

void Run(benchmark::State& state, Change change) {
    PanelTree tree;
    size_t next = 0;
    float width = 1280;
    for (auto _ : state) {
        if (change == Change::OneLeaf) {
            YGNodeMarkDirty(tree.measured[next]);
            next = (next + 1) % tree.measured.size();
        } else if (change == Change::WindowWidth) {
            width = width == 1280 ? 1279 : 1280;
        }
        YGNodeCalculateLayout(tree.root, width, 720, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetHeight(tree.root));
    }
    state.counters["nodes"] = static_cast<double>(tree.nodes.size());
    state.counters["layouts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
    // The seconds of one layout against a 60 Hz frame's 1/60 s.
    state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                                                       benchmark::Counter::kIsRate |
                                                           benchmark::Counter::kInvert);
}

// Every layout with nothing changed.
void BM_FlexLayout1000Nodes(benchmark::State& state) { Run(state, Change::None); }
// One measured leaf dirty before every layout, as text that changed.
void BM_FlexLayout1000NodesOneDirtyLeaf(benchmark::State& state) { Run(state, Change::OneLeaf); }
// A new width every layout, as a window being resized: the whole tree again.
void BM_FlexLayout1000NodesNewWidth(benchmark::State& state) { Run(state, Change::WindowWidth); }

BENCHMARK(BM_FlexLayout1000Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlexLayout1000NodesOneDirtyLeaf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlexLayout1000NodesNewWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
