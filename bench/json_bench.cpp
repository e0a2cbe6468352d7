// json_stringify and json_parse of data shaped like the game's save: a
// "globals" struct of 79 members (reals, strings and bools) and a
// "skill_tree" array of 60 {"id", "level"} structs. Rates are saves per
// second, through the built-ins as the game calls them.
#include <benchmark/benchmark.h>

#include <string>

#include "runner/core/gc.h"
#include "runner/core/shared_string.h"
#include "runner/lib/json.h"
#include "tests/support/save_data.h"
#include "tests/support/script_runtime.h"

namespace {

constexpr int32_t kGlobals = 79;
constexpr int32_t kSkillNodes = 60;

// The JSON built-ins as the game calls them.
struct Json {
    Json() {
        for (const BuiltinRow& row : Builtins_JsonRows()) {
            if (std::string(row.name) == "json_stringify") stringify = row.function;
            if (std::string(row.name) == "json_parse") parse = row.function;
        }
    }
    BuiltinFunction stringify = nullptr;
    BuiltinFunction parse = nullptr;
};

// The save data, kept alive by the global object.
RValue KeptSaveData() {
    ZQObjectBase* global = ScriptRuntime_Start();
    RValue save = SaveShapedData(kGlobals, kSkillNodes);
    global->AddRValueByName("save_data", &save, PROPERTY_ALL);
    return save;
}

void BM_JsonStringifySave(benchmark::State& state) {
    const Json runtime;
    RValue save = KeptSaveData();
    size_t bytes = 0;
    for (auto _ : state) {
        RValue text{};
        RValue_InitUndefined(&text);
        runtime.stringify(text, nullptr, nullptr, 1, &save);
        bytes = SharedString_Length(text.str);
        RValue_Free(&text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
    RValue_Free(&save);
}

void BM_JsonParseSave(benchmark::State& state) {
    const Json runtime;
    RValue save = KeptSaveData();
    RValue text{};
    RValue_InitUndefined(&text);
    runtime.stringify(text, nullptr, nullptr, 1, &save);
    int64_t sinceCollection = 0;
    for (auto _ : state) {
        RValue parsed{};
        RValue_InitUndefined(&parsed);
        runtime.parse(parsed, nullptr, nullptr, 1, &text);
        RValue_Free(&parsed);
        // The parsed structs are garbage; the collector's work is not timed.
        if (++sinceCollection == 256) {
            state.PauseTiming();
            GC_CollectAll();
            sinceCollection = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    RValue_Free(&text);
    RValue_Free(&save);
}

}  // namespace

BENCHMARK(BM_JsonStringifySave);
BENCHMARK(BM_JsonParseSave);
