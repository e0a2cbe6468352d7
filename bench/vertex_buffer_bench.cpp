// Vertex buffers: the direct-call writers compiled code uses (vertices per
// second, on the calling thread), and submitting 10,000 vertices per frame
// copied through the batch against drawn from a frozen GPU buffer, on the
// null device and on the OpenGL device (rates per real second: the driver
// works on threads of its own).
#include <benchmark/benchmark.h>

#include "bench/gfx_rig.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/vertex_format.h"

namespace {

int32_t PositionColourFormat() {
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    return VertexFormat_End();
}

// n vertices of small triangles spread over the target.
void Fill(int32_t buffer, int32_t format, int n) {
    VertexBuffer_Begin(buffer, format);
    for (int i = 0; i < n; ++i) {
        const float x = float((i / 3 * 4) % kTargetSize), y = float((i / 3 * 4 / kTargetSize * 4) % kTargetSize);
        VertexBuffer_Position(buffer, x + float(i % 3 == 1) * 3, y + float(i % 3 == 2) * 3);
        VertexBuffer_Colour(buffer, 0xFFFFFF, 1.0f);
    }
    VertexBuffer_End(buffer);
}

void BM_DirectWriters(benchmark::State& state) {
    const int32_t format = PositionColourFormat();
    const int32_t buffer = VertexBuffer_Create(32768);
    const int n = int(state.range(0));
    for (auto _ : state) {
        Fill(buffer, format, n);
        benchmark::DoNotOptimize(VertexBuffer_Get(buffer)->data.data());
    }
    state.counters["vertices"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
}
BENCHMARK(BM_DirectWriters)->Arg(10000);

void BM_Submit(benchmark::State& state) {
    const bool gl = state.range(0) == 1;
    const bool frozen = state.range(1) == 1;
    constexpr int kVertices = 10000;
    BatchRig rig;
    if (!rig.Open(gl)) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    const int32_t format = PositionColourFormat();
    const int32_t buffer = VertexBuffer_Create(32768);
    Fill(buffer, format, kVertices);
    if (frozen) VertexBuffer_Freeze(buffer);
    for (auto _ : state) {
        VertexBuffer_Submit(buffer, PRIM_TRIANGLELIST, -1, 0, -1);
        GR_FlushVerts();
        GR_EndFrameBatch();
        rig.EndFrame();
    }
    state.counters["vertices"] =
        benchmark::Counter(double(state.iterations()) * kVertices, benchmark::Counter::kIsRate);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    rig.Close();
}
// Args: device (0 null, 1 OpenGL), frozen (0 copied through the batch, 1 frozen).
BENCHMARK(BM_Submit)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->UseRealTime();

}  // namespace
