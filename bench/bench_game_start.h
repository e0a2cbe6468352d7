// The starts shared by the benchmarks that run the game's own data on the
// OpenGL device: the data in a given room order on a sizeable window asked at
// a given size, started and the window sized; and for the frames timed in the
// generated cave, the generation room first at 1920 by 1080, the steps into
// rm_biome_1 until an object of the given kind exists there, the settling
// steps, and the HUD removed so that only the room's drawing is timed.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bench/bench_game_data.h"
#include "bench/bench_game_run.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/vm/authoring.h"

namespace bench_start {

VNL_VAR(room);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);

inline constexpr int32_t kWidth = 1920, kHeight = 1080;

inline vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

// A frame of its own for each call: none is kept across the steps.
inline vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("bench_game_start", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

// Null once the game runs in the first room of `roomOrder` on a window of
// width by height, else why it cannot be timed; `options` must outlive the
// run.
inline const char* StartOnGl(BenchGameRun& run, HarnessOptions& options, std::vector<uint32_t> roomOrder,
                             int32_t width, int32_t height) {
    BenchGameShape shape;
    shape.roomOrder = std::move(roomOrder);
    shape.windowWidth = width;
    shape.windowHeight = height;
    shape.sizeable = true;
    if (!BenchGameData(shape, &options.gameData)) return "no game data";
    if (!run.StartOnGl(options)) return "the runner did not start on the OpenGL device";
    Call(vnl_fn_window_set_size, {width, height});
    return nullptr;
}

// Null once the cave is running, else why the frame cannot be timed.
// `eachStep` runs before every step on the way in; `options` must outlive
// the run.
inline const char* StartInCave(BenchGameRun& run, HarnessOptions& options, int32_t readyObject, int32_t settleFrames,
                               const std::function<void()>& eachStep = {}) {
    if (const char* why = StartOnGl(run, options, {6, 0, 1, 2, 3, 7, 4, 5, 9, 8}, kWidth, kHeight)) return why;
    const auto ready = [&] {
        vnl::Frame f("bench_game_start", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int() == game::rm_biome_1 &&
               vnl::Call(f, vnl_fn_instance_exists, Object(readyObject)).Bool();
    };
    for (int32_t i = 0; i < 3000 && !ready(); ++i) {
        if (eachStep) eachStep();
        run.harness.StepFrames(1);
    }
    if (!ready()) return "the cave did not start";
    run.harness.StepFrames(settleFrames);
    Call(vnl_fn_instance_destroy, {Object(game::obj_ui)});
    return nullptr;
}

// The window's size as the run ended, for the benchmark's counters.
inline void CountWindow(benchmark::State& state) {
    vnl::Frame f("bench_game_start", nullptr, nullptr);
    state.counters["window_width"] = vnl::Call(f, vnl_fn_window_get_width).Real();
    state.counters["window_height"] = vnl::Call(f, vnl_fn_window_get_height).Real();
}

}  // namespace bench_start
