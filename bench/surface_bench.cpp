// Surface target switches per second on the null device: set a 64 x 64
// surface as the target, draw one small rectangle into it, reset the
// target. The work stays on the calling thread.
#include <benchmark/benchmark.h>

#include "bench/gfx_rig.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"

namespace {

void BM_SurfaceTargetSwitch(benchmark::State& state) {
    BatchRig rig;
    if (!rig.Open(false)) {
        state.SkipWithError("no null device");
        return;
    }
    Surface_ResetAll();
    const int32_t surface = GR_Surface_Create(64, 64, -1, TEXFMT_RGBA8);
    int64_t switches = 0;
    for (auto _ : state) {
        GR_Surface_SetTargetExt(0, surface, -1);
        Draw_RectCurrentColour(2.0f, 2.0f, 10.0f, 10.0f, false);
        GR_Surface_ResetTarget();
        ++switches;
        if ((switches & 1023) == 0) rig.EndFrame();
    }
    state.SetItemsProcessed(switches);
    GR_Surface_Free(surface, false);
    Surface_ResetAll();
    rig.Close();
    // The texture table keeps its freed records for reuse; drop them.
    GR_Texture_FreeAll();
}
BENCHMARK(BM_SurfaceTargetSwitch);

}  // namespace
