// A real track of 100 keyframes (every other one a curve of 33 samples,
// the rest constants) as a playing sequence evaluates it: Evaluate with the
// row baked and the stamp counter still (the search alone), Evaluate with
// the counter moved before every call (the store's change test each time,
// no rebake), and the cost of one rebake of the channel. The rebakes counter
// counts bakes during the timed loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_track.h"

namespace {

constexpr int32_t kKeyframes = 100;
constexpr float kLength = kKeyframes * 10;

class CountingTrack final : public CSequenceRealTrack {
public:
    void BakeChannel(int32_t channel, float length) override {
        ++bakes;
        CSequenceRealTrack::BakeChannel(channel, length);
    }
    int64_t bakes = 0;
};

// Made once and kept for the process (the collector never runs here).
CountingTrack* Track() {
    static CountingTrack* track = nullptr;
    if (track != nullptr) return track;
    MemoryManager_Init();
    Platform_InitClock();
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    auto* channel = new CAnimCurveChannel();
    channel->type = ANIMCURVE_CATMULL_ROM;
    channel->iterations = 16;
    for (float x : {0.0f, 0.4f, 1.0f}) {
        auto* point = new CCurvePoint();
        point->posx = x;
        point->value = x * x;
        channel->AppendPoint(point);
    }
    curve->AppendChannel(channel);
    track = new CountingTrack();
    track->interpolation = 1;
    for (int32_t i = 0; i < kKeyframes; ++i) {
        auto* key = new CRealTrackKey();
        key->channel = 0;
        if (i % 2 == 0) {
            key->curveIndex = curve->index;
        } else {
            key->value = float(i);
        }
        auto channels = std::make_unique<KeyChannelMap>(1);
        channels->Insert(0, key);
        track->Store()->AddKeyframe(float(i) * 10, 8, false, false, channels);
    }
    float value = 0;
    track->EvaluateChannel(0, 0, kLength, &value);
    return track;
}

void Evaluate(benchmark::State& state) {
    CountingTrack* track = Track();
    const bool moveCounter = state.range(0) != 0;
    const int64_t bakesBefore = track->bakes;
    float position = 0;
    for (auto _ : state) {
        if (moveCounter) Sequence_NextChangeStamp();
        ParameterValue out{};
        benchmark::DoNotOptimize(track->Evaluate(0, position, kLength, &out));
        benchmark::DoNotOptimize(out.real);
        position = position + 0.5f > kLength ? 0 : position + 0.5f;
    }
    state.counters["rebakes"] = double(track->bakes - bakesBefore);
    state.SetItemsProcessed(state.iterations());
}

void BM_ParameterTrack_Evaluate(benchmark::State& state) {
    Evaluate(state);
}

void BM_ParameterTrack_Rebake(benchmark::State& state) {
    CountingTrack* track = Track();
    for (auto _ : state) track->BakeChannel(0, kLength);
    state.counters["samples"] = double(track->RowSampleCount(0));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ParameterTrack_Evaluate)->Arg(0)->Arg(1);
BENCHMARK(BM_ParameterTrack_Rebake);
