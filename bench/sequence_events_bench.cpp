// Sequence message events: a room of 200 playing sequence elements whose
// heads each cross one message keyframe per step, collected by the
// sequence update and delivered after it (a fresh ds_map per message, the
// playing sequences' broadcast methods looked up, the map destroyed):
// deliveries per second, for sequences without a broadcast method and with
// one (a native method that does nothing; argument 1).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/sequence_bench_room.h"
#include "runner/sequence/sequence_events.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

namespace {

constexpr int32_t kElements = 200;
constexpr int32_t kLength = 600;

RValue* Nothing(CInstance*, CInstance*, RValue* result, int32_t, RValue**) { return result; }

CRoom* Room(bool withMethod) {
    static CRoom* rooms[2] = {};
    CRoom*& room = rooms[withMethod ? 1 : 0];
    if (room != nullptr) return room;
    SequenceBench_Init();
    // One frame a step, a message keyframe halfway into every frame.
    CSequence* sequence = SequenceBench_LoopingSequence(kLength);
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
    room = SequenceBench_Room(sequence, kElements, nullptr);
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
