// Calls per second from compiled code: a built-in by registry index through
// VM_CallBuiltin, and a script function through a method value and
// VM_CallMethod (bound and unbound).
#include <benchmark/benchmark.h>

#include "runner/core/gc.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_call.h"

namespace {

// Arguments arrive as one contiguous array of values, where AddTwoScript gets an array of
// pointers. Both read the real field without checking the kind, so callers must pass reals; with
// fewer than two arguments the result is 0 and args is not touched.
void AddTwo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, argc >= 2 ? args[0].real + args[1].real : 0);
}

RValue* AddTwoScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
    RValue_InitReal(result, argc >= 2 ? args[0]->real + args[1]->real : 0);
    return result;
}

// Looks the name up before adding it, because two benchmarks call this and the library may run
// each benchmark function several times; the second lookup fetches the index of the new entry.
int32_t RegisterAddTwo() {
    int32_t index = -1;
    if (!Function_FindByName("bench_add_two", &index)) {
        Function_Add("bench_add_two", AddTwo, 2);
        Function_FindByName("bench_add_two", &index);
    }
    return index;
}

void BM_CallBuiltinByIndex(benchmark::State& state) {
    const int32_t index = RegisterAddTwo();
    RValue a = RValue_MakeReal(1);
    RValue b = RValue_MakeReal(2);
    RValue* args[] = {&a, &b};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_CallBuiltin(nullptr, nullptr, &result, 2, index, args);
        benchmark::DoNotOptimize(result);
    }
    // One call an iteration, so items are calls.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallBuiltinByIndex);

void CallMethod(benchmark::State& state, bool bound) {
    // AddTwoScript ignores its self, so the bound and unbound cases do the same addition, 1 + 2 =
    // 3, and differ only in the binding.
    ZQObjectBase* boundSelf =
        bound ? ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT) : nullptr;
    RValue method{};
    RValue_InitUndefined(&method);
    // Made once before the loop, so the timing covers calls and not the creation of the method
    // value.
    VM_MakeMethod(&method, AddTwoScript, boundSelf);
    RValue a = RValue_MakeReal(1);
    RValue b = RValue_MakeReal(2);
    RValue* args[] = {&a, &b};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_CallMethod(nullptr, nullptr, &result, 2, &method, args);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    RValue_Free(&method);
}

void BM_CallMethodScriptFunction(benchmark::State& state) {
    CallMethod(state, false);
}
BENCHMARK(BM_CallMethodScriptFunction);

void BM_CallMethodBoundScriptFunction(benchmark::State& state) {
    CallMethod(state, true);
}
BENCHMARK(BM_CallMethodBoundScriptFunction);

// A number callee: a method value is made from the index on every call.
void BM_CallMethodByBuiltinIndex(benchmark::State& state) {
    const int32_t index = RegisterAddTwo();
    RValue callee = RValue_MakeReal(index);
    RValue a = RValue_MakeReal(1);
    RValue b = RValue_MakeReal(2);
    RValue* args[] = {&a, &b};
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_CallMethod(nullptr, nullptr, &result, 2, &callee, args);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    // Runs after the timed loop, so collecting the method values left by the calls does not count
    // towards the rate.
    GC_CollectAll();
}
BENCHMARK(BM_CallMethodByBuiltinIndex);

}  // namespace
