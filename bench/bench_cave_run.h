// The start shared by the benchmarks that time a frame in the generated
// cave: the game's data with the generation room first and a sizeable window
// asked at 1920 by 1080, started on the OpenGL device, stepped into
// rm_biome_1 until an object of the given kind exists there, left to settle,
// and the HUD removed so that only the room's drawing is timed.
#pragma once

#include <functional>
#include <initializer_list>

#include "bench/bench_game_data.h"
#include "bench/bench_game_run.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/vm/authoring.h"

VNL_VAR(room);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);

namespace bench_cave {

inline constexpr int32_t kWidth = 1920, kHeight = 1080;

inline vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

// Null once the cave is running, else why the frame cannot be timed.
// `eachStep` runs before every step on the way in; `options` must outlive
// the run.
inline const char* StartInCave(BenchGameRun& run, HarnessOptions& options, int32_t readyObject, int32_t settleFrames,
                               const std::function<void()>& eachStep = {}) {
    BenchGameShape shape;
    shape.roomOrder = {6, 0, 1, 2, 3, 7, 4, 5, 9, 8};
    shape.windowWidth = kWidth;
    shape.windowHeight = kHeight;
    shape.sizeable = true;
    if (!BenchGameData(shape, &options.gameData)) return "no game data";
    if (!run.StartOnGl(options)) return "the runner did not start on the OpenGL device";
    // A frame of its own for each call: none is kept across the steps.
    const auto call = [](const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("bench_cave_run", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    };
    const auto ready = [&] {
        vnl::Frame f("bench_cave_run", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int() == game::rm_biome_1 &&
               vnl::Call(f, vnl_fn_instance_exists, Object(readyObject)).Bool();
    };
    call(vnl_fn_window_set_size, {kWidth, kHeight});
    for (int32_t i = 0; i < 3000 && !ready(); ++i) {
        if (eachStep) eachStep();
        run.harness.StepFrames(1);
    }
    if (!ready()) return "the cave did not start";
    run.harness.StepFrames(settleFrames);
    call(vnl_fn_instance_destroy, {Object(game::obj_ui)});
    return nullptr;
}

// The window's size as the run ended, for the benchmark's counters.
inline void CountWindow(benchmark::State& state) {
    vnl::Frame f("bench_cave_run", nullptr, nullptr);
    state.counters["window_width"] = vnl::Call(f, vnl_fn_window_get_width).Real();
    state.counters["window_height"] = vnl::Call(f, vnl_fn_window_get_height).Real();
}

}  // namespace bench_cave
