// Two hundred skeleton records of the test figure (tests/sprite/skeleton/
// fixtures) animated and drawn per frame through the runner's skeleton
// drawing into the vertex batch, on the null device (argument 0) or the
// OpenGL device in an offscreen window (argument 1). Each record plays
// "walk" looping from its own start frame, the game at 60 frames per
// second; its pages are textures of the texture table. The update (the pose
// one frame on: state, world transform, bounds) and the draw (triangles,
// colours, blend and clipping into the batch, flushed at the frame's end)
// are timed apart. Counters: update_ms and draw_ms per frame of all two
// hundred; items are figures per second. The null device's record is
// dropped each frame; the GL driver's work is off the calling thread, so
// rates are per real second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/gfx_rig.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton_draw.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/sprite/skeleton_sprite_fixture.h"

namespace {

constexpr int kFigures = 200;

struct Figures {
    std::unique_ptr<SkeletonSpriteData> data = skeleton_sprite_fixture::FigureData();
    std::vector<std::unique_ptr<SkeletonPageRecord>> pages;
    std::vector<std::unique_ptr<SkeletonInstance>> records;
    std::vector<float> frames;

    bool Make() {
        if (data == nullptr) return false;
        for (skel::AtlasPage* page : data->atlas->Pages()) {
            const std::vector<uint8_t> pixels(16 * 16 * 4, 255);
            const int32_t id = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
            pages.push_back(std::make_unique<SkeletonPageRecord>(SkeletonPageRecord{nullptr, id, true}));
            page->rendererObject = pages.back().get();
        }
        for (int i = 0; i < kFigures; ++i) {
            records.push_back(std::make_unique<SkeletonInstance>());
            records.back()->Init(data.get());
            frames.push_back(float(i % 60));
        }
        return true;
    }
    ~Figures() {
        records.clear();
        if (data != nullptr) {
            for (skel::AtlasPage* page : data->atlas->Pages()) page->rendererObject = nullptr;
        }
        data.reset();
        SkeletonDraw_Reset();
        GR_Texture_FreeAll();
    }

    void Update() {
        for (size_t i = 0; i < records.size(); ++i) {
            frames[i] += 1;
            records[i]->Pose(frames[i], 0.5f, 0.5f, 0, nullptr, nullptr);
        }
    }
    void Draw() {
        for (size_t i = 0; i < records.size(); ++i) {
            const float x = float(20 + (i % 20) * 11), y = float(60 + (i / 20) * 19);
            data->DrawSkeleton(records[i]->skeleton, x, y, 0xFFFFFF, 1, 0);
        }
        GR_FlushVerts();
        GR_EndFrameBatch();
    }
};

void BM_SkeletonDraw(benchmark::State& state) {
    RuntimeVariableHooks hooks{};
    hooks.gameSpeed = [] { return 60.0; };
    RuntimeVariables_SetHooks(&hooks);
    BatchRig rig;
    if (!rig.Open(state.range(0) != 0)) {
        rig.Close();
        state.SkipWithError("no device");
        return;
    }
    {
        Figures figures;
        if (!figures.Make()) {
            state.SkipWithError("the figure does not read");
        } else {
            using Clock = std::chrono::steady_clock;
            double update = 0, draw = 0;
            int64_t frames = 0;
            for (auto _ : state) {
                const auto t0 = Clock::now();
                figures.Update();
                const auto t1 = Clock::now();
                figures.Draw();
                const auto t2 = Clock::now();
                rig.EndFrame();
                update += std::chrono::duration<double, std::milli>(t1 - t0).count();
                draw += std::chrono::duration<double, std::milli>(t2 - t1).count();
                ++frames;
            }
            state.counters["update_ms"] = frames > 0 ? update / double(frames) : 0;
            state.counters["draw_ms"] = frames > 0 ? draw / double(frames) : 0;
            state.SetItemsProcessed(frames * kFigures);
        }
    }
    rig.Close();
    RuntimeVariables_SetHooks(nullptr);
}
BENCHMARK(BM_SkeletonDraw)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
