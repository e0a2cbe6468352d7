// Dispatch of the byte-code interpreter: one run of an entry whose body is
// 1,000 rounds of constant pushes, popz and the three branches (push.i,
// bt taken, push.d, popz.d, push.e, bf taken, push.i.e, popz.i, b: 9
// instructions a round), so a run is 9,001 instructions and its set-up is
// spread over them. Counter: instructions per second (items).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_exec.h"

namespace {

constexpr int32_t kRounds = 1000;
constexpr int32_t kPerRound = 9;

void Emit(std::vector<uint32_t>& words, uint32_t word) { words.push_back(word); }

std::vector<uint32_t> Body() {
    std::vector<uint32_t> w;
    for (int32_t i = 0; i < kRounds; ++i) {
        Emit(w, VM_MakeWord(VM_OP_PUSH, VM_TYPE_INT32, 0, 0));  // push.i 1
        Emit(w, 1);
        Emit(w, VM_MakeBranch(VM_OP_BT, 1));                    // bt to the next word
        Emit(w, VM_MakeWord(VM_OP_PUSH, VM_TYPE_DOUBLE, 0, 0));  // push.d 2.5
        double real = 2.5;
        uint32_t halves[2];
        std::memcpy(halves, &real, 8);
        Emit(w, halves[0]);
        Emit(w, halves[1]);
        Emit(w, VM_MakeWord(VM_OP_POPZ, VM_TYPE_DOUBLE, 0, 0));
        Emit(w, VM_MakeWord(VM_OP_PUSH, VM_TYPE_IMMEDIATE, 0, 0));  // push.e 0
        Emit(w, VM_MakeBranch(VM_OP_BF, 1));
        Emit(w, VM_MakeWord(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 7));
        Emit(w, VM_MakeWord(VM_OP_POPZ, VM_TYPE_INT32, 0, 0));
        Emit(w, VM_MakeBranch(VM_OP_B, 1));
    }
    Emit(w, VM_MakeWord(VM_OP_EXIT, VM_TYPE_INT32, 0, 0));
    return w;
}

void BM_DispatchPushesPopsAndBranches(benchmark::State& state) {
    const std::vector<uint32_t> words = Body();
    const size_t bytes = words.size() * 4;
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, words.data(), bytes);
    CCode code(-1, 0);
    code.byteCode = new VMBuffer(copy, int32_t(bytes), true);
    code.name = "bench_dispatch";
    RValue result{};
    RValue_InitUndefined(&result);
    for (auto _ : state) {
        VM_ExecuteCode(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t(kRounds) * kPerRound + 1));
}
BENCHMARK(BM_DispatchPushesPopsAndBranches);

}  // namespace
