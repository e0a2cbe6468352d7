// The direct-call math functions against the same built-ins called through
// VM_CallBuiltin by registry index (point_direction, lengthdir_x), and
// array_sort of 100,000 reals ascending and with a script comparator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/lib/builtins_array.h"
#include "runner/lib/builtins_math.h"
#include "runner/lib/math_direct.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

namespace {

// These benchmarks time one call per iteration and keep everything else outside the measured part.
// The registry index is looked up once before the loop, so the built-in variants measure
// VM_CallBuiltin and not the name search. Arguments go in as an array of pointers to local values,
// which lets a loop change a value in place without rebuilding the array. Whichever benchmark
// first misses a name registers both the math and the array groups, and later ones then find
// theirs at once.
int32_t IndexOf(const char* name) {
    int32_t index = -1;
    if (!Function_FindByName(name, &index)) {
        // Method values need the script-object hooks, as start-up installs them.
        ScriptObject_InstallValueHooks();
        Builtins_MathGeometry_Register();
        Builtins_Array_Register();
        Function_FindByName(name, &index);
    }
    return index;
}

void BM_PointDirectionDirect(benchmark::State& state) {
    float x = 0.0f;
    for (auto _ : state) {
        // The argument moves on each pass, so the compiler cannot compute the call once and reuse
        // the answer.
        x += 0.25f;
        benchmark::DoNotOptimize(Math_PointDirection(0.0f, 0.0f, x, 7.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointDirectionDirect);

void BM_PointDirectionBuiltin(benchmark::State& state) {
    const int32_t index = IndexOf("point_direction");
    RValue values[4] = {RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(0), RValue_MakeReal(7)};
    RValue* args[4] = {&values[0], &values[1], &values[2], &values[3]};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        // args[2] points at this value, so the built-in sees the new x without the array being
        // touched. The step matches the direct benchmark's 0.25.
        values[2].real += 0.25;
        VM_CallBuiltin(nullptr, nullptr, &result, 4, index, args);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointDirectionBuiltin);

void BM_LengthdirXDirect(benchmark::State& state) {
    float dir = 0.0f;
    for (auto _ : state) {
        dir += 0.25f;
        benchmark::DoNotOptimize(Math_LengthdirX(10.0f, dir));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LengthdirXDirect);

void BM_LengthdirXBuiltin(benchmark::State& state) {
    const int32_t index = IndexOf("lengthdir_x");
    RValue values[2] = {RValue_MakeReal(10), RValue_MakeReal(0)};
    RValue* args[2] = {&values[0], &values[1]};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        // Only the direction changes and the length stays 10, as in the direct variant.
        values[1].real += 0.25;
        VM_CallBuiltin(nullptr, nullptr, &result, 2, index, args);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LengthdirXBuiltin);

constexpr int32_t kSortCount = 100000;

// Comparator by difference: 3 against 5 gives -2, which puts the first argument earlier. It reads
// the real field without checking the kind, so the array must hold nothing but reals.
RValue* Ascending(CInstance*, CInstance*, RValue* result, int32_t, RValue** args) {
    RValue_InitReal(result, args[0]->real - args[1]->real);
    return result;
}

// Sorts a fresh array of kSortCount reals (a fixed scrambled order) per
// iteration, with the bool true or with a script comparator.
void SortReals(benchmark::State& state, bool scriptComparator) {
    const int32_t index = IndexOf("array_sort");
    RValue array{};
    RValue_InitUndefined(&array);
    RValue zero = RValue_MakeReal(0);
    // Writing the last index first grows the array to its full length, which the direct writes to
    // items below depend on.
    Array_SetElement(&array, &zero, nullptr, kSortCount - 1);
    RValue order{};
    if (scriptComparator) {
        RValue_InitUndefined(&order);
        VM_MakeMethod(&order, Ascending, nullptr);
    } else {
        RValue_InitBool(&order, true);
    }
    RValue* args[2] = {&array, &order};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        state.PauseTiming();
        // Restarting from the same seed gives every iteration the same order. The refill is needed
        // because array_sort works in place, and a second pass would otherwise get sorted input.
        uint32_t x = 12345;
        for (int32_t i = 0; i < kSortCount; ++i) {
            // Unsigned arithmetic wraps at 32 bits. The first step from 12345 gives 87628868, and
            // the shift by 8 stores 342300.
            x = x * 1664525u + 1013904223u;
            RValue_InitReal(&array.arr->items[i], double(x >> 8));
        }
        state.ResumeTiming();
        VM_CallBuiltin(nullptr, nullptr, &result, 2, index, args);
    }
    // Items are elements, so the rate compares sorted elements per second and not sorts.
    state.SetItemsProcessed(state.iterations() * kSortCount);
    RValue_Free(&order);
    RValue_Free(&array);
}

void BM_ArraySortAscending(benchmark::State& state) { SortReals(state, false); }
BENCHMARK(BM_ArraySortAscending)->Unit(benchmark::kMillisecond);

void BM_ArraySortScriptComparator(benchmark::State& state) { SortReals(state, true); }
BENCHMARK(BM_ArraySortScriptComparator)->Unit(benchmark::kMillisecond);

}  // namespace
