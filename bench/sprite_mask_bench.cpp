// Mask point tests per second through CSprite::PointInMask on a 64 x 64
// sprite with a precise mask, the point walking over the frame: argument 0
// plain, 1 through an enabled nine-slice (borders 16, centre repeated) at a
// scale of 2.5. And instance-against-instance tests per second for two such
// masks laid over each other so that no solid pixels meet (every test walks
// the whole 64 x 64 overlap): arguments legacy (0/1) and turned (0/1). All work
// stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "runner/sprite/sprite.h"

namespace {

std::unique_ptr<CSprite> MaskedSprite(bool nineSlice) {
    auto s = std::make_unique<CSprite>();
    s->width = s->height = 64;
    s->frameCount = 1;
    auto* frame = new CBitmap32(64, 64, 0);
    auto* p = reinterpret_cast<uint8_t*>(frame->pixels.pixels);
    // A checker of opaque and clear 3 x 3 cells.
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) p[(size_t(y) * 64 + size_t(x)) * 4 + 3] = ((x / 3 + y / 3) & 1) ? 255 : 0;
    }
    s->bitmaps.push_back(frame);
    s->SetCollisionMask(true, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_PRECISE, 0);
    if (nineSlice) {
        auto* slice = new CNineSliceData;
        slice->left = slice->top = slice->right = slice->bottom = 16;
        for (int32_t& mode : slice->tileMode) mode = NINESLICE_TILE_REPEAT;
        slice->enabled = 1;
        s->SetNineSlice(slice);
    }
    return s;
}

void BM_PointInMask(benchmark::State& state) {
    const bool nineSlice = state.range(0) != 0;
    const auto sprite = MaskedSprite(nineSlice);
    const SpriteMaskRef mask = sprite->GetMaskData(0);
    const float scale = nineSlice ? 2.5f : 1.0f;
    float x = 0, y = 0;
    int64_t solid = 0;
    for (auto _ : state) {
        solid += sprite->PointInMask(x, y, mask, scale, scale, false);
        x += 1.37f;
        if (x >= 64) {
            x -= 64;
            y += 1.11f;
            if (y >= 64) y -= 64;
        }
    }
    benchmark::DoNotOptimize(solid);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointInMask)->Arg(0)->Arg(1);

// A 64 x 64 sprite solid on its left or its right half.
std::unique_ptr<CSprite> HalfSprite(bool left) {
    auto s = std::make_unique<CSprite>();
    s->width = s->height = 64;
    s->frameCount = 1;
    auto* frame = new CBitmap32(64, 64, 0);
    auto* p = reinterpret_cast<uint8_t*>(frame->pixels.pixels);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) p[(size_t(y) * 64 + size_t(x)) * 4 + 3] = ((x < 32) == left) ? 255 : 0;
    }
    s->bitmaps.push_back(frame);
    s->SetCollisionMask(true, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_PRECISE, 0);
    return s;
}

// A left half over a right half at the same place: the solid pixels never
// meet, so every test walks the whole 64 x 64 overlap. Turned, both are at
// a full turn (360 degrees), which takes the rotated path to the same place.
void BM_MaskHitInstance(benchmark::State& state) {
    const bool legacy = state.range(0) != 0;
    const bool turned = state.range(1) != 0;
    const auto a = HalfSprite(true);
    const auto b = HalfSprite(false);
    MaskInstance first;
    first.x = 100;
    first.y = 100;
    first.bbox = SpriteRect{100, 100, 164, 164};
    if (turned) first.angle = 360;
    const MaskInstance second = first;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += legacy ? a->MaskHitInstanceLegacy(first, b.get(), second) : a->MaskHitInstance(first, b.get(), second);
    }
    if (hits != 0) state.SkipWithError("the halves met");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MaskHitInstance)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

}  // namespace
