// Frame time of a running room transition on the OpenGL device (Mesa in an
// offscreen window) at a 1920 by 1080 window and GUI: the game's own code on
// the game's data, a controller blending into the intro room, one frame per
// iteration (the copy of the room's picture, the GUI objects' events, the
// alpha fill and the kind's shader pass) with one pixel read back so that
// the driver has finished. Argument: the kind, in the order of the kinds'
// table (0 "wave" ... 29 "portal").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_game_data.h"
#include "bench/bench_game_run.h"
#include "game/game_code.h"
#include "game/transition/transition_kinds.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"

VNL_VAR(room);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(instance_exists);

namespace {

// The game's data with a 1920 by 1080 window.
const std::vector<uint8_t>& FullHdGame() {
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        BenchGameShape shape;
        shape.windowWidth = 1920;
        shape.windowHeight = 1080;
        BenchGameData(shape, &bytes);
    }
    return bytes;
}

void BM_TransitionFrame(benchmark::State& state) {
    const game::TransitionKind& kind = game::TransitionKinds()[size_t(state.range(0))];
    state.SetLabel(kind.name);
    HarnessOptions options;
    options.gameData = FullHdGame();
    BenchGameRun run(Game_DescriptorInit);
    if (options.gameData.empty() || !run.StartOnGl(options)) {
        state.SkipWithError("the game did not start on the OpenGL device");
        return;
    }
    {
        vnl::Frame f("transition_bench", nullptr, nullptr);
        vnl::Call(f, vnl_fn_display_set_gui_size, 1920, 1080);
        vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, game::AssetRef(game::AssetType::Room, game::rm_intro),
                  kind.name, 1e9, vnl::Value());
    }
    run.harness.StepFrames(3);
    for (auto _ : state) {
        run.harness.StepFrames(1);
        void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
        if (pixel) MemoryManager_Free(pixel);
    }
    vnl::Frame f("transition_bench", nullptr, nullptr);
    if (!vnl::Call(f, vnl_fn_instance_exists, game::AssetRef(game::AssetType::Object, game::obj_transition)).Bool()) {
        state.SkipWithError("the transition ended early");
    }
}
BENCHMARK(BM_TransitionFrame)
    ->DenseRange(0, int64_t(game::TransitionKinds().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
