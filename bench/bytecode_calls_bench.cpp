// Script calls of the byte-code interpreter against the same calls made
// natively through the authoring layer. The callee adds its two arguments:
// as byte code (push.v argument0, push.v argument1, add, ret) and as a
// compiled script function. A byte-code run makes 1,000 calls, each of the
// two argument pushes, the call and a popz: through call.i of the script
// id, and through callv of a method value over the script read from a
// global. The native loops make 1,000 calls through vnl::Call of the
// compiled script and vnl::CallMethod of a method value over it. Counter:
// calls per second (items).
#include <benchmark/benchmark.h>

#include <string>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/authoring.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_init.h"
#include "tests/vm/assembler/bytecode_assembler.h"

namespace {

constexpr int32_t kCalls = 1000;

RValue* AddTwoScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
    RValue_InitReal(result, argc >= 2 ? args[0]->real + args[1]->real : 0);
    return result;
}

ScriptTableRecord g_nativeRecord{"vnl_Script_bench_add", reinterpret_cast<CompiledFunction>(AddTwoScript), nullptr};

// Script 0 in byte code, script 1 compiled; the global "bench_method" holds
// a method value over script 0.
struct World {
    CCode* callI = nullptr;
    CCode* callV = nullptr;
};

CCode* Caller(const std::string& call) {
    std::string source;
    for (int32_t i = 0; i < kCalls; ++i) source += "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\n" + call + "popz.v\n";
    bytecode_test::Assembled assembled = bytecode_test::Assemble(source + "exit.i\n");
    bytecode_test::ResolveVariables(assembled, [](const std::string& name) { return Variable_FindOrAddName(name.c_str()); });
    return bytecode_test::MakeCode("bench_caller", assembled.bytes).release();
}

const World& Setup() {
    static World world;
    if (world.callI) return world;
    VM_Init();
    Code_Variable_SetCounts(1, 16);
    Code_Variable_Init(1, 16, 0);
    Variable_BuiltIn_Init();
    Variable_Global_Init();
    GC_SetGlobalObject(ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
    const ScriptEntry entries[] = {{true, "gml_Script_bench_add", 0}, {true, "vnl_Script_bench_add", 1}};
    Script_Load(entries, 2);
    bytecode_test::Assembled callee =
        bytecode_test::Assemble("push.v argument0 -15\npush.v argument1 -15\nadd.v.v\nret.v\n");
    bytecode_test::ResolveVariables(callee, [](const std::string& name) { return Variable_FindOrAddName(name.c_str()); });
    Script_GetByIndex(0)->code = bytecode_test::MakeCode("gml_Script_bench_add", callee.bytes, 2).release();
    Script_GetByIndex(1)->record = &g_nativeRecord;
    RValue method{};
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, 100000);
    ObjectContainer_Add(method.obj);
    Variable_SetGlobal(Variable_FindOrAddName("bench_method"), ARRAY_NO_INDEX, &method);
    world.callI = Caller("call.i #100000 2\n");
    world.callV = Caller("push.i -1\nconv.i.v\npush.v bench_method -5\ncall.v 2\n");
    return world;
}

void RunCaller(benchmark::State& state, CCode* code) {
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ByteCodeScriptCallsThroughCallI(benchmark::State& state) { RunCaller(state, Setup().callI); }
BENCHMARK(BM_ByteCodeScriptCallsThroughCallI);

void BM_ByteCodeMethodCallsThroughCallv(benchmark::State& state) { RunCaller(state, Setup().callV); }
BENCHMARK(BM_ByteCodeMethodCallsThroughCallv);

void BM_AuthoringScriptCalls(benchmark::State& state) {
    Setup();
    static const LinkRecord kAdd{"vnl_Script_bench_add", 100001, 0};
    for (auto _ : state) {
        vnl::Frame f("bench_caller", nullptr, nullptr);
        for (int32_t i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(vnl::Call(f, kAdd, 1.0, 2.0).Raw());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_AuthoringScriptCalls);

void BM_AuthoringMethodCalls(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        vnl::Frame f("bench_caller", nullptr, nullptr);
        const vnl::Value method = vnl::Method(f, AddTwoScript, false);
        for (int32_t i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(vnl::CallMethod(f, method, 1.0, 2.0).Raw());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_AuthoringMethodCalls);

}  // namespace
