// UI layer layout as the GUI pass runs it, in the real runner's start-up
// on the null device: one GUI layer of 200 elements (100 sprites, half of
// them stretched keeping their aspect, and 100 texts, half of them wrapped
// and stretched) in 20 panels of a wrapping row, each holding a panel of
// its ten elements, laid out in the GUI rectangle per iteration
// (UILayer_LayoutAll with class 4). "layouts" is layouts per second;
// "frame_share" the part of a 60 Hz frame one layout takes (printed with a
// time suffix: "6m" is 0.006 of a frame); "allocations_per_layout" the calls
// of the global allocation operators and of the runner's memory manager per
// layout after the first (0: nothing is allocated once laid out).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/counting_new.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/memory_manager.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace {

using databuild::UINodeDescription;

constexpr int kPanels = 20, kPerPanel = 10;

UINodeDescription Node(int32_t type) {
    UINodeDescription node;
    node.type = type;
    return node;
}

databuild::Description Game() {
    UINodeDescription layer = Node(databuild::UI_NODE_LAYER);
    layer.name = std::string("hud");
    layer.kind = 1;
    layer.flexDirection = 2;  // row
    layer.flexWrap = 1;
    for (int p = 0; p < kPanels; ++p) {
        UINodeDescription inner = Node(databuild::UI_NODE_PANEL);
        inner.flexDirection = p % 2 == 0 ? 0 : 2;
        inner.width = databuild::UIFlexValue{120, 1};
        for (int e = 0; e < kPerPanel; ++e) {
            UINodeDescription element;
            if (e % 2 == 0) {
                element = Node(databuild::UI_NODE_SPRITE);
                element.asset = 0;
                element.stretchWidth = element.keepAspect = e % 4 == 0;
            } else {
                element = Node(databuild::UI_NODE_TEXT);
                element.text = std::string("Score 12345 of the round");
                element.font = 0;
                element.wrap = element.stretchWidth = e % 4 == 1;
            }
            element.flexAnchor = e % 9;
            UINodeDescription leaf = Node(databuild::UI_NODE_PANEL);
            leaf.children = {element};
            inner.children.push_back(leaf);
        }
        UINodeDescription outer = Node(databuild::UI_NODE_PANEL);
        outer.clipContent = p % 3 == 0;
        outer.children = {inner};
        layer.children.push_back(outer);
    }
    databuild::ObjectDescription holder;
    holder.name = "obj_holder";
    databuild::Description game = OneRoomGame({holder});
    game.header->version = 17;
    databuild::Sprite sprite;
    sprite.name = "spr_icon";
    sprite.frames = {SolidImage(16, 16, 255, 255, 255)};
    game.sprites = std::vector<databuild::Sprite>{sprite};
    databuild::FontDescription font;
    font.name = "fnt_hud";
    // The font the tests use (scripts/setup installs it).
    font.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    font.size = 14;
    game.fonts = std::vector<databuild::FontDescription>{font};
    game.uiLayers = std::vector<UINodeDescription>{layer};
    return game;
}

void BM_UILayerLayoutGui(benchmark::State& state) {
    const ConsoleTextHook previous = Console_SetStdoutSink([](const char*) {});
    Run_ResetServices();
    RunnerHarness harness;
    HarnessOptions options;
    std::string error;
    options.gameData = databuild::Build(Game(), &error);
    options.nullGraphics = true;
    if (options.gameData.empty() || !harness.Start(options) || harness.StepFrames(1) != 1) {
        state.SkipWithError(("the game did not start: " + error).c_str());
        if (harness.Started()) harness.Stop();
        Console_SetStdoutSink(previous);
        return;
    }
    int32_t gui[4] = {};
    Gui_GetRect(gui, nullptr, nullptr);
    const vn::uilayer::LayoutRect rect{float(gui[0]), float(gui[1]), float(gui[2]), float(gui[3])};
    UILayer_LayoutAll(rect, LAYER_CLASS_GUI);
    int64_t layouts = 0;
    for (auto _ : state) {
        UILayer_LayoutAll(rect, LAYER_CLASS_GUI);
        ++layouts;
    }
    state.counters["layouts"] = benchmark::Counter(double(layouts), benchmark::Counter::kIsRate);
    state.counters["frame_share"] =
        benchmark::Counter(double(layouts) * (1.0 / 60.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Counted over layouts of their own, away from the benchmark loop.
    constexpr int kCounted = 100;
    const int64_t before = CountingNew_Allocations().load(), managedBefore = MemoryManager_AllocationCount();
    for (int i = 0; i < kCounted; ++i) UILayer_LayoutAll(rect, LAYER_CLASS_GUI);
    state.counters["allocations_per_layout"] =
        double(CountingNew_Allocations().load() - before + MemoryManager_AllocationCount() - managedBefore) / kCounted;
    harness.Stop();
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}
BENCHMARK(BM_UILayerLayoutGui)->Unit(benchmark::kMicrosecond);

}  // namespace
