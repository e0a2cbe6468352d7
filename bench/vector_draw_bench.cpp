// A SWF vector sprite whose one frame places 200 shapes (discs of 32
// triangles with a fringe edge on each of their 32 rim segments, each with
// its own colour transform) drawn per frame through the sprite's frame
// drawing, with anti-aliasing off (argument 2: 0) or on (1), on the null
// device (argument 1: 0) or the OpenGL device in an offscreen window (1),
// with the vector sprite cache off (argument 3: 0; every shape transformed
// into the vertex batch) or on (1; each shape's buffer built once and drawn
// with one matrix change). Counter: draw_ms, the time of one frame of all
// two hundred shapes, flushed at the frame's end; items are shapes per
// second.
// The null device's record is dropped each frame; the GL driver's work is
// off the calling thread, so rates are per real second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/gfx_rig.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/vector_draw_support.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/vector_cache.h"

namespace {

constexpr int kShapes = 200;
constexpr int kSegments = 32;

// A disc of a radius in pixels about (0, 0): a fan of kSegments triangles,
// the rim's segments as fringe edges with outward offsets.
std::unique_ptr<VectorShape> Disc(float radius) {
    VectorMesh m;
    m.fill = 0;
    m.A.push_back({0, 0});
    m.H.push_back({0, 0});
    for (int i = 0; i < kSegments; ++i) {
        const float a = float(i) * 6.2831853f / float(kSegments);
        m.A.push_back({radius * std::cos(a), radius * std::sin(a)});
        m.H.push_back({std::cos(a), std::sin(a)});
    }
    for (int i = 0; i < kSegments; ++i) {
        const uint16_t p = uint16_t(1 + i), q = uint16_t(1 + (i + 1) % kSegments);
        m.D.push_back({0, p, q});
        m.G.push_back({p, q});
    }
    auto shape = vector_draw_support::ShapeOf({m}, {});
    shape->subshapes[0].fills.push_back(vector_draw_support::SolidFill(0xFF3080E0u));
    VectorShape_Summarise(shape.get());
    return shape;
}

// draw_enable_swf_aa through the registry, as a game calls it.
void EnableSwfAA(bool on) {
    int32_t index = -1;
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName("draw_enable_swf_aa", &index) || !Function_GetInfo(index, &name, &function, &argc)) {
        return;
    }
    RValue result{}, arg{};
    RValue_InitUndefined(&result);
    RValue_InitReal(&arg, on ? 1 : 0);
    function(result, nullptr, nullptr, 1, &arg);
}

void BM_VectorSpriteDraw(benchmark::State& state) {
    BatchRig rig;
    if (!rig.Open(state.range(0) != 0)) {
        rig.Close();
        state.SkipWithError("no device");
        return;
    }
    Builtins_Draw_Register();
    EnableSwfAA(state.range(1) != 0);
    VectorCache_Reset();
    if (state.range(2) == 0) VectorCache_SetLimit(0);
    GR_SetView2D(0, 0, float(kTargetSize), float(kTargetSize), 0);
    {
        CSprite sprite;
        const int32_t disc = vector_draw_support::AddShapeItem(sprite, Disc(6));
        std::vector<SWFDisplayItem> items;
        for (int i = 0; i < kShapes; ++i) {
            SWFDisplayItem item = vector_draw_support::Place(disc, i + 1);
            // Twips: a grid of 20 columns, 12 pixels apart.
            item.matrix.m[12] = float(10 + (i % 20) * 12) * 20;
            item.matrix.m[13] = float(10 + (i / 20) * 12) * 20;
            item.colourMultiply[0] = 128 + i % 128;
            item.colourAdd[2] = i % 64;
            items.push_back(item);
        }
        vector_draw_support::AddSwfFrame(sprite, items);
        using Clock = std::chrono::steady_clock;
        double draw = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            sprite.DrawSWFFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
            GR_FlushVerts();
            GR_EndFrameBatch();
            draw += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            rig.EndFrame();
            ++frames;
        }
        state.counters["draw_ms"] = frames > 0 ? draw / double(frames) : 0;
        state.SetItemsProcessed(frames * kShapes);
    }
    EnableSwfAA(false);
    VectorCache_Reset();
    Function_FreeAll();
    rig.Close();
}
BENCHMARK(BM_VectorSpriteDraw)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
