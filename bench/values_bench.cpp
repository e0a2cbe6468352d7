// Cost of the value operations compiled code runs most: copy, assignment and
// release of plain and counted values, string sharing, array element writes
// and nursery bump allocation.
#include <benchmark/benchmark.h>

#include "runner/core/gc.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"

namespace {

// Each benchmark prepares its values outside the loop and repeats one operation on them, with
// DoNotOptimize keeping the results alive. Values that hold strings are released by hand, while
// arrays are left to GC_CollectAll. An RValue is given a kind before anything is assigned to it,
// since assignment has an old value to replace. Here both values are plain reals, so no reference
// is counted, and one iteration is two assignments.
void BM_AssignReal(benchmark::State& state) {
    RValue a{}, b{};
    RValue_InitReal(&a, 1.5);
    RValue_InitReal(&b, 2.5);
    for (auto _ : state) {
        RValue_Assign(&a, &b);
        benchmark::DoNotOptimize(a);
        RValue_Assign(&b, &a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_AssignReal);

// Sharing a string: one reference taken, one dropped under the string lock.
void BM_AssignString(benchmark::State& state) {
    RValue source{}, target{};
    RValue_InitUndefined(&source);
    RValue_InitUndefined(&target);
    Value_SetString(&source, "a shared string of moderate length");
    for (auto _ : state) {
        RValue_Assign(&target, &source);
        benchmark::DoNotOptimize(target);
        RValue_FreeIfCounted(&target);
        // The reference is already dropped, so target must stop looking like a string before the
        // next RValue_Assign replaces its old value.
        target.kind = VALUE_UNDEFINED;
    }
    RValue_Free(&source);
}
BENCHMARK(BM_AssignString);

void BM_CopyConstructAndFreeString(benchmark::State& state) {
    RValue source{};
    RValue_InitUndefined(&source);
    Value_SetString(&source, "text");
    for (auto _ : state) {
        RValue copy;
        // The copy holds no value yet, so it is constructed; RValue_Assign would treat its
        // contents as an old value.
        RValue_CopyConstruct(&copy, &source);
        benchmark::DoNotOptimize(copy);
        RValue_Free(&copy);
    }
    RValue_Free(&source);
}
BENCHMARK(BM_CopyConstructAndFreeString);

// A new owning string record each time: copy of the text plus the record.
void BM_SetString(benchmark::State& state) {
    RValue value{};
    RValue_InitUndefined(&value);
    for (auto _ : state) {
        // From the second iteration on, the time includes replacing the previous string.
        Value_SetString(&value, "a fresh string");
        benchmark::DoNotOptimize(value);
    }
    RValue_Free(&value);
}
BENCHMARK(BM_SetString);

void BM_AssignArray(benchmark::State& state) {
    RValue source{}, target{};
    RValue_InitUndefined(&source);
    RValue_InitUndefined(&target);
    // Asking for element 0 for writing turns the undefined source into an array.
    Array_GetElementForWrite(&source, 0);
    for (auto _ : state) {
        RValue_Assign(&target, &source);
        benchmark::DoNotOptimize(target);
        RValue undefined{};
        RValue_InitUndefined(&undefined);
        // Assigning undefined makes target let go of the array, so each iteration starts from the
        // same state.
        RValue_Assign(&target, &undefined);
    }
    GC_CollectAll();
}
BENCHMARK(BM_AssignArray);

// Appending one element at a time to an array of n (exact growth).
void BM_ArrayAppend(benchmark::State& state) {
    int32_t n = static_cast<int32_t>(state.range(0));
    RValue element{};
    RValue_InitReal(&element, 1.0);
    for (auto _ : state) {
        RValue array{};
        RValue_InitUndefined(&array);
        for (int32_t i = 0; i < n; ++i) Array_SetElement(&array, &element, nullptr, i);
        benchmark::DoNotOptimize(array);
        // Collected inside the timed loop so that dropped arrays do not pile up; the time per item
        // therefore includes a share of the collection.
        GC_CollectAll();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend)->Arg(16)->Arg(1024);

void BM_ArgumentBlock(benchmark::State& state) {
    RValue values[3];
    RValue_InitReal(&values[0], 1);
    RValue_InitUndefined(&values[1]);
    Value_SetString(&values[1], "arg");
    RValue_InitInt32(&values[2], 3);
    // One real, one string and one int32: of the three, just the string needs reference counting
    // when the block is filled and freed.
    const RValue* sources[3] = {&values[0], &values[1], &values[2]};
    for (auto _ : state) {
        ArgumentArray block;
        ArgumentArray_Init(&block, 3, 4, sources);
        benchmark::DoNotOptimize(block);
        ArgumentArray_Free(&block);
    }
    RValue_Free(&values[1]);
}
BENCHMARK(BM_ArgumentBlock);

void BM_NurseryAlloc(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Nursery_Alloc(24));
        // Resetting every 4096 allocations bounds the nursery's use to 4096 * 24 = 98,304
        // requested bytes and spreads the cost of a reset thinly over them.
        if (++i == 4096) {
            Nursery_Reset();
            i = 0;
        }
    }
    Nursery_Shutdown();
}
BENCHMARK(BM_NurseryAlloc);

}  // namespace
