// Variable reads and writes by slot id, as compiled code does them: a global
// variable, an instance's member through an instance id target, an instance
// built-in through its getter and setter, and a global built-in.
#include <benchmark/benchmark.h>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_array.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_init.h"

namespace {

bool GetX(ZQObjectBase* self, int32_t, RValue* result) {
    RValue_AssignReal(result, static_cast<CInstance*>(self)->x);
    return true;
}
bool SetX(ZQObjectBase* self, int32_t, const RValue* value) {
    static_cast<CInstance*>(self)->x = float(value->real);
    return true;
}
void RegisterInstance() {
    Variable_BuiltIn_Add("x", GetX, SetX);
}

// A runtime with a global object that holds variables, an instance with id
// 100001, and the registry with one instance built-in.
struct World {
    World() {
        VM_Init();
        Code_Variable_SetCounts(1, 16);
        Code_Variable_Init(1, 16, 0);
        static const BuiltinVariableRegistrars registrars = {.instance = RegisterInstance};
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
        Variable_Global_Init();
        global = ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_SetGlobalObject(global);
        instance = new CInstance(0, 0, 100001, 0, false);
        InstanceIds_Add(instance);
        scoreSlot = Variable_FindOrAddName("score");
        hpSlot = Variable_FindOrAddName("hp");
        xSlot = Variable_BuiltIn_Find("x");
        argumentCountSlot = Variable_BuiltIn_Find("argument_count");
    }
    ZQObjectBase* global;
    CInstance* instance;
    int32_t scoreSlot;
    int32_t hpSlot;
    int32_t xSlot;
    int32_t argumentCountSlot;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_GlobalGetSet(benchmark::State& state) {
    World& world = TheWorld();
    RValue value = RValue_MakeReal(1);
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        Variable_SetGlobal(world.scoreSlot, ARRAY_NO_INDEX, &value);
        Variable_GetGlobal(world.scoreSlot, ARRAY_NO_INDEX, &result, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GlobalGetSet);

void BM_InstanceMemberThroughId(benchmark::State& state) {
    World& world = TheWorld();
    RValue value = RValue_MakeReal(1);
    RValue target = RValue_MakeReal(100001);
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        Variable_SetOnTargetChecked(&target, world.hpSlot, ARRAY_NO_INDEX, &value);
        Variable_GetFromValue(&target, world.hpSlot, ARRAY_NO_INDEX, &result, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InstanceMemberThroughId);

void BM_InstanceBuiltinGetSet(benchmark::State& state) {
    World& world = TheWorld();
    RValue value = RValue_MakeReal(3);
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        Variable_SetOnObject(world.instance, world.xSlot, ARRAY_NO_INDEX, &value);
        Variable_GetFromObject(world.instance, world.xSlot, ARRAY_NO_INDEX, &result, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InstanceBuiltinGetSet);

void BM_GlobalBuiltinGet(benchmark::State& state) {
    World& world = TheWorld();
    RValue result = RValue_MakeReal(0);
    ArgumentListScope arguments(nullptr, 0);
    for (auto _ : state) {
        Variable_GetBuiltIn(nullptr, world.argumentCountSlot, ARRAY_NO_INDEX, &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalBuiltinGet);

}  // namespace
