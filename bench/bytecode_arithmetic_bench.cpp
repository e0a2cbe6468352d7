// Arithmetic, comparison and branches of the byte-code interpreter against
// the same loop written natively through the authoring layer: over two
// locals, i from 0 to 1,000 and sum = sum + i * 2 - 1 each round. A run is
// the 4 set-up instructions, 1,000 rounds of 17 (push.v, push.d, set, bf,
// push.v, push.v, push.d, mul, add, push.d, sub, pop.v.v, push.v, push.d,
// add, pop.v.v, b), the last test's 4 and exit: 17,009 instructions.
// Counter: instructions per second (items); the native loop counts the same
// 17,009 a run, so the two rates compare the loop's speed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/vm/authoring.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_init.h"

namespace {

constexpr int32_t kRounds = 1000;
constexpr int64_t kInstructions = 4 + int64_t(kRounds) * 17 + 4 + 1;

struct Words {
    std::vector<uint32_t> w;
    void Op(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t low = 0) {
        w.push_back(VM_MakeWord(opcode, type1, type2, low));
    }
    void Real(double x) {
        Op(VM_OP_PUSH, VM_TYPE_DOUBLE, 0);
        uint32_t halves[2];
        std::memcpy(halves, &x, 8);
        w.push_back(halves[0]);
        w.push_back(halves[1]);
    }
    void Local(uint32_t opcode, uint32_t type2, int32_t slot) {
        Op(opcode, VM_TYPE_VARIABLE, type2, uint16_t(VM_KIND_LOCAL));
        w.push_back(VM_VARREF_NO_INDEX | VM_VARREF_KIND_IMMEDIATE | uint32_t(slot));
    }
    void Branch(uint32_t opcode, size_t target) {
        w.push_back(VM_MakeBranch(opcode, int32_t(target) - int32_t(w.size())));
    }
};

CCode* Loop() {
    VM_Init();
    Code_Variable_SetCounts(1, 16);
    Code_Variable_Init(1, 16, 0);
    Variable_BuiltIn_Init();
    Variable_Global_Init();
    GC_SetGlobalObject(ZQObjectBase_Alloc(64, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
    const int32_t i = Variable_FindOrAddName("i");
    const int32_t sum = Variable_FindOrAddName("sum");
    Words c;
    c.Real(0);
    c.Local(VM_OP_POP, VM_TYPE_DOUBLE, i);
    c.Real(0);
    c.Local(VM_OP_POP, VM_TYPE_DOUBLE, sum);
    const size_t loop = c.w.size();
    c.Local(VM_OP_PUSH, 0, i);
    c.Real(kRounds);
    c.Op(VM_OP_SET, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, uint32_t(VM_CMP_LT) << 8);
    const size_t exitBranch = c.w.size();
    c.w.push_back(0);
    c.Local(VM_OP_PUSH, 0, sum);
    c.Local(VM_OP_PUSH, 0, i);
    c.Real(2);
    c.Op(VM_OP_MUL, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    c.Op(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    c.Real(1);
    c.Op(VM_OP_SUB, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    c.Local(VM_OP_POP, VM_TYPE_VARIABLE, sum);
    c.Local(VM_OP_PUSH, 0, i);
    c.Real(1);
    c.Op(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    c.Local(VM_OP_POP, VM_TYPE_VARIABLE, i);
    c.Branch(VM_OP_B, loop);
    c.w[exitBranch] = VM_MakeBranch(VM_OP_BF, int32_t(c.w.size() - exitBranch));
    c.Op(VM_OP_EXIT, VM_TYPE_INT32, 0);
    const size_t bytes = c.w.size() * 4;
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, c.w.data(), bytes);
    auto* code = new CCode(-1, 0);
    code->byteCode = new VMBuffer(copy, int32_t(bytes), true);
    code->name = "bench_arithmetic";
    code->localsCount = 2;
    return code;
}

void BM_ByteCodeArithmeticLoop(benchmark::State& state) {
    static CCode* code = Loop();
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kInstructions);
}
BENCHMARK(BM_ByteCodeArithmeticLoop);

// The loop as native game code writes it: locals are C++ values.
void BM_AuthoringArithmeticLoop(benchmark::State& state) {
    for (auto _ : state) {
        vnl::Value i(0.0);
        vnl::Value sum(0.0);
        while (i.Real() < kRounds) {
            sum = vnl::Value(sum.Real() + i.Real() * 2 - 1);
            i = vnl::Value(i.Real() + 1);
        }
        benchmark::DoNotOptimize(sum.Raw());
    }
    state.SetItemsProcessed(state.iterations() * kInstructions);
}
BENCHMARK(BM_AuthoringArithmeticLoop);

}  // namespace
