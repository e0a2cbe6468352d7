// The value-layer entry points that need the script runtime, and the table of
// runtime entry points that runner/core calls (installed by VM_Init).
#include "runner/vm/runtime_entry_points.h"

#include <string>

#include "runner/core/accessor.h"
#include "runner/core/log.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_hooks.h"
#include "runner/vm/code.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"

namespace {

const RuntimeEntryHooks kRuntimeEntryHooks = {
    .getOwnProperty = Object_GetOwnProperty,
    .deleteProperty = Object_DeleteProperty,
    .defineOwnProperty = Object_DefineOwnProperty,
    .basePrototype = Object_InitPrototypes,
    .methodPrototype = Method_Prototype,
    .instancePrototype = Instance_SharedPrototype,
};

// The message of a thrown value: the message member of a runtime error.
std::string ThrownMessage(const RValue* value) {
    const RValue* message = ZQVNLException_Member(value, "message");
    if (message != nullptr && RValue_Kind(message) == VALUE_STRING && message->str != nullptr &&
        message->str->text != nullptr) {
        return message->str->text;
    }
    return "an exception was thrown";
}

}  // namespace

void RValue_InitMethod(RValue* value, ScriptFunction function, ZQObjectBase* self) {
    value->flags = 0;
    RValue_InitUndefined(value);
    VM_MakeMethod(value, function, self);
}

bool Code_ExecuteWithErrorResult(CInstance* self, CInstance* other, CCode* code, RValue* result,
                                 int32_t argc) {
    bool succeeded = false;
    try {
        succeeded = Code_Execute(self, other, code, result, argc) && !g_VMErrorState.pending;
        if (!succeeded) Core_DebugPrintf("%s\n", g_VMErrorState.pendingText);
    } catch (const ScriptException& thrown) {
        // This call is the boundary: the error becomes the result, and its
        // text is kept on the debug console.
        Core_DebugPrintf("%s\n", ThrownMessage(thrown.Value()).c_str());
    }
    if (!succeeded) {
        RValue_Free(result);
        RValue_InitUndefined(result);
        Value_SetString(result, "ERROR");
    }
    return succeeded;
}

void Method_DescribeAsText(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    const char* name = object != nullptr && object->objectKind == OBJECT_KIND_METHOD
                           ? static_cast<CScriptRef*>(object)->name
                           : nullptr;
    std::string text = "function";
    if (name != nullptr && name[0] != '\0') text += std::string(" ") + name;
    Value_SetString(&result, text.c_str());
}

void VM_InstallRuntimeEntryHooks() {
    Core_SetRuntimeHooks(&kRuntimeEntryHooks);
    Accessor_InstallHooks();
}
