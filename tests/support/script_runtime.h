// The script runtime as the fuzz targets, benchmarks and unit tests use it
// without a runner: variable names, VM_Init, the script-object hooks and the
// global object with its object container, made as start-up makes them, so
// that what they hold survives collections.
#pragma once

#include "runner/core/gc.h"
#include "runner/core/global_object.h"
#include "runner/core/object.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_init.h"

// Starts the runtime where it is not running; answers the global object. A
// harness run's shutdown takes the runtime down with its global object and
// name tables, so a later call in the same process sets them up afresh.
inline ZQObjectBase* ScriptRuntime_Start() {
    if (!Code_Variable_TablesReady()) {
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
    }
    VM_Init();
    ScriptObject_InstallValueHooks();
    if (ZQObjectBase* global = GC_GlobalObject()) return global;
    return GC_CreateGlobalObject(0);
}
