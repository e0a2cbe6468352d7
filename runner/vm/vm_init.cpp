// VM_Init: the hooks that the core and the registry take from the script runtime.
#include "runner/vm/vm_init.h"

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/runtime_hooks.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/runtime_entry_points.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_error.h"

namespace {

void RaiseFromCore(const char* message) {
    VM_RaiseError("%s", message);
}

// Instances answer whether they hold a variable once the instance layer exists.
const ObjectNameHooks kNameHooks = {Variable_FindOrAddName, Variable_FindName,
                                    Variable_FindMemberName, nullptr};

}  // namespace

void VM_Init() {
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
