// Instance box recomputes and rectangle tests per second over 10,000
// instances of a 32 x 32 sprite, unturned (argument 0) and turned by 30
// degrees (argument 1). All work stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/core/instance.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr int kInstances = 10000;

// Owns the instances through raw pointers and fills the sprite table they index, so one Scene
// should live at a time: its destructor empties that table with Sprite_FreeAll.
struct Scene {
    std::vector<CInstance*> instances;
    Scene(bool turned) {
        Sprite_Init();
        auto* sprite = new CSprite();
        sprite->width = sprite->height = 32;
        sprite->bboxRight = sprite->bboxBottom = 31;
        sprite->originX = sprite->originY = 16;
        sprite->frameCount = 1;
        sprite->collisionKind = 0;
        const int32_t index = Sprite_Add(sprite, "spr_bench");
        for (int i = 0; i < kInstances; ++i) {
            // Lays out 100 columns by 100 rows, 40 apart; i = 257 lands at (2280, 80) with id
            // 100257.
            auto* instance = new CInstance(float(i % 100) * 40.0f, float(i / 100) * 40.0f, 100000 + i, -1, false);
            instance->spriteIndex = index;
            instance->imageAngle = turned ? 30.0f : 0.0f;
            instance->ComputeBoundingBox(false);
            instances.push_back(instance);
        }
    }
    ~Scene() {
        // Instances go first, while the sprite their spriteIndex refers to still exists.
        for (CInstance* instance : instances) delete instance;
        Sprite_FreeAll();
    }
};

void BM_BoxRecompute(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    for (auto _ : state) {
        for (CInstance* instance : scene.instances) instance->ComputeBoundingBox(false);
    }
    // One iteration covers the whole scene, so the rate counts single recomputes, not passes.
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_BoxRecompute)->Arg(0)->Arg(1);

void BM_RectangleTest(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    int64_t hits = 0;
    for (auto _ : state) {
        for (CInstance* instance : scene.instances) {
            // An 8 x 8 square around the sprite's origin (16, 16) stays within the 32 x 32 image
            // even when turned, so this times overlapping rectangles, not distant misses.
            hits += instance->CollisionRectangle(instance->x - 4, instance->y - 4, instance->x + 4, instance->y + 4, false);
        }
    }
    // Using the sum keeps the compiler from discarding the tests.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_RectangleTest)->Arg(0)->Arg(1);

}  // namespace
