// Quads per second through the vertex batch, as sprite drawing writes them
// (six vertices of format 24 per quad), on the null device or the OpenGL
// device in an offscreen window; optionally reading one pixel back at the
// end of every frame so that the GPU has to finish the frame's work.
//
// Arguments: backend (0 null, 1 OpenGL), quads per frame, textures cycled
// through (1: every quad joins one batch; 2: every quad breaks it), read-back
// (0 or 1).
//
// Shapes per second through the batch: filled rectangles (six vertices) or
// filled circles at precision 24 (72 vertices) from the shape drawers.
// Arguments: backend (0 null, 1 OpenGL), shape (0 rectangle, 1 circle),
// shapes per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/null/null_gfx.h"
#include "platform/window/sdl/sdl_window.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"
#include "bench/gfx_rig.h"

namespace {

// One quad of format 24 (u, v, colour, x, y, z) as two triangles.
void WriteQuad(float* v, float x, float y) {
    const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t white = 0xFFFFFFFFu;
    for (const auto& corner : corners) {
        v[0] = corner[0];
        v[1] = corner[1];
        std::memcpy(&v[2], &white, 4);
        v[3] = (x + corner[0] * 8.0f) / kTargetSize * 2.0f - 1.0f;
        v[4] = (y + corner[1] * 8.0f) / kTargetSize * 2.0f - 1.0f;
        v[5] = 0.5f;
        v += 6;
    }
}

void BM_BatchQuads(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    const int quadsPerFrame = static_cast<int>(state.range(1));
    const int textureCount = static_cast<int>(state.range(2));
    const bool readBack = state.range(3) == 1;
    BatchRig rig;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    int64_t quads = 0;
    for (auto _ : state) {
        for (int i = 0; i < quadsPerFrame; ++i) {
            GPUTexture* texture = rig.Texture(i % textureCount);
            auto* v = static_cast<float*>(GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, 6));
            WriteQuad(v, static_cast<float>((i * 8) % kTargetSize), static_cast<float>((i / 32 * 8) % kTargetSize));
        }
        GR_FlushVerts();
        if (readBack) {
            void* pixel = Graphics::ReadTexturePixels(rig.Target(), 0, 0, 1, 1);
            benchmark::DoNotOptimize(pixel);
            MemoryManager_Free(pixel);
        }
        GR_EndFrameBatch();
        rig.EndFrame();
        quads += quadsPerFrame;
    }
    state.counters["quads"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsRate);
    rig.Close();
}
BENCHMARK(BM_BatchQuads)
    ->ArgNames({"gl", "quads", "textures", "readback"})
    ->Args({0, 2000, 1, 0})
    ->Args({0, 2000, 2, 0})
    ->Args({1, 2000, 1, 0})
    ->Args({1, 2000, 2, 0})
    ->Args({1, 2000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Shapes(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    const bool circles = state.range(1) == 1;
    const int perFrame = static_cast<int>(state.range(2));
    BatchRig rig;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    Draw_SetCirclePrecision(24);
    Draw_SetOffset(0.0f, 0.0f);
    int64_t shapes = 0;
    for (auto _ : state) {
        // Small shapes spread over the target in clip space (the rig's
        // matrices are the identity).
        for (int i = 0; i < perFrame; ++i) {
            const float x = static_cast<float>(i % 32) / 16.0f - 1.0f;
            const float y = static_cast<float>((i / 32) % 32) / 16.0f - 1.0f;
            if (circles) Draw_CircleCurrentColour(x + 0.03f, y + 0.03f, 0.03f, false);
            else Draw_RectCurrentColour(x, y, x + 0.05f, y + 0.05f, false);
        }
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
        shapes += perFrame;
    }
    state.counters["shapes"] = benchmark::Counter(static_cast<double>(shapes), benchmark::Counter::kIsRate);
    Draw_SetOffset(1.0f, 1.0f);
    rig.Close();
}
BENCHMARK(BM_Shapes)
    ->ArgNames({"gl", "circle", "shapes"})
    ->Args({0, 0, 2000})
    ->Args({0, 1, 2000})
    ->Args({1, 0, 2000})
    ->Args({1, 1, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
