// Variable reads and writes by slot id, as compiled code does them: a global
// variable, an instance's member through an instance id target, an instance
// built-in through its getter and setter, a global built-in, and a member of
// an object's first instance (`obj.hp`) with many instances of the object.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_array.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_init.h"

namespace {

// Measures variable access by slot id against one shared runtime, which TheWorld builds on first
// use and keeps for the whole process. World registers the built-in x, whose reads and writes end
// in GetX and SetX, and looks up the slots once, so the loops time the access without any name
// search. The object benchmark adds 10,000 instances on top and installs a hook through which the
// runtime walks them. Since the state is shared, variables written by one benchmark are still set
// when the next one runs.
bool GetX(ZQObjectBase* self, int32_t, RValue* result) {
    RValue_AssignReal(result, static_cast<CInstance*>(self)->x);
    return true;
}
// Reads value->real without looking at the kind, so the value must be a real. It is narrowed to
// float, which keeps the benchmark's 3 exact.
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
        // Static because the registry is given its address; it has to be set before
        // Variable_BuiltIn_Init, or x would not be registered when its slot is looked up below.
        static const BuiltinVariableRegistrars registrars = {.instance = RegisterInstance};
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
        Variable_Global_Init();
        global = ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_SetGlobalObject(global);
        instance = new CInstance(0, 0, 100001, 0, false);
        // Makes the instance reachable by its number; BM_InstanceMemberThroughId depends on this.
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

// The first benchmark to call this pays for the setup, before its timed loop starts, so any of
// them can be run alone.
World& TheWorld() {
    static World world;
    return world;
}

void BM_GlobalGetSet(benchmark::State& state) {
    World& world = TheWorld();
    RValue value = RValue_MakeReal(1);
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        // ARRAY_NO_INDEX addresses the variable itself and not an array element. Writing first
        // ensures that the read finds a value.
        Variable_SetGlobal(world.scoreSlot, ARRAY_NO_INDEX, &value);
        Variable_GetGlobal(world.scoreSlot, ARRAY_NO_INDEX, &result, false, false);
        benchmark::DoNotOptimize(result);
    }
    // A write and a read count as two items.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GlobalGetSet);

void BM_InstanceMemberThroughId(benchmark::State& state) {
    World& world = TheWorld();
    RValue value = RValue_MakeReal(1);
    // The target is the id as a real, so both accesses must first resolve 100001 to the instance.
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
        // Passes the instance itself, so no id is resolved and the cost is that of dispatching to
        // SetX and GetX.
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
    // Gives argument_count an argument list to report on, here an empty one, for as long as the
    // loop runs.
    ArgumentListScope arguments(nullptr, 0);
    for (auto _ : state) {
        Variable_GetBuiltIn(nullptr, world.argumentCountSlot, ARRAY_NO_INDEX, &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalBuiltinGet);

// 10,000 instances of object 1 in its instance list, the first holding hp.
struct ManyInstances {
    ManyInstances() {
        World& world = TheWorld();
        for (int32_t i = 0; i < 10000; ++i) {
            // Ids run from 200000 to 209999, clear of the world's 100001, and the object index is
            // 1 where the world's instance has 0, so the two sets do not mix.
            list.push_back(new CInstance(0, 0, 200000 + i, 1, false));
            InstanceIds_Add(list.back());
        }
        RValue hp = RValue_MakeReal(5);
        Variable_SetOnObject(list.front(), world.hpSlot, ARRAY_NO_INDEX, &hp);
        static const InstancePlaceHooks hooks = {
            .forEachOfObject = ForEachOfObject,
        };
        // Installed last, once the list is complete. ForEachOfObject gets the list through Many(),
        // and entering Many() again while its static is still being constructed is undefined
        // behaviour, so nothing in this constructor may cause a walk.
        InstancePlaces_SetHooks(&hooks);
    }
    // Visits in list order and stops as soon as the visitor returns false; an object index other
    // than 1 visits nothing.
    static void ForEachOfObject(int32_t objectIndex, WithVisitor visit, void* user) {
        if (objectIndex != 1) return;
        for (CInstance* instance : Many().list) {
            if (!visit(instance, user)) return;
        }
    }
    static ManyInstances& Many() {
        static ManyInstances many;
        return many;
    }
    // Order matters: the front instance is the one that holds hp and the first to be visited.
    std::vector<CInstance*> list;
};

void BM_ObjectMemberOfTenThousandInstances(benchmark::State& state) {
    World& world = TheWorld();
    // Called for its effect: the first call creates the instances and installs the hook that the
    // read below needs.
    ManyInstances::Many();
    // A small number that names object 1, not an instance id. The read should give the first
    // instance's 5, and its time stays independent of the other 9,999 as long as the walk ends at
    // the first visit.
    RValue target = RValue_MakeReal(1);
    RValue result = RValue_MakeReal(0);
    for (auto _ : state) {
        Variable_GetFromTarget(&target, world.hpSlot, ARRAY_NO_INDEX, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectMemberOfTenThousandInstances);

}  // namespace
