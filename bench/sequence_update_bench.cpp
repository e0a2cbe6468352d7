// The sequence update of a step over a room of 1,000 playing sequence
// elements (looping sequences of one instance track whose actor is made at
// the first update, which no instance command makes here, so the track
// evaluation finds none to drive): element
// updates per second, for elements at rest (identity root transform) and
// for moved, scaled and turned elements whose root transform is built each
// step (argument 1).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/sequence_bench_room.h"
#include "runner/sequence/sequence_track.h"

namespace {

constexpr int32_t kElements = 1000;

// Moved, scaled and turned: the root transform is built each step.
void Transform(LayerSequenceElement* element, int32_t i) {
    element->x = float(i);
    element->y = 20;
    element->xscale = 2;
    element->angle = 30;
}

CRoom* Room(bool transformed) {
    static CRoom* rooms[2] = {};
    CRoom*& room = rooms[transformed ? 1 : 0];
    if (room != nullptr) return room;
    SequenceBench_Init();
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->loopmode = SEQUENCE_LOOP;
    sequence->length = 600;
    sequence->AddTrack(SequenceBench_InstanceTrack(600), true);
    room = SequenceBench_Room(sequence, kElements, transformed ? Transform : nullptr);
    return room;
}
void BM_UpdateRoom(benchmark::State& state) {
    CRoom* room = Room(state.range(0) != 0);
    Room_Current = room;
    for (auto _ : state) SequenceManager::UpdateRoom(room);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_UpdateRoom)->Arg(0)->Arg(1);

}  // namespace
