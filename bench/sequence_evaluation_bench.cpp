// Track evaluation of one sequence element whose sequence has 100 instance
// tracks, each with position, scale, rotation and colour-multiply
// sub-tracks (linear real and colour tracks of two keyframes) and an object instance
// to drive: element updates per second with the head moving (every node
// re-evaluated, every instance placed) and paused (argument 1: the update
// runs because the element's change mask is set, the nodes keep their
// values). The allocations counter counts what the updates allocated once
// the node tree exists: it should read 0.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/sequence_bench_room.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/track_evaluation.h"

namespace {

constexpr int32_t kTracks = 100;
constexpr float kLength = 600;

CSequenceRealTrack* Linear(int32_t kind, std::vector<float> from, std::vector<float> to) {
    auto* track = new CSequenceRealTrack();
    track->subType = kind;
    track->interpolation = 1;
    for (const auto& [at, values] : {std::pair{0.0f, from}, std::pair{kLength, to}}) {
        auto map = std::make_unique<KeyChannelMap>(1);
        for (size_t c = 0; c < values.size(); ++c) {
            auto* key = new CRealTrackKey();
            key->channel = int32_t(c);
            key->value = values[c];
            map->Insert(key->channel, key);
        }
        track->Store()->AddKeyframe(at, 1, false, false, map);
    }
    return track;
}

CSequenceColorTrack* Fade(uint32_t from, uint32_t to) {
    auto* track = new CSequenceColorTrack();
    track->subType = PARAM_BLEND_MULTIPLY;
    track->interpolation = 1;
    for (const auto& [at, colour] : {std::pair{0.0f, from}, std::pair{kLength, to}}) {
        auto* key = new CColorTrackKey();
        key->channel = 0;
        key->colour = colour;
        auto map = std::make_unique<KeyChannelMap>(1);
        map->Insert(0, key);
        track->Store()->AddKeyframe(at, 1, false, false, map);
    }
    return track;
}

struct Rig {
    LayerSequenceElement* element = nullptr;
    CSequenceInstance* instance = nullptr;
};

Rig Make() {
    SequenceBench_Init();
    CSequence* sequence = SequenceBench_LoopingSequence(kLength);
    std::vector<std::pair<CSequenceInstanceTrack*, CInstanceTrackKey*>> keyed;
    for (int32_t i = 0; i < kTracks; ++i) {
        CInstanceTrackKey* key = nullptr;
        CSequenceInstanceTrack* track = SequenceBench_InstanceTrack(kLength, &key);
        track->AddSubTrack(Linear(PARAM_POSITION, {0, float(i)}, {600, float(i) + 100}), true);
        track->AddSubTrack(Linear(PARAM_SCALE, {1, 1}, {2, 3}), true);
        track->AddSubTrack(Linear(PARAM_ROTATION, {0}, {360}), true);
        track->AddSubTrack(Fade(0xFFFFFFFFu, 0xFF000000u), true);
        sequence->AddTrack(track, true);
        keyed.emplace_back(track, key);
    }
    CRoom* room = SequenceBench_Room(sequence, 1, nullptr);
    Rig rig;
    rig.element = static_cast<LayerSequenceElement*>(room->FindElementById(room->sequenceElementIds[0]));
    rig.instance = SequenceManager::GetInstance(rig.element->sequenceInstanceId);
    // The instances the tracks drive, as the first update would have made
    // them with the instance commands.
    int32_t id = 100001;
    for (const auto& [track, key] : keyed) {
        auto* driven = new CInstance(0, 0, id++, -1, false);
        InstanceIds_Add(driven);
        rig.instance->trackInstances.Insert(
            TrackPath{{sequence, track, track->Store()->GetKeyframe(0), key}},
            SequenceTrackInstance{key, -1, driven->id, true});
    }
    // Nodes, baked rows and the path storage are made by the first updates.
    for (int32_t i = 0; i < 3; ++i) SequenceManager::Update(rig.element, false);
    return rig;
}

void BM_EvaluateSequence(benchmark::State& state) {
    static Rig rig = Make();
    const bool paused = state.range(0) != 0;
    rig.instance->paused = paused;
    SequenceManager::Update(rig.element, false);
    const int64_t allocationsBefore = MemoryManager_AllocationCount();
    for (auto _ : state) {
        if (paused) rig.element->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
        SequenceManager::Update(rig.element, false);
    }
    state.counters["allocations"] = double(MemoryManager_AllocationCount() - allocationsBefore);
    state.counters["tracks"] = kTracks;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateSequence)->Arg(0)->Arg(1);

}  // namespace
