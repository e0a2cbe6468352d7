// The level controller's cost in the real runner on the game's data: its
// create event writing a generated 625 x 625 cave into the tile map (390,625
// tilemap_set calls through the game's code, beside tilemap_bench's figure
// for the bare calls), and one step of 100 resource chunks in flight (half
// scattering, half homing on the player). Frames run on the null window.
#include <benchmark/benchmark.h>

#include "bench/bench_game_run.h"
#include "game/game_code.h"
#include "runner/vm/authoring_ds.h"

VNL_VAR(room);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(state);
VNL_VAR(timer);
VNL_FUNC(room_goto);
VNL_FUNC(ds_grid_create);
VNL_FUNC(instance_find);
VNL_GLOBAL(world_grid);
VNL_GLOBAL(spawn_particle);
VNL_GLOBAL(particle_pool);

namespace {

vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

// The runner started on the game's data and standing in rm_biome_1, or false.
bool StartInBiome(BenchGameRun& run) {
    RunnerHarness& harness = run.harness;
    if (!run.StartOnNullDevice(GAME_DATA_FILE)) return false;
    {
        vnl::Frame f("level_controller_bench", nullptr, nullptr);
        vnl::Call(f, vnl_fn_room_goto, game::AssetRef(game::AssetType::Room, game::rm_biome_1));
    }
    for (int32_t wait = 0; wait < 10; ++wait) {
        if (harness.StepFrames(1) != 1) return false;
        vnl::Frame f("level_controller_bench", nullptr, nullptr);
        if (vnl::Get(f, vnl_var_room).Int() == game::rm_biome_1) return true;
    }
    return false;
}

void BM_LevelControllerCreateWholeCave(benchmark::State& state) {
    constexpr int32_t kSide = 625;
    BenchGameRun run(Game_DescriptorInit);
    if (!StartInBiome(run)) {
        state.SkipWithError("the game's data does not reach rm_biome_1");
        return;
    }
    vnl::Frame f("level_controller_bench", nullptr, nullptr);
    const vnl::Value controller = vnl::Call(f, vnl_fn_instance_find, ObjectRef(game::obj_biom_control), 0);
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t grid = vnl::Call(f, vnl_fn_ds_grid_create, kSide, kSide).Int();
        for (int32_t i = 0; i < kSide; ++i) {
            for (int32_t j = 0; j < kSide; ++j) {
                const RValue cell = RValue_MakeReal((i + j) % 7);
                DsGrid_Set(grid, i, j, &cell);
            }
        }
        vnl::SetGlobal(vnl_global_world_grid, grid);
        state.ResumeTiming();
        vnl::With(f, controller, [&] { vnl_Object_obj_biom_control_Create_0(f.self, f.other); });
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_LevelControllerCreateWholeCave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HundredChunksOneStep(benchmark::State& state) {
    constexpr int32_t kChunks = 100;
    BenchGameRun run(Game_DescriptorInit);
    if (!StartInBiome(run)) {
        state.SkipWithError("the game's data does not reach rm_biome_1");
        return;
    }
    vnl::Frame f("level_controller_bench", nullptr, nullptr);
    for (int32_t i = 0; i < kChunks; ++i) {
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_spawn_particle), 0, 0, 1);
    }
    const vnl::Value player = vnl::Call(f, vnl_fn_instance_find, ObjectRef(game::obj_player), 0);
    const double px = vnl::GetOn(f, player, vnl_var_x).Real(), py = vnl::GetOn(f, player, vnl_var_y).Real();
    for (auto _ : state) {
        state.PauseTiming();
        // Each chunk far from the player, half scattering fast, half homing.
        for (int32_t i = 0; i < kChunks; ++i) {
            const vnl::Value chunk = vnl::Index(vnl::GetGlobal(vnl_global_particle_pool), i);
            vnl::SetOn(f, chunk, vnl_var_x, px + 2000 + i);
            vnl::SetOn(f, chunk, vnl_var_y, py);
            vnl::SetOn(f, chunk, vnl_var_vx, 4);
            vnl::SetOn(f, chunk, vnl_var_vy, 0);
            vnl::SetOn(f, chunk, vnl_var_state, i % 2);
            vnl::SetOn(f, chunk, vnl_var_timer, 0);
        }
        state.ResumeTiming();
        vnl::With(f, ObjectRef(game::obj_particle_pool), [&] { vnl_Object_obj_particle_pool_Step_0(f.self, f.other); });
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_HundredChunksOneStep)->Unit(benchmark::kMicrosecond);

}  // namespace
