// script_exists, script_get_name, script_execute and script_execute_ext:
// the built-ins that name and call scripts and built-ins by callable id.
#include "runner/vm/builtins_script.h"

#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/argument_copies.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// The registry index of a built-in function, or -1.
int32_t BuiltinIndexOf(NativeFunction function) {
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction entry = nullptr;
        int32_t argc = 0;
        if (Function_GetInfo(i, &name, &entry, &argc) && entry == function) return i;
    }
    return -1;
}

// The callable id of a method: its script's id, or its built-in's index; -1
// for a method over neither.
int32_t MethodIndex(const CScriptRef* method) {
    if (method->compiled) {
        const int32_t index = Script_IndexOf(
            Script_FindByFunction(reinterpret_cast<CompiledFunction>(method->compiled)));
        return index < 0 ? -1 : FUNCTION_ID_SCRIPT_BASE + index;
    }
    if (method->builtin) return BuiltinIndexOf(method->builtin);
    return -1;
}

// The callable id the first argument names: a method value, or a script or
// built-in reference (or number). Its validity is checked by the caller.
int32_t FunctionIndex(RValue* args, int argc) {
    if (argc > 0) {
        if (const CScriptRef* method = Method_Of(&args[0])) return MethodIndex(method);
    }
    return int32_t(Arg_GetRef(args, argc, 0, VM_FUNCTION_REF_TYPE, false));
}

// Calls the function of id with the values: a script into a temporary result
// moved into result, a built-in directly as the current built-in. A
// constructor may run this way: the pending-new counter is 1 for the call.
void CallFunction(RValue& result, CInstance* self, CInstance* other, int32_t id, int32_t count,
                  RValue* values) {
    PendingNewScope pendingNew;
    if (id < 0 || id >= Function_Count()) {
        if (id < FUNCTION_ID_SCRIPT_BASE || !Script_Exists(id - FUNCTION_ID_SCRIPT_BASE)) {
            VM_RaiseError("Trying to execute non-existing script.");
            return;
        }
        RValue temporary{};
        RValue_InitUndefined(&temporary);
        temporary.flags = 0;
        const ScriptArgList list{count, values};
        Script_CallWithArgList(id, self, other, count, &temporary, &list);
        RValue_Free(&result);
        result = temporary;
        return;
    }
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t registeredArgc = 0;
    if (Function_GetInfo(id, &name, &function, &registeredArgc) && function) {
        CurrentBuiltinScope current(id);
        Function_Invoke(function, registeredArgc, result, self, other, count, values);
    }
}

}  // namespace

void F_ScriptExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t id = int32_t(Arg_GetRef(args, argc, 0, VM_FUNCTION_REF_TYPE, true));
    RValue_InitReal(&result, id >= 0 && Script_Exists(id) ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc > 0) {
        if (CScriptRef* method = Method_Of(&args[0])) {
            if (!method->name && method->compiled) {
                const CScript* script =
                    Script_FindByFunction(reinterpret_cast<CompiledFunction>(method->compiled));
                if (script) method->name = script->name;
            }
            if (method->name) Value_SetString(&result, method->name);
            return;
        }
    }
    const int32_t id = int32_t(Arg_GetRef(args, argc, 0, VM_FUNCTION_REF_TYPE, false));
    const char* name = "<unknown>";
    if (id < 0) {
        name = "<undefined>";
    } else if (id < Function_Count()) {
        BuiltinFunction function = nullptr;
        int32_t registeredArgc = 0;
        Function_GetInfo(id, &name, &function, &registeredArgc);
    } else if (id >= FUNCTION_ID_SCRIPT_BASE) {
        name = Script_NameOf(id);
    }
    Value_SetString(&result, name);
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t id = FunctionIndex(args, argc);
    CallFunction(result, self, other, id, argc > 0 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const RValue* elements = nullptr;
    int32_t count = 0;
    if (argc >= 2) {
        if (RValue_Kind(&args[1]) != VALUE_ARRAY) {
            VM_RaiseError("script_execute_ext : argument 2 is not an array");
            return;
        }
        const ValueArray* array = args[1].arr;
        const int32_t length = array ? array->length : 0;
        const int32_t offset = argc >= 3 ? Arg_GetInt32(args, argc, 2) : 0;
        if (offset < 0 || offset > length) {
            VM_RaiseError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        count = length - offset;
        if (argc >= 4) {
            const int32_t limit = Arg_GetInt32(args, argc, 3);
            if (limit < count) count = limit < 0 ? 0 : limit;
        }
        elements = array && count > 0 ? array->items + offset : nullptr;
    }
    ArgumentCopies copies(elements, count);
    const int32_t id = FunctionIndex(args, argc);
    CallFunction(result, self, other, id, count, copies.Values());
}
