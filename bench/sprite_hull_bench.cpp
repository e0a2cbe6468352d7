// sprite_get_convex_hull through the registered built-in on a sprite of the
// table whose 256 x 256 frame is already held as a bitmap: calls per second
// and frame pixels per second, with the result array made and freed each
// call. Argument 0 picks the frame (0 a filled disc, whose outline keeps
// many points; 1 fully visible; 2 clear but for one pixel), argument 1 the
// point limit (-1 none, 8 the reduction merging edges down to 8). All work
// stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runner/core/rvalue.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"

namespace {

constexpr int32_t kSize = 256;

CBitmap32* Frame(int64_t shape) {
    auto* frame = new CBitmap32(kSize, kSize, 0xFFFFFF);
    auto* p = reinterpret_cast<uint8_t*>(frame->pixels.pixels);
    const int32_t c = kSize / 2;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const int32_t dx = x - c, dy = y - c;
            bool visible = true;
            if (shape == 0) visible = dx * dx + dy * dy <= (c - 2) * (c - 2);
            if (shape == 2) visible = x == 100 && y == 200;
            p[(size_t(y) * kSize + size_t(x)) * 4 + 3] = visible ? 255 : 0;
        }
    }
    return frame;
}

void BM_SpriteConvexHull(benchmark::State& state) {
    Function_FreeAll();
    Builtins_SpriteInfo_Register();
    int32_t index = -1;
    const char* name = nullptr;
    BuiltinFunction hull = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName("sprite_get_convex_hull", &index) || !Function_GetInfo(index, &name, &hull, &argc)) {
        state.SkipWithError("sprite_get_convex_hull is not registered");
        return;
    }
    auto* sprite = new CSprite;
    sprite->width = sprite->height = kSize;
    sprite->originX = sprite->originY = kSize / 2;
    sprite->frameCount = 1;
    sprite->bitmaps.push_back(Frame(state.range(0)));
    const int32_t id = Sprite_Add(sprite, nullptr);

    RValue args[2];
    RValue_InitReal(&args[0], id);
    RValue_InitReal(&args[1], double(state.range(1)));
    int64_t values = 0;
    for (auto _ : state) {
        RValue result;
        RValue_InitUndefined(&result);
        hull(result, nullptr, nullptr, 2, args);
        values += result.kind == VALUE_ARRAY ? 1 : 0;
        RValue_Free(&result);
    }
    benchmark::DoNotOptimize(values);
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels_per_second"] =
        benchmark::Counter(double(state.iterations()) * kSize * kSize, benchmark::Counter::kIsRate);
    Sprite_FreeAll();
    Function_FreeAll();
}
BENCHMARK(BM_SpriteConvexHull)->ArgsProduct({{0, 1, 2}, {-1, 8}});

}  // namespace
