// The skill tree's drawing in the real runner on the game's data, on the
// null device, against the 16.7 ms of a 60 Hz frame: a whole frame of the
// tree's room with the full tree open (100 nodes shown, each with its filled
// overlay, 99 links at half fill), once with the line mesh current (one
// submit) and once with the mesh rebuilt first; the difference is the
// rebuild of the 99 links.
#include <benchmark/benchmark.h>

#include "bench/bench_game_run.h"
#include "game/game_code.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/gfx_globals.h"

VNL_VAR(room);
VNL_VAR(nodes);
VNL_VAR(connections);
VNL_VAR(visible_nodes);
VNL_VAR(intro_done);
VNL_VAR(intro_scale);
VNL_VAR(unlocked);
VNL_VAR(can_purchase);
VNL_VAR(level);
VNL_VAR(visual_progress);
VNL_VAR(progress);
VNL_VAR(lines_dirty);
VNL_FUNC(room_goto);
VNL_FUNC(instance_find);
VNL_FUNC(array_length);

namespace {

// The runner standing in rm_skill_tree after its intro, every node open
// and shown and every link half filled; the controller, or noone (-4).
vnl::Value OpenTree(BenchGameRun& run) {
    RunnerHarness& harness = run.harness;
    if (!run.StartOnNullDevice(GAME_DATA_FILE)) return vnl::Value(-4);
    vnl::Frame f("skill_tree_draw_bench", nullptr, nullptr);
    vnl::Call(f, vnl_fn_room_goto, game::AssetRef(game::AssetType::Room, game::rm_skill_tree));
    const vnl::Value object = game::AssetRef(game::AssetType::Object, game::obj_skill_tree);
    for (int32_t wait = 0; wait < 400; ++wait) {
        if (harness.StepFrames(1) != 1) return vnl::Value(-4);
        if (vnl::Get(f, vnl_var_room).Int() != game::rm_skill_tree) continue;
        const vnl::Value tree = vnl::Call(f, vnl_fn_instance_find, object, 0);
        if (tree.Real() != -4 && vnl::GetOn(f, tree, vnl_var_intro_done).Bool()) break;
    }
    const vnl::Value tree = vnl::Call(f, vnl_fn_instance_find, object, 0);
    if (tree.Real() == -4) return tree;
    const vnl::Value nodes = vnl::GetOn(f, tree, vnl_var_nodes);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, nodes).Int();
    vnl::SetOn(f, tree, vnl_var_visible_nodes, vnl::Array(f, {}));
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value n = vnl::Index(nodes, i);
        vnl::SetMember(n, vnl_var_intro_scale, 1);
        vnl::SetMember(n, vnl_var_unlocked, true);
        vnl::SetMember(n, vnl_var_can_purchase, true);
        vnl::SetMember(n, vnl_var_level, 0);
        vnl::SetMember(n, vnl_var_visual_progress, 0.5);
    }
    {
        CInstance* self = Instance_FindById(tree.Int());
        vnl::Frame g("skill_tree_draw_bench", self, nullptr);
        for (int32_t i = 0; i < count; ++i) vnl::SetElement(g, vnl_var_visible_nodes, i, i);
    }
    const vnl::Value links = vnl::GetOn(f, tree, vnl_var_connections);
    const int32_t linkCount = vnl::Call(f, vnl_fn_array_length, links).Int();
    for (int32_t i = 0; i < linkCount; ++i) vnl::SetMember(vnl::Index(links, i), vnl_var_progress, 0.5);
    vnl::SetOn(f, tree, vnl_var_lines_dirty, true);
    return tree;
}

// One whole frame of the room (its steps, the tree's Draw and the present),
// the mesh made stale first when asked. Frames pass so that the device's
// per-frame vertex rings are recycled as in the game; a Draw called again
// and again outside frames would only ever add rings.
void TreeFrame(BenchGameRun& run, const vnl::Value& tree, bool rebuild) {
    if (rebuild) {
        vnl::Frame f("skill_tree_draw_bench", nullptr, nullptr);
        vnl::SetOn(f, tree, vnl_var_lines_dirty, true);
    }
    run.harness.StepFrames(1);
}

void BM_SkillTreeDraw(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0;
    BenchGameRun run(Game_DescriptorInit);
    const vnl::Value tree = OpenTree(run);
    if (tree.Real() == -4) {
        state.SkipWithError("the game's data does not reach rm_skill_tree");
        return;
    }
    // The null device keeps a copy of every draw; emptied each time so that
    // the record does not grow through the run.
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    TreeFrame(run, tree, true);
    for (auto _ : state) {
        TreeFrame(run, tree, rebuild);
        if (device != nullptr) device->ClearRecord();
    }
    state.SetLabel(rebuild ? "frame, mesh rebuilt (99 links) + 100 nodes" : "frame, mesh current + 100 nodes");
}
BENCHMARK(BM_SkillTreeDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
