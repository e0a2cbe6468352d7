// json_stringify and json_parse of data shaped like the game's save: a
// "globals" struct of 79 members (reals, strings and bools) and a
// "skill_tree" array of 60 {"id", "level"} structs. Rates are saves per
// second, through the built-ins as the game calls them.
#include <benchmark/benchmark.h>

#include <string>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/lib/json.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_init.h"

namespace {

constexpr int32_t kGlobals = 79;
constexpr int32_t kSkillNodes = 60;

// The script runtime with a global object in the oldest generation, which
// keeps the save data alive.
struct Runtime {
    Runtime() {
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        VM_Init();
        ScriptObject_InstallValueHooks();
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 4;
        global = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_Generation(4).RememberAlways(global);
        GC_SetGlobalObject(global);
        gc.allocationGeneration = 0;
        for (const BuiltinRow& row : Builtins_JsonRows()) {
            if (std::string(row.name) == "json_stringify") stringify = row.function;
            if (std::string(row.name) == "json_parse") parse = row.function;
        }
    }
    ZQObjectBase* global = nullptr;
    BuiltinFunction stringify = nullptr;
    BuiltinFunction parse = nullptr;
};

Runtime& TheRuntime() {
    static Runtime runtime;
    return runtime;
}

// The save data, kept as a member of the global object.
RValue SaveData() {
    RValue globals{};
    Value_NewScriptStruct(&globals);
    for (int32_t i = 0; i < kGlobals; ++i) {
        const std::string name = "global_" + std::to_string(i);
        switch (i % 3) {
            case 0: globals.obj->AddRealByName(name.c_str(), i * 12.25, PROPERTY_ALL); break;
            case 1: globals.obj->AddStringByName(name.c_str(), ("value " + name).c_str(), PROPERTY_ALL); break;
            default: globals.obj->AddBoolByName(name.c_str(), i % 2 == 0, PROPERTY_ALL); break;
        }
    }
    RValue tree{};
    Array_FromReals(&tree, nullptr, 0);
    for (int32_t i = 0; i < kSkillNodes; ++i) {
        RValue node{};
        Value_NewScriptStruct(&node);
        node.obj->AddStringByName("id", ("skill_" + std::to_string(i)).c_str(), PROPERTY_ALL);
        node.obj->AddRealByName("level", i % 5, PROPERTY_ALL);
        Array_SetElement(&tree, &node, nullptr, i);
        RValue_Free(&node);
    }
    RValue save{};
    Value_NewScriptStruct(&save);
    save.obj->AddRValueByName("globals", &globals, PROPERTY_ALL);
    save.obj->AddRValueByName("skill_tree", &tree, PROPERTY_ALL);
    RValue_Free(&globals);
    RValue_Free(&tree);
    TheRuntime().global->AddRValueByName("save_data", &save, PROPERTY_ALL);
    return save;
}

void BM_JsonStringifySave(benchmark::State& state) {
    Runtime& runtime = TheRuntime();
    RValue save = SaveData();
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
    Runtime& runtime = TheRuntime();
    RValue save = SaveData();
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
