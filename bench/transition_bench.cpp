// Frame time of a running room transition on the OpenGL device (Mesa in an
// offscreen window) at a 1920 by 1080 window and GUI: the game's own code on
// the game's data, a controller blending into the intro room, one frame per
// iteration (the copy of the room's picture, the GUI objects' events, the
// alpha fill and the kind's shader pass) with one pixel read back so that
// the driver has finished. Argument: the kind, in the order of the kinds'
// table (0 "wave" ... 29 "portal").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/transition/transition_kinds.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/vm/console.h"

VNL_VAR(room);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(instance_exists);

namespace {

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

// The game's data with a 1920 by 1080 window.
const std::vector<uint8_t>& FullHdGame() {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    game::AssetFolder folder;
    std::vector<std::string> errors;
    game::GameData data;
    if (!game::ReadAssetFolder(BENCH_ASSETS_DIR, &folder, &errors) ||
        !game::MakeGameData(folder, game::kManifest, BENCH_FONT_DIR, &data, &errors)) {
        return bytes;
    }
    data.description.header->windowWidth = 1920;
    data.description.header->windowHeight = 1080;
    bytes = databuild::Build(data.description);
    return bytes;
}

void BM_TransitionFrame(benchmark::State& state) {
    const game::TransitionKind& kind = game::TransitionKinds()[size_t(state.range(0))];
    state.SetLabel(kind.name);
    Console_SetStdoutSink(Quiet);
    Log_SetSink(QuietLog, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window) {
        state.SkipWithError("no offscreen window");
        return;
    }
    PlatformWindow_Install(std::move(window));
    Run_ResetServices();
    GameFile_SetDescriptorInit(Game_DescriptorInit);
    {
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = FullHdGame();
        if (options.gameData.empty() || !harness.Start(options) || !g_pDevice ||
            std::strcmp(g_pDevice->Name(), "gl") != 0) {
            state.SkipWithError("the game did not start on the OpenGL device");
        } else {
            {
                vnl::Frame f("transition_bench", nullptr, nullptr);
                vnl::Call(f, vnl_fn_display_set_gui_size, 1920, 1080);
                vnl::Call(f, vnl_self_vnl_Script_room_goto_transition,
                          game::AssetRef(game::AssetType::Room, game::rm_intro), kind.name, 1e9, vnl::Value());
            }
            harness.StepFrames(3);
            for (auto _ : state) {
                harness.StepFrames(1);
                void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
                if (pixel) MemoryManager_Free(pixel);
            }
            vnl::Frame f("transition_bench", nullptr, nullptr);
            if (!vnl::Call(f, vnl_fn_instance_exists,
                           game::AssetRef(game::AssetType::Object, game::obj_transition))
                     .Bool()) {
                state.SkipWithError("the transition ended early");
            }
            harness.Stop();
        }
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    PlatformWindow_Install(nullptr);
}
BENCHMARK(BM_TransitionFrame)
    ->DenseRange(0, int64_t(game::TransitionKinds().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
