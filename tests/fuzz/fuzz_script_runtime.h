// The script runtime the collected-object readers need, made once per
// process: consoles, log and print hooks silenced, no variables, the VM, a
// collector with its object container, and an empty curve table.
#pragma once

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/log.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_init.h"

namespace fuzz_script_runtime {

struct SilentConsole : tagIConsole {
    void Output(const char*, ...) override {}
};

inline void DropLog(LogLevel, const char*, const char*, void*) {}

// True the first time (the caller then sets up what it adds).
inline bool SetUpOnce() {
    static bool done = false;
    if (done) return false;
    done = true;
    static SilentConsole silent;
    g_pOutputConsole = &silent;
    g_pDebugConsole = &silent;
    Log_SetSink(DropLog, nullptr);
    Core_SetPrintHooks(nullptr, [](const char*) {});
    Code_Variable_SetCounts(0, 0);
    Code_Variable_Init(0, 0, 0);
    VM_Init();
    GC_CreateGlobalObject(0);
    AnimCurve_Init();
    return true;
}

}  // namespace fuzz_script_runtime
