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
#include "runner/input/input_messages.h"
#include "runner/vm/authoring.h"

namespace bench_start {

VNL_VAR(room);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);
VNL_FUNC(instance_find);
VNL_FUNC(variable_global_set);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(timer);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_GLOBAL(net_energy_current);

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

// How StartInCave shapes the run: the window's size, and whether the HUD
// stays (a whole frame of the game) or goes (only the room's drawing).
struct CaveShape {
    int32_t width = kWidth, height = kHeight;
    bool keepInterface = false;
};

// Null once the cave is running, else why the frame cannot be timed.
// `eachStep` runs before every step on the way in; `options` must outlive
// the run.
inline const char* StartInCave(BenchGameRun& run, HarnessOptions& options, int32_t readyObject, int32_t settleFrames,
                               const std::function<void()>& eachStep = {}, CaveShape shape = {}) {
    if (const char* why = StartOnGl(run, options, {6, 0, 1, 2, 3, 7, 4, 5, 9, 8}, shape.width, shape.height))
        return why;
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
    if (!shape.keepInterface) Call(vnl_fn_instance_destroy, {Object(game::obj_ui)});
    return nullptr;
}

// The step hook for StartInCave that grants the light on every step of the
// way, so that the keeper enters the cave carrying the lantern.
inline void GrantLight() {
    vnl::Frame f("bench_game_start", nullptr, nullptr);
    vnl::Call(f, vnl_fn_variable_global_set, "has_light", 1);
}

// The lantern firing in a running cave (started with GrantLight): the mouse
// to the right of the window's middle, where the keeper stands, the right
// button held while this lives, and two orbital beams over the view. Keep()
// before each timed frame holds the energy and the beams' timers.
class LanternFiring {
public:
    LanternFiring(RunnerHarness& harness, int32_t width, int32_t height) : mouseX_(width * 3 / 4), mouseY_(height / 2) {
        vnl::Frame f("bench_game_start", nullptr, nullptr);
        lantern_ = vnl::Call(f, vnl_fn_instance_find, Object(game::obj_hand_laser), 0);
        const double lx = vnl::GetOn(f, lantern_, vnl_var_x).Real();
        const double ly = vnl::GetOn(f, lantern_, vnl_var_y).Real();
        IO_OnMouseMove(mouseX_, mouseY_);
        IO_OnMouseButtonDown(2, mouseX_, mouseY_);
        for (int32_t i = 0; i < 2; ++i) {
            beams_[i] = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_get_orbital_laser_from_pool),
                                        lx - 200 + 400 * i, -64, lx - 100 + 200 * i, ly + 400, 50);
        }
        harness.StepFrames(40);
    }
    ~LanternFiring() { IO_OnMouseButtonUp(2, mouseX_, mouseY_); }
    LanternFiring(const LanternFiring&) = delete;
    LanternFiring& operator=(const LanternFiring&) = delete;

    void Keep() const {
        vnl::Frame f("bench_game_start", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        for (const vnl::Value& beam : beams_) vnl::SetOn(f, beam, vnl_var_timer, 0.3);
    }
    const vnl::Value& Lantern() const { return lantern_; }

private:
    int32_t mouseX_, mouseY_;
    vnl::Value lantern_;
    vnl::Value beams_[2];
};

// The window's size as the run ended, for the benchmark's counters.
inline void CountWindow(benchmark::State& state) {
    vnl::Frame f("bench_game_start", nullptr, nullptr);
    state.counters["window_width"] = vnl::Call(f, vnl_fn_window_get_width).Real();
    state.counters["window_height"] = vnl::Call(f, vnl_fn_window_get_height).Real();
}

}  // namespace bench_start
