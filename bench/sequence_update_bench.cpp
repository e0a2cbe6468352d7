// The sequence update of a step over a room of 1,000 playing sequence
// elements (looping sequences of one instance track whose actor is made at
// the first update; the track evaluation does nothing yet): element
// updates per second, for elements at rest (identity root transform) and
// for moved, scaled and turned elements whose root transform is built each
// step (argument 1).
#include <benchmark/benchmark.h>

#include <memory>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_track.h"

namespace {

constexpr int32_t kElements = 1000;

// A room of the elements, made once per argument and kept for the process
// (the collector never runs here).
CRoom* Room(bool transformed) {
    static CRoom* rooms[2] = {};
    CRoom*& room = rooms[transformed ? 1 : 0];
    if (room != nullptr) return room;
    static bool ready = [] {
        MemoryManager_Init();
        Platform_InitClock();
        static const SequenceServices services{[] { return 60.0; }, nullptr, nullptr, nullptr};
        Sequence_SetServices(&services);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->loopmode = SEQUENCE_LOOP;
    sequence->length = 600;
    auto* track = new CSequenceInstanceTrack();
    auto* key = new CInstanceTrackKey();
    key->channel = 0;
    key->objectIndex = 0;
    auto channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(0, key);
    track->Store()->AddKeyframe(0, 600, false, false, channels);
    sequence->AddTrack(track, true);

    room = new CRoom();
    RoomLayer* layer = room->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    for (int32_t i = 0; i < kElements; ++i) {
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = sequence->index;
        if (transformed) {
            element->x = float(i);
            element->y = 20;
            element->xscale = 2;
            element->angle = 30;
        }
        room->AddElement(layer, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        instance->headPosition = float(i % 600);
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        room->AddSequenceElementId(element->id);
    }
    Room_Current = room;
    SequenceManager::UpdateRoom(room);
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
