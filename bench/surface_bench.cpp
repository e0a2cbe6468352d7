// Surface target switches per second on the null device: set a 64 x 64
// surface as the target, draw one small rectangle into it, reset the
// target. The work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"

namespace {

void BM_SurfaceTargetSwitch(benchmark::State& state) {
    auto device = NullGfx_CreateDevice();
    NullGfxDevice* null = device.get();
    g_pDevice = device.get();
    g_pContext = &device->ImmediateContext();
    GR_D3D_ResetStateBlock();
    GR_D3D_SetAllDirty();
    RenderStateManager::Reset();
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
    GR_VertexBuilder_Init();
    RenderStateManager::ApplyAll();
    Surface_ResetAll();
    const int32_t surface = GR_Surface_Create(64, 64, -1, TEXFMT_RGBA8);
    int64_t switches = 0;
    for (auto _ : state) {
        GR_Surface_SetTargetExt(0, surface, -1);
        Draw_RectCurrentColour(2.0f, 2.0f, 10.0f, 10.0f, false);
        GR_Surface_ResetTarget();
        ++switches;
        if ((switches & 1023) == 0) null->ClearRecord();
    }
    state.SetItemsProcessed(switches);
    Surface_ResetAll();
    GR_FlushVerts();
    GR_EndFrameBatch();
    GR_ResetRenderTargetStack();
    GR_Texture_FreeAll();
    GR_VertexBuilder_Release();
    GR_D3D_ReleaseStates();
    GR_ForgetStageTextures();
    g_pContext = nullptr;
    g_pDevice = nullptr;
}
BENCHMARK(BM_SurfaceTargetSwitch);

}  // namespace
