// The collector's per-frame step over a heap of a million live objects (step
// times against the budget: median, 90th percentile and worst), the pauses
// the machine itself makes a thread wait, and member reads and writes by
// slot id, own and through the prototype chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <ctime>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/value_array.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_track.h"

namespace {

constexpr int32_t kValueSlot = 100000;
constexpr int32_t kFirstRootSlot = 100100;

ZQObjectBase* NewStruct() { return ZQObjectBase_Alloc(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT); }

// A global object in the oldest generation holding 1,000 arrays of 1,000
// structs each, made once for the process, with the GC thread running.
ZQObjectBase* LiveHeap() {
    static ZQObjectBase* global = [] {
        MemoryManager_Init();
        Platform_InitClock();
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 4;
        ZQObjectBase* root = NewStruct();
        GC_Generation(4).RememberAlways(root);
        GC_SetGlobalObject(root);
        gc.allocationGeneration = 0;
        GC_StartThread();
        for (int32_t a = 0; a < 1000; ++a) {
            RValue array{};
            array.kind = VALUE_ARRAY;
            array.arr = ValueArray_Create();
            OwnerStack_Push(array.arr->owner);
            for (int32_t i = 0; i < 999; ++i) {
                ZQObjectBase* item = NewStruct();
                item->AddReal(kValueSlot, i, 0);
                RValue value{};
                RValue_InitObject(&value, item);
                Array_SetElementNoCopy(&array, &value, nullptr, i);
            }
            OwnerStack_Pop(1);
            root->AddRValue(kFirstRootSlot + a, &array, 0);
            RValue_Free(&array);
        }
        return root;
    }();
    return global;
}

// The calling thread's CPU time in microseconds: unlike the wall time, it
// leaves out the time the thread waits while the system runs others.
double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// One frame: a little garbage (some of it briefly linked from the live heap),
// then the collector's step, which alone is timed (wall time, and the main
// thread's CPU time apart, which a loaded machine does not inflate). Most steps are marking
// steps of a long collection, or return at once while the GC thread still
// releases the previous collection's dead; the sweep, the hand-over of the
// dead and the slot compaction are carried over steps within the budget too.
void BM_FrameStepMillionLive(benchmark::State& state) {
    ZQObjectBase* global = LiveHeap();
    GCCollector& gc = GC_State();
    gc.targetFrameTime = state.range(0);
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    // The live count at each quarter of the run: level when the collector
    // keeps up with the garbage.
    std::vector<int32_t> liveAtQuarters;
    const auto frames = static_cast<size_t>(state.max_iterations);
    for (auto _ : state) {
        for (int32_t i = 0; i < 200; ++i) {
            ZQObjectBase* garbage = NewStruct();
            garbage->AddReal(kValueSlot, i, 0);
            if (i % 50 == 0) global->AddObject(kFirstRootSlot + 2000, garbage, 0);
        }
        const double cpuStart = ThreadCpuMicroseconds();
        auto start = std::chrono::steady_clock::now();
        GC_FrameStep(-1);
        std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        cpuSteps.push_back(ThreadCpuMicroseconds() - cpuStart);
        state.SetIterationTime(elapsed.count() / 1e6);
        steps.push_back(elapsed.count());
        if (frames >= 4 && steps.size() % (frames / 4) == 0) liveAtQuarters.push_back(GC_Slots().usedCount);
    }
    std::sort(steps.begin(), steps.end());
    std::sort(cpuSteps.begin(), cpuSteps.end());
    state.counters["budget_us"] = static_cast<double>(gc.targetFrameTime);
    state.counters["median_us"] = steps[steps.size() / 2];
    state.counters["p90_us"] = steps[steps.size() * 9 / 10];
    state.counters["p99_us"] = steps[steps.size() * 99 / 100];
    state.counters["max_us"] = steps.back();
    state.counters["cpu_p99_us"] = cpuSteps[cpuSteps.size() * 99 / 100];
    state.counters["cpu_max_us"] = cpuSteps.back();
    state.counters["live"] = GC_Slots().usedCount;
    for (size_t q = 0; q < liveAtQuarters.size() && q < 3; ++q) {
        state.counters["live_q" + std::to_string(q + 1)] = liveAtQuarters[q];
    }
    state.counters["collections"] = gc.frameCounter;
}
BENCHMARK(BM_FrameStepMillionLive)->Arg(100)->Arg(1000)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
// The same over a longer run, to see whether the live count stays level.
BENCHMARK(BM_FrameStepMillionLive)
    ->Name("BM_FrameStepMillionLiveLong")
    ->Arg(100)
    ->Iterations(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The machine's own pauses: a thread that only reads the clock for a
// second, and the gaps it sees between two reads (a virtual machine's host
// takes its processor away now and then). A step of the collector that meets
// such a gap lasts that much longer than its budget, so these rates explain
// the step times above on a given machine.
void BM_MachinePauses(benchmark::State& state) {
    for (auto _ : state) {
        int64_t over50 = 0;
        int64_t over100 = 0;
        int64_t longest = 0;
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
            if (gap >= 50) ++over50;
            if (gap >= 100) ++over100;
            longest = std::max<int64_t>(longest, gap);
            last = now;
            if (now - start >= std::chrono::seconds(1)) break;
        }
        state.counters["gaps_50us_per_s"] = static_cast<double>(over50);
        state.counters["gaps_100us_per_s"] = static_cast<double>(over100);
        state.counters["longest_gap_us"] = static_cast<double>(longest);
    }
}
BENCHMARK(BM_MachinePauses)->Iterations(1)->Unit(benchmark::kMillisecond);

// Member reads (the compiled-code lookup) and writes by slot id: range(0)
// is 0 for own members, 1 for members found on the prototype.
void BM_MemberGetSetBySlot(benchmark::State& state) {
    LiveHeap();
    bool inherited = state.range(0) != 0;
    ZQObjectBase* prototype = NewStruct();
    ZQObjectBase* object = NewStruct();
    ZQObjectBase* holder = inherited ? prototype : object;
    object->prototype = prototype;
    for (int32_t i = 0; i < 8; ++i) holder->AddReal(kValueSlot + i, i, 0);
    LiveHeap()->AddObject(kFirstRootSlot + 2001, object, 0);
    double sum = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 8; ++i) {
            RValue* cell = ZQObjectBase::CallGetVariableRef(object, kValueSlot + i);
            sum += cell->real;
            RValue_AssignReal(cell, sum);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 8 * 2);
}
BENCHMARK(BM_MemberGetSetBySlot)->Arg(0)->Arg(1);

