// VM_Init: the hooks that the core and the registry take from the script runtime.
#include "runner/vm/vm_init.h"

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/scoped_value.h"
#include "runner/core/value_array.h"
#include "runner/debug/debug_link.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/runtime_entry_points.h"
#include "runner/vm/script.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_error.h"

namespace {

void RaiseFromCore(const char* message) {
    VM_RaiseError("%s", message);
}

// An instance holds a variable when reading it gives a value that is not
// unset (its built-in variables included).
bool InstanceHasVariable(ZQObjectBase* instance, int32_t slot) {
    ScopedValue value;
    Variable_GetFromObject(instance, slot, ARRAY_NO_INDEX, &value.value, false, false);
    return RValue_Kind(&value.value) != VALUE_UNSET;
}

const ObjectNameHooks kNameHooks = {Variable_FindOrAddName, Variable_FindName, Variable_FindMemberName,
                                    InstanceHasVariable};

}  // namespace

void VM_Init() {
    // The breakpoints of an earlier run pointed into code that is gone.
    Debug_ClearAllBreakpoints();
    Debug_InstructionCount() = 0;
    Core_SetRaiseErrorHook(RaiseFromCore);
    Object_SetNameHooks(&kNameHooks);
    Function_SetScriptLookup(Script_FindIndex);
    VM_InstallRuntimeEntryHooks();
}

void VM_Shutdown() {
    Core_SetRaiseErrorHook(nullptr);
    Object_SetNameHooks(nullptr);
    Function_SetScriptLookup(nullptr);
    Core_SetRuntimeHooks(nullptr);
}
