// The frame of the damage pop-ups on the OpenGL device (Mesa's llvmpipe in an
// offscreen window), the game's own code and data started in the boot room
// so that the outlined small font is baked, then moved to the main menu
// (which stays put, where the boot room would start its transition): the
// room's one pop-up object
// with 0 or 30 live numbers, each kept alive and within the view, shown
// through the text library in the Draw GUI End (30 distinct texts, so 30
// cached elements). Reported per real second: frames, and the room drawing
// in milliseconds per frame. One pixel is read back after each frame so that
// the device has finished it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_game_run.h"
#include "game/game_code.h"

VNL_VAR(damage_list);
VNL_VAR(add_damage);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(life);
VNL_FUNC(instance_create_depth);
VNL_FUNC(array_length);
VNL_FUNC(room_goto);

namespace {

void LivePopups(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    if (!run.StartOnGl(options)) {
        state.SkipWithError("the game did not start on the OpenGL device");
        return;
    }
    if (run.harness.StepFrames(1) != 1) {
        state.SkipWithError("the boot room's first frame failed");
        return;
    }
    vnl::Frame f("damage_popups_bench", nullptr, nullptr);
    vnl::Call(f, vnl_fn_room_goto, game::AssetRef(game::AssetType::Room, game::rm_main_menu));
    if (run.harness.StepFrames(2) != 2) {
        state.SkipWithError("the main menu did not start");
        return;
    }
    const vnl::Value popups = vnl::Call(f, vnl_fn_instance_create_depth, 0, 0, 0,
                                        game::AssetRef(game::AssetType::Object, game::obj_damage_popups));
    const int32_t count = int32_t(state.range(0));
    for (int32_t i = 0; i < count; ++i) {
        vnl::CallMethod(f, vnl::GetOn(f, popups, vnl_var_add_damage), 100 + 15 * i, 200, 10 + i);
    }
    // Every number back to its start and its full life before each frame.
    const auto keep = [&] {
        const vnl::Value list = vnl::GetOn(f, popups, vnl_var_damage_list);
        const int32_t live = vnl::Call(f, vnl_fn_array_length, list).Int();
        for (int32_t i = 0; i < live; ++i) {
            const vnl::Value p = vnl::Index(list, i);
            vnl::SetMember(p, vnl_var_x, 100 + 15 * i);
            vnl::SetMember(p, vnl_var_y, 200);
            vnl::SetMember(p, vnl_var_life, 45);
        }
    };
    BenchTimedFrames(state, run.harness, keep);
    state.counters["popups"] = double(vnl::Call(f, vnl_fn_array_length, vnl::GetOn(f, popups, vnl_var_damage_list)).Int());
}

}  // namespace

BENCHMARK(LivePopups)->Arg(0)->Arg(30)->UseRealTime()->Unit(benchmark::kMillisecond);
