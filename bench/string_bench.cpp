// The string built-ins over 1 KB texts and over a real argument: calls per
// second and tracked allocations and frees per call (the result's own string
// is made once per call and released by the caller; a real argument is
// rendered into the per-frame nursery, reset here every 1000 calls as the
// main loop resets it every frame).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/lib/builtins_string.h"
#include "runner/vm/function_registry.h"
#include "tests/support/script_runtime.h"

namespace {

BuiltinFunction Body(const char* name) {
    static const bool registered = [] {
        ScriptRuntime_Start();
        Builtins_StringConvert_Register();
        Builtins_String_Register();
        return true;
    }();
    (void)registered;
    int32_t index = -1;
    Function_FindByName(name, &index);
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(index, &found, &function, &argc);
    return function;
}

// 1 KB of mixed ASCII and Cyrillic words.
std::string KilobyteText() {
    std::string text;
    const char* words[] = {"hello ", "\xD0\xBC\xD0\xB8\xD1\x80 ", "abab ", "\xD0\x9F\xD1\x80\xD0\xB8 "};
    for (size_t i = 0; text.size() < 1024; ++i) text += words[i % 4];
    return text.substr(0, 1024);
}

RValue Text(const std::string& text) {
    RValue value{};
    Value_SetString(&value, text.c_str());
    return value;
}

// Calls the built-in on the arguments once per iteration and reports the
// per-call counts of tracked blocks handed out and given back.
void Run(benchmark::State& state, const char* name, std::vector<RValue> args) {
    const BuiltinFunction function = Body(name);
    const int64_t allocationsBefore = MemoryManager_AllocationCount();
    const int64_t freesBefore = MemoryManager_FreeCount();
    int64_t calls = 0;
    for (auto _ : state) {
        RValue result{};
        RValue_InitUndefined(&result);
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        benchmark::DoNotOptimize(result.str);
        RValue_Free(&result);
        if (++calls % 1000 == 0) Nursery_Reset();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["calls_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["allocations_per_call"] =
        static_cast<double>(MemoryManager_AllocationCount() - allocationsBefore) / n;
    state.counters["frees_per_call"] = static_cast<double>(MemoryManager_FreeCount() - freesBefore) / n;
    for (RValue& arg : args) RValue_Free(&arg);
}

void BM_StringUpper1K(benchmark::State& state) { Run(state, "string_upper", {Text(KilobyteText())}); }
BENCHMARK(BM_StringUpper1K);

void BM_StringReplaceAll1K(benchmark::State& state) {
    Run(state, "string_replace_all", {Text(KilobyteText()), Text("ab"), Text("xyz")});
}
BENCHMARK(BM_StringReplaceAll1K);

void BM_StringFormat1K(benchmark::State& state) {
    Run(state, "string_format", {Text(KilobyteText()), RValue_MakeReal(8), RValue_MakeReal(2)});
}
BENCHMARK(BM_StringFormat1K);

void BM_StringFormatReal(benchmark::State& state) {
    Run(state, "string_format", {RValue_MakeReal(3.14159), RValue_MakeReal(8), RValue_MakeReal(2)});
}
BENCHMARK(BM_StringFormatReal);

void BM_StringUpperReal(benchmark::State& state) { Run(state, "string_upper", {RValue_MakeReal(1234.5)}); }
BENCHMARK(BM_StringUpperReal);

void BM_StringReplaceAllReal(benchmark::State& state) {
    Run(state, "string_replace_all", {RValue_MakeReal(1212.5), Text("12"), Text("x")});
}
BENCHMARK(BM_StringReplaceAllReal);

}  // namespace
