// Variable reads and writes of the byte-code interpreter against the same
// accesses written through the authoring layer (native game code): a member
// of self (-1), a local (-7) and a member of the running entry's static
// struct (-16). Each byte-code run is 1,000 rounds of push.v and pop.v.v of
// the one variable (a read and a write a round), so its set-up is spread
// over 2,000 accesses. Counter: accesses per second (items).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/value_array.h"
#include "runner/vm/authoring.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_init.h"

namespace {

constexpr int32_t kRounds = 1000;

// A runtime with a global object, one instance (self) and member slots.
struct World {
    World() {
        VM_Init();
        Code_Variable_SetCounts(1, 16);
        Code_Variable_Init(1, 16, 0);
        Variable_BuiltIn_Init();
        Variable_Global_Init();
        global = ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_SetGlobalObject(global);
        self = new CInstance(0, 0, 100001, 0, false);
        InstanceIds_Add(self);
        hp = {"hp", Variable_FindOrAddName("hp"), 0};
        RValue one = RValue_MakeReal(1);
        Variable_SetOnObject(self, hp.id, ARRAY_NO_INDEX, &one);
    }
    ZQObjectBase* global;
    CInstance* self;
    LinkRecord hp;
};

World& TheWorld() {
    static World world;
    return world;
}

// An entry of kRounds reads and writes of slot through kind, then exit.
CCode* Entry(int32_t kind, int32_t slot) {
    std::vector<uint32_t> w;
    const uint32_t ref = VM_VARREF_NO_INDEX | VM_VARREF_KIND_IMMEDIATE | uint32_t(slot);
    w.push_back(VM_MakeWord(VM_OP_PUSH, VM_TYPE_VARIABLE, 0, uint32_t(kind)));
    w.push_back(ref);
    w.push_back(VM_MakeWord(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, uint32_t(kind)));
    w.push_back(ref);
    for (int32_t i = 0; i < kRounds; ++i) {
        for (size_t k = 0; k < 4; ++k) w.push_back(w[k]);
    }
    w.erase(w.begin(), w.begin() + 4);
    w.push_back(VM_MakeWord(VM_OP_EXIT, VM_TYPE_INT32, 0, 0));
    const size_t bytes = w.size() * 4;
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, w.data(), bytes);
    auto* code = new CCode(-1, 0);
    code->byteCode = new VMBuffer(copy, int32_t(bytes), true);
    code->name = "bench_variables";
    code->localsCount = 1;
    return code;
}

void RunEntry(benchmark::State& state, CCode* code, CInstance* self) {
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_ExecuteCode(code, self, self, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRounds) * 2);
}

void BM_ByteCodeSelf(benchmark::State& state) {
    World& world = TheWorld();
    static CCode* code = Entry(VM_KIND_SELF, world.hp.id);
    RunEntry(state, code, world.self);
}
BENCHMARK(BM_ByteCodeSelf);

void BM_ByteCodeLocal(benchmark::State& state) {
    World& world = TheWorld();
    // The local is set before the rounds read it.
    static CCode* code = [&] {
        CCode* entry = Entry(VM_KIND_LOCAL, world.hp.id);
        uint32_t push;
        std::memcpy(&push, entry->byteCode->bytes, 4);
        auto* bytes = const_cast<uint8_t*>(entry->byteCode->bytes);
        // The first instruction reads self's hp instead, so the local has a value.
        push = (push & 0xFFFF0000u) | uint32_t(uint16_t(VM_KIND_SELF));
        std::memcpy(bytes, &push, 4);
        return entry;
    }();
    RunEntry(state, code, world.self);
}
BENCHMARK(BM_ByteCodeLocal);

void BM_ByteCodeStatic(benchmark::State& state) {
    World& world = TheWorld();
    static CCode* code = [&] {
        CCode* entry = Entry(VM_KIND_STATIC, world.hp.id);
        RValue one = RValue_MakeReal(1);
        Variable_SetOnObject(Code_StaticStruct(entry), world.hp.id, ARRAY_NO_INDEX, &one);
        return entry;
    }();
    RunEntry(state, code, world.self);
}
BENCHMARK(BM_ByteCodeStatic);

void BM_AuthoringSelf(benchmark::State& state) {
    World& world = TheWorld();
    vnl::Frame frame("bench_variables", world.self, world.self);
    for (auto _ : state) {
        for (int32_t i = 0; i < kRounds; ++i) vnl::Set(frame, world.hp, vnl::Get(frame, world.hp));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRounds) * 2);
}
BENCHMARK(BM_AuthoringSelf);

void BM_AuthoringLocal(benchmark::State& state) {
    // Native code keeps a local in a C++ variable.
    vnl::Value local(1.0);
    vnl::Value next;
    for (auto _ : state) {
        for (int32_t i = 0; i < kRounds; ++i) {
            next = local;
            local = next;
        }
        benchmark::DoNotOptimize(local);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRounds) * 2);
}
BENCHMARK(BM_AuthoringLocal);

void BM_AuthoringStatic(benchmark::State& state) {
    World& world = TheWorld();
    static CCode* code = Entry(VM_KIND_STATIC, world.hp.id);
    const vnl::Value statics = vnl::Value::Copy([&] {
        static RValue value;
        RValue_InitObject(&value, Code_StaticStruct(code));
        return &value;
    }());
    vnl::SetMember(statics, world.hp, vnl::Value(1.0));
    for (auto _ : state) {
        for (int32_t i = 0; i < kRounds; ++i)
            vnl::SetMember(statics, world.hp, vnl::Member(statics, world.hp));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRounds) * 2);
}
BENCHMARK(BM_AuthoringStatic);

}  // namespace