// A sequence of 100 graphic tracks with 1,000 keyframes of one key each
// (about 200,000 collected objects), made once and kept in the oldest
// generation like a sequence read with the game data.
CSequence* LargeSequence() {
    static CSequence* sequence = [] {
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 4;
        auto* made = new CSequence();
        for (int32_t t = 0; t < 100; ++t) {
            auto* track = new CSequenceGraphicTrack();
            made->AddTrack(track, true);
            for (int32_t k = 0; k < 1000; ++k) {
                auto* key = new CGraphicTrackKey();
                key->channel = 0;
                auto channels = std::make_unique<KeyChannelMap>(1);
                channels->Insert(0, key);
                track->Store()->AddKeyframe(float(k), 1, false, false, channels);
            }
        }
        gc.allocationGeneration = 0;
        return made;
    }();
    return sequence;
}

// A whole collection of every generation over the live heap, with
// range(0) 1 also over a held large sequence: the difference between the
// two is what marking a large sequence costs.
void BM_CollectAllWithLargeSequence(benchmark::State& state) {
    ZQObjectBase* global = LiveHeap();
    const bool held = state.range(0) != 0;
    if (held) {
        global->AddObject(kFirstRootSlot + 2002, LargeSequence(), 0);
    } else {
        global->AddReal(kFirstRootSlot + 2002, 0, 0);
    }
    for (auto _ : state) GC_CollectAll();
    state.counters["live"] = GC_Slots().usedCount;
    state.counters["marked"] = GC_State().markedCount;
}
BENCHMARK(BM_CollectAllWithLargeSequence)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
