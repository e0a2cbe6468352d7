// The script runtime as the fuzz targets and benchmarks use it without a
// runner: variable names, VM_Init, the script-object hooks and a global
// object in the oldest generation (as start-up makes it), so that what it
// holds survives collections.
#pragma once

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_init.h"

// Starts the runtime once; answers the global object.
inline ZQObjectBase* ScriptRuntime_Start() {
    static ZQObjectBase* const global = [] {
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        VM_Init();
        ScriptObject_InstallValueHooks();
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 4;
        ZQObjectBase* object = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_Generation(4).RememberAlways(object);
        GC_SetGlobalObject(object);
        gc.allocationGeneration = 0;
        return object;
    }();
    return global;
}
