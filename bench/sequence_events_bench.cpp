// Sequence message events: a room of 200 playing sequence elements whose
// heads each cross one message keyframe per step, collected by the
// sequence update and delivered after it (a fresh ds_map per message, the
// playing sequences' broadcast methods looked up, the map destroyed):
// deliveries per second, for sequences without a broadcast method and with
// one (a native method that does nothing; argument 1).
#include <benchmark/benchmark.h>

#include <memory>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

namespace {

constexpr int32_t kElements = 200;
constexpr int32_t kLength = 600;

RValue* Nothing(CInstance*, CInstance*, RValue* result, int32_t, RValue**) { return result; }

// A room of the elements, made once per argument and kept for the process
// (the collector never runs here).
CRoom* Room(bool withMethod) {
    static CRoom* rooms[2] = {};
    CRoom*& room = rooms[withMethod ? 1 : 0];
    if (room != nullptr) return room;
    static bool ready = [] {
        MemoryManager_Init();
        Platform_InitClock();
        static const SequenceServices services{[] { return 60.0; }, nullptr, nullptr, nullptr};
        Sequence_SetServices(&services);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
    // One frame a step, a message keyframe halfway into every frame.
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->loopmode = SEQUENCE_LOOP;
    sequence->length = kLength;
    sequence->playbackSpeed = 1;
    sequence->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    for (int32_t k = 0; k < kLength; ++k) {
        auto* key = new CMessageEventKey();
        key->channel = 0;
        key->events = {"step"};
        auto channels = std::make_unique<KeyChannelMap>(1);
        channels->Insert(0, key);
        sequence->messageEventKeyframes->AddKeyframe(float(k) + 0.5f, 0, false, false, channels);
    }
    if (withMethod) {
        RValue method{};
        VM_MakeMethod(&method, Nothing, nullptr);
        sequence->AddRValueByName("event_broadcast_message", &method, PROPERTY_ALL);
        RValue_Free(&method);
    }

    room = new CRoom();
    RoomLayer* layer = room->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    for (int32_t i = 0; i < kElements; ++i) {
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = sequence->index;
        room->AddElement(layer, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        instance->headPosition = float(i % kLength);
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        room->AddSequenceElementId(element->id);
    }
    Room_Current = room;
    SequenceManager::UpdateRoom(room);
    return room;
}

void BM_MessageEvents(benchmark::State& state) {
    CRoom* room = Room(state.range(0) != 0);
    Room_Current = room;
    for (auto _ : state) SequenceManager::UpdateRoom(room);
    state.SetItemsProcessed(state.iterations() * kElements);
    state.counters["delivered/step"] = Sequence_PendingMessageEventCount();
}
BENCHMARK(BM_MessageEvents)->Arg(0)->Arg(1);

}  // namespace
